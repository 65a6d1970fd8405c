// BigInt conversions, asIntN/asUintN and the toString radix check.

#include "builtins/bigint_constructor.hpp"

#include <vector>

namespace js {

namespace {

// The widths from which 1n << bits exceeds the BigInt size limit.
constexpr std::uint64_t k_too_many_bits = 2'097'120;

// x modulo 2^bits for 0 < bits < k_too_many_bits: the low bits of x's two's
// complement, the same value as the remainder of x by 2^bits brought into
// 0 … 2^bits − 1.
BigInt low_bits(std::uint64_t bits, const BigInt& x) {
    const std::size_t limbs = static_cast<std::size_t>((bits + 31) / 32);
    BigInt mask{false, std::vector<std::uint32_t>(limbs, 0xFFFFFFFF)};
    if (bits % 32 != 0) mask.mag.back() = (std::uint32_t{1} << (bits % 32)) - 1;
    return BigInt::bitwise(x, mask, BigIntBitOp::And);
}

}  // namespace

JsExpected<BigInt> bigint_from_number(double value) {
    std::optional<BigInt> v = BigInt::from_f64(value);
    if (!v) return range_error("The number is not an integer and cannot be converted to a BigInt");
    return std::move(*v);
}

JsExpected<BigInt> bigint_from_string(std::string_view text) {
    std::optional<BigInt> v = string_to_bigint(text);
    if (!v) return syntax_error("Cannot convert the string to a BigInt");
    return std::move(*v);
}

JsExpected<BigInt> bigint_as_uint_n(std::uint64_t bits, const BigInt& x) {
    if (bits == 0) return BigInt{};
    if (bits >= k_too_many_bits) return range_error("BigInt.asUintN bits is too large");
    return low_bits(bits, x);
}

JsExpected<BigInt> bigint_as_int_n(std::uint64_t bits, const BigInt& x) {
    if (bits == 0) return BigInt{};
    if (bits >= k_too_many_bits) return range_error("BigInt.asIntN bits is too large");
    BigInt r = low_bits(bits, x);
    // r ≥ 2^(bits−1): bit bits−1 is set.
    const std::size_t top = static_cast<std::size_t>((bits - 1) / 32);
    if (top < r.mag.size() && ((r.mag[top] >> ((bits - 1) % 32)) & 1) != 0)
        r = *BigInt::sub(r, *BigInt::shl(BigInt::from_i64(1), static_cast<std::int64_t>(bits)));
    return r;
}

JsExpected<unsigned> bigint_radix_argument(double radix) {
    if (!(radix >= 2 && radix <= 36)) return range_error("toString() radix must be between 2 and 36");
    return static_cast<unsigned>(radix);
}

}  // namespace js
