// Conversions of checked 128-bit integers to and from doubles and text.

#include "runtime/int128.hpp"

#include <bit>
#include <cmath>

namespace js {

Int128 int128_from_double(double value) {
    if (std::isnan(value)) return 0;
    constexpr double k_two_127 = 170141183460469231731687303715884105728.0;  // 2^127, exact
    if (value >= k_two_127) return k_int128_max;
    if (value <= -k_two_127) return k_int128_min;
    return static_cast<Int128>(value);  // |value| < 2^127: the truncation fits
}

std::int64_t int64_from_double(double value) {
    if (std::isnan(value)) return 0;
    constexpr double k_two_63 = 9223372036854775808.0;  // 2^63, exact
    if (value >= k_two_63) return INT64_MAX;
    if (value <= -k_two_63) return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

double uint128_to_double(Uint128 mag) {
    double result;
    const std::uint64_t high = static_cast<std::uint64_t>(mag >> 64);
    const int bits = high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(mag));
    if (bits <= 53) {
        result = static_cast<double>(static_cast<std::uint64_t>(mag));
    } else {
        // Keep the top 53 bits and round on the rest by hand, ties to even,
        // so the answer does not depend on how the runtime converts.
        const int shift = bits - 53;
        std::uint64_t mantissa = static_cast<std::uint64_t>(mag >> shift);
        const Uint128 rest = mag & ((Uint128{1} << shift) - 1);
        const Uint128 half = Uint128{1} << (shift - 1);
        if (rest > half || (rest == half && (mantissa & 1) != 0)) ++mantissa;  // may reach 2^53: still exact
        result = std::ldexp(static_cast<double>(mantissa), shift);
    }
    return result;
}

double int128_to_double(Int128 value) {
    const double result = uint128_to_double(abs128(value));
    return value < 0 ? -result : result;
}

std::string int128_to_string(Int128 value) {
    Uint128 mag = abs128(value);
    char digits[40];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(mag % 10));
        mag /= 10;
    } while (mag != 0);
    std::string text;
    if (value < 0) text.push_back('-');
    while (count > 0) text.push_back(digits[--count]);
    return text;
}

std::optional<Int128> int128_from_string(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Accumulated toward the sign so that the minimum is reachable.
    Int128 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        std::optional<Int128> scaled = checked_mul(value, 10);
        if (!scaled) return std::nullopt;
        std::optional<Int128> next = negative ? checked_sub(*scaled, digit) : checked_add(*scaled, digit);
        if (!next) return std::nullopt;
        value = *next;
    }
    return value;
}

}  // namespace js
