// Number: the constructor called as a function, its statics, and the
// this-value check and argument conversions of Number.prototype's methods.

#include "builtins/number.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "builtins/global_number.hpp"
#include "interpreter/integer_conversions.hpp"
#include "interpreter/operators.hpp"
#include "js/number_text.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/bigint_work.hpp"
#include "runtime/number_format.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The tests look at a Number argument only; every other value is false.
std::optional<double> number_argument(std::span<const JsValue> args) {
    if (args.empty() || !args[0].is_number()) return std::nullopt;
    return args[0].as_number();
}

bool is_integral(double x) { return std::isfinite(x) && std::trunc(x) == x; }

JsResult string_result(JsExpected<std::string> text) {
    if (!text) return std::unexpected(std::move(text).error());
    return JsValue::string(*text);
}

// Formatting to a count of digits works on exact integers (the significand
// scaled by powers of two and ten, up to a few thousand bits): a few
// products, a division and their digits, each a fresh allocation. The price
// is a flat part for the calls and a product of the operands' limbs; the
// operands grow with the binary exponent (a decimal digit per three or so
// bits of it) and with the digits asked for.
constexpr std::uint64_t k_number_format_steps = 24;

JsExpected<void> charge_number_format(Interpreter& interp, double x, double digits) {
    int exponent = 0;
    if (std::isfinite(x)) std::frexp(x, &exponent);
    const std::uint64_t bits = 53 + 3 * static_cast<std::uint64_t>(std::abs(exponent)) +
                               4 * static_cast<std::uint64_t>(std::clamp(digits, 0.0, 100.0));
    const std::uint64_t limbs = bits / 32 + 1;
    return interp.charge_steps(k_number_format_steps + 2 * bigint_product_work(limbs, limbs) / k_bigint_work_per_step);
}

// Radix text is written a digit at a time, each a division of a double.
constexpr std::uint64_t k_radix_digits_per_step = 2;

}  // namespace

JsResult number_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (args.empty()) return JsValue::number(0);
    return JsValue::number(JS_TRY(numeric_to_number(interp, args[0])));
}

JsResult number_is_integer_native(Interpreter&, JsValue, std::span<const JsValue> args) {
    const std::optional<double> x = number_argument(args);
    return JsValue::boolean(x && is_integral(*x));
}

JsResult number_is_nan_native(Interpreter&, JsValue, std::span<const JsValue> args) {
    const std::optional<double> x = number_argument(args);
    return JsValue::boolean(x && std::isnan(*x));
}

JsResult number_is_finite_native(Interpreter&, JsValue, std::span<const JsValue> args) {
    const std::optional<double> x = number_argument(args);
    return JsValue::boolean(x && std::isfinite(*x));
}

JsResult number_is_safe_integer_native(Interpreter&, JsValue, std::span<const JsValue> args) {
    const std::optional<double> x = number_argument(args);
    return JsValue::boolean(x && is_integral(*x) && std::fabs(*x) <= 9007199254740991.0);
}

JsExpected<double> this_number_value(const Interpreter& interp, const JsValue& value, std::string_view method) {
    if (value.is_number()) return value.as_number();
    if (value.is_object()) {
        const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(value.as_object());
        if (wrapper && wrapper->value.is_number()) return wrapper->value.as_number();
    }
    return type_error("Number.prototype." + std::string(method) + " called on a non-number value");
}

JsResult number_to_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const double x = JS_TRY(this_number_value(interp, this_value, "toString"));
    const JsValue radix = argument(args, 0);
    if (radix.is_undefined()) return JsValue::string(number_to_string(x));
    const double r = JS_TRY(to_integer_or_infinity(interp, radix));
    const std::string text = JS_TRY(number_to_string_with_radix(x, r));
    JS_TRY(interp.charge_work(text.size(), k_radix_digits_per_step));
    return JsValue::string(text);
}

JsResult number_to_fixed_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const double x = JS_TRY(this_number_value(interp, this_value, "toFixed"));
    const double digits = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    if (digits >= 0 && digits <= 100 && std::fabs(x) < 1e21) JS_TRY(charge_number_format(interp, x, digits));
    return string_result(number_to_fixed(x, digits));
}

