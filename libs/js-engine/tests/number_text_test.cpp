/*
 * Pins the text forms of numbers in both directions: number_to_string and format_i32 write them,
 * string_to_number reads them. The first three tests walk tables of chosen values and name the
 * current row in a trace, so a failure shows which input broke. The last test joins the two
 * directions, writing up to a million pseudo-random doubles and reading each one back. Nothing is
 * shared between the tests, so rows can be added or moved freely.
 */
#include "js/number_text.hpp"

#include <gtest/gtest.h>

#include "same_double.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace js {
namespace {

using test::k_inf;
using test::k_nan;
using test::same_double;

TEST(NumberToString, FormsOfEveryRange) {
    struct Row {
        double value;
        const char* text;
    };
    // The rows sit on both sides of each change of form. Plain digits run up to 1e20 and the
    // exponent form starts at 1e21; at the small end 0.000001 stays plain and 1e-7 does not.
    // Integers below 1e18 are expected digit for digit, as 2^55 shows, while larger ones are
    // padded with zeros after the digits needed to identify them: -2^63 is exactly
    // -9223372036854775808 but is written -9223372036854776000.
    const Row rows[] = {
        {123, "123"},
        {-5, "-5"},
        {0.1, "0.1"},
        {123.456, "123.456"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {1e18, "1000000000000000000"},
        {std::ldexp(1.0, 55), "36028797018963968"},
        {std::ldexp(1.0, 53), "9007199254740992"},
        {999999999999999872.0, "999999999999999872"},  // largest integral double below 1e18, exact
        {-std::ldexp(1.0, 63), "-9223372036854776000"},
        {1.2345678901234568e20, "123456789012345680000"},
        {1.2345678901234568e21, "1.2345678901234568e+21"},
        {0.000001, "0.000001"},
        {0.0000015, "0.0000015"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-1.5e-7, "-1.5e-7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.5, "1.5"},
        {-0.5, "-0.5"},
        {4.35, "4.35"},
        {123456.789e3, "123456789"},
        {1.25e-300, "1.25e-300"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
        {0.0, "0"},
        {-0.0, "0"},
        {k_nan, "NaN"},
        {k_inf, "Infinity"},
        {-k_inf, "-Infinity"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(number_to_string(row.value), row.text);
    }
}

TEST(NumberToString, FormatI32) {
    struct Row {
        std::int32_t value;
        const char* text;
    };
    // The minimum is the row to keep: its magnitude, 2147483648, does not fit in an int32, so a
    // formatter that negates first and then takes digits would overflow on it.
    const Row rows[] = {
        {0, "0"},
        {7, "7"},
        {-308, "-308"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(format_i32(row.value), row.text);
    }
}

TEST(StringToNumber, Grammar) {
    struct Row {
        // Owned strings, because some rows are built by concatenation and run to hundreds of
        // characters.
        std::string text;
        double value;
    };
    // The tie rows work on doubles that are 2 apart: 0x20000000000001 is 2^53 + 1, halfway between
    // 2^53 and 2^53 + 2, and goes down to the even one, while 2^53 + 3 goes up to 2^53 + 4. Long
    // decimals show that neither digit count nor exponent decides alone: in "0.000", 400 zeros,
    // "1e400" the 1 stands at place 404, so the value is 1e-404 times 1e400, or 1e-4.
    const Row rows[] = {
        {"", 0},
        {"   ", 0},
        {" 12 ", 12},
        {"\t\n\v\f\r12\u00A0\uFEFF\u2028\u2029\u3000\u2000\u200A\u1680", 12},
        {"\u008512", k_nan},  // U+0085 is not white space
        {"\u180E12", k_nan},  // nor is U+180E
        {"-0", -0.0},
        {"-0.0e5", -0.0},
        {"+0", 0},
        {"00012", 12},
        {"010", 10},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0xabcdef", 0xabcdef},
        {"0b101", 5},
        {"0B1", 1},
        {"0o17", 15},
        {"0O17", 15},
        {"0x", k_nan},
        {"0b", k_nan},
        {"0x+1", k_nan},
        {"-0x1F", k_nan},
        {"+0x1F", k_nan},
        {"0b2", k_nan},
        {"0o8", k_nan},
        {"0xG", k_nan},
        {"0x1F ", 31},
        {"0x1.8", k_nan},
        {"0x" + std::string(33, 'F'), k_nan},
        {"0x" + std::string(32, 'F'), std::ldexp(1.0, 128)},
        {"0x" + std::string(40, '0') + "1", 1},
        {"0x20000000000001", std::ldexp(1.0, 53)},      // tie rounds to even
        {"0x20000000000003", std::ldexp(1.0, 53) + 4},  // tie rounds to even
        {"0x20000000000005", std::ldexp(1.0, 53) + 4},
        {"1e3", 1000},
        {"1E3", 1000},
        {"1e+3", 1000},
        {"1e-3", 0.001},
        {"1e", k_nan},
        {"1e+", k_nan},
        {"e5", k_nan},
        {"5.", 5},
        {".5", 0.5},
        {"+.5", 0.5},
        {"-.5e1", -5},
        {"5.e3", 5000},
        {".", k_nan},
        {".e1", k_nan},
        {"+", k_nan},
        {"-", k_nan},
        {"++1", k_nan},
        {"1 2", k_nan},
        {"0.1", 0.1},
        {"0.30000000000000004", 0.1 + 0.2},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1.7976931348623159e308", k_inf},  // rounds past the largest double
        {"1e309", k_inf},
        {"-1e309", -k_inf},
        {"1" + std::string(400, '0'), k_inf},
        {"0.000" + std::string(400, '0') + "1e400", 1e-4},
        {"1e99999999999999999999", k_inf},
        {"0e99999999999999999999", 0},
        {"1e-400", 0},
        {"-1e-400", -0.0},
        {"0." + std::string(400, '0') + "1", 0},
        {"2.5e-324", std::numeric_limits<double>::denorm_min()},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
        {"Infinity", k_inf},
        {"+Infinity", k_inf},
        {"-Infinity", -k_inf},
        {" Infinity\n", k_inf},
        {"infinity", k_nan},
        {"inf", k_nan},
        {"INFINITY", k_nan},
        {"Infinityx", k_nan},
        {"NaN", k_nan},
        {"nan", k_nan},
        {"-inf", k_nan},
        {"+infinity", k_nan},
        {"Inf", k_nan},
        {"-nan", k_nan},
        {"-NaN", k_nan},
        {"1e5000x", k_nan},
        {"1_000", k_nan},
        {"12px", k_nan},
        {"\xFF", k_nan},
    };
    for (const Row& row : rows) {
        // Clipped to 60 characters so that the rows with 400 zeros do not swamp a failure message.
        SCOPED_TRACE(row.text.size() > 60 ? row.text.substr(0, 60) + "..." : row.text);
        // EXPECT_EQ would not do here: NaN never equals itself, and 0 equals -0, so the sign of
        // "-0" would go unchecked.
        EXPECT_TRUE(same_double(row.value, string_to_number(row.text)));
    }
}

// Every finite double reads back from its text as the same bits (zeros
// compare by value: -0 is written "0"). The draws mix raw bit patterns (all
// magnitudes), integers in the exact-integer range and decimal-looking
// values.
TEST(NumberText, RoundTripsRandomDoubles) {
    // The seed is fixed so that a failure can be repeated. The engine's sequence is set by the C++
    // standard, but the distributions may map it differently in another standard library.
    std::mt19937_64 random(20240611);
    // Past 2^53 many of these integers have no double of their own; the cast rounds first, and the
    // round trip is judged from the rounded value.
    std::uniform_int_distribution<std::int64_t> integers(-1'000'000'000'000'000'000, 1'000'000'000'000'000'000);
    std::uniform_real_distribution<double> unit(-10.0, 10.0);
    std::uniform_int_distribution<int> scale(-30, 30);
    constexpr int k_draws = 1'000'000;
    int failures = 0;
    // Ten failures end the loop, which keeps a broken conversion from filling the log with a
    // report per draw.
    for (int i = 0; i < k_draws && failures < 10; ++i) {
        double value;
        switch (i % 3) {
        case 0: value = std::bit_cast<double>(random()); break;
        case 1: value = static_cast<double>(integers(random)); break;
        default: value = unit(random) * std::pow(10.0, scale(random)); break;
        }
        // Only raw bit patterns can give NaN, and its payload bits cannot survive the text "NaN".
        // Infinities are kept and must read back too.
        if (std::isnan(value)) continue;
        const std::string text = number_to_string(value);
        const double back = string_to_number(text);
        const bool ok = value == 0 ? back == 0 : std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(value);
        if (!ok) {
            ++failures;
            // std::hex stays in force on the stream, so the second bit pattern is printed in hex
            // as well.
            ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(value) << " wrote \"" << text
                          << "\" read back bits " << std::bit_cast<std::uint64_t>(back);
        }
    }
}

}  // namespace
}  // namespace js
