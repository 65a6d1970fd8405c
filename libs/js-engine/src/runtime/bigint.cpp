// Arbitrary-precision integers: signed arithmetic, shifts, two's-complement
// bitwise operations, comparisons and conversions over the magnitude
// kernels of bigint_magnitude.

#include "js/bigint.hpp"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "runtime/bigint_magnitude.hpp"

namespace js {

namespace {

namespace mg = magnitude;

// Computes on a sign and a magnitude of 32-bit limbs, least significant first. An operation
// settles the sign, leaves the limbs to the magnitude kernels and passes the result through this
// function, which trims leading zero limbs and clears the sign of zero. Comparison, bit counting
// and conversion rely on that single form: zero is an empty, non-negative magnitude. Addition,
// multiplication and left shift then check the size, and an empty optional reports a result over
// the limit; elsewhere it can mean a zero divisor, a negative exponent or a value that does not
// convert.
BigInt make(bool negative, mg::Limbs mag) {
    mg::trim(mag);
    BigInt out;
    out.negative = negative && !mag.empty();
    out.mag = std::move(mag);
    return out;
}

std::optional<BigInt> within_limit(BigInt value) {
    if (value.mag.size() > BigInt::k_max_limbs) return std::nullopt;
    return value;
}

// Needs a trimmed magnitude, since only the top limb is measured: limbs {0, 1} give 32 + 1 = 33
// bits.
std::size_t bit_length(const std::vector<std::uint32_t>& mag) {
    if (mag.empty()) return 0;
    return 32 * (mag.size() - 1) + static_cast<std::size_t>(std::bit_width(mag.back()));
}

}  // namespace

BigInt BigInt::from_i64(std::int64_t value) {
    BigInt out;
    out.negative = value < 0;
    // Magnitude through unsigned arithmetic, so INT64_MIN has one.
    std::uint64_t magnitude = out.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Stops at the last nonzero part, so the limbs come out trimmed and zero stays empty without a
    // call to make.
    while (magnitude != 0) {
        out.mag.push_back(static_cast<std::uint32_t>(magnitude));
        magnitude >>= 32;
    }
    return out;
}

std::optional<BigInt> BigInt::from_f64(double value) {
    // Refuses NaN, the infinities and anything with a fraction.
    if (!std::isfinite(value) || value != std::trunc(value)) return std::nullopt;
    // Catches -0 as well, which compares equal to 0 and so loses its sign.
    if (value == 0) return BigInt{};
    if (std::fabs(value) < 0x1p63) return from_i64(static_cast<std::int64_t>(value));
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    // From 2^63 up a double is always normal, so its implicit leading bit can be put back
    // unconditionally.
    const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // Removes the exponent bias of 1023 and the 52 fraction bits, leaving the left shift for the
    // integer significand. For 2^63 the field is 1086, the shift 11, and 2^52 shifted by 11 is
    // 2^63 again.
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1075;  // ≥ 11 here
    const std::uint32_t limbs[] = {static_cast<std::uint32_t>(significand), static_cast<std::uint32_t>(significand >> 32)};
    return make(value < 0, mg::shl(limbs, static_cast<std::uint64_t>(exponent)));
}

double BigInt::to_f64(const BigInt& a) {
    if (a.is_zero()) return 0;
    // The top 64 bits of the magnitude, their lowest bit also set when any
    // bit below them is: that bit lies 11 places under the double's last
    // one, so rounding the 64 bits to a double (round-to-nearest-even, in
    // one conversion) rounds the whole magnitude as it would.
    const std::size_t top = a.mag.size() - 1;
    const int top_bits = std::bit_width(a.mag[top]);
    const std::uint64_t bits = static_cast<std::uint64_t>(top) * 32 + static_cast<std::uint64_t>(top_bits);
    // Far past the largest finite double, so the answer is infinity. The early exit also keeps the
    // exponent below small enough for an int; sizes just over the double's range overflow in ldexp
    // instead.
    if (bits > 1100) return a.negative ? -HUGE_VAL : HUGE_VAL;
    unsigned __int128 window = 0;
    bool below = false;
    for (std::size_t i = a.mag.size(); i-- > 0;) {
        // Takes limbs top down to top - 3. Written as a sum because top - 4 would wrap for short
        // magnitudes.
        if (i + 4 > top) {
            window = (window << 32) | a.mag[i];
        } else if (a.mag[i] != 0) {
            below = true;
            break;
        }
    }
    // `window` holds up to the four top limbs: its highest set bit is the
    // magnitude's.
    const int window_bits = 128 - (window >> 64 ? std::countl_zero(static_cast<std::uint64_t>(window >> 64))
                                                : 64 + std::countl_zero(static_cast<std::uint64_t>(window)));
    const int shift = window_bits > 64 ? window_bits - 64 : 0;
    std::uint64_t significand = static_cast<std::uint64_t>(window >> shift);
    if (below || (shift > 0 && (window & ((static_cast<unsigned __int128>(1) << shift) - 1)) != 0)) significand |= 1;
    // The window's lowest bit weighs 2^(bits - window_bits), and dropping `shift` bits raises
    // that. For 2^100, bits and window_bits are both 101 and the shift is 37, so 2^63 is scaled by
    // 2^37.
    const int exponent = static_cast<int>(bits) - window_bits + shift;
    const double magnitude = std::ldexp(static_cast<double>(significand), exponent);
    return a.negative ? -magnitude : magnitude;
}

std::optional<BigInt> BigInt::add(const BigInt& a, const BigInt& b) {
    if (a.negative == b.negative) return within_limit(make(a.negative, mg::add(a.mag, b.mag)));
    // With unlike signs the smaller magnitude is taken from the larger, whose sign wins: 5 + (-7)
    // gives 7 - 5 = 2, negative.
    const int order = mg::compare(a.mag, b.mag);
    if (order == 0) return BigInt{};
    if (order > 0) return within_limit(make(a.negative, mg::sub(a.mag, b.mag)));
    return within_limit(make(b.negative, mg::sub(b.mag, a.mag)));
}

std::optional<BigInt> BigInt::sub(const BigInt& a, const BigInt& b) { return add(a, neg(b)); }

BigInt BigInt::neg(const BigInt& a) {
    BigInt out = a;
    out.negative = !a.negative && !a.mag.empty();
    return out;
}

std::optional<BigInt> BigInt::mul(const BigInt& a, const BigInt& b) {
    // Must precede the size test, where two empty magnitudes would make the unsigned sum wrap
    // below zero.
    if (a.is_zero() || b.is_zero()) return BigInt{};
    // A product has at least len(a) + len(b) − 1 limbs: refuse before the
    // work when even that is over the limit.
    if (a.mag.size() + b.mag.size() - 1 > k_max_limbs) return std::nullopt;
    return within_limit(make(a.negative != b.negative, mg::mul(a.mag, b.mag)));
}

// Division truncates toward zero and the remainder takes the dividend's sign: -7 by 2 gives -3 and
// -1.
std::optional<BigIntDivRem> BigInt::div_rem(const BigInt& a, const BigInt& b) {
    if (b.is_zero()) return std::nullopt;
    mg::QuotientRemainder parts = mg::div_rem(a.mag, b.mag);
    BigIntDivRem out;
    out.quotient = make(a.negative != b.negative, std::move(parts.quotient));
    out.remainder = make(a.negative, std::move(parts.remainder));
    return out;
}

std::optional<BigInt> BigInt::pow(const BigInt& base, const BigInt& exponent) {
    if (exponent.negative) return std::nullopt;
    // Tested before the base, so 0 to the power 0 is 1.
    if (exponent.is_zero()) return from_i64(1);
    if (base.is_zero()) return BigInt{};
    const bool odd_exponent = (exponent.mag[0] & 1) != 0;
    // Bases 1 and -1 are answered before the exponent's size is looked at, so they accept an
    // exponent of any length.
    if (base.mag.size() == 1 && base.mag[0] == 1) return from_i64(base.negative && odd_exponent ? -1 : 1);
    if (exponent.mag.size() > 2) return std::nullopt;
    std::uint64_t e = exponent.mag[0];
    if (exponent.mag.size() == 2) e |= std::uint64_t{exponent.mag[1]} << 32;
    // Multiplied in 128 bits because a 64-bit exponent times the bit length can overflow 64.
    const unsigned __int128 estimate = static_cast<unsigned __int128>(bit_length(base.mag)) * e;
    if (estimate > 32 * k_max_limbs) return std::nullopt;

    BigInt result = from_i64(1);
    BigInt power = base;
    // Square and multiply over the exponent's bits, lowest first. For 3^5 the result becomes 3,
    // the power goes 9 then 81, and the last bit gives 3 * 81 = 243.
    while (true) {
        if ((e & 1) != 0) {
            std::optional<BigInt> product = mul(result, power);
            if (!product) return std::nullopt;
            result = std::move(*product);
        }
        e >>= 1;
        // Leaves before squaring again: that unused square could exceed the limit and fail a power
        // whose result fits.
        if (e == 0) break;
        std::optional<BigInt> square = mul(power, power);
        if (!square) return std::nullopt;
        power = std::move(*square);
    }
    return result;
}

std::optional<BigInt> BigInt::shl(const BigInt& a, std::int64_t n) {
    if (a.is_zero()) return BigInt{};
    // Negated in unsigned arithmetic so that INT64_MIN has a valid shift count.
    if (n < 0) return shr(a, static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(n));
    const std::uint64_t shift = static_cast<std::uint64_t>(n);
    // The result has at least size + ⌊n/32⌋ limbs and at most one more, so
    // this bounds the work; the exact size is checked after.
    if (a.mag.size() + shift / 32 > k_max_limbs) return std::nullopt;
    return within_limit(make(a.negative, mg::shl(a.mag, shift)));
}

BigInt BigInt::shr(const BigInt& a, std::uint64_t n) {
    mg::Limbs m = mg::shr(a.mag, n);
    if (!a.negative) return make(false, std::move(m));
    // Rounding toward −∞: a negative value that loses a set bit is one
    // further from zero than its truncated magnitude.
    const std::uint64_t whole = n / 32;
    const unsigned rest = static_cast<unsigned>(n % 32);
    bool lost = false;
    // Looks for a set bit in the limbs shifted out whole; the next test covers the partly shifted
    // limb.
    for (std::size_t i = 0; i < a.mag.size() && i < whole; ++i) lost = lost || a.mag[i] != 0;
    if (!lost && rest != 0 && whole < a.mag.size())
        lost = (a.mag[static_cast<std::size_t>(whole)] & ((std::uint32_t{1} << rest) - 1)) != 0;
    // -5 >> 1 truncates 5 to 2 and loses a bit, so the magnitude becomes 3 and the result -3. A
    // shift past every bit of a negative value ends at -1.
    if (lost) m = mg::add(m, std::vector<std::uint32_t>{1});
    return make(true, std::move(m));
}

BigInt BigInt::bitwise(const BigInt& a, const BigInt& b, BigIntBitOp op) {
    // The extra limb keeps the top bit free for the sign; without it, positive 0x80000000 would
    // read as negative.
    const std::size_t width = std::max(a.mag.size(), b.mag.size()) + 1;
    auto twos_complement = [width](const BigInt& v) {
        std::vector<std::uint32_t> out(width, 0);
        std::copy(v.mag.begin(), v.mag.end(), out.begin());
        if (v.negative) {
            // Negation in two's complement: invert each limb and add one, carrying upward from the
            // lowest.
            std::uint64_t carry = 1;
            for (std::uint32_t& limb : out) {
                const std::uint64_t t = std::uint64_t{static_cast<std::uint32_t>(~limb)} + carry;
                limb = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
        }
        return out;
    };
    std::vector<std::uint32_t> x = twos_complement(a);
    const std::vector<std::uint32_t> y = twos_complement(b);
    for (std::size_t i = 0; i < width; ++i) {
        switch (op) {
        case BigIntBitOp::And: x[i] &= y[i]; break;
        case BigIntBitOp::Or: x[i] |= y[i]; break;
        case BigIntBitOp::Xor: x[i] ^= y[i]; break;
        }
    }
    // The top bit of the extra limb is the result's sign; a negative result is negated back into a
    // magnitude. For -2 | 1 every bit is set, which turns back into magnitude 1, hence -1.
    const bool negative = (x.back() & 0x80000000u) != 0;
    if (negative) {
        std::uint64_t carry = 1;
        for (std::uint32_t& limb : x) {
            const std::uint64_t t = std::uint64_t{static_cast<std::uint32_t>(~limb)} + carry;
            limb = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }
    return make(negative, std::move(x));
}

std::strong_ordering BigInt::cmp(const BigInt& a, const BigInt& b) {
    if (a.negative != b.negative) return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
    const int order = mg::compare(a.mag, b.mag);
    // Among negatives the larger magnitude is the smaller value.
    const int signed_order = a.negative ? -order : order;
    return signed_order <=> 0;
}

std::partial_ordering BigInt::cmp_f64(const BigInt& a, double x) {
    if (std::isnan(x)) return std::partial_ordering::unordered;
    if (std::isinf(x)) return x > 0 ? std::partial_ordering::less : std::partial_ordering::greater;
    const double f = std::floor(x);
    // The floor of a finite double is a finite integer, so from_f64 cannot come back empty here.
    const std::strong_ordering order = cmp(a, *from_f64(f));
    // Only a tie with the floor needs the fraction: 2 against 2.5 ties at 2 and is less, while 3
    // already exceeds the floor and so exceeds 2.5.
    if (order == std::strong_ordering::equal && x > f) return std::partial_ordering::less;
    return order;
}

std::optional<__int128> BigInt::to_i128(const BigInt& a) {
    if (a.mag.size() > 4) return std::nullopt;
    unsigned __int128 magnitude = 0;
    for (std::size_t i = a.mag.size(); i-- > 0;) magnitude = (magnitude << 32) | a.mag[i];
    const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 127;
    if (a.negative) {
        // The negative side reaches one further: a magnitude of exactly 2^127 is the minimum
        // __int128, while the positive side must stay below it.
        if (magnitude > limit) return std::nullopt;
        return static_cast<__int128>(0 - magnitude);
    }
    if (magnitude >= limit) return std::nullopt;
    return static_cast<__int128>(magnitude);
}

std::string BigInt::to_string_radix(unsigned radix) const {
    // The range is the caller's duty: builds with NDEBUG drop this check.
    assert(radix >= 2 && radix <= 36);
    std::string digits = mg::to_text(mag, radix);
    return negative ? "-" + digits : digits;
}

// Limbs print in storage order, lowest first, so -2^32 shows mag: [0, 1].
std::string BigInt::fmt_debug() const {
    std::string out = negative ? "BigInt { negative: true, mag: [" : "BigInt { negative: false, mag: [";
    for (std::size_t i = 0; i < mag.size(); ++i) {
        if (i != 0) out += ", ";
        out += std::to_string(mag[i]);
    }
    return out + "] }";
}

}  // namespace js
