#pragma once
// Checked signed 128-bit integers: the exact arithmetic of epoch nanoseconds
// and time durations.
//
// The type is the compiler's __int128; every operation that can leave its
// range goes through the overflow builtins and answers none instead of
// wrapping. Conversions from double truncate toward zero and saturate at the
// ends of the range (NaN gives 0), so no out-of-range double is ever cast;
// conversions to double round to the nearest, ties to even.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace js {

using Int128 = __int128;
using Uint128 = unsigned __int128;

inline constexpr Int128 k_int128_max = static_cast<Int128>(~Uint128{0} >> 1);
inline constexpr Int128 k_int128_min = -k_int128_max - 1;

inline std::optional<Int128> checked_add(Int128 a, Int128 b) {
    Int128 result;
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

inline std::optional<Int128> checked_sub(Int128 a, Int128 b) {
    Int128 result;
    if (__builtin_sub_overflow(a, b, &result)) return std::nullopt;
    return result;
}

inline std::optional<Int128> checked_mul(Int128 a, Int128 b) {
    Int128 result;
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

// a + b clamped to the range.
inline Int128 saturating_add(Int128 a, Int128 b) {
    Int128 result;
    if (__builtin_add_overflow(a, b, &result)) return b < 0 ? k_int128_min : k_int128_max;
    return result;
}

// |a|, exact for the minimum too.
inline Uint128 abs128(Int128 a) {
    return a < 0 ? Uint128{0} - static_cast<Uint128>(a) : static_cast<Uint128>(a);
}

// −1, 0 or +1.
inline int sign_of(Int128 a) { return a < 0 ? -1 : (a > 0 ? 1 : 0); }

// Floor division and its non-negative remainder by a positive divisor (a
// divisor below 1 is a caller bug). Never overflows: the quotient's magnitude
// is at most the dividend's.
inline Int128 floor_div(Int128 a, Int128 divisor) {
    Int128 q = a / divisor;
    if (a % divisor < 0) --q;
    return q;
}
inline Int128 floor_mod(Int128 a, Int128 divisor) {
    Int128 r = a % divisor;
    return r < 0 ? r + divisor : r;
}

// Truncation toward zero; NaN gives 0; values beyond the range saturate.
Int128 int128_from_double(double value);
// The nearest double, ties to even; zero gives +0.
double int128_to_double(Int128 value);
double uint128_to_double(Uint128 value);

// Truncation toward zero into 64 bits; NaN gives 0; saturating.
std::int64_t int64_from_double(double value);

// Decimal text, "-" first when negative.
std::string int128_to_string(Int128 value);
// Optional "-" then one or more decimal digits; none when the text has any
// other form or the value does not fit.
std::optional<Int128> int128_from_string(std::string_view text);

}  // namespace js
