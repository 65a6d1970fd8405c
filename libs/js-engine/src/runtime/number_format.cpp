// Number formatting: radix text and the fixed, exponential and precision
// forms. The decimal digits come from exact integer arithmetic on the
// double's significand and exponent (BigInt), so every rounding is the
// correct one; a tie on the exact binary value takes the larger magnitude,
// as the three Number.prototype forms require.

#include "runtime/number_format.hpp"

#include <array>
#include <bit>
#include <compare>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "js/bigint.hpp"
#include "js/number_text.hpp"
#include "runtime/binary_double.hpp"

namespace js {

namespace {

constexpr char k_digit_chars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

BigInt ten_to(int n) { return *BigInt::pow(BigInt::from_i64(10), BigInt::from_i64(n)); }

// round(|x| · 10^scale) to an integer for finite x, a tie going up (away
// from zero once the sign is set aside). The operands stay small:
// |scale| ≤ about 430 and the exponent's power of two at most 2^1074.
BigInt scaled_round(double x, int scale) {
    if (x == 0) return BigInt{};
    const BinaryDouble b = decompose(std::fabs(x));
    BigInt numerator = BigInt::from_i64(static_cast<std::int64_t>(b.significand));
    BigInt denominator = BigInt::from_i64(1);
    if (b.exponent >= 0) numerator = *BigInt::shl(numerator, b.exponent);
    else denominator = *BigInt::shl(denominator, -b.exponent);
    if (scale >= 0) numerator = *BigInt::mul(numerator, ten_to(scale));
    else denominator = *BigInt::mul(denominator, ten_to(-scale));
    BigIntDivRem parts = *BigInt::div_rem(numerator, denominator);
    if (BigInt::cmp(*BigInt::shl(parts.remainder, 1), denominator) >= 0) parts.quotient = *BigInt::add(parts.quotient, BigInt::from_i64(1));
    return parts.quotient;
}

// floor(log10 |x|) for finite non-zero x: an estimate from the logarithm,
// corrected by exact comparison with powers of ten.
int decimal_exponent(double x) {
    int e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    // 10^e ≤ |x| ⇔ round-free test: floor(|x| · 10^−e) ≥ 1.
    auto at_least_power = [&](int k) {
        const BinaryDouble b = decompose(std::fabs(x));
        BigInt lhs = BigInt::from_i64(static_cast<std::int64_t>(b.significand));
        BigInt rhs = BigInt::from_i64(1);
        if (b.exponent >= 0) lhs = *BigInt::shl(lhs, b.exponent);
        else rhs = *BigInt::shl(rhs, -b.exponent);
        if (k >= 0) rhs = *BigInt::mul(rhs, ten_to(k));
        else lhs = *BigInt::mul(lhs, ten_to(-k));
        return BigInt::cmp(lhs, rhs) >= 0;  // |x| ≥ 10^k
    };
    while (!at_least_power(e)) --e;
    while (at_least_power(e + 1)) ++e;
    return e;
}

// `digits` significant digits of |x| (x finite), and the decimal exponent
// of the first one after rounding.
struct Significant {
    std::string digits;
    int exponent;
};

Significant significant_digits(double x, int digits) {
    if (x == 0) return {std::string(static_cast<std::size_t>(digits), '0'), 0};
    int e = decimal_exponent(x);
    std::string text = scaled_round(x, digits - 1 - e).to_string_radix(10);
    if (static_cast<int>(text.size()) > digits) {
        // Rounding carried into a new digit: 99.99 to three digits is 100.
        ++e;
        text.pop_back();
    }
    return {std::move(text), e};
}

std::string exponential_text(bool negative, const std::string& digits, int exponent) {
    std::string out = negative ? "-" : "";
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
}

// A non-negative integer below 2^1152, in 32-bit limbs, least significant
// first: wide enough for the fraction digits of any double (below 2^1076
// times a radix of at most 36, see fraction_digits).
class WideBits {
public:
    static WideBits power_of_two(unsigned exponent) {
        WideBits out;
        out.m_limbs[exponent / 32] = std::uint32_t{1} << (exponent % 32);
        return out;
    }
    static WideBits from_u64(std::uint64_t value) {
        WideBits out;
        out.m_limbs[0] = static_cast<std::uint32_t>(value);
        out.m_limbs[1] = static_cast<std::uint32_t>(value >> 32);
        return out;
    }
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : m_limbs) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
    }
    void add(const WideBits& other) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < k_limbs; ++i) {
            const std::uint64_t sum = std::uint64_t{m_limbs[i]} + other.m_limbs[i] + carry;
            m_limbs[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    // The bits from `position` up, which the caller keeps below 2^32, and
    // those bits cleared.
    std::uint32_t take_from(unsigned position) {
        const unsigned limb = position / 32;
        const unsigned shift = position % 32;
        std::uint64_t high = m_limbs[limb] >> shift;
        if (limb + 1 < k_limbs && shift != 0) high |= std::uint64_t{m_limbs[limb + 1]} << (32 - shift);
        m_limbs[limb] &= (std::uint32_t{1} << shift) - 1;
        for (std::size_t i = limb + 1; i < k_limbs; ++i) m_limbs[i] = 0;
        return static_cast<std::uint32_t>(high);
    }
    friend std::strong_ordering operator<=>(const WideBits& a, const WideBits& b) {
        for (std::size_t i = k_limbs; i-- > 0;) {
            if (a.m_limbs[i] != b.m_limbs[i]) return a.m_limbs[i] <=> b.m_limbs[i];
        }
        return std::strong_ordering::equal;
    }
    friend bool operator==(const WideBits& a, const WideBits& b) { return (a <=> b) == 0; }

private:
    static constexpr std::size_t k_limbs = 36;
    std::array<std::uint32_t, k_limbs> m_limbs{};
};

// The fraction digits of |x| in `radix`: the fewest that read back as x,
// and of those the closest, computed exactly. At each digit the value cut
// there and the value one unit above it are the candidates; a candidate
// reads back as x when it lies strictly inside x's rounding interval (half
// the gap to each neighbour, the gap below a power of two being half the
// one above). The first digit where either qualifies ends the text, the
// closer one winning and a tie going to the even digit. Rounding up never
// carries into the integer part: the integers next to x lie a unit of its
// last place or more away, outside the interval.
std::string fraction_digits(double x, int radix) {
    std::string out;
    const BinaryDouble b = decompose(std::fabs(x));
    if (b.exponent >= 0) return out;
    // Everything scaled by 2^(point): the fraction, the half gap above and
    // the half gap below are then integers, the gaps being 2^exponent (the
    // one below a power of two's significand 2^(exponent - 1)).
    const auto scale = static_cast<unsigned>(-b.exponent);
    const unsigned point = scale + 2;
    const std::uint64_t fraction_bits = scale >= 64 ? b.significand : b.significand & ((std::uint64_t{1} << scale) - 1);
    WideBits fraction = WideBits::from_u64(fraction_bits);
    fraction.multiply(4);
    const bool narrow_below = b.significand == (std::uint64_t{1} << 52) && b.exponent > -1074;
    WideBits above = WideBits::from_u64(2);
    WideBits below = WideBits::from_u64(narrow_below ? 1 : 2);
    const WideBits one = WideBits::power_of_two(point);
    const WideBits half = WideBits::power_of_two(point - 1);
    // Cut at the point already reads back as x: no fraction digits.
    if (fraction < below) return out;
    const auto r = static_cast<std::uint32_t>(radix);
    std::vector<std::uint32_t> digits;
    for (;;) {
        fraction.multiply(r);
        above.multiply(r);
        below.multiply(r);
        const std::uint32_t digit = fraction.take_from(point);
        digits.push_back(digit);
        WideBits reach = fraction;
        reach.add(above);
        const bool cut_reads_back = fraction < below;
        const bool up_reads_back = reach > one;
        if (!cut_reads_back && !up_reads_back) continue;
        bool round_up = up_reads_back;
        if (cut_reads_back && up_reads_back) {
            const auto to_half = fraction <=> half;
            round_up = to_half > 0 || (to_half == 0 && (digit & 1) != 0);
        }
        if (round_up) {
            // Carry: trailing top digits become zeros and drop away.
            while (!digits.empty() && digits.back() + 1 == r) digits.pop_back();
            if (!digits.empty()) ++digits.back();
        }
        break;
    }
    out.reserve(digits.size());
    for (const std::uint32_t digit : digits) out.push_back(k_digit_chars[digit]);
    return out;
}

}  // namespace

