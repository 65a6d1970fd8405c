#pragma once
// Arbitrary-precision signed integers, the payload of a BigInt value.
//
// Normal form, kept by every operation on its results: `mag` holds the
// magnitude in 32-bit limbs, least significant first, with no zero limb at
// the top (zero is the empty sequence), and `negative` is never set on zero.
// Equal integers therefore have equal fields, so the defaulted comparison
// is integer equality.

#include <cstdint>
#include <string>
#include <vector>

namespace js {

struct BigInt {
    bool negative = false;
    std::vector<std::uint32_t> mag;

    static BigInt from_i64(std::int64_t value);

    bool is_zero() const { return mag.empty(); }

    // Digits in `radix` (2 to 36, lower-case letters), "-" first when
    // negative, "0" for zero. A radix outside 2..36 is a caller bug.
    std::string to_string_radix(unsigned radix) const;

    friend bool operator==(const BigInt&, const BigInt&) = default;
};

}  // namespace js
