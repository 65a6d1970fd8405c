/*
 * Calls the native indexOf, lastIndexOf and includes functions directly on receivers built in C++,
 * without parsing a script. The shown helper turns a returned value or a thrown error into text,
 * so one string comparison covers both outcomes. A table drives the cases that need only plain
 * elements and arguments. The cases that depend on a throwing conversion or on object identity
 * build their objects step by step in separate tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "array_test_support.hpp"

namespace js {
namespace {

using testing::error_text;
using ArraySearch = testing::ArrayRealm;
namespace natives = testing::natives;

TEST_F(ArraySearch, StartsAndEqualities) {
    const double nan = std::nan("");
    struct Row {
        const char* name;
        NativeFn method;
        // An empty slot (std::nullopt) is a hole, which differs from a slot holding undefined:
        // indexOf passes over it, while includes reads it as undefined.
        std::vector<ElementSlots::Slot> elements;
        std::vector<JsValue> args;
        const char* expected;
    };
    // A negative position counts back from the length. With three elements, lastIndexOf from -2
    // starts at index 1 and walks down to the match at 0, while -4 gives -1, before the first
    // element, so nothing is searched. An explicit undefined position converts to 0, unlike an
    // omitted one, which starts at the last element.
    const Row rows[] = {
        {"indexOf NaN", array_index_of, {num(nan)}, {num(nan)}, "-1"},
        {"includes NaN", array_includes, {num(nan)}, {num(nan)}, "true"},
        {"indexOf -0", array_index_of, {num(-0.0)}, {num(0)}, "0"},
        {"includes -0", array_includes, {num(0)}, {num(-0.0)}, "true"},
        {"indexOf skips holes", array_index_of, {std::nullopt, num(1)}, {JsValue::undefined()}, "-1"},
        {"includes reads holes", array_includes, {std::nullopt, num(1)}, {JsValue::undefined()}, "true"},
        {"includes with no argument", array_includes, {std::nullopt}, {}, "true"},
        {"indexOf from -1", array_index_of, {num(1), num(2), num(3)}, {num(3), num(-1)}, "2"},
        {"indexOf from -10", array_index_of, {num(1), num(2), num(3)}, {num(1), num(-10)}, "0"},
        {"indexOf from the end", array_index_of, {num(1), num(2), num(3)}, {num(1), num(3)}, "-1"},
        {"indexOf from Infinity", array_index_of, {num(1), num(2), num(3)}, {num(1), num(INFINITY)}, "-1"},
        {"includes from -Infinity", array_includes, {num(1)}, {num(1), num(-INFINITY)}, "true"},
        {"lastIndexOf", array_last_index_of, {num(1), num(2), num(1)}, {num(1)}, "2"},
        {"lastIndexOf from -2", array_last_index_of, {num(1), num(2), num(1)}, {num(1), num(-2)}, "0"},
        {"lastIndexOf from -4", array_last_index_of, {num(1), num(2), num(1)}, {num(1), num(-4)}, "-1"},
        {"lastIndexOf from undefined", array_last_index_of, {num(1), num(2), num(1)},
         {num(1), JsValue::undefined()}, "0"},
        {"lastIndexOf from -Infinity", array_last_index_of, {num(1), num(2), num(1)}, {num(1), num(-INFINITY)},
         "-1"},
        {"lastIndexOf from Infinity", array_last_index_of, {num(1), num(2), num(1)}, {num(1), num(INFINITY)}, "2"},
        {"strings by text", array_index_of, {str("a"), str("b")}, {str("b")}, "1"},
        {"symbol position", array_index_of, {num(1)}, {num(1), JsValue::symbol(0)},
         "Uncaught TypeError: Cannot convert a Symbol value to a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JsValue receiver = array_of_slots(row.elements);
        EXPECT_EQ(shown(call(row.method, receiver, row.args)), row.expected);
    }
}

// An empty receiver answers before the position is converted.
TEST_F(ArraySearch, EmptyReceiverSkipsThePosition) {
    JsValue position = new_object();
    put(position, "valueOf", native(natives::throw_boom, "valueOf"));
    EXPECT_EQ(shown(call(array_index_of, array({}), {num(1), position})), "-1");
    EXPECT_EQ(shown(call(array_last_index_of, array({}), {num(1), position})), "-1");
    EXPECT_EQ(shown(call(array_includes, array({}), {num(1), position})), "false");
    EXPECT_TRUE(take_log().empty());
    // The same position object does throw once the receiver has an element, which proves that the
    // three calls above never converted it.
    EXPECT_EQ(shown(call(array_index_of, array({num(1)}), {num(1), position})), "Uncaught boom");
}

TEST_F(ArraySearch, ObjectsByIdentity) {
    JsValue wrapper = string_wrapper("a");
    EXPECT_EQ(shown(call(array_index_of, array({str("a")}), {wrapper})), "-1");
    // The primitive 'a' at index 0 is passed over because strict equality does not unwrap the
    // String object; only the same object at index 1 matches.
    EXPECT_EQ(shown(call(array_index_of, array({str("a"), wrapper}), {wrapper})), "1");
    // An array-like with length 1 and no property 0: includes reads the missing index as undefined
    // and finds it.
    JsValue like = new_object();
    put(like, "length", num(1));
    EXPECT_EQ(shown(call(array_includes, like, {JsValue::undefined()})), "true");
}

}  // namespace
}  // namespace js
