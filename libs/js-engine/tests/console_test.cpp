// console and queueMicrotask, called natively until scripts can call them.

#include "builtins/console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter_test_support.hpp"

namespace js {
namespace {

using testing::error_text;

class ConsoleBuiltins : public ::testing::Test {
protected:
    ConsoleBuiltins() : interp(RealmSetup::Full) {}

    Interpreter interp;
};

TEST_F(ConsoleBuiltins, OneLinePerCall) {
    const ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    ASSERT_TRUE(interp.objects.set_own_value(object, "k", JsValue::string("v")));
    const JsValue nested = JsValue::object(
        interp.objects.alloc_array(interp.intrinsics.array_prototype, {JsValue::string("x"), JsValue::number(1)}));
    struct Row {
        std::vector<JsValue> args;
        const char* line;
    };
    const Row rows[] = {
        {{}, ""},
        {{JsValue::string("a"), JsValue::number(1), JsValue::boolean(true), JsValue::null(), JsValue::undefined()},
         "a 1 true null undefined"},
        {{JsValue::string("x"), nested, JsValue::object(object)}, "x [ 'x', 1 ] { k: 'v' }"},
        {{JsValue::string("two\nlines")}, "two\nlines"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        interp.console_lines.clear();
        JsResult result = console_log(interp, JsValue::undefined(), row.args);
        ASSERT_TRUE(result && result->is_undefined());
        EXPECT_EQ(interp.console_lines, std::vector<std::string>{row.line});
    }
}

// A call whose arguments display past the console bound is cut there, not
// displayed whole first.
TEST_F(ConsoleBuiltins, LongCallsStopAtTheConsoleBound) {
    const JsValue big = JsValue::string(std::string(k_console_limit / 4, 'x'));
    std::vector<JsValue> args(1000, big);
    ASSERT_TRUE(console_log(interp, JsValue::undefined(), args));
    EXPECT_EQ(interp.console_lines, std::vector<std::string>{std::string(k_console_truncated_line)});
}

TEST_F(ConsoleBuiltins, QueueMicrotask) {
    const JsValue callback = JsValue::function(*interp.make_native_function(testing::natives::return_this, "f", 0));
    std::vector<JsValue> args{callback, JsValue::number(9)};
    ASSERT_TRUE(queue_microtask(interp, JsValue::number(1), args));
    ASSERT_EQ(interp.jobs.size(), 1u);
    const auto& job = std::get<Job::Call>(interp.jobs.front().payload);
    EXPECT_EQ(job.function, callback.as_function());
    EXPECT_TRUE(job.this_value.is_undefined());
    for (const std::vector<JsValue>& bad : {std::vector<JsValue>{}, std::vector<JsValue>{JsValue::number(1)},
                                            std::vector<JsValue>{JsValue::object(*interp.intrinsics.object_prototype)}})
        EXPECT_EQ(error_text(queue_microtask(interp, JsValue::undefined(), bad)),
                  "Uncaught TypeError: queueMicrotask argument is not a function");
    EXPECT_EQ(interp.jobs.size(), 1u);
}


TEST(ConsoleScripts, Run) {
    const testing::ScriptCase cases[] = {
        {"console.log('x', ['x', 1], {k: 'v'}); console.log(10n, Symbol('d'), Symbol(), function f(){}); "
         "queueMicrotask(() => console.log('b')); console.error('a')",
         "undefined", {"x [ 'x', 1 ] { k: 'v' }", "10n Symbol(d) Symbol() [Function: f]", "a", "b"}},
        {"console.log(10n, Symbol('d'), Symbol(), function f(){}); queueMicrotask(() => console.log('b')); "
         "console.error('a')",
         "undefined", {"10n Symbol(d) Symbol() [Function: f]", "a", "b"}},
        {"console.log(); console.warn('w'); console.info('i'); console.debug('d')", "undefined", {"", "w", "i", "d"}},
        {"queueMicrotask(1)", "Uncaught TypeError: queueMicrotask argument is not a function"},
        {"queueMicrotask(() => { throw 1; }); queueMicrotask(() => console.log('z')); 7", "Uncaught 1", {"z"}},
        {"queueMicrotask(() => console.log(2)); queueMicrotask(() => console.log(3)); console.log(1)", "undefined",
         {"1", "2", "3"}},
        {"function f(){ queueMicrotask(f); } f()", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        {"[console.log.name, queueMicrotask.length, console.log === console.info]", "[ 'log', 1, false ]"},
        {"console.log([1, , 'x'], {a: 1, get b(){}, set c(v){}})", "undefined",
         {"[ 1, <1 empty item>, 'x' ] { a: 1, b: [Getter], c: [Setter] }"}},
        {"console.log([1, 2, 3], 'abc', ['abc'], {b: 1, a: 2, 1: 3}, 10n)", "undefined",
         {"[ 1, 2, 3 ] abc [ 'abc' ] { '1': 3, b: 1, a: 2 } 10n"}},
        {"var o = {}; o.self = o; console.log(o)", "undefined", {"<ref *1> { self: [Circular *1] }"}},
        {"console.log(new Error('boom'), Object.getPrototypeOf(console))", "undefined", {"Error: boom null"}},
        {"new console.log()", "Uncaught TypeError: log is not a constructor"},
        {"console.log('a'); null.x", "Uncaught TypeError: Cannot read properties of null (reading 'x')", {"a"}},
    };
    testing::check_script_cases(cases);
}

// A string first argument is a format: each placeholder takes the next
// argument, the arguments left over follow it.
TEST(ConsoleScripts, FormatStrings) {
    const testing::ScriptCase cases[] = {
        {"console.log('%s items', 3)", "undefined", {"3 items"}},
        {"console.log('%s|%s', 'a')", "undefined", {"a|%s"}},
        {"console.log('%s', 'a', 'b', {c: 1}, 'd')", "undefined", {"a b { c: 1 } d"}},
        {"console.log('%x %s %', 1)", "undefined", {"%x 1 %"}},
        {"console.log('100%%', 1); console.log('100%%'); console.log('%%s', 1)", "undefined",
         {"100% 1", "100%%", "%s 1"}},
        {"console.log(1, '%s', 2)", "undefined", {"1 %s 2"}},
        {"console.log('%cred%c', 'color: red', 'x')", "undefined", {"red"}},
        // %s: strings, numbers and BigInts as they are; objects by their
        // display one level deep unless their class converts them itself.
        {"console.log('%s %s %s %s %s', -0, 10n, null, undefined, Symbol('q'))", "undefined",
         {"-0 10n null undefined Symbol(q)"}},
        {"console.log('%s', {a: {b: 1}, c: [1]}); console.log('%s', [1, [2]], new Error('x'))", "undefined",
         {"{ a: [Object], c: [Array] }", "[ 1, [Array] ] Error: x"}},
        {"class Money { toString() { return '$5' } }; class K { constructor() { this.k = 1 } }"
         "console.log('%s and %s', new Money(), new K())",
         "undefined", {"$5 and K { k: 1 }"}},
        {"console.log('%s', {toString() { throw new Error('no') }})", "Uncaught Error: no"},
        // The conversions run even for a line too long to keep.
        {"let n = 0; const b = 'x'.repeat(1000000);"
         "console.log('%s %s %s %s %s %s', b, b, b, b, b, {toString() { n++; return '' }}); n",
         "1", {std::string(k_console_truncated_line)}},
        // %d, %i, %f: numbers made as Number, parseInt and parseFloat make
        // them; BigInts stay BigInts.
        {"console.log('%d %d %d %d %d', 42.5, '7', '', 10n, Symbol())", "undefined", {"42.5 7 0 10n NaN"}},
        {"console.log('%i %i %i %f %f', 42.9, '12px', 10n, '1.5e3x', 10n)", "undefined", {"42 12 10n 1500 10"}},
        {"console.log('%d', {valueOf() { return 3 }})", "undefined", {"3"}},
        // %j: JSON, with cycles named.
        {"const o = {a: [1]}; console.log('%j %j', o, undefined); o.o = o; console.log('%j', o)", "undefined",
         {"{\"a\":[1]} undefined", "[Circular]"}},
        {"console.log('%j', 1n)", "Uncaught TypeError: Do not know how to serialize a BigInt"},
        // %O and %o: the display, strings quoted, errors bare; %o with the
        // keys that are not enumerable.
        {"console.log('%O %O %O', 'x', [new Error('e')], new Error('e'))", "undefined", {"'x' [ [Error: e] ] Error: e"}},
        {"console.log('%o', [1, 'a'])", "undefined", {"[ 1, 'a', [length]: 2 ]"}},
        {"const o = {}; Object.defineProperty(o, 'h', {value: 1}); console.log('%o %O', o, o)", "undefined",
         {"{ [h]: 1 } {}"}},
    };
    testing::check_script_cases(cases);
}

// A console line obeys the bound of one value as the result does: a
// string argument, a %s or %j text and the format's own text each stop at
// k_display_limit bytes, on a character boundary, and "…" ends them.
TEST(ConsoleScripts, EveryValueStopsAtTheValueBound) {
    const std::string mark(k_display_cut_mark);
    const std::string cut = std::string(k_display_limit, 'x') + mark;
    const std::string big = "const big = 'x'.repeat(3 * 1048576);";
    const std::string cut_result = cut;
    const std::string sources[] = {
        big + "console.log(big)",
        big + "console.log('%s', big)",
        big + "console.log('%j', big)",
        big + "console.log(big + ' %d', 7)",
        big + "console.log(big, [1], big)",
        "console.log('x'.repeat(1048576))",
        "console.log('\u00e9'.repeat(600000))",
        big + "big",
    };
    const testing::ScriptCase cases[] = {
        {sources[0].c_str(), "undefined", {cut}},
        {sources[1].c_str(), "undefined", {cut}},
        {sources[2].c_str(), "undefined", {"\"" + std::string(k_display_limit - 1, 'x') + mark}},
        {sources[3].c_str(), "undefined", {cut + "7"}},
        {sources[4].c_str(), "undefined", {cut + " [ 1 ] " + cut}},
        {sources[5].c_str(), "undefined", {std::string(k_display_limit, 'x')}},
        {sources[6].c_str(), "undefined", {[&] {
             std::string line;
             for (std::size_t i = 0; i < k_display_limit / 2; ++i) line += "\u00e9";
             return line + mark;
         }()}},
        {sources[7].c_str(), cut_result.c_str()},
    };
    testing::check_script_cases(cases);
}

// The display's work that writes no text is paid for: a sparse array
// whose holes are stepped over is not free to show again and again.
TEST(ConsoleScripts, SilentWorkIsCharged) {
    const testing::ScriptOutcome outcome =
        testing::run_in_realm("const a = []; a[999999] = 1; for (;;) console.log(a)", testing::step_limit(1'000'000));
    EXPECT_EQ(outcome.text, testing::k_step_limit_text);
    ASSERT_FALSE(outcome.console.empty());
    EXPECT_EQ(outcome.console[0], "[ <999999 empty items>, 1 ]");
    // 999,999 holes at 8 per step: fewer than ten lines fit the limit.
    EXPECT_LT(outcome.console.size(), 10u);
}

}  // namespace
}  // namespace js
