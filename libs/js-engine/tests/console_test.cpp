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
    EXPECT_TRUE(job.args.empty());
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
         "undefined", {"x [ 'x', 1 ] { k: 'v' }", "10n Symbol(d) Symbol() [Function]", "a", "b"}},
        {"console.log(10n, Symbol('d'), Symbol(), function f(){}); queueMicrotask(() => console.log('b')); "
         "console.error('a')",
         "undefined", {"10n Symbol(d) Symbol() [Function]", "a", "b"}},
        {"console.log(); console.warn('w'); console.info('i'); console.debug('d')", "undefined", {"", "w", "i", "d"}},
        {"queueMicrotask(1)", "Uncaught TypeError: queueMicrotask argument is not a function"},
        {"queueMicrotask(() => { throw 1; }); queueMicrotask(() => console.log('z')); 7", "Uncaught 1", {"z"}},
        {"queueMicrotask(() => console.log(2)); queueMicrotask(() => console.log(3)); console.log(1)", "undefined",
         {"1", "2", "3"}},
        {"function f(){ queueMicrotask(f); } f()", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        {"[console.log.name, queueMicrotask.length, console.log === console.info]", "[ undefined, undefined, false ]"},
        {"console.log([1, , 'x'], {a: 1, get b(){}, set c(v){}})", "undefined",
         {"[ 1, undefined, 'x' ] { a: 1, b: [Getter], c: [Setter] }"}},
        {"console.log([1, 2, 3], 'abc', ['abc'], {b: 1, a: 2, 1: 3}, 10n)", "undefined",
         {"[ 1, 2, 3 ] abc [ 'abc' ] { 1: 3, b: 1, a: 2 } 10n"}},
        {"var o = {}; o.self = o; console.log(o)", "undefined",
         {"{ self: { self: { self: { self: { self: { self: [Object] } } } } } }"}},
        {"console.log(new Error('boom'), Object.getPrototypeOf(console))", "undefined", {"{} null"}},
        {"new console.log()", "Uncaught TypeError: value is not a constructor"},
        {"console.log('a'); null.x", "Uncaught TypeError: Cannot read properties of null (reading 'x')", {"a"}},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
