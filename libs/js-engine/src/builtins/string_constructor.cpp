// The String function and its statics.

#include "builtins/string_constructor.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "builtins/global_number.hpp"
#include "builtins/string_prototype.hpp"
#include "interpreter/operators.hpp"
#include "js/number_text.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

constexpr char32_t k_replacement_character = 0xFFFD;

bool is_surrogate(double value) { return value >= 0xD800 && value <= 0xDFFF; }

// Truncation toward zero into a signed 64-bit integer, saturating at both
// ends; the range test comes first, so no cast sees an out-of-range value.
std::int64_t saturating_int64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The literal count of String.raw: a positive finite number truncated,
// saturating at 2^64 − 1; zero for anything else.
std::uint64_t literal_count(double length) {
    if (!(length > 0) || std::isinf(length)) return 0;
    if (length >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(length);
}

JsExpected<void> append_checked(std::string& out, const JsString& part, WorkMeter& meter) {
    if (part.byte_size() > JsString::k_max_byte_size - out.size())
        return range_error(std::string(k_invalid_string_length));
    JS_TRY(meter.add(part.byte_size()));
    out.append(part.view());
    return {};
}

// The arguments are read as numbers without conversion calls: a value each,
// and the bytes of any string among them.
JsExpected<void> charge_code_arguments(Interpreter& interp, std::span<const JsValue> args) {
    WorkMeter meter(interp, k_number_text_bytes_per_step);
    for (const JsValue& value : args)
        if (value.is_string()) JS_TRY(meter.add(value.as_string().byte_size()));
    return interp.charge_work(args.size(), k_elements_per_step);
}

}  // namespace

JsResult string_constructor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (args.empty()) return JsValue::string(JsString());
    const JsValue& value = args[0];
    if (value.is_symbol()) {
        std::string text = "Symbol(";
        const std::uint32_t id = value.as_symbol();
        if (id < interp.symbols.size() && interp.symbols[id]) text.append(interp.symbols[id]->view());
        text.push_back(')');
        return JsValue::string(JsString(text));
    }
    return JsValue::string(JS_TRY(interp.to_string(value)));
}

JsResult construct_string(Interpreter& interp, std::span<const JsValue> args, const JsValue& new_target) {
    JsString text;
    if (!args.empty()) text = JS_TRY(interp.to_string(args[0]));
    std::optional<ObjId> prototype = interp.intrinsics.string_prototype;
    JsValue from_target = JS_TRY(interp.get_v(new_target, "prototype"));
    if (from_target.is_object()) prototype = from_target.as_object();
    const ObjId wrapper = interp.objects.alloc_object(prototype);
    interp.objects.set_kind(wrapper, ObjectKind{ObjectKind::PrimitiveWrapper{JsValue::string(std::move(text))}});
    return JsValue::object(wrapper);
}

JsResult string_from_char_code(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JS_TRY(charge_code_arguments(interp, args));
    std::vector<char32_t> code_points;
    code_points.reserve(args.size());
    for (const JsValue& value : args) {
        // The low 16 bits of the saturated integer: -1 gives 0xFFFF and
        // +Infinity saturates to 2^63 - 1, whose low bits are 0xFFFF too.
        const auto unit = static_cast<std::uint16_t>(static_cast<std::uint64_t>(saturating_int64(plain_number_value(&value))));
        code_points.push_back(is_surrogate(unit) ? k_replacement_character : unit);
    }
    return JsValue::string(JsString::from_code_points(code_points));
}

JsResult string_from_code_point(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JS_TRY(charge_code_arguments(interp, args));
    std::vector<char32_t> code_points;
    code_points.reserve(args.size());
    for (const JsValue& value : args) {
        const double number = plain_number_value(&value);
        if (!(number >= 0 && number <= 0x10FFFF) || std::trunc(number) != number)
            return range_error("Invalid code point " + number_to_string(number));
        code_points.push_back(is_surrogate(number) ? k_replacement_character : static_cast<char32_t>(number));
    }
    return JsValue::string(JsString::from_code_points(code_points));
}

JsResult string_raw(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue cooked = argument(args, 0);
    const JsValue raw = JS_TRY(interp.get_v(cooked, "raw"));
    const JsValue length = JS_TRY(interp.get_v(raw, "length"));
    const std::uint64_t count = literal_count(JS_TRY(interp.to_number(length)));
    const std::span<const JsValue> substitutions = args.empty() ? args : args.subspan(1);
    std::string out;
    // Each pass reads through get_v, which charges a step, so an enormous
    // count ends in the step limit rather than running on; the bytes
    // appended are paid for too.
    WorkMeter meter(interp, k_built_bytes_per_step);
    for (std::uint64_t i = 0; i < count; ++i) {
        const JsValue segment = JS_TRY(interp.get_v(raw, std::to_string(i)));
        JS_TRY(append_checked(out, JS_TRY(interp.to_string(segment)), meter));
        if (i + 1 < count && i < substitutions.size())
            JS_TRY(append_checked(out, JS_TRY(interp.to_string(substitutions[i])), meter));
    }
    return JsValue::string(JsString(out));
}

namespace {

constexpr realm::NativeSpec k_string_statics[] = {
    {"fromCharCode", string_from_char_code, 1},
    {"fromCodePoint", string_from_code_point, 1},
    {"raw", string_raw, 1},
};

}  // namespace

VARN_EVERY_RUN void init_string(Interpreter& interp) {
    const std::uint32_t constructor = realm::make_native(interp, string_constructor, "String", 1);
    interp.intrinsics.string_constructor = constructor;
    const ObjId constructor_object = realm::function_object_of(interp, constructor);
    if (interp.intrinsics.string_prototype) {
        // "prototype" is configurable here (--c), unlike most constructors.
        realm::define_value(interp, constructor_object, "prototype", JsValue::object(*interp.intrinsics.string_prototype),
                            realm::Attributes::C);
        realm::define_value(interp, *interp.intrinsics.string_prototype, "constructor", JsValue::function(constructor),
                            realm::Attributes::WC);
    }
    realm::define_methods(interp, constructor_object, k_string_statics);
    realm::declare_global(interp, "String", JsValue::function(constructor));
}

}  // namespace js
