// The typed-array methods that write elements or make a new typed array
// from the receiver's: map, filter, fill, copyWithin, reverse, toReversed
// and with.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "builtins/array_common.hpp"
#include "builtins/typed_array_prototype.hpp"
#include "interpreter/integer_conversions.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

// A relative bound of fill or copyWithin: the argument's conversion,
// counted from the end when negative, clamped to 0 ... length.
JsExpected<std::uint64_t> clamped_bound(Interpreter& interp, const JsValue& value, std::uint64_t length) {
    return clamp_relative(JS_TRY(to_integer_or_infinity(interp, value)), length);
}

// The end bound: the length when the argument is missing or undefined.
JsExpected<std::uint64_t> end_bound(Interpreter& interp, std::span<const JsValue> args, std::size_t position,
                                    std::uint64_t length) {
    if (args.size() <= position || args[position].is_undefined()) return length;
    return clamped_bound(interp, args[position], length);
}

// Whether bytes [begin, begin + count) lie inside `size`, without
// overflowing.
bool fits(std::uint64_t size, std::uint64_t begin, std::uint64_t count) {
    return begin <= size && count <= size - begin;
}

// Writes the `sizeof(T)` bytes at `encoded` as elements [start, end) of
// `base`: one store per element, whatever the kind.
template <class T>
void fill_with(std::uint8_t* base, std::uint64_t start, std::uint64_t end, const std::uint8_t* encoded) {
    T pattern;
    std::memcpy(&pattern, encoded, sizeof(T));
    for (std::uint64_t k = start; k < end; ++k) std::memcpy(base + k * sizeof(T), &pattern, sizeof(T));
}

// Reverses the order of `count` elements of `sizeof(T)` bytes at `base`,
// each element's bytes kept as they are.
template <class T>
void reverse_elements(std::uint8_t* base, std::uint64_t count) {
    for (std::uint64_t i = 0, j = count - 1; i < j; ++i, --j) {
        T low;
        T high;
        std::memcpy(&low, base + i * sizeof(T), sizeof(T));
        std::memcpy(&high, base + j * sizeof(T), sizeof(T));
        std::memcpy(base + i * sizeof(T), &high, sizeof(T));
        std::memcpy(base + j * sizeof(T), &low, sizeof(T));
    }
}

}  // namespace

JsResult typed_array_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "map"));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, "map"));
    const JsValue this_arg = argument(args, 1);
    const JsValue made =
        JS_TRY(typed_array_species_create(interp, receiver.object, receiver.kind, {length_value(receiver.length)}));
    const TypedArrayView to = interp.objects.typed_array_view(made.as_object());
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JsValue answer =
            JS_TRY(interp.call_function(callback, this_arg, {std::move(element), length_value(k), this_value}));
        NumericValue value = JS_TRY(to_typed_element_value(interp, to.element_kind, std::move(answer)));
        write_buffer_element(interp.objects, to.buffer, to.byte_offset, to.element_kind, k, value);
    }
    return made;
}

JsResult typed_array_filter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "filter"));
    const std::uint32_t callback = JS_TRY(typed_array_callback(args, "filter"));
    const JsValue this_arg = argument(args, 1);
    std::vector<JsValue> kept;
    for (std::uint64_t k = 0; k < receiver.length; ++k) {
        JsValue element = typed_array_element_read(interp, receiver, static_cast<double>(k));
        JsValue answer = JS_TRY(interp.call_function(callback, this_arg, {element, length_value(k), this_value}));
        if (to_boolean(answer)) kept.push_back(std::move(element));
    }
    const JsValue made =
        JS_TRY(typed_array_species_create(interp, receiver.object, receiver.kind, {length_value(kept.size())}));
    const TypedArrayView to = interp.objects.typed_array_view(made.as_object());
    for (std::size_t n = 0; n < kept.size(); ++n) {
        NumericValue value = JS_TRY(to_typed_element_value(interp, to.element_kind, std::move(kept[n])));
        write_buffer_element(interp.objects, to.buffer, to.byte_offset, to.element_kind, n, value);
    }
    return made;
}