JsResult number_to_exponential_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const double x = JS_TRY(this_number_value(interp, this_value, "toExponential"));
    // NaN and the infinities answer before the argument is converted.
    if (!std::isfinite(x)) return JsValue::string(number_to_string(x));
    const JsValue digits = argument(args, 0);
    std::optional<double> fraction_digits;
    if (!digits.is_undefined()) fraction_digits = JS_TRY(to_integer_or_infinity(interp, digits));
    if (fraction_digits && *fraction_digits >= 0 && *fraction_digits <= 100)
        JS_TRY(charge_number_format(interp, x, *fraction_digits));
    return string_result(number_to_exponential(x, fraction_digits));
}

JsResult number_to_precision_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const double x = JS_TRY(this_number_value(interp, this_value, "toPrecision"));
    const JsValue precision = argument(args, 0);
    if (precision.is_undefined() || !std::isfinite(x)) return JsValue::string(number_to_string(x));
    const double p = JS_TRY(to_integer_or_infinity(interp, precision));
    if (p >= 1 && p <= 100) JS_TRY(charge_number_format(interp, x, p));
    return string_result(number_to_precision(x, p));
}

JsResult number_to_locale_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const double x = JS_TRY(this_number_value(interp, this_value, "toLocaleString"));
    return JsValue::string(number_to_string(x));
}

JsResult number_value_of_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return JsValue::number(JS_TRY(this_number_value(interp, this_value, "valueOf")));
}

VARN_EVERY_RUN void init_number_prototype(Interpreter& interp) {
    static constexpr realm::NativeSpec k_methods[] = {
        {"toString", number_to_string_native, 1},
        {"toFixed", number_to_fixed_native, 1},
        {"toPrecision", number_to_precision_native, 1},
        {"toExponential", number_to_exponential_native, 1},
        {"toLocaleString", number_to_locale_string_native, 0},
        {"valueOf", number_value_of_native, 0},
    };
    // The set-up may have made the prototype already.
    Intrinsics& in = interp.intrinsics;
    if (!in.number_prototype) in.number_prototype = realm::make_plain_object(interp, in.object_prototype);
    realm::define_methods(interp, *in.number_prototype, k_methods);
    interp.objects.set_kind(*in.number_prototype, ObjectKind{ObjectKind::PrimitiveWrapper{JsValue::number(0)}});
}

VARN_EVERY_RUN void init_number(Interpreter& interp) {
    struct Constant {
        std::string_view name;
        double value;
    };
    static constexpr Constant k_constants[] = {
        {"MAX_SAFE_INTEGER", 9007199254740991.0},
        {"MIN_SAFE_INTEGER", -9007199254740991.0},
        {"MAX_VALUE", std::numeric_limits<double>::max()},
        {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
        {"EPSILON", std::numeric_limits<double>::epsilon()},
        {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
        {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
    };
    static constexpr realm::NativeSpec k_statics[] = {
        {"isInteger", number_is_integer_native, 1},
        {"isNaN", number_is_nan_native, 1},
        {"isFinite", number_is_finite_native, 1},
        {"isSafeInteger", number_is_safe_integer_native, 1},
        {"parseInt", parse_int_native, 2},
        {"parseFloat", parse_float_native, 1},
    };
    const std::uint32_t number = realm::make_native(interp, number_native, "Number", 1);
    interp.intrinsics.number_constructor = number;
    const ObjId constructor = realm::function_object_of(interp, number);
    if (const std::optional<ObjId> prototype = interp.intrinsics.number_prototype) {
        realm::define_value(interp, constructor, "prototype", JsValue::object(*prototype), realm::Attributes::C);
        realm::define_value(interp, *prototype, "constructor", JsValue::function(number), realm::Attributes::WC);
    }
    for (const Constant& constant : k_constants)
        realm::define_value(interp, constructor, constant.name, JsValue::number(constant.value),
                            realm::Attributes::None);
    realm::define_methods(interp, constructor, k_statics);
    interp.envs.declare_binding(interp.global_env, "Number", true, true, JsValue::function(number));
}

}  // namespace js
