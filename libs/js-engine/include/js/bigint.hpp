#pragma once
// Arbitrary-precision signed integers, the payload of a BigInt value.
//
// Normal form, kept by every operation on its results: `mag` holds the
// magnitude in 32-bit limbs, least significant first, with no zero limb at
// the top (zero is the empty sequence), and `negative` is never set on zero.
// Equal integers therefore have equal fields, so the defaulted comparison
// is integer equality.
//
// Operations that can grow a value past `k_max_limbs`, or that have no
// result for their inputs, answer std::nullopt ("absent"); the caller turns
// that into the script error whose text is given below. Nothing here throws
// except std::bad_alloc.
//
// Cost: every operation is at most about n^1.6 limb steps for n limbs
// (Karatsuba products, recursive division, divide-and-conquer radix text),
// so one operation at the size limit stays within a few tens of
// milliseconds.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace js {

// The texts of the RangeErrors that callers raise for absent results.
inline constexpr std::string_view k_bigint_too_large_message = "Maximum BigInt size exceeded";
inline constexpr std::string_view k_bigint_division_by_zero_message = "Division by zero";
inline constexpr std::string_view k_bigint_exponent_message = "BigInt exponent must be non-negative and within range";

enum class BigIntBitOp : std::uint8_t { And, Or, Xor };

// The sign that parse_radix gives to a non-zero value.
enum class BigIntSign : std::uint8_t { NonNegative, Negative };

struct BigIntDivRem;

struct BigInt {
    // Results of addition, subtraction, multiplication, exponentiation and
    // left shift have at most this many limbs (2,097,152 bits).
    static constexpr std::size_t k_max_limbs = 65536;

    bool negative = false;
    std::vector<std::uint32_t> mag;

    static BigInt from_i64(std::int64_t value);
    // Exactly `value`, or absent unless it is finite and integral (±0 give 0).
    static std::optional<BigInt> from_f64(double value);

    // The Number nearest to `a`, a tie going to the even significand;
    // ±Infinity past the largest finite double.
    static double to_f64(const BigInt& a);

    bool is_zero() const { return mag.empty(); }

    static std::optional<BigInt> add(const BigInt& a, const BigInt& b);
    static std::optional<BigInt> sub(const BigInt& a, const BigInt& b);
    static BigInt neg(const BigInt& a);
    static std::optional<BigInt> mul(const BigInt& a, const BigInt& b);
    // Truncating division: the quotient rounds toward zero and the remainder
    // takes the sign of `a`. Absent when `b` is 0; never over the limit.
    static std::optional<BigIntDivRem> div_rem(const BigInt& a, const BigInt& b);
    // Absent for a negative exponent, an exponent of 2^64 or more with
    // |base| > 1, or when bit length of base × exponent exceeds 2,097,152
    // (an estimate made before any work, so 2^1048577 is refused).
    static std::optional<BigInt> pow(const BigInt& base, const BigInt& exponent);
    // a × 2^n; a negative n shifts right. Absent when len(a) + ⌊n/32⌋
    // exceeds 65,535 or the result exceeds the limit.
    static std::optional<BigInt> shl(const BigInt& a, std::int64_t n);
    // floor(a / 2^n): an arithmetic shift, rounding toward −∞.
    static BigInt shr(const BigInt& a, std::uint64_t n);
    // a op b on the two's-complement forms of both operands.
    static BigInt bitwise(const BigInt& a, const BigInt& b, BigIntBitOp op);

    static std::strong_ordering cmp(const BigInt& a, const BigInt& b);
    // Exact comparison with a double; unordered when `x` is NaN.
    static std::partial_ordering cmp_f64(const BigInt& a, double x);

    // Absent when `a` lies outside −2^127 … 2^127 − 1.
    static std::optional<__int128> to_i128(const BigInt& a);

    // The value of `digits` in `radix` (2 to 36, letters in either case),
    // or absent when there are no digits, a character is not a digit of the
    // radix, or the value exceeds the limit. `sign` applies to a non-zero
    // value only.
    static std::optional<BigInt> parse_radix(std::string_view digits, unsigned radix, BigIntSign sign);

    // Digits in `radix` (2 to 36, lower-case letters), "-" first when
    // negative, "0" for zero. A radix outside 2..36 is a caller bug.
    std::string to_string_radix(unsigned radix) const;

    // "BigInt { negative: false, mag: [5] }", for diagnostics only.
    std::string fmt_debug() const;

    friend bool operator==(const BigInt&, const BigInt&) = default;
};

struct BigIntDivRem {
    BigInt quotient;
    BigInt remainder;
};

// StringToBigInt: the text without surrounding ECMAScript white space is
// empty (0), a decimal integer with an optional sign, or an unsigned
// 0x/0o/0b integer. Absent on any other text and on a value over the limit.
std::optional<BigInt> string_to_bigint(std::string_view text);

// StringToBigInt in two parts, for a caller that prices the conversion
// (which grows faster than the text) once the text has been read: the
// significant digit values of a text that reads as a BigInt and is not
// surely over the limit (absent otherwise); then the value of those digits,
// absent when it passes the limit after all.
struct BigIntDigits {
    std::vector<std::uint8_t> values;  // most significant first; empty for zero
    unsigned radix = 10;
    BigIntSign sign = BigIntSign::NonNegative;
};
std::optional<BigIntDigits> read_bigint_digits(std::string_view text);
std::optional<BigInt> bigint_from_digits(const BigIntDigits& digits);

}  // namespace js
