#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "array_test_support.hpp"
#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::error_text;
using ArrayLengthChanges = testing::ArrayRealm;

TEST_F(ArrayLengthChanges, PushChecksTheSafeLengthFirst) {
    JsValue huge = new_object();
    put(huge, "length", num(9007199254740991.0));
    EXPECT_EQ(shown(call(array_push, huge, {num(1)})),
              "Uncaught TypeError: Pushing this many elements onto the array would exceed the maximum length");
    EXPECT_FALSE(interp.objects.has_own_property(huge.as_object(), "9007199254740991"));
    EXPECT_EQ(shown(call(array_push, huge, {})), "9007199254740991");

    JsValue full = *call(array_constructor, JsValue::undefined(), {num(1048576)});
    EXPECT_EQ(shown(call(array_push, full, {num(1)})), "Uncaught RangeError: Invalid array length");
    EXPECT_EQ(shown(call(array_unshift, new_object(), {})), "0");
    JsValue like = new_object();
    put(like, "length", num(9007199254740991.0));
    EXPECT_EQ(shown(call(array_unshift, like, {num(1)})),
              "Uncaught TypeError: Unshifting this many elements onto the array would exceed the maximum length");
}

TEST_F(ArrayLengthChanges, MethodsOnArraysAndArrayLikes) {
    struct Row {
        const char* name;
        NativeFn method;
        JsValue receiver;
        std::vector<JsValue> args;
        const char* result;
        const char* after;
    };
    auto like = [&](double length, std::vector<std::pair<const char*, JsValue>> entries) {
        JsValue object = new_object();
        put(object, "length", num(length));
        for (auto& [key, value] : entries) put(object, key, value);
        return object;
    };
    const Row rows[] = {
        {"push nothing", array_push, array({num(1), num(2)}), {}, "2", "1 2"},
        {"push two", array_push, array({num(1)}), {num(2), num(3)}, "3", "1 2 3"},
        {"pop empty", array_pop, array({}), {}, "undefined", ""},
        {"pop array-like", array_pop, like(2, {{"1", str("x")}}), {}, "'x'", "_"},
        {"shift a hole", array_shift, array({std::nullopt, num(1)}), {}, "undefined", "1"},
        {"shift", array_shift, array({num(1), num(2), num(3)}), {}, "1", "2 3"},
        {"unshift", array_unshift, array({num(1), std::nullopt}), {num(7), num(8)}, "4", "7 8 1 _"},
        {"unshift nothing", array_unshift, array({num(1)}), {}, "1", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(call(row.method, row.receiver, row.args)), row.result);
        EXPECT_EQ(picture(row.receiver), row.after);
    }
    JsValue empty = new_object();
    EXPECT_EQ(shown(call(array_shift, empty, {})), "undefined");
    EXPECT_EQ(shown(interp.get_v(empty, "length")), "0");
}

TEST_F(ArrayLengthChanges, FrozenArraysRefuse) {
    JsValue a = array({num(1)});
    interp.objects.freeze(a.as_object());
    EXPECT_EQ(shown(call(array_pop, a, {})), "Uncaught TypeError: Cannot delete property '0'");
    EXPECT_EQ(shown(call(array_push, a, {num(2)})),
              "Uncaught TypeError: Cannot add property 1, object is not extensible");
    EXPECT_EQ(shown(call(array_shift, a, {})), "Uncaught TypeError: Cannot delete property '0'");
    EXPECT_EQ(picture(a), "1");
}

// A read-only length is honoured by the element writes themselves: the
// methods that would grow the array throw before changing anything.
TEST(ArrayLengthChangesInTheRealm, AReadOnlyLengthRefusesGrowth) {
    const char* const fixed = "var a = [1, 2]; Object.defineProperty(a, 'length', { writable: false });";
    const std::string prefix(fixed);
    const std::string sources[] = {
        prefix + "a[2] = 3; [a.length, a[2], 2 in a].join()",
        prefix + "(function(){ 'use strict'; a[2] = 3 })()",
        prefix + "try { a.push(3) } catch (e) { console.log(e.name) } [a.length, 2 in a].join()",
        prefix + "try { a.unshift(0) } catch (e) { console.log(e.name) } a.join()",
        prefix + "try { a.splice(1, 0, 'x') } catch (e) { console.log(e.name) } a.join()",
        prefix + "try { a.splice(0, 1) } catch (e) { console.log(e.name) } [a.length, a.join()].join('|')",
        prefix + "a[1] = 'b'; a.join()",
    };
    const testing::ScriptCase cases[] = {
        {sources[0].c_str(), "2,,false"},
        {sources[1].c_str(), "Uncaught TypeError: Cannot add property 2, object is not extensible"},
        {sources[2].c_str(), "2,false", {"TypeError"}},
        {sources[3].c_str(), "1,2", {"TypeError"}},
        {sources[4].c_str(), "1,2", {"TypeError"}},
        // Shrinking moves the elements down and fails at the length.
        {sources[5].c_str(), "2|2,", {"TypeError"}},
        {sources[6].c_str(), "1,b"},
    };
    testing::check_script_cases(cases);
}

TEST_F(ArrayLengthChanges, ToSplicedBuildsAPlainCopy) {
    struct Row {
        const char* name;
        JsValue receiver;
        std::vector<JsValue> args;
        const char* expected;
    };
    JsValue three = new_object();
    put(three, "length", num(3));
    const Row rows[] = {
        {"holes read as undefined", array({num(0), std::nullopt, num(2)}), {num(0), num(0)}, "0 undefined 2"},
        {"array-like", three, {}, "undefined undefined undefined"},
        {"start only removes the rest", array({num(1), num(2), num(3)}), {num(1)}, "1"},
        {"negative start", array({num(1), num(2), num(3)}), {num(-2), num(1)}, "1 3"},
        {"insert without skipping", array({num(1), num(2)}), {num(1), num(-5), str("x")}, "1 'x' 2"},
        {"skip past the end", array({num(1), num(2), num(3)}), {num(1), num(INFINITY)}, "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown_picture(call(array_to_spliced, row.receiver, row.args)), row.expected);
    }
    JsValue big = new_object();
    put(big, "length", num(2000000));
    const std::uint64_t before = interp.steps;
    EXPECT_EQ(shown(call(array_to_spliced, big, {num(0), num(0), num(1)})),
              "Uncaught RangeError: Invalid array length");
    EXPECT_EQ(interp.steps - before, 1u);
}

}  // namespace
}  // namespace js
