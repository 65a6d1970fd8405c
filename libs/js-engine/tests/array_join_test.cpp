/*
 * Runs the native join, reverse and toReversed on arrays, array-likes and a primitive, and
 * compares the text or the array they leave. Join keeps the arrays it is working on in
 * interp.join_stack, shared by nested calls, so the tests also check that the stack is empty again
 * after success and after an error. The other two are told apart by their treatment of holes:
 * reverse moves them, toReversed fills them with undefined.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array_test_support.hpp"

namespace js {
namespace {

using testing::error_text;
using ArrayJoin = testing::ArrayRealm;

TEST_F(ArrayJoin, SeparatorsAndNullish) {
    struct Row {
        const char* name;
        JsValue receiver;
        std::vector<JsValue> args;
        const char* expected;
    };
    // Three slots take two separators, so a lone 1 between two holes gives "+1+". The number 5 has
    // no length, which counts as 0 and gives an empty text.
    const Row rows[] = {
        {"nullish give empty texts", array({num(1), JsValue::null(), JsValue::undefined(), num(2)}), {}, "1,,,2"},
        {"undefined separator", array({num(1), num(2)}), {JsValue::undefined()}, "1,2"},
        {"null separator", array({num(1), num(2)}), {JsValue::null()}, "1null2"},
        {"empty", array({}), {str("-")}, ""},
        {"holes", array({std::nullopt, num(1), std::nullopt}), {str("+")}, "+1+"},
        {"array-like", [&] {
             JsValue like = new_object();
             put(like, "length", num(2));
             put(like, "1", str("b"));
             return like;
         }(),
         {}, ",b"},
        {"primitive receiver", num(5), {}, ""},
        {"symbol element", array({JsValue::symbol(0)}), {},
         "Uncaught TypeError: Cannot convert a Symbol value to a string"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        JsResult joined = call(array_join, row.receiver, row.args);
        EXPECT_EQ(joined ? std::string(joined->as_string().view()) : error_text(joined), row.expected);
        // Checked on the symbol row too, where join leaves by an error.
        EXPECT_TRUE(interp.join_stack.empty());
    }
}

// An array joined while it is being joined contributes "", and the guard is
// by identity: the same array side by side joins in full each time.
TEST_F(ArrayJoin, CycleGuard) {
    JsValue join = native(array_join, "join", 1);
    JsValue inner = array({num(1), num(2)});
    // With join as its own toString, turning this array into text as an element calls array_join
    // again, which is what brings the guard into play.
    put(inner, "toString", join);
    JsValue self = array({num(1)});
    put(self, "toString", join);
    ASSERT_TRUE(call(array_push, self, {self}).has_value());
    // The array is [1, self]: the inner join finds self on the stack and gives "", so only the 1
    // and the separator remain.
    EXPECT_EQ(call(array_join, self, {})->as_string().view(), "1,");
    // The first inner has left the stack before the second is joined. The ";" does not reach the
    // inner joins, which use their default comma.
    EXPECT_EQ(call(array_join, array({inner, inner}), {str(";")})->as_string().view(), "1,2;1,2");

    JsValue broken = array({JsValue::symbol(0)});
    put(broken, "toString", join);
    JsValue outer = array({num(0), broken});
    // The symbol throws two joins deep, so both outer and broken have to be taken off the stack on
    // the way out.
    EXPECT_FALSE(call(array_join, outer, {}).has_value());
    EXPECT_TRUE(interp.join_stack.empty());
    JsValue fixed = array({num(7)});
    put(fixed, "toString", join);
    EXPECT_EQ(call(array_join, array({fixed, fixed}), {})->as_string().view(), "7,7");
}

TEST_F(ArrayJoin, ReverseMovesHolesAndIgnoresRefusedWrites) {
    JsValue a = array({num(1), std::nullopt, num(3), std::nullopt});
    JsResult reversed = call(array_reverse, a, {});
    ASSERT_TRUE(reversed.has_value());
    EXPECT_TRUE(JsValue::strict_equals(*reversed, a));
    // Index 0 pairs with 3 and index 1 with 2. In each pair a value meets a hole, so one side is
    // written and the other deleted.
    EXPECT_EQ(picture(a), "_ 3 _ 1");
    EXPECT_EQ(shown_picture(call(array_reverse, array({num(1), num(2), num(3)}), {})), "3 2 1");

    JsValue like = new_object();
    put(like, "length", num(2));
    define(like, "0", Property::data(str("a"), false, true, true));
    put(like, "1", str("b"));
    // Index 0 is read-only and keeps 'a', while index 1 still receives its 'a', so 'b' is lost
    // without an error.
    EXPECT_EQ(shown_picture(call(array_reverse, like, {})), "'a' 'a'");

    JsValue frozen = array({num(1), std::nullopt});
    interp.objects.freeze(frozen.as_object());
    EXPECT_EQ(shown(call(array_reverse, frozen, {})), "Uncaught TypeError: Cannot delete property '0'");
}

TEST_F(ArrayJoin, ToReversedCopiesWithoutHoles) {
    JsValue a = array({num(1), std::nullopt, num(3)});
    EXPECT_EQ(shown_picture(call(array_to_reversed, a, {})), "3 undefined 1");
    EXPECT_EQ(picture(a), "1 _ 3");
    JsValue like = new_object();
    put(like, "length", num(1048577));
    // The object has no elements, so its length by itself is enough for the refusal.
    EXPECT_EQ(shown(call(array_to_reversed, like, {})), "Uncaught RangeError: Invalid array length");
}

}  // namespace
}  // namespace js
