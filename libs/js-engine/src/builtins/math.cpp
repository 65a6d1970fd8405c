// Math's own rules: rounding, extremes, hypot, clz32 and the narrow floats.

#include "builtins/math.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "runtime/binary_double.hpp"
#include "runtime/element_codec.hpp"
#include "runtime/exponentiate.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();
constexpr double k_inf = std::numeric_limits<double>::infinity();

// Numbers up to 192 bits, three 64-bit words, least significant first: the
// size of the cube of a 55-bit integer, or of a significand shifted to
// compare with one.
using Wide = std::array<std::uint64_t, 3>;
using u128 = unsigned __int128;

Wide cube_of(std::uint64_t a) {
    // a < 2^55, so a^2 < 2^110 and each partial product below stays in 128
    // bits.
    const u128 square = static_cast<u128>(a) * a;
    const u128 low = static_cast<u128>(static_cast<std::uint64_t>(square)) * a;
    const u128 high = static_cast<u128>(static_cast<std::uint64_t>(square >> 64)) * a;
    const u128 middle = (low >> 64) + static_cast<std::uint64_t>(high);
    return {static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(middle),
            static_cast<std::uint64_t>(middle >> 64) + static_cast<std::uint64_t>(high >> 64)};
}

std::strong_ordering compare_wide(const Wide& a, const Wide& b) {
    for (std::size_t i = 3; i-- > 0;) {
        if (a[i] != b[i]) return a[i] <=> b[i];
    }
    return std::strong_ordering::equal;
}

// How x (positive, finite) compares with (a · 2^k)^3, exactly. The caller's
// a·2^k lies within a few units of the last place of cbrt(x), so the cube
// and x's significand, brought to the same scale, both fit in 192 bits.
std::optional<std::strong_ordering> compare_with_cube(const BinaryDouble& x, std::uint64_t a, int k) {
    const int shift = x.exponent - 3 * k;
    if (shift < 0 || shift + std::bit_width(x.significand) > 190) return std::nullopt;
    Wide scaled{};
    const auto word = static_cast<std::size_t>(shift / 64);
    const int bits = shift % 64;
    scaled[word] = x.significand << bits;
    if (bits != 0 && word + 1 < 3) scaled[word + 1] = x.significand >> (64 - bits);
    return compare_wide(scaled, cube_of(a));
}

}  // namespace

double math_cbrt(double x) {
    if (!std::isfinite(x) || x == 0) return x;
    const double magnitude = std::fabs(x);
    // The library's root is within an ulp or so, not always the nearest
    // (cbrt(27) can come out a unit above 3): step to the neighbour whose
    // rounding interval holds the exact root, deciding by the cubes of the
    // midpoints between neighbours, which are never a double (no ties).
    double root = std::cbrt(magnitude);
    const BinaryDouble target = decompose(magnitude);
    for (int moves = 0; moves < 4; ++moves) {
        const BinaryDouble y = decompose(root);
        // The midpoint above, then the one below (a quarter unit below a
        // power of two, where the spacing halves).
        const std::optional<std::strong_ordering> above = compare_with_cube(target, 2 * y.significand + 1, y.exponent - 1);
        if (!above) break;
        if (*above > 0) {
            root = std::nextafter(root, k_inf);
            continue;
        }
        const bool power_of_two = y.significand == (std::uint64_t{1} << 52);
        const std::optional<std::strong_ordering> below =
            power_of_two ? compare_with_cube(target, 4 * y.significand - 1, y.exponent - 2)
                         : compare_with_cube(target, 2 * y.significand - 1, y.exponent - 1);
        if (!below || *below >= 0) break;
        root = std::nextafter(root, 0.0);
    }
    return x < 0 ? -root : root;
}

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
    if (!x || !y) return k_nan;
    return number_exponentiate(*x, *y);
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

// --- Natives ---------------------------------------------------------------
// Every Math native converts its arguments with ToNumber, in order, before
// it computes: an object's valueOf or toString runs (and may throw), and a
// Symbol or a BigInt argument throws TypeError. The computation itself
// charges no step and allocates nothing.

namespace {

JsExpected<double> argument(Interpreter& interp, std::span<const JsValue> args, std::size_t index) {
    return interp.to_number(index < args.size() ? args[index] : JsValue::undefined());
}

template <double (*F)(double)>
JsResult unary(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return JsValue::number(F(JS_TRY(argument(interp, args, 0))));
}

// The variadic functions convert every argument before looking at any.
template <double (*F)(std::span<const double>)>
JsResult variadic(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    std::vector<double> values;
    values.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) values.push_back(JS_TRY(argument(interp, args, i)));
    return JsValue::number(F(values));
}

