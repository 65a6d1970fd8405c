// Math's own rules: rounding, extremes, hypot, clz32 and the narrow floats.

#include "builtins/math.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "builtins/element_codec.hpp"

namespace js {

namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();

}  // namespace

double math_round(double x) {
    if (!std::isfinite(x) || x == 0) return x;
    if (x < 0 && x >= -0.5) return -0.0;
    // x − floor(x) is exact for every double, unlike x + 0.5, which rounds
    // 0.49999999999999994 up to 1 and odd integers above 2^52 to even ones.
    const double down = std::floor(x);
    return x - down >= 0.5 ? down + 1 : down;
}

double math_sign(double x) {
    if (std::isnan(x) || x == 0) return x;
    return x < 0 ? -1 : 1;
}

double math_pow(std::optional<double> x, std::optional<double> y) {
    if (!x || !y || std::isnan(*y)) return k_nan;
    if (std::fabs(*x) == 1 && std::isinf(*y)) return k_nan;
    return std::pow(*x, *y);
}

double math_max(std::span<const double> values) {
    double m = -k_inf;
    for (double a : values) {
        if (std::isnan(a)) return k_nan;
        if (m < a) m = a;
        else if (a == 0 && m == 0 && !std::signbit(a)) m = 0.0;
    }
    return m;
}

double math_min(std::span<const double> values) {
    double m = k_inf;
    for (double a : values) {
        if (std::isnan(a)) return k_nan;
        if (m > a) m = a;
        else if (a == 0 && m == 0 && std::signbit(a)) m = -0.0;
    }
    return m;
}

double math_hypot(std::span<const double> values) {
    if (values.empty()) return -0.0;
    bool nan = false;
    double largest = 0;
    for (double a : values) {
        if (std::isinf(a)) return k_inf;
        if (std::isnan(a)) nan = true;
        else largest = std::max(largest, std::fabs(a));
    }
    if (nan) return k_nan;
    if (largest == 0) return 0;
    double sum = 0;
    for (double a : values) sum += a * a;
    // Squares that stay well inside the normal range lose nothing; beyond
    // it (1e200 squared overflows, 1e-200 squared underflows to 0) every
    // argument is scaled by a power of two near the largest magnitude.
    // Such scaling is exact, so the result is the one the plain formula
    // would give with an unbounded exponent.
    if (std::isfinite(sum) && sum >= 0x1p-900) return std::sqrt(sum);
    const int exponent = std::ilogb(largest);
    double scaled = 0;
    for (double a : values) {
        const double r = std::ldexp(a, -exponent);
        scaled += r * r;
    }
    return std::ldexp(std::sqrt(scaled), exponent);
}

double math_clz32(double x) {
    std::uint32_t n = 0;
    if (std::isfinite(x) && x != 0) {
        double t = std::fmod(std::trunc(x), 4294967296.0);
        if (t < 0) t += 4294967296.0;
        n = static_cast<std::uint32_t>(std::clamp(t, 0.0, 4294967295.0));
    }
    return std::countl_zero(n);
}

double math_fround(double x) {
    // From the midpoint between the largest float and 2^128 up, the nearest
    // float (ties to even) is infinite; the narrowing below is only defined
    // inside float's range.
    if (std::fabs(x) >= 0x1.ffffffp127) return std::copysign(k_inf, x);
    return static_cast<double>(static_cast<float>(x));
}

double math_f16round(double x) { return f16_to_f64(f64_to_f16(x)); }

}  // namespace js
