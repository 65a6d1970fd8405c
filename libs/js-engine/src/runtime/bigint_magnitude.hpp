#pragma once
// Unsigned magnitudes of BigInts: sequences of 32-bit limbs, least
// significant first. Inputs may carry zero limbs at the top; every result is
// trimmed. None of these functions checks the BigInt size limit: callers
// check it before they ask for a result that could grow past it.
//
// The fast products and quotients (Karatsuba and transform products,
// recursive division) give the same results as the schoolbook forms, which
// stay here as the reference for tests and the baseline of the benchmarks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace js::magnitude {

using Limb = std::uint32_t;
using Limbs = std::vector<Limb>;
using View = std::span<const Limb>;

inline constexpr std::uint64_t k_base = std::uint64_t{1} << 32;

void trim(Limbs& x);
// `x` without its top zero limbs.
View trimmed(View x);

// -1, 0 or 1 as x <, =, > y.
int compare(View x, View y);

Limbs add(View x, View y);
// x − y; requires x ≥ y.
Limbs sub(View x, View y);
// x += y in place; `x` grows as needed.
void add_in_place(Limbs& x, View y);
// x −= y in place; requires x ≥ y.
void sub_in_place(Limbs& x, View y);

Limbs shl(View x, std::uint64_t bits);
Limbs shr(View x, std::uint64_t bits);

// x × y: schoolbook below a few dozen limbs, Karatsuba above, transforms
// (bigint_ntt) from about fifteen hundred limbs.
Limbs mul(View x, View y);
// x × y, schoolbook only: about len(x)·len(y) limb products.
Limbs mul_schoolbook(View x, View y);

struct QuotientRemainder {
    Limbs quotient;
    Limbs remainder;
};

// x ÷ y for y ≠ 0: recursive division whose products are Karatsuba's,
// with Knuth's long division below a few dozen limbs.
QuotientRemainder div_rem(View x, View y);
// x ÷ y for y ≠ 0, Knuth's long division only: about
// (len(x) − len(y))·len(y) limb steps.
QuotientRemainder div_rem_schoolbook(View x, View y);

// Digits of x in `radix` (2 to 36), most significant first, no sign; "0"
// for zero. Straight from the bits for a power of two; otherwise divide and
// conquer, joining the halves' digits by products in the radix's base.
std::string to_text(View x, unsigned radix);
// The same digits by repeated division of the whole magnitude by one limb:
// quadratic in the length of x.
std::string to_text_schoolbook(View x, unsigned radix);

// The value of `digits` (each already a digit value below `radix`, most
// significant first). Divide and conquer over powers of the radix.
Limbs from_digit_values(std::span<const std::uint8_t> digits, unsigned radix);

}  // namespace js::magnitude