JsResult pow_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const double x = JS_TRY(argument(interp, args, 0));
    const double y = JS_TRY(argument(interp, args, 1));
    return JsValue::number(math_pow(x, y));
}

JsResult atan2_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const double y = JS_TRY(argument(interp, args, 0));
    const double x = JS_TRY(argument(interp, args, 1));
    return JsValue::number(std::atan2(y, x));
}

// The library's overload sets, pinned to double.
double lib_abs(double x) { return std::fabs(x); }
double lib_floor(double x) { return std::floor(x); }
double lib_ceil(double x) { return std::ceil(x); }
double lib_trunc(double x) { return std::trunc(x); }
double lib_sqrt(double x) { return std::sqrt(x); }
double lib_exp(double x) { return std::exp(x); }
double lib_log(double x) { return std::log(x); }
double lib_log2(double x) { return std::log2(x); }
double lib_log10(double x) { return std::log10(x); }
double lib_sin(double x) { return std::sin(x); }
double lib_cos(double x) { return std::cos(x); }
double lib_tan(double x) { return std::tan(x); }
double lib_asin(double x) { return std::asin(x); }
double lib_acos(double x) { return std::acos(x); }
double lib_atan(double x) { return std::atan(x); }
double lib_sinh(double x) { return std::sinh(x); }
double lib_cosh(double x) { return std::cosh(x); }
double lib_tanh(double x) { return std::tanh(x); }
double lib_log1p(double x) { return std::log1p(x); }
double lib_expm1(double x) { return std::expm1(x); }

constexpr realm::NativeSpec k_math_methods[] = {
    {"abs", unary<lib_abs>, 1},
    {"floor", unary<lib_floor>, 1},
    {"ceil", unary<lib_ceil>, 1},
    {"round", unary<math_round>, 1},
    {"trunc", unary<lib_trunc>, 1},
    {"sign", unary<math_sign>, 1},
    {"sqrt", unary<lib_sqrt>, 1},
    {"cbrt", unary<math_cbrt>, 1},
    {"pow", pow_native, 2},
    {"exp", unary<lib_exp>, 1},
    {"log", unary<lib_log>, 1},
    {"log2", unary<lib_log2>, 1},
    {"log10", unary<lib_log10>, 1},
    {"min", variadic<math_min>, 2},
    {"max", variadic<math_max>, 2},
    {"hypot", variadic<math_hypot>, 2},
    {"sin", unary<lib_sin>, 1},
    {"cos", unary<lib_cos>, 1},
    {"tan", unary<lib_tan>, 1},
    {"asin", unary<lib_asin>, 1},
    {"acos", unary<lib_acos>, 1},
    {"atan", unary<lib_atan>, 1},
    {"atan2", atan2_native, 2},
    {"sinh", unary<lib_sinh>, 1},
    {"cosh", unary<lib_cosh>, 1},
    {"tanh", unary<lib_tanh>, 1},
    {"log1p", unary<lib_log1p>, 1},
    {"expm1", unary<lib_expm1>, 1},
    {"fround", unary<math_fround>, 1},
    {"f16round", unary<math_f16round>, 1},
    {"clz32", unary<math_clz32>, 1},
};

struct MathConstant {
    std::string_view name;
    double value;
};

constexpr MathConstant k_math_constants[] = {
    {"PI", 3.141592653589793},       {"E", 2.718281828459045},        {"LN2", 0.6931471805599453},
    {"LN10", 2.302585092994046},     {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518},
    {"SQRT2", 1.4142135623730951},   {"SQRT1_2", 0.7071067811865476},
};

}  // namespace

VARN_EVERY_RUN void init_math(Interpreter& interp) {
    // The set-up may have made and bound the object already; else it is
    // made here.
    const JsResult bound = interp.get_binding_value("Math", interp.global_env);
    ObjId math = 0;
    if (bound && bound->is_object()) {
        math = bound->as_object();
    } else {
        math = realm::make_plain_object(interp, interp.intrinsics.object_prototype);
        interp.envs.declare_binding(interp.global_env, "Math", true, true, JsValue::object(math));
    }
    for (const MathConstant& constant : k_math_constants)
        realm::define_value(interp, math, constant.name, JsValue::number(constant.value), realm::Attributes::None);
    realm::define_methods(interp, math, k_math_methods);
}

}  // namespace js
