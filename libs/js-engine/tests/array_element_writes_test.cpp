/*
 * Calls the native at, with, fill and copyWithin methods on small arrays and compares either the
 * answer or the receiver afterwards. The table covers how relative, fractional, missing and
 * out-of-range positions are resolved; the later tests cover holes, overlapping copies, refused
 * writes and the length limit. Receivers are printed with picture, which shows a hole as "_".
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "array_test_support.hpp"

namespace js {
namespace {

using testing::error_text;
using ArrayElementWrites = testing::ArrayRealm;
namespace natives = testing::natives;

TEST_F(ArrayElementWrites, Positions) {
    struct Row {
        const char* name;
        NativeFn method;
        std::vector<JsValue> args;
        const char* result;  // the answer, or the receiver afterwards for fill and copyWithin
    };
    const double nan = std::nan("");
    // Out-of-range positions differ by method: on three elements -4 resolves to -1, which at
    // answers with undefined and with rejects, while fill and copyWithin clamp, so -Infinity
    // starts at 0. Fractions are cut, so at(1.7) reads index 1 and gives 2, and a missing or NaN
    // index counts as 0.
    const Row rows[] = {
        {"at(-1)", array_at, {num(-1)}, "3"},
        {"at(3)", array_at, {num(3)}, "undefined"},
        {"at(-4)", array_at, {num(-4)}, "undefined"},
        {"at()", array_at, {}, "1"},
        {"at(NaN)", array_at, {num(nan)}, "1"},
        {"at(1.7)", array_at, {num(1.7)}, "2"},
        {"at(-Infinity)", array_at, {num(-INFINITY)}, "undefined"},
        {"with(-1, 0)", array_with, {num(-1), num(0)}, "1 2 0"},
        {"with(3, 0)", array_with, {num(3), num(0)}, "Uncaught RangeError: Invalid index"},
        {"with(-4, 0)", array_with, {num(-4), num(0)}, "Uncaught RangeError: Invalid index"},
        {"with(0)", array_with, {num(0)}, "undefined 2 3"},
        {"fill(0, 1)", array_fill, {num(0), num(1)}, "1 0 0"},
        {"fill(0, -1)", array_fill, {num(0), num(-1)}, "1 2 0"},
        {"fill(0, 2, 1)", array_fill, {num(0), num(2), num(1)}, "1 2 3"},
        {"fill(0, 0, undefined)", array_fill, {num(0), num(0), JsValue::undefined()}, "0 0 0"},
        {"fill(0, -Infinity, Infinity)", array_fill, {num(0), num(-INFINITY), num(INFINITY)}, "0 0 0"},
        {"copyWithin(1, 0)", array_copy_within, {num(1), num(0)}, "1 1 2"},
        {"copyWithin(0, 1)", array_copy_within, {num(0), num(1)}, "2 3 3"},
        {"copyWithin(0, 1, 2)", array_copy_within, {num(0), num(1), num(2)}, "2 2 3"},
        {"copyWithin(-1, 0)", array_copy_within, {num(-1), num(0)}, "1 2 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built afresh for each row, since fill and copyWithin change their receiver.
        JsValue a = array({num(1), num(2), num(3)});
        JsResult result = call(row.method, a, row.args);
        // The method pointer picks the check. A method added to the table without a branch here
        // has its return value compared through the last branch.
        if (row.method == array_fill || row.method == array_copy_within) {
            ASSERT_TRUE(result.has_value()) << error_text(result);
            // The very same array must come back, not an equal copy.
            EXPECT_TRUE(JsValue::strict_equals(*result, a));
            EXPECT_EQ(picture(a), row.result);
        } else if (row.method == array_with) {
            EXPECT_EQ(shown_picture(result), row.result);
            // The change goes into a new array, so the receiver keeps its values.
            EXPECT_EQ(picture(a), "1 2 3");
        } else {
            EXPECT_EQ(shown(result), row.result);
        }
    }
}

TEST_F(ArrayElementWrites, CopyWithinMovesHolesAndOverlaps) {
    JsValue five = array({num(1), num(2), num(3), num(4), num(5)});
    call(array_copy_within, five, {num(0), num(3)});
    EXPECT_EQ(picture(five), "4 5 3 4 5");
    JsValue backwards = array({num(1), num(2), num(3), num(4), num(5)});
    // Source and target overlap with the target ahead, so the copy has to run from the end; going
    // forwards, the first 1 would spread into every later slot.
    call(array_copy_within, backwards, {num(1), num(0)});
    EXPECT_EQ(picture(backwards), "1 1 2 3 4");
    JsValue holes = array({num(1), std::nullopt, num(3)});
    // Index 0 takes the hole at index 1 by being deleted, then index 1 takes the 3 from index 2.
    call(array_copy_within, holes, {num(0), num(1)});
    EXPECT_EQ(picture(holes), "_ 3 3");
}

// fill and copyWithin skip refused writes; a refused delete still throws.
TEST_F(ArrayElementWrites, RefusedWritesAreSkipped) {
    JsValue frozen = array({num(1), num(2)});
    interp.objects.freeze(frozen.as_object());
    EXPECT_EQ(shown(call(array_fill, frozen, {num(0)})), "[ 1, 2 ]");
    JsValue frozen_three = array({num(1), num(2), num(3)});
    interp.objects.freeze(frozen_three.as_object());
    EXPECT_EQ(shown(call(array_copy_within, frozen_three, {num(0), num(1)})), "[ 1, 2, 3 ]");
    JsValue frozen_hole = array({num(1), std::nullopt, num(3)});
    interp.objects.freeze(frozen_hole.as_object());
    // The first step copies a hole onto index 0, which means a delete, and a frozen array refuses
    // it.
    EXPECT_EQ(shown(call(array_copy_within, frozen_hole, {num(0), num(1)})),
              "Uncaught TypeError: Cannot delete property '0'");

    JsValue setter = array({num(1), num(2)});
    ASSERT_TRUE(interp.objects
                    .define_index_descriptor(setter.as_object(), 1,
                                             Property::accessor(std::nullopt, native(natives::throw_boom, "set"),
                                                                true, true))
                    .has_value());
    EXPECT_EQ(shown(call(array_fill, setter, {num(0)})), "Uncaught boom");
    // Index 0 was written before the setter threw at index 1, and that write stays. The accessor
    // has no stored value, so the picture shows it as "_".
    EXPECT_EQ(picture(setter), "0 _");
}

TEST_F(ArrayElementWrites, FillOfLazyHoles) {
    JsValue holes = *call(array_constructor, JsValue::undefined(), {num(3)});
    EXPECT_EQ(shown_picture(call(array_fill, holes, {num(7)})), "7 7 7");
    JsValue like = new_object();
    // An object may claim any length, but the copy is a real array, so one past 1048576 is
    // refused.
    put(like, "length", num(1048577));
    EXPECT_EQ(shown(call(array_with, like, {num(0), num(1)})), "Uncaught RangeError: Invalid array length");
}

}  // namespace
}  // namespace js