JsExpected<std::string> number_to_string_with_radix(double x, double radix) {
    if (!(radix >= 2 && radix <= 36)) return range_error("toString() radix must be an integer between 2 and 36");
    const int r = static_cast<int>(radix);
    if (r == 10) return number_to_string(x);
    return number_to_string_radix(x, r);
}

std::string number_to_string_radix(double x, int radix) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0) return "0";
    const double r = radix;
    const std::string fraction = fraction_digits(x, radix);
    double integer = std::trunc(std::fabs(x));
    std::string reversed;
    if (integer == 0) reversed.push_back('0');
    while (integer >= 1) {
        reversed.push_back(k_digit_chars[static_cast<int>(std::fmod(integer, r))]);
        integer = std::trunc(integer / r);
    }
    std::string out = x < 0 ? "-" : "";
    out.append(reversed.rbegin(), reversed.rend());
    if (!fraction.empty()) {
        out.push_back('.');
        out += fraction;
    }
    return out;
}

JsExpected<std::string> number_to_fixed(double x, double fraction_digits) {
    if (!(fraction_digits >= 0 && fraction_digits <= 100))
        return range_error("toFixed() digits argument must be between 0 and 100");
    if (std::isnan(x)) return std::string("NaN");
    if (std::fabs(x) >= 1e21) return number_to_string(x);
    const int f = static_cast<int>(fraction_digits);
    std::string digits = scaled_round(x, f).to_string_radix(10);
    if (digits.size() <= static_cast<std::size_t>(f)) digits.insert(0, static_cast<std::size_t>(f) + 1 - digits.size(), '0');
    std::string out = x < 0 ? "-" : "";
    out.append(digits, 0, digits.size() - static_cast<std::size_t>(f));
    if (f > 0) {
        out.push_back('.');
        out.append(digits, digits.size() - static_cast<std::size_t>(f));
    }
    return out;
}

