/*
 * Calls the engine's four number formatters directly, each with a double and a radix or digit
 * count, and compares the text they give. Every test walks a table and passes each result through
 * one helper, which turns a success or a thrown error into a single string, so refused arguments
 * sit beside ordinary output. The rows dwell on exact ties, carries into a new digit, signed zero,
 * non-finite numbers, subnormals and argument limits.
 */
#include "runtime/number_format.hpp"
#include "same_double.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace js {
namespace {


// The text, or "RangeError: <message>".
std::string shown(const JsExpected<std::string>& r) {
    if (r) return *r;
    const auto* thrown = r.error().thrown_if();
    // Either step can miss: the failure may not be a thrown value, or the thrown value may not be
    // a native error. The placeholder matches no row, so such a case fails its test instead of
    // reading through null.
    if (thrown == nullptr || thrown->exception.native_if() == nullptr) return "<other error>";
    const auto& native = *thrown->exception.native_if();
    return std::string(error_kind_name(native.kind)) + ": " + native.message;
}

TEST(NumberFormat, ToStringRadix) {
    struct Row {
        double x;
        double radix;
        std::string text;
    };
    // -255 is -(7 * 36 + 3), so -73 in base 36. 5e-324 is 2^-1074, hence 1073 zeros and a 1.
    // -1.5e-323 is three times that with a minus sign; as 1074 = 3 * 358 it equals -3 * 8^-358,
    // hence 357 zeros and a 3.
    const Row rows[] = {
        {255, 16, "ff"},
        {255, 2, "11111111"},
        {-255, 36, "-73"},
        {3.75, 2, "11.11"},
        {-0.5, 2, "-0.1"},
        {0.1, 16, "0.1999999999999a"},
        // Fractions: the fewest digits that read back as the number.
        {0.1, 2, "0.0001100110011001100110011001100110011001100110011001101"},
        {1.0 / 3, 3, "0.1"},
        {0.1, 3, "0.0022002200220022002200220022002201"},
        {0.0625, 2, "0.0001"},
        {0.0625, 3, "0.00120012001200120012001200120012002"},
        {1e-7, 2, "0.0000000000000000000000011010110101111111001010011010101111001010111101001"},
        {5e-324, 2, "0." + std::string(1073, '0') + "1"},
        {-1.5e-323, 8, "-0." + std::string(357, '0') + "3"},
        {10, 2, "1010"},
        {10, 10, "10"},
        {0.5, 10, "0.5"},
        {k_nan, 2, "NaN"},
        {-k_inf, 16, "-Infinity"},
        {-0.0, 2, "0"},
        {1e21, 36, "5v1j4f4ds7c4ks"},  // divisions in double arithmetic, not the exact 5v1j4f4ds79m9s
        {10, 1, "RangeError: toString() radix must be an integer between 2 and 36"},
        {10, 37, "RangeError: toString() radix must be an integer between 2 and 36"},
        {10, 0, "RangeError: toString() radix must be an integer between 2 and 36"},
        {10, k_inf, "RangeError: toString() radix must be an integer between 2 and 36"},
    };
    for (const Row& row : rows) {
        // std::to_string keeps six decimals, so 1e-7 and 5e-324 both trace as 0.000000; the
        // expected text tells such rows apart.
        SCOPED_TRACE(std::to_string(row.x) + " radix " + std::to_string(row.radix));
        EXPECT_EQ(shown(number_to_string_with_radix(row.x, row.radix)), row.text);
    }
}

TEST(NumberFormat, ToFixed) {
    struct Row {
        double x;
        double digits;
        std::string text;
    };
    // NaN with 101 digits must throw, so the digit range is checked before the number is looked
    // at. From 1e21 on the plain number text is used, while 1e20 still gets all its digits. A
    // negative number that rounds to zero keeps its sign, -0.0001 giving -0.00, but -0.0 itself
    // prints without one.
    const Row rows[] = {
        // An exact tie takes the larger magnitude; 1.005 and 1.45 lie below
        // their ties, 8.345 above.
        {2.5, 0, "3"},
        {1.5, 0, "2"},
        {0.5, 0, "1"},
        {-0.5, 0, "-1"},
        {-1.5, 0, "-2"},
        {-2.5, 0, "-3"},
        {0.125, 2, "0.13"},
        {1.125, 2, "1.13"},
        {0.25, 1, "0.3"},
        {0.0625, 3, "0.063"},
        {0.375, 2, "0.38"},
        {1.005, 2, "1.00"},
        {1.45, 1, "1.4"},
        {8.345, 2, "8.35"},
        {-0.0001, 2, "-0.00"},
        {123.456, 0, "123"},
        {0, 2, "0.00"},
        {-0.0, 2, "0.00"},
        {1e21, 2, "1e+21"},
        {-1e21, 0, "-1e+21"},
        {1e20, 2, "100000000000000000000.00"},
        {k_inf, 2, "Infinity"},
        {k_nan, 2, "NaN"},
        {0.1, 20, "0.10000000000000000555"},
        {5e-324, 100, "0." + std::string(99, '0') + "0"},
        {123.456, 10, "123.4560000000"},
        {0.000001, 5, "0.00000"},
        {0.000005, 5, "0.00001"},  // the double lies just above the tie
        {k_nan, 101, "RangeError: toFixed() digits argument must be between 0 and 100"},
        {1, -1, "RangeError: toFixed() digits argument must be between 0 and 100"},
        {1, k_inf, "RangeError: toFixed() digits argument must be between 0 and 100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + " digits " + std::to_string(row.digits));
        EXPECT_EQ(shown(number_to_fixed(row.x, row.digits)), row.text);
    }
}

TEST(NumberFormat, ToExponential) {
    struct Row {
        double x;
        // nullopt asks for as many digits as the number needs: 123456 gives 1.23456e+5.
        std::optional<double> digits;
        const char* text;
    };
    // NaN and infinity win over a bad digit count here, the reverse of toFixed. Rounding may carry
    // into the exponent: 9.99 with one digit becomes 10.0, written 1.0e+1.
    const Row rows[] = {
        {123456, std::nullopt, "1.23456e+5"},
        {123456, 2, "1.23e+5"},
        {0, std::nullopt, "0e+0"},
        {-0.0, 2, "0.00e+0"},
        {1.25, 1, "1.3e+0"},
        {2.5, 0, "3e+0"},
        {-2.5, 0, "-3e+0"},
        {0.125, 1, "1.3e-1"},
        {12.5, 1, "1.3e+1"},
        {1.35, 1, "1.4e+0"},  // the double lies above 1.35
        {0.00015, 1, "1.5e-4"},
        {-1.5e-7, std::nullopt, "-1.5e-7"},
        {9.99, 1, "1.0e+1"},
        {5e-324, 2, "4.94e-324"},
        {1.7976931348623157e308, 3, "1.798e+308"},
        {1, 0, "1e+0"},
        {k_nan, -5, "NaN"},
        {k_inf, -1, "Infinity"},
        {1, 101, "RangeError: toExponential() argument must be between 0 and 100"},
        {1, -1, "RangeError: toExponential() argument must be between 0 and 100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x));
        EXPECT_EQ(shown(number_to_exponential(row.x, row.digits)), row.text);
    }
}

TEST(NumberFormat, ToPrecision) {
    struct Row {
        double x;
        double precision;
        const char* text;
    };
    // The notation depends on the exponent after rounding: fixed while it is at least -6 and below
    // the precision. 99.99 at 3 rounds to 100, exponent 2, and stays fixed; 9.5 at 1 rounds to 10,
    // exponent 1, and becomes 1e+1. 0.00000099999 at 2 rounds up to 1.0e-6 and so just escapes the
    // exponential form.
    const Row rows[] = {
        {2.5, 1, "3"},
        {-2.5, 1, "-3"},
        {0.125, 2, "0.13"},
        {125, 2, "1.3e+2"},
        {9.5, 1, "1e+1"},
        {99.99, 3, "100"},
        {0.00000099999, 2, "0.0000010"},
        {-0.0, 2, "0.0"},
        {0, 3, "0.00"},
        {123, 3, "123"},
        {123, 2, "1.2e+2"},
        {123456, 2, "1.2e+5"},
        {0.0000001234, 2, "1.2e-7"},
        {123.456, 4, "123.5"},
        {0.000123, 2, "0.00012"},
        {0.000001, 1, "0.000001"},
        {0.0000001, 1, "1e-7"},
        {-1.5, 3, "-1.50"},
        {1e21, 3, "1.00e+21"},
        {k_nan, 0, "NaN"},
        {1, 0, "RangeError: toPrecision() argument must be between 1 and 100"},
        {1, 101, "RangeError: toPrecision() argument must be between 1 and 100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + " precision " + std::to_string(row.precision));
        EXPECT_EQ(shown(number_to_precision(row.x, row.precision)), row.text);
    }
}

}  // namespace
}  // namespace js
