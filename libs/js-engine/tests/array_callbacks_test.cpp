/*
 * Exercises the array methods that take a callback: which elements they visit, in what order, with
 * which arguments, and when they stop. Native callbacks append a line per call to the
 * interpreter's console_lines, and take_log returns and empties that log, so a test must take it
 * after each call or the next comparison sees stale lines. The last test instead runs scripts
 * under a step limit and compares their console output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "array_test_support.hpp"
#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::error_text;
using ArrayCallbacks = testing::ArrayRealm;
namespace natives = testing::natives;

// Logs its arguments and answers whether the first is below 3.
JsResult below_three(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(natives::call_line(interp, "below_three", this_value, args));
    // A missing or non-numeric first argument answers false, and the size is tested before the
    // span is indexed.
    return JsValue::boolean(!args.empty() && args[0].is_number() && args[0].as_number() < 3);
}

// Logs its arguments and answers the sum of the first two as numbers.
JsResult add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    interp.console_lines.push_back(natives::call_line(interp, "add", this_value, args));
    // Both arguments are read without a size test, so this suits only callers that pass at least
    // two, as the reduce methods do with accumulator and element.
    double a = JS_TRY(interp.to_number(args[0]));
    double b = JS_TRY(interp.to_number(args[1]));
    return JsValue::number(a + b);
}

// Pushes 9 onto its third argument.
JsResult push_nine(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // Only the element is logged, not the array, which keeps the expected lines short while the
    // array grows. The third argument is the array being walked, so the push happens in the middle
    // of the walk.
    interp.console_lines.push_back("push_nine " + interp.display_value(args[0], false, 0));
    std::vector<JsValue> nine{JsValue::number(9)};
    JS_TRY(array_push(interp, args[2], nine));
    return JsValue::undefined();
}

// A nullopt slot makes a hole. forEach passes over it and calls once, for index 1; find visits it
// as undefined, which is falsy, and goes on to 1, so it logs two calls.
TEST_F(ArrayCallbacks, HolesAreSkippedOrReadByMember) {
    JsValue f = native(natives::return_first, "f", 1);
    JsValue holey = array({std::nullopt, num(1)});
    EXPECT_EQ(shown(call(array_for_each, holey, {f})), "undefined");
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_first this=undefined 1 1 [ <1 empty item>, 1 ]"}));
    EXPECT_EQ(shown(call(array_find, holey, {f})), "1");
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_first this=undefined undefined 0 [ <1 empty item>, 1 ]",
                                                    "return_first this=undefined 1 1 [ <1 empty item>, 1 ]"}));
}

TEST_F(ArrayCallbacks, ThisArgAndResults) {
    // return_first hands the element back, so the element's own truthiness decides for f, while p
    // accepts numbers below 3.
    JsValue f = native(natives::return_first, "f", 1);
    JsValue p = native(below_three, "p", 1);
    JsValue marker = str("marker");
    struct Row {
        const char* name;
        NativeFn method;
        std::vector<ElementSlots::Slot> elements;
        JsValue callback;
        const char* expected;
        std::size_t calls;
    };
    // The calls column proves the early stop. For findLast over 1, 2, 3 with p, 3 is refused and 2
    // accepted: the value is 2, the index 1, and two calls are made.
    const Row rows[] = {
        {"some stops at the first truthy", array_some, {num(0), num(5), num(7)}, f, "true", 2},
        {"some over falsy", array_some, {num(0), str("")}, f, "false", 2},
        {"every stops at the first falsy", array_every, {num(1), num(0), num(2)}, f, "false", 2},
        {"every on empty", array_every, {}, f, "true", 0},
        {"findIndex", array_find_index, {num(0), num(0), num(7)}, f, "2", 3},
        {"findIndex none", array_find_index, {num(0)}, f, "-1", 1},
        {"findLast walks down", array_find_last, {num(1), num(2), num(3)}, p, "2", 2},
        {"findLastIndex walks down", array_find_last_index, {num(1), num(2), num(3)}, p, "1", 2},
        {"findLast none", array_find_last, {num(5)}, p, "undefined", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JsValue receiver = array_of_slots(row.elements);
        EXPECT_EQ(shown(call(row.method, receiver, {row.callback, marker})), row.expected);
        std::vector<std::string> log = take_log();
        EXPECT_EQ(log.size(), row.calls);
        // Every logged call must show the marker as its this value; a row with no calls has
        // nothing to check here.
        for (const std::string& line : log) EXPECT_NE(line.find("this='marker'"), std::string::npos) << line;
    }
    // Without a second argument this is undefined. The two lines also fix the downward order,
    // index 2 and then index 1.
    call(array_find_last_index, array({num(1), num(2), num(3)}), {p});
    EXPECT_EQ(take_log(), (std::vector<std::string>{"below_three this=undefined 3 2 [ 1, 2, 3 ]",
                                                    "below_three this=undefined 2 1 [ 1, 2, 3 ]"}));
}

// The length is read first, then the callback tested, for every member.
TEST_F(ArrayCallbacks, CallbackRequiredAfterTheLength) {
    struct Row {
        NativeFn method;
        const char* name;
    };
    const Row rows[] = {
        {array_for_each, "forEach"},     {array_some, "some"},
        {array_every, "every"},          {array_find, "find"},
        {array_find_index, "findIndex"}, {array_find_last, "findLast"},
        {array_find_last_index, "findLastIndex"}, {array_reduce, "reduce"},
        {array_reduce_right, "reduceRight"},
    };
    // Its length getter throws. The call below passes no callback either, so getting "boom"
    // instead of the TypeError shows that the length is read first.
    JsValue throwing_length = new_object();
    define(throwing_length, "length",
           Property::accessor(native(natives::throw_boom, "get length"), std::nullopt, false, true));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string message = "Uncaught TypeError: Array.prototype." + std::string(row.name) +
                                    " requires a callback function";
        // The array is empty, so the callback is tested even when there is no element to call it
        // for.
        EXPECT_EQ(shown(call(row.method, array({}), {})), message);
        // An object that is not callable is refused just like a missing callback.
        EXPECT_EQ(shown(call(row.method, array({num(1)}), {new_object()})), message);
        EXPECT_EQ(shown(call(row.method, throwing_length, {})), "Uncaught boom");
        // An undefined receiver fails before either the length or the callback matters.
        EXPECT_EQ(shown(call(row.method, JsValue::undefined(), {})),
                  "Uncaught TypeError: Cannot convert undefined or null to object");
    }
}

TEST_F(ArrayCallbacks, LengthOfArrayLikes) {
    JsValue f = native(natives::return_first, "f", 1);
    struct Row {
        JsValue length;
        std::size_t calls;
    };
    // The length is converted to a number and truncated: "2" gives 2 and 3.7 gives 3, while -1,
    // NaN, "abc" and -0 all give 0.
    const Row rows[] = {
        {str("2"), 2}, {num(-1), 0}, {num(std::nan("")), 0}, {str("abc"), 0}, {num(3.7), 3}, {num(-0.0), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(interp.display_value(row.length, false, 0));
        JsValue like = new_object();
        put(like, "length", row.length);
        put(like, "0", num(0));
        put(like, "1", num(0));
        put(like, "2", num(0));
        // The elements are all 0, so every stops at the first one with false, and answers true
        // only when the length is 0.
        EXPECT_EQ(shown(call(array_every, like, {f})), row.calls == 0 ? "true" : "false");
        // Drops the lines of the call above, so that the count below belongs to findIndex alone.
        take_log();
        // No element is truthy, so findIndex runs to the end and its number of calls equals the
        // converted length.
        EXPECT_EQ(shown(call(array_find_index, like, {f})), "-1");
        EXPECT_EQ(take_log().size(), row.calls);
    }
}

TEST_F(ArrayCallbacks, TheWalkKeepsTheLengthReadFirst) {
    JsValue a = array({num(1), num(2)});
    // Each visit appends a 9, so the array grows from two elements to four, yet only two calls are
    // made. A walk that read the length again each time would never catch up with the end.
    EXPECT_EQ(shown(call(array_for_each, a, {native(push_nine, "push_nine", 1)})), "undefined");
    EXPECT_EQ(take_log(), (std::vector<std::string>{"push_nine 1", "push_nine 2"}));
    EXPECT_EQ(picture(a), "1 2 9 9");
}

TEST_F(ArrayCallbacks, ReduceSeedsFromTheFirstPresentElement) {
    JsValue f = native(add, "add", 2);
    struct Row {
        const char* name;
        NativeFn method;
        JsValue receiver;
        std::vector<JsValue> extra;
        const char* expected;
        std::vector<std::string> log;
    };
    // Log lines show accumulator, element, index and array. With no initial value the first
    // present element becomes the accumulator and gets no call of its own: 1, 2, 3 logs 1 and 2 at
    // index 1, then 3 and 3 at index 2. After leading holes the 3 is the seed and nothing is left
    // to visit, so the log is empty.
    const Row rows[] = {
        {"reduce", array_reduce, array({num(1), num(2), num(3)}), {}, "6",
         {"add this=undefined 1 2 1 [ 1, 2, 3 ]", "add this=undefined 3 3 2 [ 1, 2, 3 ]"}},
        {"reduceRight", array_reduce_right, array({num(1), num(2), num(3)}), {}, "6",
         {"add this=undefined 3 2 1 [ 1, 2, 3 ]", "add this=undefined 5 1 0 [ 1, 2, 3 ]"}},
        {"leading holes", array_reduce, array({std::nullopt, std::nullopt, num(3)}), {}, "3", {}},
        {"only holes", array_reduce, array({std::nullopt, std::nullopt}), {},
         "Uncaught TypeError: Reduce of empty array with no initial value", {}},
        {"empty", array_reduce_right, array({}), {}, "Uncaught TypeError: Reduce of empty array with no initial value",
         {}},
        {"empty with undefined", array_reduce, array({}), {JsValue::undefined()}, "undefined", {}},
        {"initial value", array_reduce, array({num(5)}), {num(1)}, "6", {"add this=undefined 1 5 0 [ 5 ]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The initial value is appended only when the row has one, because an explicit undefined
        // counts as an initial value and a missing argument does not.
        std::vector<JsValue> args{f};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        EXPECT_EQ(shown(call(row.method, row.receiver, args)), row.expected);
        EXPECT_EQ(take_log(), row.log);
    }
    // Index 0 is absent, so "x" is the seed and comes back unconverted; a call to add would have
    // turned it into a number.
    JsValue like = new_object();
    put(like, "length", num(2));
    put(like, "1", str("x"));
    EXPECT_EQ(shown(call(array_reduce, like, {f})), "'x'");
    EXPECT_TRUE(take_log().empty());
}


// An array's stored elements are read in place, an array-like's through its
// properties: the walk charges the same steps either way, so a step limit
// stops both at the same element.
TEST(ArrayCallbackCharges, ArraysAndArrayLikesPayAlike) {
    // The callback returns 1 or 2, which is truthy, so every does not stop early. It logs each
    // fifth index, so a full walk of 400 elements would print 80 lines. Both receivers are built
    // in either run, which keeps the cost before the walk the same.
    const std::string setup =
        "const n = 400; const arr = []; const like = { length: n };\n"
        "for (let i = 0; i < n; i++) { arr.push(i); like[i] = i; }\n"
        "const log = (x, i) => { if (i % 5 === 0) console.log(i); return x % 2 + 1; };\n";
    const char* walks[] = {"map", "filter", "forEach", "every"};
    for (const char* walk : walks) {
        SCOPED_TRACE(walk);
        std::vector<std::vector<std::string>> consoles;
        for (const char* pick : {"arr", "like"}) {
            const std::string source = setup + "[]." + walk + ".call(" + pick + ", log); 'done'";
            // The limit must outlast the setup but run out during the walk.
            testing::ScriptOutcome outcome = testing::run_in_realm(source, testing::step_limit(9000));
            EXPECT_EQ(outcome.text, testing::k_step_limit_text);
            consoles.push_back(outcome.console);
        }
        // Rules out a limit that ran out during setup, where two empty logs would compare equal.
        EXPECT_FALSE(consoles[0].empty());
        // Fewer than 80 lines shows that the walk was cut short.
        EXPECT_LT(consoles[0].size(), 80u);
        EXPECT_EQ(consoles[0], consoles[1]);
    }
}
}  // namespace
}  // namespace js
