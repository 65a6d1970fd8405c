// parseInt and parseFloat: prefix scanning over UTF-8 text; the conversion
// of the digits is exact (BigInt) or the correctly rounded decimal reader.

#include "builtins/global_number.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/every_run_code.hpp"
#include "runtime/string_trim.hpp"
#include "builtins/uri.hpp"
#include "interpreter/operators.hpp"
#include "js/bigint.hpp"
#include "js/number_text.hpp"
#include "interpreter/realm_support.hpp"

namespace js {

namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// Value of an ASCII letter or digit as a digit, 36 for anything else.
unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    return 36;
}

// The magnitude nearest to `value` (ties to even); +Infinity beyond the
// largest double.
double to_nearest_double(const BigInt& value) {
    const std::size_t limbs = value.mag.size();
    if (limbs == 0) return 0;
    const std::size_t bits = 32 * (limbs - 1) + static_cast<std::size_t>(std::bit_width(value.mag.back()));
    if (bits <= 64) {
        std::uint64_t v = value.mag[0];
        if (limbs > 1) v |= std::uint64_t{value.mag[1]} << 32;
        return static_cast<double>(v);  // the conversion rounds to nearest, ties to even
    }
    if (bits > 1024) return std::numeric_limits<double>::infinity();
    // The top 64 bits, with every lower bit folded into the lowest one: 11
    // bits below the 53 kept, so the folding keeps the rounding exact.
    const BigInt top = BigInt::shr(value, bits - 64);
    std::uint64_t head = top.mag[0] | (std::uint64_t{top.mag.size() > 1 ? top.mag[1] : 0} << 32);
    const BigInt back = *BigInt::shl(top, static_cast<std::int64_t>(bits - 64));
    if (back != value) head |= 1;
    return std::ldexp(static_cast<double>(head), static_cast<int>(bits - 64));
}

}  // namespace

double plain_number_value(const JsValue* value) {
    if (value == nullptr) return k_nan;
    switch (value->kind()) {
    case JsValue::Kind::Null: return 0;
    case JsValue::Kind::Bool: return value->as_bool() ? 1 : 0;
    case JsValue::Kind::Number: return value->as_number();
    case JsValue::Kind::Str: return string_to_number(value->as_string().view());
    default: return k_nan;
    }
}

double parse_int(std::string_view text, std::optional<double> radix_value) {
    // Trailing white space cannot change the result: it is no digit.
    std::string_view s = trim_js_whitespace(text);
    std::uint32_t radix = 0;
    if (radix_value && std::isfinite(*radix_value) && *radix_value != 0) {
        // ToUint32: trunc, then modulo 2^32 into 0 … 2^32 − 1.
        double r = std::fmod(std::trunc(*radix_value), 4294967296.0);
        if (r < 0) r += 4294967296.0;
        radix = static_cast<std::uint32_t>(r);
    }
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (radix != 0 && (radix < 2 || radix > 36)) return k_nan;
    if (radix == 0 || radix == 16) {
        if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            if (s.size() == 2) return k_nan;
            s.remove_prefix(2);
            radix = 16;
        } else if (radix == 0) {
            radix = 10;
        }
    }
    std::size_t end = 0;
    while (end < s.size() && digit_value(s[end]) < radix) ++end;
    if (end == 0) return k_nan;
    // With L significant digits the value is at least radix^(L−1) ≥
    // 2^((L−1)·⌊log2 radix⌋); from 2^1024 on it rounds to Infinity, so a
    // long run of digits needs no conversion at all.
    std::size_t significant = 0;
    while (significant < end && s[significant] == '0') ++significant;
    significant = end - significant;
    const auto bits_per_digit = static_cast<std::size_t>(std::bit_width(radix) - 1);
    if (significant > 0 && (significant - 1) * bits_per_digit >= 1024)
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // The digits are valid, so an absent value is one over the BigInt size
    // limit: far beyond the largest double.
    const std::optional<BigInt> value = BigInt::parse_radix(s.substr(0, end), radix, BigIntSign::NonNegative);
    const double magnitude = value ? to_nearest_double(*value) : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
}

