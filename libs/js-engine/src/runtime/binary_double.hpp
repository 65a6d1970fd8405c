#pragma once
// A finite double as an integer significand and a power of two, for the
// exact arithmetic of correctly rounded results.

#include <bit>
#include <cstdint>

namespace js {

// |x| = significand · 2^exponent exactly, for finite non-zero x.
struct BinaryDouble {
    std::uint64_t significand;
    int exponent;
};

inline BinaryDouble decompose(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {fraction, -1074};
    return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

}  // namespace js
