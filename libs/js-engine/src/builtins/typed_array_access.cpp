// The typed-array methods that read without writing: at, the searches, the
// callback walks, the iterators and the string conversions; and the
// element accesses every typed-array method shares.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/typed_array_prototype.hpp"
#include "interpreter/integer_conversions.hpp"
#include "js/number_text.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

JsValue this_arg_of(std::span<const JsValue> args) { return args.size() >= 2 ? args[1] : JsValue::undefined(); }

JsResult call_callback(Interpreter& interp, std::uint32_t callback, const JsValue& this_arg, JsValue element,
                       std::uint64_t k, const JsValue& receiver) {
    return interp.call_function(callback, this_arg, {std::move(element), length_value(k), receiver});
}

// The walk of the four find methods: the first index, in the walk's
// direction, whose element the predicate accepts, with that element as read
// before the call.
enum class Direction : std::uint8_t { Ascending, Descending };
struct Found {
    std::uint64_t index = 0;
    JsValue element;
};

JsExpected<std::optional<Found>> find_element(Interpreter& interp, const JsValue& this_value,
                                              std::span<const JsValue> args, std::string_view name,
                                              Direction direction) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, name));
    const std::uint32_t predicate = JS_TRY(typed_array_callback(args, name));
    const JsValue this_arg = this_arg_of(args);
    for (std::uint64_t step = 0; step < receiver.length; ++step) {
        const std::uint64_t k = direction == Direction::Ascending ? step : receiver.length - 1 - step;
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JsValue answer = JS_TRY(call_callback(interp, predicate, this_arg, element, k, this_value));
        if (to_boolean(answer)) return std::optional<Found>(Found{k, std::move(element)});
    }
    return std::optional<Found>();
}

JsResult reduce_elements(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                         std::string_view name, Direction direction) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, name));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, name));
    const std::uint64_t length = receiver.length;
    auto index_at = [&](std::uint64_t step) { return direction == Direction::Ascending ? step : length - 1 - step; };
    std::uint64_t step = 0;
    JsValue accumulator;
    if (args.size() >= 2) {
        accumulator = args[1];
    } else {
        if (length == 0) return type_error("Reduce of empty TypedArray with no initial value");
        // No script has run since the receiver was validated.
        accumulator = numeric_to_value(typed_array_raw_read(interp, receiver, index_at(0)));
        step = 1;
    }
    for (; step < length; ++step) {
        const std::uint64_t k = index_at(step);
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        accumulator = JS_TRY(interp.call_function(
            callback, JsValue::undefined(), {std::move(accumulator), std::move(element), length_value(k), this_value}));
    }
    return accumulator;
}

// The text of an element in join: a Number as number_to_string writes it,
// a BigInt as its decimal digits without suffix.
void append_element_text(std::string& out, const NumericValue& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        out += number_to_string(*number);
    } else {
        out += std::get<BigInt>(value).to_string_radix(10);
    }
}

std::unexpected<EngineError> string_too_long() { return range_error("Invalid string length"); }

// The strict equality of indexOf and lastIndexOf on an element that is
// present: NaN matches nothing, +0 matches -0.
bool strictly_equal(const JsValue& element, const JsValue& search) { return JsValue::strict_equals(element, search); }

// SameValueZero for includes.
bool same_value_zero(const JsValue& element, const JsValue& search) {
    if (element.is_number() && search.is_number()) {
        const double a = element.as_number();
        const double b = search.as_number();
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    return JsValue::strict_equals(element, search);
}

}  // namespace

JsValue typed_array_element_read(const Interpreter& interp, const TypedArrayReceiver& receiver, double k) {
    if (!is_valid_integer_index(interp.objects, receiver.object, k)) return JsValue::undefined();
    std::optional<NumericValue> value = read_buffer_element(interp.objects, receiver.buffer, receiver.byte_offset,
                                                            receiver.kind, static_cast<std::uint64_t>(k));
    return value ? numeric_to_value(std::move(*value)) : JsValue::undefined();
}

NumericValue typed_array_raw_read(const Interpreter& interp, const TypedArrayReceiver& receiver, std::uint64_t k) {
    std::optional<NumericValue> value =
        read_buffer_element(interp.objects, receiver.buffer, receiver.byte_offset, receiver.kind, k);
    return value ? std::move(*value) : NumericValue{0.0};
}

JsExpected<std::uint32_t> typed_array_callback(std::span<const JsValue> args, std::string_view name) {
    if (args.empty() || !args[0].is_function())
        return type_error("TypedArray.prototype." + std::string(name) + " callback is not a function");
    return args[0].as_function();
}

JsResult typed_array_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "at"));
    const double relative = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    // Only the validity test after the conversion bounds the index.
    const double k = relative >= 0 ? relative : static_cast<double>(receiver.length) + relative;
    return typed_array_element_read(interp, receiver, k);
}

JsResult typed_array_includes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "includes"));
    const std::uint64_t length = receiver.length;
    if (length == 0) return JsValue::boolean(false);
    const double n = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    const JsValue search = argument(args, 0);
    for (std::uint64_t k = clamp_relative(n, length); k < length; ++k) {
        if (same_value_zero(typed_array_element_read(interp, receiver, static_cast<double>(k)), search))
            return JsValue::boolean(true);
    }
    return JsValue::boolean(false);
}