double parse_float(std::string_view text) {
    std::string_view s = trim_js_whitespace(text);
    std::string literal;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        literal.push_back(s[0]);
        s.remove_prefix(1);
    }
    if (s.starts_with("Infinity"))
        return literal == "-" ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    std::size_t pos = 0;
    std::size_t digits = 0;
    while (pos < s.size() && is_decimal_digit(s[pos])) ++pos, ++digits;
    if (pos < s.size() && s[pos] == '.') {
        std::size_t after = pos + 1;
        std::size_t fraction = 0;
        while (after < s.size() && is_decimal_digit(s[after])) ++after, ++fraction;
        if (digits + fraction > 0) {
            pos = after;
            digits += fraction;
        }
    }
    if (digits == 0) return k_nan;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        std::size_t after = pos + 1;
        if (after < s.size() && (s[after] == '+' || s[after] == '-')) ++after;
        std::size_t exponent_digits = 0;
        while (after < s.size() && is_decimal_digit(s[after])) ++after, ++exponent_digits;
        if (exponent_digits > 0) pos = after;
    }
    // The prefix is a complete decimal literal: StringToNumber reads it
    // correctly rounded, with overflow to ±Infinity and underflow to ±0.
    literal.append(s.substr(0, pos));
    return string_to_number(literal);
}

// --- Natives ----------------------------------------------------------------

namespace {

const JsValue* argument_if(std::span<const JsValue> args, std::size_t index) {
    return index < args.size() ? &args[index] : nullptr;
}

// The input text of parseInt and parseFloat: the display text, so no
// toString or valueOf of an object runs ("[object Object]").
std::string input_text(std::span<const JsValue> args) {
    return args.empty() ? std::string("undefined") : args[0].to_display_string();
}

// The input is copied and read a few times over: its bytes are paid for at
// the rate of number text.
JsExpected<void> charge_input(Interpreter& interp, std::span<const JsValue> args) {
    if (args.empty() || !args[0].is_string()) return {};
    return interp.charge_work(args[0].as_string().byte_size(), k_number_text_bytes_per_step);
}

}  // namespace

JsResult parse_int_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JS_TRY(charge_input(interp, args));
    std::optional<double> radix;
    if (args.size() >= 2) {
        if (args[1].is_string())
            JS_TRY(interp.charge_work(args[1].as_string().byte_size(), k_number_text_bytes_per_step));
        radix = plain_number_value(&args[1]);
    }
    return JsValue::number(parse_int(input_text(args), radix));
}

JsResult parse_float_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JS_TRY(charge_input(interp, args));
    return JsValue::number(parse_float(input_text(args)));
}

JsResult is_nan_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JS_TRY(charge_input(interp, args));
    return JsValue::boolean(std::isnan(plain_number_value(argument_if(args, 0))));
}

JsResult is_finite_native(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JS_TRY(charge_input(interp, args));
    return JsValue::boolean(std::isfinite(plain_number_value(argument_if(args, 0))));
}

VARN_EVERY_RUN void init_global_number_functions(Interpreter& interp) {
    constexpr realm::NativeSpec k_functions[] = {
        {"parseInt", parse_int_native, 2},
        {"parseFloat", parse_float_native, 1},
        {"isNaN", is_nan_native, 1},
        {"isFinite", is_finite_native, 1},
    };
    for (const realm::NativeSpec& spec : k_functions) {
        const std::uint32_t function = realm::make_native(interp, spec.fn, spec.name, spec.length);
        interp.envs.declare_binding(interp.global_env, spec.name, true, true, JsValue::function(function));
    }
}

VARN_EVERY_RUN void init_global_functions(Interpreter& interp) {
    init_global_number_functions(interp);
    init_uri_functions(interp);
}

}  // namespace js
