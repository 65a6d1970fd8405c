// BigInt text: digits in a radix and StringToBigInt.

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/string_trim.hpp"
#include "js/bigint.hpp"
#include "runtime/bigint_magnitude.hpp"

namespace js {

namespace {

// The digit value of an ASCII character in radix up to 36, or 36 when it is
// no digit at all (any byte of a non-ASCII character included).
unsigned digit_value(char c, unsigned radix) {
    if (radix <= 10 || c < ':') return c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0') : 36;
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    return 36;
}

}  // namespace

namespace {

// The significant digit values of `digits` in `radix`, or absent when there
// are none, one is not a digit of the radix, or the value is surely over
// the limit.
std::optional<std::vector<std::uint8_t>> digit_values(std::string_view digits, unsigned radix) {
    if (digits.empty()) return std::nullopt;
    std::vector<std::uint8_t> values;
    values.reserve(digits.size());
    for (char c : digits) {
        const unsigned d = digit_value(c, radix);
        if (d >= radix) return std::nullopt;
        // Leading zeros add nothing and cost nothing.
        if (d == 0 && values.empty()) continue;
        values.push_back(static_cast<std::uint8_t>(d));
    }
    // With L significant digits the value is at least radix^(L−1) ≥
    // 2^((L−1)·⌊log2 radix⌋): refuse texts that are surely over the limit
    // before converting them.
    const std::uint64_t bits_per_digit = static_cast<std::uint64_t>(std::bit_width(radix) - 1);
    if (!values.empty() && (values.size() - 1) * bits_per_digit >= 32 * BigInt::k_max_limbs) return std::nullopt;
    return values;
}

// The value of significant digit values, or absent over the limit.
std::optional<BigInt> from_values(std::span<const std::uint8_t> values, unsigned radix, BigIntSign sign) {
    if (values.empty()) return BigInt{};
    BigInt out;
    out.mag = magnitude::from_digit_values(values, radix);
    if (out.mag.size() > BigInt::k_max_limbs) return std::nullopt;
    out.negative = sign == BigIntSign::Negative && !out.mag.empty();
    return out;
}

}  // namespace

std::optional<BigInt> BigInt::parse_radix(std::string_view digits, unsigned radix, BigIntSign sign) {
    std::optional<std::vector<std::uint8_t>> values = digit_values(digits, radix);
    if (!values) return std::nullopt;
    return from_values(*values, radix, sign);
}

std::optional<BigIntDigits> read_bigint_digits(std::string_view text) {
    text = trim_js_whitespace(text);
    BigIntDigits out;
    if (text.empty()) return out;
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
        case 'x': case 'X': out.radix = 16; break;
        case 'o': case 'O': out.radix = 8; break;
        case 'b': case 'B': out.radix = 2; break;
        default: break;
        }
        if (out.radix != 10) text.remove_prefix(2);
    }
    if (out.radix == 10 && (text[0] == '+' || text[0] == '-')) {
        if (text[0] == '-') out.sign = BigIntSign::Negative;
        text.remove_prefix(1);
    }
    std::optional<std::vector<std::uint8_t>> values = digit_values(text, out.radix);
    if (!values) return std::nullopt;
    out.values = std::move(*values);
    return out;
}

std::optional<BigInt> bigint_from_digits(const BigIntDigits& digits) {
    return from_values(digits.values, digits.radix, digits.sign);
}

std::optional<BigInt> string_to_bigint(std::string_view text) {
    std::optional<BigIntDigits> digits = read_bigint_digits(text);
    if (!digits) return std::nullopt;
    return bigint_from_digits(*digits);
}

}  // namespace js
