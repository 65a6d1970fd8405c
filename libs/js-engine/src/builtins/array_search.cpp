// Array.prototype.indexOf, lastIndexOf and includes.
//
// indexOf and lastIndexOf skip holes (HasProperty before Get) and compare
// with IsStrictlyEqual; includes reads every index and compares with
// SameValueZero, so it finds NaN and treats a hole as undefined.

#include <cmath>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/array_prototype.hpp"

namespace js {

namespace {

bool same_value_zero(const JsValue& a, const JsValue& b) {
    if (a.is_number() && b.is_number() && std::isnan(a.as_number()) && std::isnan(b.as_number())) return true;
    return JsValue::strict_equals(a, b);
}

// The start of a forward search: none when fromIndex is at or past the end.
std::optional<std::uint64_t> forward_start(double from, std::uint64_t length) {
    if (from >= static_cast<double>(length)) return std::nullopt;
    return clamp_relative(from, length);
}

}  // namespace

JsResult array_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    // An empty receiver answers before fromIndex is converted.
    if (length == 0) return JsValue::number(-1);
    const JsValue target = argument(args, 0);
    const double from = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    std::optional<std::uint64_t> start = forward_start(from, length);
    if (!start) return JsValue::number(-1);
    for (std::uint64_t k = *start; k < length; ++k) {
        const std::optional<JsValue> element = JS_TRY(present_element(interp, object, k, in_place));
        if (element && JsValue::strict_equals(*element, target)) return length_value(k);
    }
    return JsValue::number(-1);
}

JsResult array_includes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    if (length == 0) return JsValue::boolean(false);
    const JsValue target = argument(args, 0);
    const double from = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    std::optional<std::uint64_t> start = forward_start(from, length);
    if (!start) return JsValue::boolean(false);
    for (std::uint64_t k = *start; k < length; ++k) {
        const JsValue element = JS_TRY(element_at(interp, object, k, in_place));
        if (same_value_zero(element, target)) return JsValue::boolean(true);
    }
    return JsValue::boolean(false);
}

JsResult array_last_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    const bool in_place = elements_in_place(interp, object);
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object, in_place));
    if (length == 0) return JsValue::number(-1);
    const JsValue target = argument(args, 0);
    // The index one past the first one looked at; 0 means none.
    std::uint64_t end = length;
    if (args.size() >= 2) {
        const double from = JS_TRY(to_integer_or_infinity(interp, args[1]));
        if (from >= 0) {
            end = from >= static_cast<double>(length) ? length : static_cast<std::uint64_t>(from) + 1;
        } else {
            // length + from, which may be below 0 (-Infinity included).
            const double back = -from;
            end = back > static_cast<double>(length) ? 0 : length - static_cast<std::uint64_t>(back) + 1;
        }
    }
    for (std::uint64_t k = end; k > 0; --k) {
        const std::uint64_t index = k - 1;
        const std::optional<JsValue> element = JS_TRY(present_element(interp, object, index, in_place));
        if (element && JsValue::strict_equals(*element, target)) return length_value(index);
    }
    return JsValue::number(-1);
}

}  // namespace js
