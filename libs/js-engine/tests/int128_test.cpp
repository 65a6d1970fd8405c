/*
 * Tests the 128-bit integer helpers in three ways: against exact results read from a fixture file,
 * through identities on random operands, and at the ends of the range. Most comparisons go through
 * decimal text, so the conversions to and from strings are tested first in each random round and
 * are relied on by the rest. Checked operations return an empty optional on overflow.
 */
#include "runtime/int128.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "temporal_fixtures.hpp"

namespace js {
namespace {

// Turns an empty optional into the word the fixture uses for overflow, so one string comparison
// covers both outcomes.
std::string text(std::optional<Int128> value) { return value ? int128_to_string(*value) : "ovf"; }

// A parse failure is reported and the caller goes on with 0; a fatal assertion can't be used in a
// function that returns a value.
Int128 parse(const std::string& digits) {
    std::optional<Int128> value = int128_from_string(digits);
    EXPECT_TRUE(value.has_value()) << digits;
    return value.value_or(0);
}

std::vector<std::string> fields_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// Cases written by tools/gen_int128_fixture.py from Python's exact integers:
// random operands of every size, the ends of the range and the halfway
// points of the double conversion.
TEST(Int128, AgreesWithPythonIntegers) {
    const auto file = temporal_fixture_path("int128_cases.txt");
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    int pairs = 0;
    int doubles = 0;
    int overflows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        SCOPED_TRACE(line);
        const std::vector<std::string> f = fields_of(line);
        // A line starting with d holds a double and the integer it converts to. Other lines hold
        // a, b, their sum, difference and product, the floored quotient and remainder, and a as a
        // double.
        if (f[0] == "d") {
            ASSERT_EQ(f.size(), 3u);
            const double value = std::strtod(f[1].c_str(), nullptr);
            EXPECT_EQ(int128_to_string(int128_from_double(value)), f[2]);
            ++doubles;
            continue;
        }
        ASSERT_EQ(f.size(), 8u);
        const Int128 a = parse(f[0]);
        const Int128 b = parse(f[1]);
        EXPECT_EQ(text(checked_add(a, b)), f[2]);
        EXPECT_EQ(text(checked_sub(a, b)), f[3]);
        EXPECT_EQ(text(checked_mul(a, b)), f[4]);
        // Floored division is compared only for a positive divisor.
        if (b > 0) {
            EXPECT_EQ(int128_to_string(floor_div(a, b)), f[5]);
            EXPECT_EQ(int128_to_string(floor_mod(a, b)), f[6]);
        }
        const double expected = std::strtod(f[7].c_str(), nullptr);
        // Comparing bits tells -0 from 0, which == does not.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(int128_to_double(a)), std::bit_cast<std::uint64_t>(expected))
            << int128_to_double(a) << " vs " << expected;
        overflows += (f[2] == "ovf") + (f[3] == "ovf") + (f[4] == "ovf");
        ++pairs;
    }
    // The fixture must exercise both outcomes, or it proves little.
    EXPECT_GT(pairs, 100);
    EXPECT_GT(doubles, 50);
    EXPECT_GT(overflows, 50);
}

// Identities that hold for any operands, over random values of every width.
TEST(Int128, RandomIdentities) {
    std::mt19937_64 rng(128);
    const auto random_value = [&] {
        // Picking the width first makes small values as likely as huge ones; uniform 128-bit
        // values would almost never be small.
        const int bits = static_cast<int>(rng() % 128) + 1;
        const Uint128 raw = (static_cast<Uint128>(rng()) << 64) | rng();
        // Shifting by 128 would be undefined, so the full width skips the mask. A width of 3 keeps
        // the low bits with mask 7.
        const Uint128 masked = bits == 128 ? raw : raw & ((Uint128{1} << bits) - 1);
        return static_cast<Int128>(masked);  // the top bit set gives a negative value
    };
    for (int i = 0; i < 20000; ++i) {
        const Int128 a = random_value();
        const Int128 b = random_value();
        SCOPED_TRACE(int128_to_string(a) + " " + int128_to_string(b));
        ASSERT_EQ(int128_from_string(int128_to_string(a)), a);
        if (std::optional<Int128> sum = checked_add(a, b)) {
            ASSERT_EQ(checked_sub(*sum, b), a);
        }
        // When the product fits, dividing it by b is exact and gives back a.
        if (std::optional<Int128> product = checked_mul(a, b); product && b != 0) {
            ASSERT_EQ(*product / b, a);
        }
        if (b > 0) {
            // For a = -7 and b = 3 these give -3 and 2, where / and % would give -2 and -1.
            const Int128 q = floor_div(a, b);
            const Int128 r = floor_mod(a, b);
            ASSERT_TRUE(r >= 0 && r < b);
            ASSERT_EQ(checked_add(*checked_mul(q, b), r), a);
        }
    }
}

TEST(Int128, RangeEndsAndText) {
    EXPECT_EQ(int128_to_string(k_int128_max), "170141183460469231731687303715884105727");
    EXPECT_EQ(int128_to_string(k_int128_min), "-170141183460469231731687303715884105728");
    EXPECT_EQ(int128_from_string("-170141183460469231731687303715884105728"), k_int128_min);
    // 2^127 is too large as a positive number, yet its negation just above is the minimum, so the
    // sign has to count in the range check.
    EXPECT_FALSE(int128_from_string("170141183460469231731687303715884105728").has_value());
    EXPECT_FALSE(int128_from_string("-170141183460469231731687303715884105729").has_value());
    for (const char* bad : {"", "-", "1a", "+1", " 1", "1-"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(int128_from_string(bad).has_value());
    }
    EXPECT_FALSE(checked_sub(0, k_int128_min).has_value());
    EXPECT_FALSE(checked_mul(k_int128_min, -1).has_value());
    // The result is unsigned because 2^127 does not fit in Int128.
    EXPECT_EQ(abs128(k_int128_min), Uint128{1} << 127);
    EXPECT_EQ(saturating_add(k_int128_max, 1), k_int128_max);
    EXPECT_EQ(saturating_add(k_int128_min, -1), k_int128_min);
}

TEST(Int128, DoubleConversions) {
    constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double k_inf = std::numeric_limits<double>::infinity();
    // NaN becomes 0, values beyond the range clamp to its ends, and fractions are cut toward zero.
    EXPECT_EQ(int128_from_double(k_nan), 0);
    EXPECT_EQ(int128_from_double(k_inf), k_int128_max);
    EXPECT_EQ(int128_from_double(-k_inf), k_int128_min);
    EXPECT_EQ(int128_from_double(-2.9), -2);
    EXPECT_EQ(int64_from_double(k_nan), 0);
    // The argument is 2^63, one more than INT64_MAX.
    EXPECT_EQ(int64_from_double(9223372036854775808.0), INT64_MAX);
    EXPECT_EQ(int64_from_double(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(int64_from_double(-1e300), INT64_MIN);
    EXPECT_EQ(int64_from_double(7.99), 7);
    EXPECT_FALSE(std::signbit(int128_to_double(0)));
    EXPECT_EQ(int128_to_double(k_int128_min), -std::ldexp(1.0, 127));
    // 2^127 − 1 rounds up to 2^127.
    EXPECT_EQ(int128_to_double(k_int128_max), std::ldexp(1.0, 127));
    // A double keeps 53 significant bits, so 2^128 - 1 rounds up to 2^128.
    EXPECT_EQ(uint128_to_double(~Uint128{0}), std::ldexp(1.0, 128));
}

}  // namespace
}  // namespace js