JsExpected<std::string> number_to_exponential(double x, std::optional<double> fraction_digits) {
    if (!std::isfinite(x)) return number_to_string(x);
    if (!fraction_digits) {
        if (x == 0) return std::string("0e+0");
        // Shortest round-trip digits: "d.ddde±x" from the library.
        char buf[32];
        const auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
        const std::string_view sci(buf, static_cast<std::size_t>(result.ptr - buf));
        const std::size_t e_pos = sci.find('e');
        std::string digits;
        for (char c : sci.substr(0, e_pos))
            if (c != '.') digits.push_back(c);
        int exponent = 0;
        std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
        return exponential_text(x < 0, digits, exponent);
    }
    const double f = *fraction_digits;
    if (!(f >= 0 && f <= 100)) return range_error("toExponential() argument must be between 0 and 100");
    const Significant s = significant_digits(x, static_cast<int>(f) + 1);
    return exponential_text(x < 0, s.digits, s.exponent);
}

JsExpected<std::string> number_to_precision(double x, double precision) {
    if (!std::isfinite(x)) return number_to_string(x);
    if (!(precision >= 1 && precision <= 100)) return range_error("toPrecision() argument must be between 1 and 100");
    const int p = static_cast<int>(precision);
    const Significant s = significant_digits(x, p);
    if (s.exponent < -6 || s.exponent >= p) return exponential_text(x < 0, s.digits, s.exponent);
    std::string out = x < 0 ? "-" : "";
    if (s.exponent >= 0) {
        const std::size_t integer_digits = static_cast<std::size_t>(s.exponent) + 1;
        out.append(s.digits, 0, integer_digits);
        if (integer_digits < s.digits.size()) {
            out.push_back('.');
            out.append(s.digits, integer_digits);
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-s.exponent - 1), '0');
        out += s.digits;
    }
    return out;
}

}  // namespace js
