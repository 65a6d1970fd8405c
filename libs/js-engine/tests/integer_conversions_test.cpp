/*
 * Checks how the engine turns JavaScript values into integers and into indices, using tables of
 * values with the text expected for each. A result and a failure are both reduced to text, so one
 * column covers numbers and uncaught errors alike. An empty optional stands for an absent
 * argument, which has to convert to 0 just as undefined does.
 */
#include "interpreter/integer_conversions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "builtin_test_support.hpp"
#include "same_double.hpp"

namespace js {
namespace {

using testing::num;
using testing::str;


class IntegerConversions : public testing::BuiltinRealm {};

TEST_F(IntegerConversions, ToIntegerOrInfinity) {
    struct Row {
        std::optional<JsValue> value;
        std::string_view expected;
    };
    // Fractions are cut toward zero, so -3.9 gives -3 where rounding down would give -4. No upper
    // bound applies here: 1e300 comes back whole.
    const Row rows[] = {
        {std::nullopt, "0"},
        {JsValue::undefined(), "0"},
        {num(std::nan("")), "0"},
        {str("abc"), "0"},
        {num(-0.0), "0"},  // never −0
        {num(-0.7), "0"},
        {num(3.9), "3"},
        {num(-3.9), "-3"},
        {str("12"), "12"},
        {num(k_inf), "Infinity"},
        {num(-k_inf), "-Infinity"},
        {num(1e300), "1e+300"},
        {testing::big(1), "Uncaught TypeError: Cannot convert a BigInt value to a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value ? interp.display_value(*row.value, false, 0) : std::string("absent"));
        JsExpected<double> result = to_integer_or_infinity(interp, row.value);
        EXPECT_EQ(result ? text(num(*result)) : testing::error_text(result.error()), row.expected);
    }
}

TEST_F(IntegerConversions, ToIndex) {
    const std::string invalid = "Uncaught RangeError: Invalid index";
    struct Row {
        std::optional<JsValue> value;
        std::string expected;
    };
    // The fraction is dropped before the range check, so -0.9 becomes 0 and passes while -1 is
    // refused. The largest index is 9007199254740991, 2^53 - 1; one more is out of range.
    const Row rows[] = {
        {std::nullopt, "0"},
        {JsValue::undefined(), "0"},
        {num(-0.9), "0"},
        {num(-0.0), "0"},
        {num(std::nan("")), "0"},
        {num(9007199254740991.0), "9007199254740991"},
        {num(9007199254740992.0), invalid},
        {num(-1), invalid},
        {num(k_inf), invalid},
        {num(-k_inf), invalid},
        {num(1e300), invalid},
        {str("8"), "8"},
        {JsValue::symbol(0), "Uncaught TypeError: Cannot convert a Symbol value to a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value ? interp.display_value(*row.value, false, 0) : std::string("absent"));
        JsExpected<std::uint64_t> result = to_index(interp, row.value);
        EXPECT_EQ(result ? std::to_string(*result) : testing::error_text(result.error()), row.expected);
    }
    // ToNumber runs an object's valueOf (42), and its errors pass through.
    EXPECT_EQ(*to_index(interp, logging_object()), 42u);
    // A string thrown by valueOf has to arrive unchanged, not replaced by the RangeError for a bad
    // index.
    JsValue throwing = new_object();
    put(throwing, "valueOf", native(testing::natives::throw_boom, "valueOf"));
    EXPECT_EQ(testing::error_text(to_index(interp, throwing)), "Uncaught boom");
}

}  // namespace
}  // namespace js