JsResult typed_array_fill(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "fill"));
    const std::uint64_t length = receiver.length;
    const NumericValue value = JS_TRY(to_typed_element_value(interp, receiver.kind, argument(args, 0)));
    const std::uint64_t start = JS_TRY(clamped_bound(interp, argument(args, 1), length));
    const std::uint64_t final = JS_TRY(end_bound(interp, args, 2, length));
    std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, receiver.buffer);
    if (!bytes) return type_error("TypedArray.prototype.fill called on a TypedArray with a detached buffer");
    // The element's bytes are encoded once and copied to every index whose
    // bytes still exist: the conversions may have shrunk the buffer, and
    // the range is not cut to a shorter length.
    const std::uint64_t size = element_size(receiver.kind);
    std::array<std::uint8_t, 8> encoded{};
    set_value_in_buffer(std::span<std::uint8_t>(encoded.data(), size), 0, receiver.kind, ByteOrder::Little, value);
    // The elements whose bytes still exist, paid for before any is written.
    const std::uint64_t room =
        bytes->size() > receiver.byte_offset ? (bytes->size() - receiver.byte_offset) / size : 0;
    const std::uint64_t end = std::min(final, room);
    if (start >= end) return this_value;
    JS_TRY(interp.charge_work(end - start, k_elements_per_step));
    std::uint8_t* base = bytes->data() + receiver.byte_offset;
    switch (size) {
    case 1: std::memset(base + start, encoded[0], end - start); break;
    case 2: fill_with<std::uint16_t>(base, start, end, encoded.data()); break;
    case 4: fill_with<std::uint32_t>(base, start, end, encoded.data()); break;
    default: fill_with<std::uint64_t>(base, start, end, encoded.data()); break;
    }
    return this_value;
}

JsResult typed_array_copy_within(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "copyWithin"));
    const std::uint64_t length = receiver.length;
    const std::uint64_t to = JS_TRY(clamped_bound(interp, argument(args, 0), length));
    const std::uint64_t from = JS_TRY(clamped_bound(interp, argument(args, 1), length));
    const std::uint64_t final = JS_TRY(end_bound(interp, args, 2, length));
    const std::uint64_t count = std::min(final > from ? final - from : 0, length - to);
    if (count == 0) return this_value;
    std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, receiver.buffer);
    if (!bytes) return type_error("TypedArray.prototype.copyWithin called on a TypedArray with a detached buffer");
    const std::uint64_t size = element_size(receiver.kind);
    const std::uint64_t source = receiver.byte_offset + from * size;
    const std::uint64_t target = receiver.byte_offset + to * size;
    // The whole range or nothing: a buffer shrunk by a conversion may no
    // longer hold either end.
    if (fits(bytes->size(), source, count * size) && fits(bytes->size(), target, count * size)) {
        JS_TRY(interp.charge_work(count * size, k_bytes_per_step));
        std::memmove(bytes->data() + target, bytes->data() + source, count * size);
    }
    return this_value;
}

JsResult typed_array_reverse(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "reverse"));
    std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, receiver.buffer);
    if (!bytes || receiver.length < 2) return this_value;
    // The view was validated just now and no script has run since: every
    // element's bytes are inside the buffer. Each element keeps its own
    // byte order; nothing is decoded.
    JS_TRY(interp.charge_work(receiver.length, k_elements_per_step));
    std::uint8_t* base = bytes->data() + receiver.byte_offset;
    switch (element_size(receiver.kind)) {
    case 1: std::reverse(base, base + receiver.length); break;
    case 2: reverse_elements<std::uint16_t>(base, receiver.length); break;
    case 4: reverse_elements<std::uint32_t>(base, receiver.length); break;
    default: reverse_elements<std::uint64_t>(base, receiver.length); break;
    }
    return this_value;
}

JsResult typed_array_to_reversed(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "toReversed"));
    const JsValue made = JS_TRY(typed_array_create_same_type(interp, receiver.kind, receiver.length));
    JS_TRY(interp.charge_work(receiver.length, k_elements_per_step));
    copy_typed_elements(interp.objects, view_of(receiver), 0, interp.objects.typed_array_view(made.as_object()),
                        receiver.length, ElementOrder::Reversed);
    return made;
}

JsResult typed_array_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "with"));
    const std::uint64_t length = receiver.length;
    const double relative = JS_TRY(to_integer_or_infinity(interp, argument(args, 0)));
    const NumericValue value = JS_TRY(to_typed_element_value(interp, receiver.kind, argument(args, 1)));
    const double actual = relative >= 0 ? relative : static_cast<double>(length) + relative;
    // Asked after both conversions, against the buffer as they left it.
    if (!is_valid_integer_index(interp.objects, receiver.object, actual))
        return range_error("TypedArray.prototype.with index is out of range");
    const JsValue made = JS_TRY(typed_array_create_same_type(interp, receiver.kind, length));
    JS_TRY(interp.charge_work(length, k_elements_per_step));
    const TypedArrayView to = interp.objects.typed_array_view(made.as_object());
    copy_typed_elements(interp.objects, view_of(receiver), 0, to, length, ElementOrder::Same);
    write_buffer_element(interp.objects, to.buffer, to.byte_offset, to.element_kind, static_cast<std::uint64_t>(actual),
                         value);
    return made;
}

}  // namespace js
