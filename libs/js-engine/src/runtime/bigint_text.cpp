// BigInt text: digits in a radix and StringToBigInt.

#include <bit>
#include <cstdint>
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

std::optional<BigInt> BigInt::parse_radix(std::string_view digits, unsigned radix, BigIntSign sign) {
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
    if (!values.empty() && (values.size() - 1) * bits_per_digit >= 32 * k_max_limbs) return std::nullopt;
    BigInt out;
    out.mag = magnitude::from_digit_values(values, radix);
    if (out.mag.size() > k_max_limbs) return std::nullopt;
    out.negative = sign == BigIntSign::Negative && !out.mag.empty();
    return out;
}

std::optional<BigInt> string_to_bigint(std::string_view text) {
    text = trim_js_whitespace(text);
    if (text.empty()) return BigInt{};
    if (text.size() >= 2 && text[0] == '0') {
        switch (text[1]) {
        case 'x': case 'X': return BigInt::parse_radix(text.substr(2), 16, BigIntSign::NonNegative);
        case 'o': case 'O': return BigInt::parse_radix(text.substr(2), 8, BigIntSign::NonNegative);
        case 'b': case 'B': return BigInt::parse_radix(text.substr(2), 2, BigIntSign::NonNegative);
        default: break;
        }
    }
    BigIntSign sign = BigIntSign::NonNegative;
    if (text[0] == '+' || text[0] == '-') {
        if (text[0] == '-') sign = BigIntSign::Negative;
        text.remove_prefix(1);
    }
    return BigInt::parse_radix(text, 10, sign);
}

}  // namespace js
