/*
 * Tests the arbitrary-precision integer in layers: single operations on small rows worked out by
 * hand, the size limit of 65,536 limbs, fast algorithms against schoolbook ones, and a fixture of
 * results computed elsewhere. A value is a sign flag and a vector of 32-bit limbs, least
 * significant first, with no zero limb on top. Small helpers turn text into operands and optional
 * results back into text, so that a refused operation can stand in a table. The large fixture
 * cases carry a seed and a hash instead of digits, so their operands are rebuilt here and must
 * match the generator bit for bit.
 */
#include "js/bigint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/bigint_magnitude.hpp"
#include "runtime/bigint_ntt.hpp"

namespace js {
namespace {

// Test values are written in decimal; "absent" stands for no result.
BigInt dec(std::string_view text) {
    // The sign travels to parse_radix as a separate argument, so a leading minus is taken off
    // first: "-129" becomes "129" with Negative.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    std::optional<BigInt> v = BigInt::parse_radix(text, 10, negative ? BigIntSign::Negative : BigIntSign::NonNegative);
    EXPECT_TRUE(v.has_value()) << text;
    // A bad literal has already been reported by the expectation above; going on with zero avoids
    // dereferencing an optional without a value.
    return v.value_or(BigInt{});
}

// Like dec, but for base 16 digits without a 0x prefix, the form in which the oracle fixture holds
// its operands.
BigInt hex(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    std::optional<BigInt> v = BigInt::parse_radix(text, 16, negative ? BigIntSign::Negative : BigIntSign::NonNegative);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(BigInt{});
}

// Gives refusals a text of their own, so that one expected column covers both outcomes.
std::string text_of(const std::optional<BigInt>& v) { return v ? v->to_string_radix(10) : "absent"; }

// n may go up to 2,097,151. Beyond that shl returns no value, and the dereference here does not
// check for it.
BigInt power_of_two(std::int64_t n) { return *BigInt::shl(BigInt::from_i64(1), n); }

// 2^(32·limbs) − 1.
BigInt all_ones(std::size_t limbs) { return BigInt{false, std::vector<std::uint32_t>(limbs, 0xFFFFFFFF)}; }

// The limb order shows in 0x100000000, stored as {0, 1}. The minimum has the magnitude 2^63, which
// no int64 can hold, so the conversion cannot simply negate its argument.
TEST(BigInt, FromI64IsNormal) {
    struct Row {
        std::int64_t value;
        bool negative;
        std::vector<std::uint32_t> mag;
    };
    const Row rows[] = {
        {0, false, {}},
        {1, false, {1}},
        {-1, true, {1}},
        {0xFFFFFFFF, false, {0xFFFFFFFF}},
        {0x100000000, false, {0, 1}},
        {std::numeric_limits<std::int64_t>::max(), false, {0xFFFFFFFF, 0x7FFFFFFF}},
        {std::numeric_limits<std::int64_t>::min(), true, {0, 0x80000000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const BigInt b = BigInt::from_i64(row.value);
        EXPECT_EQ(b.negative, row.negative);
        EXPECT_EQ(b.mag, row.mag);
        EXPECT_EQ(b.is_zero(), row.value == 0);
    }
}

// Zero must come out with no limbs and no sign, whichever operation produced it. The cases aim at
// results that could keep a stray minus: -3 / 5 truncates to zero, -10 leaves no remainder by 5,
// and -4 & 3 has no bit in common.
TEST(BigInt, ZeroHasOneForm) {
    const BigInt seven = BigInt::from_i64(7);
    const BigInt results[] = {
        *BigInt::sub(BigInt{}, BigInt{}),
        BigInt::neg(BigInt{}),
        *BigInt::add(seven, BigInt::neg(seven)),
        *BigInt::mul(BigInt::from_i64(-3), BigInt{}),
        BigInt::div_rem(BigInt::from_i64(-3), BigInt::from_i64(5))->quotient,
        BigInt::div_rem(BigInt::from_i64(-10), BigInt::from_i64(5))->remainder,
        BigInt::bitwise(BigInt{}, BigInt{}, BigIntBitOp::Or),
        BigInt::bitwise(BigInt::from_i64(-4), BigInt::from_i64(3), BigIntBitOp::And),
        *BigInt::parse_radix("000", 10, BigIntSign::Negative),
    };
    for (const BigInt& zero : results) {
        EXPECT_FALSE(zero.negative);
        EXPECT_TRUE(zero.mag.empty());
    }
}

// The quotient is cut toward zero and the remainder takes the sign of the dividend: -5 = 2 * -2 +
// -1. In the last row 2^128 - 1 factors into (2^64 - 1)(2^64 + 1), so dividing 2^128 by 2^64 + 1
// gives 2^64 - 1 and leaves 1.
TEST(BigInt, DivRem) {
    struct Row {
        const char* a;
        const char* b;
        const char* quotient;
        const char* remainder;
    };
    const Row rows[] = {
        {"5", "2", "2", "1"},
        {"-5", "2", "-2", "-1"},
        {"5", "-2", "-2", "1"},
        {"-5", "-2", "2", "-1"},
        {"3", "5", "0", "3"},
        {"-3", "5", "0", "-3"},
        {"340282366920938463463374607431768211456", "18446744073709551617", "18446744073709551615", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        const std::optional<BigIntDivRem> r = BigInt::div_rem(dec(row.a), dec(row.b));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->quotient.to_string_radix(10), row.quotient);
        EXPECT_EQ(r->remainder.to_string_radix(10), row.remainder);
    }
    // A zero divisor yields no value, and that holds for 0 / 0 as well.
    EXPECT_FALSE(BigInt::div_rem(BigInt::from_i64(5), BigInt{}));
    EXPECT_FALSE(BigInt::div_rem(BigInt{}, BigInt{}));
}

// Powers of 0, 1 and -1 never grow, so they must be answered before the size estimate can refuse a
// huge exponent. For -1 only the parity counts: 2^70 is even and gives 1, 2^70 + 1 gives -1. A
// negative exponent has no integer result and is absent.
TEST(BigInt, Pow) {
    const BigInt two_70 = power_of_two(70);
    struct Row {
        BigInt base;
        BigInt exponent;
        std::string result;
    };
    // The estimate is the bit length of the base times the exponent. Both 2 and 3 have two bits,
    // so an exponent of 1048577 counts as 2,097,154 bits, past the limit of 2,097,152. It is
    // refused even for base 2, whose true result would need about half of that.
    const Row rows[] = {
        {BigInt::from_i64(2), BigInt{}, "1"},
        {BigInt{}, BigInt{}, "1"},
        {BigInt{}, BigInt::from_i64(5), "0"},
        {BigInt::from_i64(-1), two_70, "1"},
        {BigInt::from_i64(-1), *BigInt::add(two_70, BigInt::from_i64(1)), "-1"},
        {BigInt::from_i64(1), two_70, "1"},
        {BigInt::from_i64(-3), BigInt::from_i64(3), "-27"},
        {BigInt::from_i64(10), BigInt::from_i64(21), "1000000000000000000000"},
        {BigInt::from_i64(2), BigInt::from_i64(-1), "absent"},
        {BigInt::from_i64(3), power_of_two(64), "absent"},
        {BigInt::from_i64(2), BigInt::from_i64(1048577), "absent"},  // estimate 2,097,154 bits
        {BigInt::from_i64(3), BigInt::from_i64(1048577), "absent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base.to_string_radix(10) + " ** " + row.exponent.to_string_radix(10));
        EXPECT_EQ(text_of(BigInt::pow(row.base, row.exponent)), row.result);
    }
    // The estimate allows exactly 2^1048576; 2n**1048576n >> 1048575n is 2n.
    const std::optional<BigInt> big = BigInt::pow(BigInt::from_i64(2), BigInt::from_i64(1048576));
    ASSERT_TRUE(big);
    // Bit 1048576 is the lowest bit of limb number 32,768 counted from zero, which makes 32,769
    // limbs.
    EXPECT_EQ(big->mag.size(), 32769u);
    EXPECT_EQ(BigInt::shr(*big, 1048575), BigInt::from_i64(2));
    // A larger base at the limit goes through the fast products.
    const std::optional<BigInt> big3 = BigInt::pow(BigInt::from_i64(3), BigInt::from_i64(1048576));
    ASSERT_TRUE(big3);
    // 9^262144 equals 3^524288, so its square must be 3^1048576. This reaches the same number by
    // another route, without a literal of half a million digits.
    EXPECT_EQ(*big3, *BigInt::mul(*BigInt::pow(BigInt::from_i64(9), BigInt::from_i64(262144)),
                                  *BigInt::pow(BigInt::from_i64(9), BigInt::from_i64(262144))));
}

TEST(BigInt, Shifts) {
    // Bit 2097119 is the top bit of the 65,535th limb, as 65,535 * 32 = 2,097,120.
    EXPECT_EQ(power_of_two(2097119).mag.size(), 65535u);
    // The limit is the result's size: 65,536 limbs fit, 65,537 do not.
    EXPECT_EQ(BigInt::shl(BigInt::from_i64(1), 2097120)->mag.size(), 65536u);  // 1n << 2097120n
    // This is the last bit of the last permitted limb; one position more starts limb 65,537 and is
    // refused.
    EXPECT_EQ(BigInt::shl(BigInt::from_i64(1), 2097151)->mag.size(), 65536u);
    EXPECT_FALSE(BigInt::shl(BigInt::from_i64(1), 2097152));
    // With all bits set there is no slack on top: a shift by 32 fills the final limb exactly, and
    // by 33 one bit spills over.
    const BigInt wide = all_ones(65535);
    EXPECT_EQ(BigInt::shl(wide, 32)->mag.size(), 65536u);
    EXPECT_FALSE(BigInt::shl(wide, 33));
    EXPECT_FALSE(BigInt::shl(wide, 64));
    // Zero stays zero under any count, so it has to be handled before the size check can refuse
    // the shift.
    EXPECT_EQ(*BigInt::shl(BigInt{}, 10'000'000'000), BigInt{});
    // A negative count shifts right instead.
    EXPECT_EQ(*BigInt::shl(BigInt::from_i64(8), -2), BigInt::from_i64(2));
    // The magnitude of this count is 2^63, which does not fit in an int64, so negating it in that
    // type would overflow. After so long a right shift only the sign of -5 is left, which is -1.
    EXPECT_EQ(*BigInt::shl(BigInt::from_i64(-5), std::numeric_limits<std::int64_t>::min()), BigInt::from_i64(-1));

    struct Row {
        std::int64_t a;
        std::uint64_t n;
        std::int64_t result;
    };
    // Right shift rounds toward minus infinity, not toward zero: -5 / 2 = -2.5 becomes -3, and -1
    // stays -1 however far it is shifted. -4 loses only zero bits and gives an exact -2.
    const Row rows[] = {
        {-5, 1, -3}, {-4, 1, -2}, {-1, 100, -1}, {5, 100, 0}, {-1, 1ull << 63, -1}, {5, 0, 5}, {-6, 1, -3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + " >> " + std::to_string(row.n));
        EXPECT_EQ(BigInt::shr(BigInt::from_i64(row.a), row.n), BigInt::from_i64(row.result));
    }
    // The bits shifted out are all zero, so the negative value must not be rounded down by one.
    // The single set bit also moves within the second limb, from position 8 to position 0.
    EXPECT_EQ(BigInt::shr(BigInt::neg(power_of_two(40)), 8), BigInt::neg(power_of_two(32)));
}

// Negative operands act as two's complement with endless leading ones, although they are stored as
// sign and magnitude. -3 ends in 11101 and -5 in 11011: And gives 11001 or -7, Or gives all ones
// or -1, and Xor cancels the leading ones and gives 00110 or 6.
TEST(BigInt, Bitwise) {
    struct Row {
        std::int64_t a;
        std::int64_t b;
        BigIntBitOp op;
        std::int64_t result;
    };
    const Row rows[] = {
        {-1, 255, BigIntBitOp::And, 255}, {-256, 255, BigIntBitOp::Or, -1}, {5, -1, BigIntBitOp::Xor, -6},
        {-3, -5, BigIntBitOp::And, -7},   {0, 0, BigIntBitOp::Or, 0},       {-3, -5, BigIntBitOp::Or, -1},
        {-3, -5, BigIntBitOp::Xor, 6},    {12, 10, BigIntBitOp::And, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + " op " + std::to_string(row.b));
        EXPECT_EQ(BigInt::bitwise(BigInt::from_i64(row.a), BigInt::from_i64(row.b), row.op), BigInt::from_i64(row.result));
    }
    // −2^32 has a zero low limb: the two's complement carries into the next.
    EXPECT_EQ(BigInt::bitwise(BigInt::neg(power_of_two(32)), BigInt::from_i64(-1), BigIntBitOp::And),
              BigInt::neg(power_of_two(32)));
}

TEST(BigInt, Comparisons) {
    EXPECT_EQ(BigInt::cmp(BigInt::from_i64(-1), BigInt{}), std::strong_ordering::less);
    // Among negatives the longer magnitude is the smaller number, so the limb count decides in
    // reverse.
    EXPECT_EQ(BigInt::cmp(BigInt::neg(power_of_two(40)), BigInt::from_i64(-1)), std::strong_ordering::less);
    // Both have two limbs. The top ones, 256 and 1, must decide; the low ones, 0 and 5, would say
    // the opposite.
    EXPECT_EQ(BigInt::cmp(power_of_two(40), BigInt::from_i64(0x100000005)), std::strong_ordering::greater);
    EXPECT_EQ(BigInt::cmp(BigInt::from_i64(-7), BigInt::from_i64(-7)), std::strong_ordering::equal);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        BigInt a;
        double x;
        std::partial_ordering result;
    };
    // The comparison has to be exact on both sides. Cutting 3.5 to 3 would make the first row
    // equal, and rounding 2^53 + 1 to a double would make the last one equal. 2^1024 lies above
    // the largest double but still below infinity, and NaN is unordered.
    const Row rows[] = {
        {BigInt::from_i64(3), 3.5, std::partial_ordering::less},
        {BigInt::from_i64(3), 3.0, std::partial_ordering::equivalent},
        {BigInt::from_i64(-3), -3.5, std::partial_ordering::greater},
        {BigInt::from_i64(-3), -2.5, std::partial_ordering::less},
        {BigInt{}, -0.0, std::partial_ordering::equivalent},
        {BigInt::from_i64(5), nan, std::partial_ordering::unordered},
        {power_of_two(1024), inf, std::partial_ordering::less},
        {power_of_two(1024), -inf, std::partial_ordering::greater},
        {power_of_two(1024), std::numeric_limits<double>::max(), std::partial_ordering::greater},
        {*BigInt::add(power_of_two(53), BigInt::from_i64(1)), 9007199254740992.0, std::partial_ordering::greater},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.a.to_string_radix(10) + " vs " + std::to_string(row.x));
        EXPECT_EQ(BigInt::cmp_f64(row.a, row.x), row.result);
    }
}

TEST(BigInt, ConversionsFromAndToMachineNumbers) {
    EXPECT_EQ(text_of(BigInt::from_f64(1e21)), "1000000000000000000000");
    // 2^63 is one past the largest int64, so the conversion cannot pass through that type.
    EXPECT_EQ(*BigInt::from_f64(0x1p63), power_of_two(63));
    EXPECT_EQ(*BigInt::from_f64(-0x1p63), BigInt::from_i64(std::numeric_limits<std::int64_t>::min()));
    // The largest double is (2^53 - 1) * 2^971, written here as a shifted significand.
    EXPECT_EQ(*BigInt::from_f64(std::numeric_limits<double>::max()),
              *BigInt::shl(BigInt::from_i64((std::int64_t{1} << 53) - 1), 971));
    EXPECT_EQ(*BigInt::from_f64(-0.0), BigInt{});
    EXPECT_EQ(*BigInt::from_f64(-12.0), BigInt::from_i64(-12));
    // Numbers that are not integers, NaN and the infinities give no value instead of a rounded
    // one.
    EXPECT_FALSE(BigInt::from_f64(0.5));
    EXPECT_FALSE(BigInt::from_f64(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(BigInt::from_f64(std::numeric_limits<double>::infinity()));

    // The subtraction is done in the unsigned type, because 2^127 itself does not fit in a signed
    // __int128.
    const __int128 max = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);
    EXPECT_EQ(BigInt::to_i128(*BigInt::sub(power_of_two(127), BigInt::from_i64(1))), max);
    // The range is lopsided: -2^127 still fits while +2^127 does not, so the limit on the
    // magnitude depends on the sign.
    EXPECT_EQ(BigInt::to_i128(BigInt::neg(power_of_two(127))), -max - 1);
    EXPECT_EQ(BigInt::to_i128(BigInt::from_i64(-42)), -42);
    EXPECT_FALSE(BigInt::to_i128(power_of_two(127)));
    EXPECT_FALSE(BigInt::to_i128(BigInt::neg(*BigInt::add(power_of_two(127), BigInt::from_i64(1)))));
}

// The nearest double, a tie to the even significand: the bits that decide
// lie in the top limbs, right under them, or limbs further down.
TEST(BigInt, ToNearestDouble) {
    // Adds the terms one by one, so that a row can name just the bits that matter. The sums must
    // stay within the size limit, since add is dereferenced unchecked.
    const auto sum = [](std::initializer_list<BigInt> terms) {
        BigInt total;
        for (const BigInt& term : terms) total = *BigInt::add(total, term);
        return total;
    };
    const BigInt one = BigInt::from_i64(1);
    const double inf = std::numeric_limits<double>::infinity();
    const double max = std::numeric_limits<double>::max();
    struct Row {
        std::string_view label;
        BigInt a;
        double expected;
    };
    // Just above 2^53 doubles are 2 apart, so 2^53 + 1 is a tie that falls to 2^53, and 2^53 + 3
    // is a tie that rises to 2^53 + 4. At 2^100 the step is 2^48, which makes 2^47 exactly half; a
    // further 1 breaks the tie upward, so the lowest limbs cannot be ignored. The largest double
    // is 2^1024 - 2^971, so 2^1024 - 2^970 is halfway to 2^1024 and rounds to infinity.
    const Row rows[] = {
        {"0", BigInt{}, 0.0},
        {"-123", BigInt::from_i64(-123), -123.0},
        {"2^53 + 1, a tie down to even", sum({power_of_two(53), one}), 0x1p53},
        {"2^53 + 3, a tie up to even", sum({power_of_two(53), BigInt::from_i64(3)}), 0x1p53 + 4},
        {"2^64 - 1", *BigInt::sub(power_of_two(64), one), 0x1p64},
        {"-2^64", BigInt::neg(power_of_two(64)), -0x1p64},
        {"2^100 + 2^47, a tie", sum({power_of_two(100), power_of_two(47)}), 0x1p100},
        {"2^100 + 2^47 + 1, past the tie", sum({power_of_two(100), power_of_two(47), one}), 0x1p100 + 0x1p48},
        {"2^300 + 2^247 + 1, the deciding bit limbs below", sum({power_of_two(300), power_of_two(247), one}),
         0x1p300 + 0x1p248},
        {"2^1024 - 2^970 - 1, the largest double", *BigInt::sub(*BigInt::sub(power_of_two(1024), power_of_two(970)), one),
         max},
        {"2^1024 - 2^970, a tie that overflows", *BigInt::sub(power_of_two(1024), power_of_two(970)), inf},
        {"-2^1024", BigInt::neg(power_of_two(1024)), -inf},
        {"2^5000", power_of_two(5000), inf},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Compared without tolerance: a result one step off is a failure.
        EXPECT_EQ(BigInt::to_f64(row.a), row.expected);
    }
}

TEST(BigInt, StringToBigInt) {
    struct Row {
        std::string text;
        const char* result;
    };
    // A sign is allowed before decimal digits only, and a radix prefix needs at least one valid
    // digit. The size limit applies to the value, not to the text: a million leading zeros before
    // a 5 are harmless. In base 16 a 1 with 524,287 zeros sets bit 2,097,148, inside limb 65,536;
    // one more zero sets bit 2,097,152 and is refused.
    const Row rows[] = {
        {"  12  ", "12"},
        {"", "0"},
        {"   ", "0"},
        {"-12", "-12"},
        {"+7", "7"},
        {"-0", "0"},
        {"0x1f", "31"},
        {"0X1F", "31"},
        {"  0x1f ", "31"},
        {"0o17", "15"},
        {"0b101", "5"},
        {"007", "7"},
        {"\u00A012\uFEFF", "12"},
        {"\u3000\u2028-3\t", "-3"},
        {"-0x1", "absent"},
        {"+0x1", "absent"},
        {"0x", "absent"},
        {"0b2", "absent"},
        {"1.5", "absent"},
        {"1e3", "absent"},
        {"12n", "absent"},
        {"+", "absent"},
        {"-", "absent"},
        {"--1", "absent"},
        {"1 2", "absent"},
        {"\u00851", "absent"},  // U+0085 is not white space
        {"１", "absent"},       // a full-width digit is no digit
        {"1" + std::string(631306, '0'), "absent"},  // 10^631306 needs 65,537 limbs
        {"0x1" + std::string(524287, '0'), "limbs 65536"},
        {"0x1" + std::string(524288, '0'), "absent"},
        {std::string(1'000'000, '0') + "5", "5"},
    };
    for (const Row& row : rows) {
        // Some rows run to a million characters, so the trace shows only their start.
        SCOPED_TRACE(row.text.size() > 40 ? row.text.substr(0, 40) + "..." : row.text);
        const std::optional<BigInt> v = string_to_bigint(row.text);
        if (std::string_view(row.result).starts_with("limbs ")) {
            ASSERT_TRUE(v);
            EXPECT_EQ(std::to_string(v->mag.size()), std::string_view(row.result).substr(6));
        } else {
            EXPECT_EQ(text_of(v), row.result);
        }
    }
    // The largest decimal text that fits: 2^2097152 − 1 has 631,306 digits.
    const BigInt top = all_ones(65536);
    const std::string digits = top.to_string_radix(10);
    EXPECT_EQ(digits.size(), 631306u);
    // Printing and parsing are checked against each other at full size, where both have the most
    // work to do.
    EXPECT_EQ(string_to_bigint(digits), top);
    // 2^2097152 ends in 6, so the text of one more only changes the last digit.
    ASSERT_EQ(digits.back(), '5');
    // Both texts have 631,306 digits, so the length cannot tell them apart; the parser has to
    // notice that the value itself needs another limb.
    EXPECT_FALSE(string_to_bigint(digits.substr(0, digits.size() - 1) + "6"));
}

// Letters count in either case: zZ is 35 * 36 + 35 = 1295. A digit must be below the radix, so 9
// is refused in base 9. The colon follows 9 in ASCII, and a bare subtraction of '0' would take it
// for the digit 10 in base 11.
TEST(BigInt, ParseRadixDigits) {
    EXPECT_EQ(text_of(BigInt::parse_radix("zZ", 36, BigIntSign::NonNegative)), "1295");
    EXPECT_EQ(text_of(BigInt::parse_radix("19", 9, BigIntSign::NonNegative)), "absent");
    EXPECT_EQ(text_of(BigInt::parse_radix("a", 10, BigIntSign::NonNegative)), "absent");
    EXPECT_EQ(text_of(BigInt::parse_radix(":", 11, BigIntSign::NonNegative)), "absent");
    EXPECT_EQ(text_of(BigInt::parse_radix("", 10, BigIntSign::NonNegative)), "absent");
    EXPECT_EQ(text_of(BigInt::parse_radix("ff", 16, BigIntSign::Negative)), "-255");
}

TEST(BigInt, ToStringRadix) {
    struct Row {
        BigInt value;
        unsigned radix;
        std::string text;
    };
    // Digits come out in chunks, nine at a time in base 10, and a chunk below the top one must
    // keep its leading zeros: 10^18 + 1 splits into 1, 000000000 and 000000001. The last row needs
    // no stored digits, since 7^3000 - 1 is 3,000 sixes in base 7.
    const Row rows[] = {
        {BigInt{}, 10, "0"},
        {BigInt{}, 2, "0"},
        {BigInt::from_i64(255), 16, "ff"},
        {BigInt::from_i64(-255), 2, "-11111111"},
        {BigInt::from_i64(35), 36, "z"},
        {BigInt::from_i64(1'000'000'000), 10, "1000000000"},                       // a whole chunk
        {BigInt::from_i64(1'000'000'000'000'000'001), 10, "1000000000000000001"},  // zeros inside a chunk
        {BigInt::from_i64(std::numeric_limits<std::int64_t>::min()), 10, "-9223372036854775808"},
        {BigInt{false, {0, 0, 1}}, 10, "18446744073709551616"},
        {BigInt{false, {0, 0, 1}}, 36, "3w5e11264sgsg"},
        {*BigInt::pow(BigInt::from_i64(10), BigInt::from_i64(2000)), 10, "1" + std::string(2000, '0')},
        {*BigInt::sub(*BigInt::pow(BigInt::from_i64(7), BigInt::from_i64(3000)), BigInt::from_i64(1)), 7,
         std::string(3000, '6')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 40));
        EXPECT_EQ(row.value.to_string_radix(row.radix), row.text);
    }
}

TEST(BigInt, DebugForm) {
    EXPECT_EQ(BigInt::from_i64(5).fmt_debug(), "BigInt { negative: false, mag: [5] }");
    // The magnitude is 2^32 + 2, so the low limb 2 is printed before the high limb 1.
    EXPECT_EQ(BigInt::from_i64(-0x100000002).fmt_debug(), "BigInt { negative: true, mag: [2, 1] }");
    EXPECT_EQ(BigInt{}.fmt_debug(), "BigInt { negative: false, mag: [] }");
}

// The limit concerns the magnitude, so it is the same for both signs: -(2^2097152 - 1) - 1 is
// refused just like the positive sum. Adding -1 to the largest value shrinks it and must succeed.
TEST(BigInt, SizeLimitOfSumsAndProducts) {
    const BigInt largest = all_ones(65536);
    EXPECT_FALSE(BigInt::add(largest, BigInt::from_i64(1)));
    EXPECT_TRUE(BigInt::add(largest, BigInt::from_i64(-1)));
    EXPECT_FALSE(BigInt::sub(BigInt::neg(largest), BigInt::from_i64(1)));
    EXPECT_FALSE(BigInt::mul(largest, BigInt::from_i64(2)));
    EXPECT_FALSE(BigInt::mul(largest, largest));  // refused before any work
    // half is 2^1048575, the top bit of 32,768 limbs. Its square 2^2097150 still lies in limb
    // 65,536. Doubling both factors gives 2^2097152, the first power that does not fit.
    const BigInt half = power_of_two(32 * 32768 - 1);
    EXPECT_EQ(BigInt::mul(half, half)->mag.size(), 65536u);
    EXPECT_FALSE(BigInt::mul(*BigInt::shl(half, 1), *BigInt::shl(half, 1)));
}

// Fast products, quotients and radix text agree with the schoolbook forms
// on lengths around every algorithm's threshold.
TEST(BigIntMagnitude, FastFormsMatchSchoolbook) {
    // A fixed seed makes a failure repeat with the same operands.
    std::mt19937_64 random(7);
    auto draw = [&](std::size_t limbs, bool extreme) {
        magnitude::Limbs v(limbs);
        for (auto& limb : v) {
            const std::uint64_t r = random();
            // Extreme operands mix zero limbs, full limbs and random ones, which provokes long
            // carries and borrows that uniform limbs rarely produce.
            limb = extreme ? std::array<std::uint32_t, 3>{0, 0xFFFFFFFF, static_cast<std::uint32_t>(r >> 32)}[r % 3]
                           : static_cast<std::uint32_t>(r);
        }
        // The top limb must not be zero, or the number would be shorter than the length under test
        // and not in normal form.
        if (!v.empty() && v.back() == 0) v.back() = 1;
        return v;
    };
    // The lengths sit one below, on and one above 40, 60, 120 and 1500, with a few short and long
    // ones besides. As the pairs are formed both ways, lopsided products are covered too.
    const std::size_t lengths[] = {1, 2, 39, 40, 41, 59, 60, 61, 119, 120, 121, 500, 1499, 1500, 1501, 2600};
    for (std::size_t la : lengths) {
        for (std::size_t lb : lengths) {
            SCOPED_TRACE(std::to_string(la) + " x " + std::to_string(lb));
            const bool extreme = (la + lb) % 2 == 0;
            const magnitude::Limbs a = draw(la, extreme);
            const magnitude::Limbs b = draw(lb, extreme);
            EXPECT_EQ(magnitude::mul(a, b), magnitude::mul_schoolbook(a, b));
            // From 39 limbs on the added term is shorter than b, so the division must give back a
            // and that term. For one or two limbs the term can reach b, which is why the check is
            // against the schoolbook division and not against a.
            const magnitude::Limbs dividend = magnitude::add(magnitude::mul(a, b), draw(lb / 2 + 1, extreme));
            const auto fast = magnitude::div_rem(dividend, b);
            const auto slow = magnitude::div_rem_schoolbook(dividend, b);
            EXPECT_EQ(fast.quotient, slow.quotient);
            EXPECT_EQ(fast.remainder, slow.remainder);
        }
    }
    for (std::size_t limbs : {39u, 40u, 41u, 100u, 700u, 3000u}) {
        // 2 and 16 are powers of two, whose digits line up with bits; 3, 10 and 36 are not and
        // need real divisions.
        for (unsigned radix : {2u, 3u, 10u, 16u, 36u}) {
            SCOPED_TRACE(std::to_string(limbs) + " limbs in radix " + std::to_string(radix));
            const magnitude::Limbs x = draw(limbs, limbs % 2 == 0);
            const std::string text = magnitude::to_text(x, radix);
            EXPECT_EQ(text, magnitude::to_text_schoolbook(x, radix));
            std::vector<std::uint8_t> digits;
            // Digits sort before lower-case letters in ASCII, so one comparison tells them apart:
            // '7' gives 7 and 'z' gives 25 + 10 = 35. The values stay in text order, most
            // significant first.
            for (char c : text) digits.push_back(static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10));
            EXPECT_EQ(magnitude::from_digit_values(digits, radix), x);
        }
    }
}

// A product a little past its transform's length wraps around and is
// mended from a short product: every coefficient must come out as the
// schoolbook one, in limbs and in a radix base.
TEST(BigIntMagnitude, WrappedTransformProductsMatchSchoolbook) {
    std::mt19937_64 random(11);
    // Limbs are drawn below a given base, so the same helper makes full 32-bit limbs and base 10^9
    // digits. The top one is kept nonzero to hold the length.
    auto draw = [&](std::size_t limbs, std::uint64_t base) {
        magnitude::Limbs v(limbs);
        for (auto& limb : v) limb = static_cast<std::uint32_t>(random() % base);
        if (v.back() == 0) v.back() = 1;
        return v;
    };
    struct Row {
        std::size_t x, y, length;
    };
    // length < len(x) + len(y) − 1 ≤ 2·length − 1: excesses of 1, a few and
    // the most the chooser allows, with either operand the longer.
    const Row rows[] = {{513, 512, 1024}, {600, 600, 1024}, {10, 1024, 1024}, {1024, 300, 1024}, {700, 580, 1024},
                        {64, 64, 64}, {2, 64, 64}};
    // A product of 64 by 64 limbs has 127 coefficients. In a cyclic transform of length 64,
    // coefficient 64 + i lands on coefficient i, so 63 of them fold back and have to be separated
    // again.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + " x " + std::to_string(row.y) + " at " + std::to_string(row.length));
        const magnitude::Limbs x = draw(row.x, magnitude::k_limb_base);
        const magnitude::Limbs y = draw(row.y, magnitude::k_limb_base);
        // The factor is tied to this y and this length, and the multiplication below needs both
        // the factor and the plain limbs of y.
        const magnitude::NttFactor factor = magnitude::ntt_prepare(y, row.length);
        // A product never needs more limbs than both factors together. It may need one fewer, so
        // the zero top is trimmed before the comparison.
        magnitude::Limbs out(row.x + row.y);
        magnitude::ntt_multiply_wrapped(out, x, factor, y);
        magnitude::trim(out);
        EXPECT_EQ(out, magnitude::mul_schoolbook(x, y));
    }
    // In base 10^9 the digits of a product agree with its value in limbs.
    const std::uint64_t base = 1'000'000'000;
    const magnitude::Limbs x = draw(700, base);
    const magnitude::Limbs y = draw(580, base);
    magnitude::Limbs out(x.size() + y.size());
    // 700 and 580 digits give 1,279 coefficients, so this product wraps at 1024 as well. Passing
    // the base makes the carries run in 10^9 instead of 2^32.
    magnitude::ntt_multiply_wrapped(out, x, magnitude::ntt_prepare(y, 1024), y, base);
    std::string digits;
    // Written from the top digit down, each padded to nine characters: a digit 42 stands for
    // 000000042, and without the zeros the decimal places would shift.
    for (std::size_t i = out.size(); i-- > 0;) {
        const std::string d = std::to_string(out[i]);
        digits += std::string(9 - d.size(), '0') + d;
    }
    // The padding of the top digit leaves zeros in front, which to_text does not print.
    digits.erase(0, digits.find_first_not_of('0'));
    // Reads base 10^9 digits as a number in limbs by way of their decimal text. The expected
    // product is then formed with schoolbook multiplication, apart from the transform being
    // tested.
    const auto value_of = [](const magnitude::Limbs& v) {
        std::string text;
        for (std::size_t i = v.size(); i-- > 0;) {
            const std::string d = std::to_string(v[i]);
            text += std::string(9 - d.size(), '0') + d;
        }
        std::vector<std::uint8_t> values;
        for (char c : text) values.push_back(static_cast<std::uint8_t>(c - '0'));
        return magnitude::from_digit_values(values, 10);
    };
    EXPECT_EQ(magnitude::to_text(magnitude::mul_schoolbook(value_of(x), value_of(y)), 10), digits);
}

// ---- The oracle: results of Python's integers (tools/gen_bigint_oracle.py).

// The fixture, found from the source tree root when the environment names
// it, else by walking up from the working directory (test discovery and
// the test runs may start in different directories).
std::filesystem::path oracle_path() {
    const std::filesystem::path relative = "libs/js-engine/tests/fixtures/bigint_oracle.txt";
    // The path is returned without a look at the disk; if the variable points to a wrong root, the
    // fixture turns out unreadable and the small-case test names the path.
    if (const char* root = std::getenv("VARN_SOURCE_DIR")) return std::filesystem::path(root) / relative;
    std::error_code ec;
    // The error_code overload keeps a failed lookup from throwing; it gives an empty path, which
    // ends the loop at once.
    for (std::filesystem::path dir = std::filesystem::current_path(ec); !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / relative, ec)) return dir / relative;
        // The root directory is its own parent, so without this stop the walk would never end.
        if (dir == dir.parent_path()) break;
    }
    // When nothing is found the relative path still serves, as the name to print in the failure
    // message.
    return relative;
}

// The oracle's lines that start with `prefix`, split into fields; none when
// the fixture cannot be read (the small-case test reports that).
std::vector<std::vector<std::string>> oracle_cases(std::string_view prefix) {
    // A file that does not open leaves the stream in a failed state, so the first getline ends the
    // loop and the list stays empty.
    std::ifstream in(oracle_path());
    std::vector<std::vector<std::string>> cases;
    for (std::string line; std::getline(in, line);) {
        // An empty prefix lets through every line that is neither blank nor a remark.
        if (line.empty() || line[0] == '#' || !line.starts_with(prefix)) continue;
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;) row.push_back(field);
        cases.push_back(std::move(row));
    }
    return cases;
}

// Matches the spelling of the fixture: base 16 with the sign in front and no prefix. A refused
// operation reads "absent" and so shows up as a plain mismatch.
std::string hex_of(const std::optional<BigInt>& v) { return v ? v->to_string_radix(16) : "absent"; }

// Runs the small fixture lines in one test. A line holds the operation, two inputs and the
// expected result, and a division adds the remainder as a fifth field. The operands are base 16,
// while shift counts and radixes are decimal.
TEST(BigIntOracle, DivisionShiftsBitwiseAndText) {
    const auto cases = oracle_cases("");
    ASSERT_FALSE(cases.empty()) << "cannot read " << oracle_path();
    std::size_t checked = 0;
    for (const auto& c : cases) {
        const std::string& op = c[0];
        // The large cases run as tests of their own further down.
        if (op.starts_with("big-")) continue;
        SCOPED_TRACE(op + " " + c[1].substr(0, 30) + " " + c[2].substr(0, 30));
        ++checked;
        if (op == "div") {
            const auto r = BigInt::div_rem(hex(c[1]), hex(c[2]));
            ASSERT_TRUE(r);
            EXPECT_EQ(hex_of(r->quotient), c[3]);
            EXPECT_EQ(hex_of(r->remainder), c[4]);
        } else if (op == "mul") {
            EXPECT_EQ(hex_of(BigInt::mul(hex(c[1]), hex(c[2]))), c[3]);
        } else if (op == "add") {
            EXPECT_EQ(hex_of(BigInt::add(hex(c[1]), hex(c[2]))), c[3]);
        } else if (op == "sub") {
            EXPECT_EQ(hex_of(BigInt::sub(hex(c[1]), hex(c[2]))), c[3]);
        } else if (op == "shl") {
            // shl takes a signed count and shr an unsigned one, hence the two different parsers.
            EXPECT_EQ(hex_of(BigInt::shl(hex(c[1]), std::stoll(c[2]))), c[3]);
        } else if (op == "shr") {
            EXPECT_EQ(hex_of(BigInt::shr(hex(c[1]), std::stoull(c[2]))), c[3]);
        } else if (op == "and" || op == "or" || op == "xor") {
            const BigIntBitOp bit_op = op == "and" ? BigIntBitOp::And : op == "or" ? BigIntBitOp::Or : BigIntBitOp::Xor;
            EXPECT_EQ(hex_of(BigInt::bitwise(hex(c[1]), hex(c[2]), bit_op)), c[3]);
        } else if (op == "text") {
            const unsigned radix = static_cast<unsigned>(std::stoul(c[2]));
            const BigInt value = hex(c[1]);
            EXPECT_EQ(value.to_string_radix(radix), c[3]);
            // The text is also parsed back. The sign has to be split off for that, because
            // parse_radix gets it as an argument.
            const bool negative = c[3][0] == '-';
            EXPECT_EQ(BigInt::parse_radix(std::string_view(c[3]).substr(negative ? 1 : 0), radix,
                                          negative ? BigIntSign::Negative : BigIntSign::NonNegative),
                      value);
        } else {
            ADD_FAILURE() << "unknown oracle operation " << op;
        }
    }
    // Guards against a truncated fixture, with which the loop would pass after checking next to
    // nothing.
    EXPECT_GT(checked, 1000u);
}

// The operand generator of the oracle script: a splitmix64 stream.
BigInt seeded_operand(std::uint64_t seed, std::size_t limbs, int shape) {
    // The order of draws is part of the contract with the fixture: first one for the sign, then
    // one per limb from the lowest up. An added, skipped or reordered draw would change the
    // operands, and the stored hashes would no longer match.
    std::uint64_t state = seed;
    auto next = [&state] {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    BigInt out;
    // The top bit of the first draw is the sign.
    out.negative = next() >> 63 == 1;
    out.mag.resize(limbs);
    for (std::size_t i = 0; i < limbs; ++i) {
        const std::uint64_t draw = next();
        const std::uint32_t uniform = static_cast<std::uint32_t>(draw >> 32);
        std::uint32_t limb = static_cast<std::uint32_t>(draw);
        // The two low bits of the draw choose the kind: a quarter zero, a quarter all ones, and
        // half taken from the upper 32 bits, which the choice does not touch. With shape 0 the
        // lower 32 bits are used as they are.
        if (shape != 0) limb = std::array<std::uint32_t, 4>{0, 0xFFFFFFFF, uniform, uniform}[draw & 3];
        // Keeps the requested length real. This has to come after the shape is applied, since that
        // step can produce a zero.
        if (i == limbs - 1 && limb == 0) limb = 1;
        out.mag[i] = limb;
    }
    return out;
}

std::string fnv1a(std::string_view text) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    // Bytes are taken as unsigned, so that one above 127 would not be sign-extended into the upper
    // bits. The xor comes before the multiplication; swapped, the hashes would differ.
    for (unsigned char byte : text) {
        h ^= byte;
        h *= 0x100000001B3ull;
    }
    // Sixteen padded digits and the terminator. The padding matters because hashes are compared as
    // text.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// One case per oracle line, so that each stays short in a sanitized build.
class BigIntOracleLarge : public ::testing::TestWithParam<std::vector<std::string>> {};

// The meaning of the fields depends on the operation. Fields 1 and 2 are the seed and the limb
// count of a. Two-operand cases go on with the limb count of b and the shape, text and shift cases
// with the shape and the radix or count. The expected hash is field 5 in all of them.
TEST_P(BigIntOracleLarge, MatchesPython) {
    const std::vector<std::string>& c = GetParam();
    const std::uint64_t seed = std::stoull(c[1]);
    const std::size_t limbs_a = std::stoul(c[2]);
    if (c[0] == "big-div" || c[0] == "big-mul" || c[0] == "big-bitwise") {
        const int shape = std::stoi(c[4]);
        const BigInt a = seeded_operand(seed, limbs_a, shape);
        // The next seed gives b a stream different from that of a.
        const BigInt b = seeded_operand(seed + 1, std::stoul(c[3]), shape);
        std::string result;
        if (c[0] == "big-div") {
            const auto r = BigInt::div_rem(a, b);
            ASSERT_TRUE(r);
            // Both parts go into one hash, so their order and the comma must be the same as in the
            // fixture, as with the three bitwise results below.
            result = hex_of(r->quotient) + "," + hex_of(r->remainder);
        } else if (c[0] == "big-mul") {
            result = hex_of(BigInt::mul(a, b));
        } else {
            result = hex_of(BigInt::bitwise(a, b, BigIntBitOp::And)) + "," +
                     hex_of(BigInt::bitwise(a, b, BigIntBitOp::Or)) + "," +
                     hex_of(BigInt::bitwise(a, b, BigIntBitOp::Xor));
        }
        EXPECT_EQ(fnv1a(result), c[5]);
    } else if (c[0] == "big-text") {
        const BigInt a = seeded_operand(seed, limbs_a, std::stoi(c[3]));
        const unsigned radix = static_cast<unsigned>(std::stoul(c[4]));
        const std::string text = a.to_string_radix(radix);
        EXPECT_EQ(fnv1a(text), c[5]);
        // The hash covers printing only; parsing the text back tests the other direction at the
        // same size.
        EXPECT_EQ(BigInt::parse_radix(std::string_view(text).substr(a.negative ? 1 : 0), radix,
                                      a.negative ? BigIntSign::Negative : BigIntSign::NonNegative),
                  a);
    } else if (c[0] == "big-shift") {
        const BigInt a = seeded_operand(seed, limbs_a, std::stoi(c[3]));
        const std::int64_t n = std::stoll(c[4]);
        // One count is used both ways. It must not be negative, because the cast for shr would
        // turn it into a huge number.
        EXPECT_EQ(fnv1a(hex_of(BigInt::shl(a, n)) + "," + hex_of(BigInt::shr(a, static_cast<std::uint64_t>(n)))), c[5]);
    } else {
        ADD_FAILURE() << "unknown oracle operation " << c[0];
    }
}

// The fixture is read while the tests are being registered, before any of them runs.
INSTANTIATE_TEST_SUITE_P(Oracle, BigIntOracleLarge, ::testing::ValuesIn(oracle_cases("big-")),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
                             // "big-div" with 65536 and 32768 limbs: Div_65536_32768 (plus the index).
                             std::string name;
                             bool upper = true;
                             // Dropping the first four characters removes "big-" together with its
                             // hyphen, which a GoogleTest name may not contain.
                             for (char ch : info.param[0].substr(4)) {
                                 name.push_back(upper ? static_cast<char>(ch - 'a' + 'A') : ch);
                                 upper = false;
                             }
                             name += "_" + info.param[2];
                             // For text and shift cases field 3 is the shape, not a second limb
                             // count, so it stays out of the name.
                             if (info.param[0] != "big-text" && info.param[0] != "big-shift") name += "_" + info.param[3];
                             // Several lines can share an operation and sizes; the index keeps the
                             // names unique, as GoogleTest requires.
                             return name + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace js
