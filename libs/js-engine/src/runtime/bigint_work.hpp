#pragma once
// Estimates of the work of BigInt operations, made from the operands' sizes
// before the operation runs. The magnitude kernels have no interpreter and
// one operation at the size limit takes up to a tenth of a second, so a
// caller that has one charges the estimate first: an operation too big for
// the steps left then fails before it starts.
//
// Work is counted in limb operations of about half a nanosecond each;
// k_bigint_work_per_step of them cost a step. The estimates follow the
// kernels' regimes (schoolbook below a few dozen limbs, Karatsuba, then
// transform products; division and radix text by products of halves) and
// were fitted to measured times from 8 to 65,536 limbs, within a factor of
// two either way.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace js {

inline constexpr std::uint64_t k_bigint_work_per_step = 32;

// A pass over `limbs` limbs that writes a new value: adding, subtracting,
// negating, shifting, masking.
inline std::uint64_t bigint_linear_work(std::uint64_t limbs) { return 2 * limbs; }

// The product of values of n and m limbs.
inline std::uint64_t bigint_product_work(std::uint64_t n, std::uint64_t m) {
    if (n < m) std::swap(n, m);
    if (m == 0) return 0;
    const std::uint64_t schoolbook = n * m;
    const std::uint64_t fast = 28 * n * static_cast<std::uint64_t>(std::bit_width(2 * m));
    return std::min(schoolbook, fast);
}

// The quotient and remainder of a dividend of n limbs by a divisor of m.
inline std::uint64_t bigint_quotient_work(std::uint64_t n, std::uint64_t m) {
    if (n < m) return bigint_linear_work(n);
    return 5 * bigint_product_work(n - m + 1, m) + bigint_linear_work(n);
}

// A power whose result has `limbs` limbs: a chain of squarings and
// products, dominated by the last ones, on halves of the result.
inline std::uint64_t bigint_power_work(std::uint64_t limbs) {
    return 4 * bigint_product_work(limbs / 2 + 1, limbs / 2 + 1) + bigint_linear_work(limbs);
}

// The digits of a value of `limbs` limbs in `radix`: straight from the bits
// for a power of two, else divide and conquer over powers of the radix.
inline std::uint64_t bigint_text_work(std::uint64_t limbs, unsigned radix) {
    if (std::has_single_bit(radix)) return 16 * limbs;
    return 5 * bigint_product_work(limbs, limbs) + 16 * limbs;
}

// Reading `digits` digits in `radix` (2 to 36).
inline std::uint64_t bigint_parse_work(std::uint64_t digits, unsigned radix) {
    const std::uint64_t limbs = digits * static_cast<std::uint64_t>(std::bit_width(radix)) / 32 + 1;
    return 5 * bigint_product_work(limbs, limbs) + digits;
}

}  // namespace js
