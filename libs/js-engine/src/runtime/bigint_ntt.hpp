#pragma once
// Products of long BigInt magnitudes by number-theoretic transforms: the
// limbs are the coefficients of two polynomials, multiplied modulo three
// primes of the form c·2^k + 1 and recombined by the Chinese remainder
// theorem. Exact while the shorter operand has fewer than 2^21 limbs (each
// coefficient of the product is then below the primes' product, about
// 2^86), and the product fits a transform of at most 2^23 points.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace js::magnitude {

// Whether ntt_multiply serves operands of these lengths.
bool ntt_serves(std::size_t x_limbs, std::size_t y_limbs);

inline constexpr std::uint64_t k_limb_base = std::uint64_t{1} << 32;

// out[0 .. len(x)+len(y)) = x × y, all three as digits in `base` (at most
// 2^32; limbs by default), least significant first; both operands
// non-empty and served.
void ntt_multiply(std::span<std::uint32_t> out, std::span<const std::uint32_t> x, std::span<const std::uint32_t> y,
                  std::uint64_t base = k_limb_base);

// The transform length of a product of operands of these lengths.
std::size_t ntt_length(std::size_t x_limbs, std::size_t y_limbs);

// A multiplicand transformed once for many products of one transform
// length, such as a power of the radix in radix conversions.
struct NttFactor {
    std::size_t length = 0;
    std::size_t limbs = 0;
    std::array<std::vector<std::uint32_t>, 3> transforms;
};

NttFactor ntt_prepare(std::span<const std::uint32_t> y, std::size_t length);

// out[0 .. len(x)+y.limbs) = x × y, as ntt_multiply above; `y.length` must
// be at least len(x) + y.limbs − 1.
void ntt_multiply(std::span<std::uint32_t> out, std::span<const std::uint32_t> x, const NttFactor& y,
                  std::uint64_t base = k_limb_base);

// The same for a product of up to 2·y.length − 1 coefficients, with
// len(x) ≤ y.length; `y_digits` are the digits y was prepared from. The
// coefficients past y.length wrap around in the cyclic transform and are
// recovered from a short product of the first digits of both operands, so
// a product just past a power of two costs about one transform of that
// power instead of one of twice its length.
void ntt_multiply_wrapped(std::span<std::uint32_t> out, std::span<const std::uint32_t> x, const NttFactor& y,
                          std::span<const std::uint32_t> y_digits, std::uint64_t base = k_limb_base);

}  // namespace js::magnitude
