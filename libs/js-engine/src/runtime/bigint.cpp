// Arbitrary-precision integers: construction from machine integers and text
// in a radix.

#include "js/bigint.hpp"

#include <algorithm>
#include <cassert>

namespace js {

BigInt BigInt::from_i64(std::int64_t value) {
    BigInt out;
    out.negative = value < 0;
    // Magnitude through unsigned arithmetic, so INT64_MIN has one.
    std::uint64_t magnitude = out.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    while (magnitude != 0) {
        out.mag.push_back(static_cast<std::uint32_t>(magnitude));
        magnitude >>= 32;
    }
    return out;
}

std::string BigInt::to_string_radix(unsigned radix) const {
    assert(radix >= 2 && radix <= 36);
    if (mag.empty()) return "0";
    // Divide by the largest power of the radix that fits in a limb, so that
    // each pass over the magnitude yields several digits.
    std::uint32_t chunk = radix;
    unsigned chunk_digits = 1;
    while (static_cast<std::uint64_t>(chunk) * radix <= 0xFFFFFFFFULL) {
        chunk *= radix;
        ++chunk_digits;
    }
    static constexpr char k_digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::vector<std::uint32_t> rest = mag;
    std::string reversed;
    while (!rest.empty()) {
        std::uint64_t remainder = 0;
        for (std::size_t i = rest.size(); i-- > 0;) {
            std::uint64_t current = (remainder << 32) | rest[i];
            rest[i] = static_cast<std::uint32_t>(current / chunk);
            remainder = current % chunk;
        }
        while (!rest.empty() && rest.back() == 0) rest.pop_back();
        // Every chunk but the most significant one is written in full.
        for (unsigned d = 0; d < chunk_digits && (remainder != 0 || !rest.empty()); ++d) {
            reversed.push_back(k_digits[remainder % radix]);
            remainder /= radix;
        }
    }
    if (negative) reversed.push_back('-');
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

}  // namespace js