JsResult typed_array_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "indexOf"));
    const std::uint64_t length = receiver.length;
    if (length == 0) return JsValue::number(-1);
    const double n = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    const JsValue search = argument(args, 0);
    for (std::uint64_t k = clamp_relative(n, length); k < length; ++k) {
        const auto index = static_cast<double>(k);
        if (!is_valid_integer_index(interp.objects, receiver.object, index)) continue;
        if (strictly_equal(typed_array_element_read(interp, receiver, index), search)) return JsValue::number(index);
    }
    return JsValue::number(-1);
}

JsResult typed_array_last_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "lastIndexOf"));
    const std::uint64_t length = receiver.length;
    if (length == 0) return JsValue::number(-1);
    // The index to start from, counted so that -1 means "none".
    double start = static_cast<double>(length - 1);
    if (args.size() >= 2) {
        const double n = JS_TRY(to_integer_or_infinity(interp, args[1]));
        start = n >= 0 ? std::min(n, start) : static_cast<double>(length) + n;
    }
    if (start < 0) return JsValue::number(-1);
    const JsValue search = argument(args, 0);
    for (auto k = static_cast<std::uint64_t>(start) + 1; k-- > 0;) {
        const auto index = static_cast<double>(k);
        if (!is_valid_integer_index(interp.objects, receiver.object, index)) continue;
        if (strictly_equal(typed_array_element_read(interp, receiver, index), search)) return JsValue::number(index);
    }
    return JsValue::number(-1);
}

JsResult typed_array_find(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::optional<Found> found = JS_TRY(find_element(interp, this_value, args, "find", Direction::Ascending));
    return found ? std::move(found->element) : JsValue::undefined();
}

JsResult typed_array_find_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::optional<Found> found = JS_TRY(find_element(interp, this_value, args, "findIndex", Direction::Ascending));
    return found ? length_value(found->index) : JsValue::number(-1);
}

JsResult typed_array_find_last(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::optional<Found> found = JS_TRY(find_element(interp, this_value, args, "findLast", Direction::Descending));
    return found ? std::move(found->element) : JsValue::undefined();
}

JsResult typed_array_find_last_index(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    std::optional<Found> found =
        JS_TRY(find_element(interp, this_value, args, "findLastIndex", Direction::Descending));
    return found ? length_value(found->index) : JsValue::number(-1);
}

JsResult typed_array_every(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "every"));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, "every"));
    const JsValue this_arg = this_arg_of(args);
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JsValue answer = JS_TRY(call_callback(interp, callback, this_arg, std::move(element), k, this_value));
        if (!to_boolean(answer)) return JsValue::boolean(false);
    }
    return JsValue::boolean(true);
}

JsResult typed_array_some(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "some"));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, "some"));
    const JsValue this_arg = this_arg_of(args);
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JsValue answer = JS_TRY(call_callback(interp, callback, this_arg, std::move(element), k, this_value));
        if (to_boolean(answer)) return JsValue::boolean(true);
    }
    return JsValue::boolean(false);
}

JsResult typed_array_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "forEach"));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, "forEach"));
    const JsValue this_arg = this_arg_of(args);
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JS_TRY(call_callback(interp, callback, this_arg, std::move(element), k, this_value));
    }
    return JsValue::undefined();
}

JsResult typed_array_reduce(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return reduce_elements(interp, this_value, args, "reduce", Direction::Ascending);
}

JsResult typed_array_reduce_right(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return reduce_elements(interp, this_value, args, "reduceRight", Direction::Descending);
}

JsResult typed_array_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "keys"));
    return create_typed_array_iterator(interp, receiver.object, ObjectKind::IterationKind::Keys);
}

JsResult typed_array_values(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "values"));
    return create_typed_array_iterator(interp, receiver.object, ObjectKind::IterationKind::Values);
}

JsResult typed_array_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "entries"));
    return create_typed_array_iterator(interp, receiver.object, ObjectKind::IterationKind::Entries);
}

JsResult typed_array_join(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "join"));
    JsString separator(",");
    if (!args.empty() && !args[0].is_undefined()) separator = JS_TRY(interp.to_string(args[0]));
    // The separator's conversion may have shrunk or detached the buffer: an
    // index no longer valid contributes nothing.
    std::string joined;
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        if (k > 0) joined += separator.view();
        if (is_valid_integer_index(interp.objects, receiver.object, static_cast<double>(k)))
            append_element_text(joined, typed_array_raw_read(interp, receiver, k));
        if (joined.size() > JsString::k_max_byte_size) return string_too_long();
    }
    return JsValue::string(JsString(joined));
}

JsResult typed_array_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // A receiver out of bounds is refused as join refuses it, rather than
    // showing zeros for bytes that are gone.
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "toString"));
    std::string joined;
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        if (k > 0) joined += ',';
        append_element_text(joined, typed_array_raw_read(interp, receiver, k));
        if (joined.size() > JsString::k_max_byte_size) return string_too_long();
    }
    return JsValue::string(JsString(joined));
}

JsResult typed_array_to_locale_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "toLocaleString"));
    std::string joined;
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        if (k > 0) joined += ',';
        const auto index = static_cast<double>(k);
        if (!is_valid_integer_index(interp.objects, receiver.object, index)) continue;
        JsValue element = typed_array_element_read(interp, receiver, index);
        JsValue method = JS_TRY(interp.get_v(element, "toLocaleString"));
        if (!method.is_function()) return type_error("element's toLocaleString is not a function");
        JsValue text = JS_TRY(interp.call_function(method.as_function(), std::move(element), {}));
        joined += JS_TRY(interp.to_string(text)).view();
        if (joined.size() > JsString::k_max_byte_size) return string_too_long();
    }
    return JsValue::string(JsString(joined));
}

}  // namespace js
