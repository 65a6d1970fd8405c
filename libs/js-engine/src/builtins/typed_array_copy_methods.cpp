// %TypedArray%.of and from, and the prototype methods that copy elements
// between typed arrays: set, slice and subarray.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "builtins/array_common.hpp"
#include "builtins/typed_array_prototype.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/integer_conversions.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/protocol_method.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

// The constructor `this` of of and from, or TypeError "{method} requires a
// constructor as the receiver".
JsExpected<std::uint32_t> constructor_receiver(const Interpreter& interp, const JsValue& this_value,
                                               std::string_view method) {
    // Being callable is not enough: an arrow function is a function but no constructor, so it is
    // refused as well. Both callers run this before they look at their arguments.
    if (!this_value.is_function() || !is_constructor(interp, this_value))
        return type_error(std::string(method) + " requires a constructor as the receiver");
    return this_value.as_function();
}

// Stores `values[k]`, mapped when a map function is given, as element k
// of `target` through Set, a step each as a script's Set would cost.
JsExpected<void> store_mapped(Interpreter& interp, const JsValue& target, std::vector<JsValue>& values,
                              std::optional<std::uint32_t> map, const JsValue& this_arg) {
    // The list is complete before the first store, so a map function that alters the original
    // source cannot change which values are visited. An error at element k leaves the elements
    // before it stored.
    for (std::size_t k = 0; k < values.size(); ++k) {
        JS_TRY(interp.charge_step());
        // Each value is used once and moved out, so the caller's vector holds spent values
        // afterwards.
        JsValue value = std::move(values[k]);
        if (map) value = JS_TRY(interp.call_function(*map, this_arg, {std::move(value), length_value(k)}));
        JS_TRY(interp.set_property(target, index_key(k), std::move(value)));
    }
    return {};
}

// These errors are shared by the two set paths, so a script sees the same message whether the
// source is a typed array or an array-like.
std::unexpected<EngineError> set_offset_error() { return range_error("TypedArray.prototype.set offset is out of bounds"); }
std::unexpected<EngineError> set_too_long_error() {
    return range_error("TypedArray.prototype.set source is too long for the target");
}
std::unexpected<EngineError> set_detached_target_error() {
    return type_error("TypedArray.prototype.set called on a TypedArray with a detached buffer");
}

// SetTypedArrayFromTypedArray: the source's bytes are taken out first, so
// a source that overlaps the target reads as it was before the first
// write.
JsExpected<void> set_from_typed_array(Interpreter& interp, const TypedArrayView& target, ObjId source,
                                      double target_offset) {
    // The caller took the view before it converted the offset, and that conversion can run script,
    // so detachment is tested here and not at entry.
    if (array_buffer_is_detached(interp.objects, target.buffer)) return set_detached_target_error();
    const TypedArrayView from = interp.objects.typed_array_view(source);
    if (array_buffer_is_detached(interp.objects, from.buffer))
        return type_error("TypedArray.prototype.set source TypedArray has a detached buffer");
    // This has to come before the sum below, where infinity would be reported as a source that is
    // too long. It also keeps infinity away from the integer cast of the offset further down.
    if (std::isinf(target_offset)) return set_offset_error();
    // Lengths are at most 2^30: a sum that rounds is far above any length.
    if (static_cast<double>(from.length) + target_offset > static_cast<double>(target.length))
        return set_too_long_error();
    // Numbers and BigInts do not convert into each other here. The test does not depend on the
    // length, so even an empty source of the other content type is refused.
    if (!same_content_type(from.element_kind, target.element_kind))
        return type_error("cannot set a BigInt typed array from a non-BigInt one (or vice versa)");

    const std::uint64_t size = element_size(from.element_kind);
    std::vector<std::uint8_t> snapshot;
    const std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, from.buffer);
    const std::uint64_t byte_count = from.length * size;
    // The offset is compared first so that the subtraction cannot wrap. With a 16-byte buffer,
    // offset 8 and three Int32 elements, 12 bytes are wanted but only 8 remain, so the snapshot
    // stays empty.
    if (bytes && from.byte_offset <= bytes->size() && byte_count <= bytes->size() - from.byte_offset)
        snapshot.assign(bytes->begin() + static_cast<std::ptrdiff_t>(from.byte_offset),
                        bytes->begin() + static_cast<std::ptrdiff_t>(from.byte_offset + byte_count));
    // The work is paid for before the first write, so a failure here leaves the target as it was.
    JS_TRY(interp.charge_work(from.length, k_elements_per_step));
    // An empty snapshot reads as zeros.
    std::vector<std::uint8_t>* into = array_buffer_data(interp.objects, target.buffer);
    // The cast is in range: the caller refused negative offsets, and the checks above refused
    // infinity and anything beyond the target's length.
    const auto first = static_cast<std::uint64_t>(target_offset);
    // The target position is scaled by the target's own element size, which may differ from the
    // source's. Offset 2 in an Int16 array that starts at byte 4 writes from byte 8.
    if (into)
        copy_element_values(snapshot, 0, from.element_kind, *into, target.byte_offset + first * element_size(target.element_kind),
                            target.element_kind, from.length, ElementOrder::Same);
    return {};
}

// SetTypedArrayFromArrayLike.
JsExpected<void> set_from_array_like(Interpreter& interp, ObjId target, const TypedArrayView& view,
                                     const JsValue& source, double target_offset) {
    // Tested before the source is touched, so a detached target is reported without running the
    // source's length or element getters.
    if (array_buffer_is_detached(interp.objects, view.buffer)) return set_detached_target_error();
    const JsValue object = JS_TRY(interp.to_object(source));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    if (std::isinf(target_offset)) return set_offset_error();
    // The limit is the length in the view taken at entry, not the current one. A source that is
    // too long fails before any element is read or written.
    if (static_cast<double>(length) + target_offset > static_cast<double>(view.length)) return set_too_long_error();
    for (std::uint64_t k = 0; k < length; ++k) {
        // Items are read, converted and stored one at a time, so an error at item k leaves the
        // earlier ones written, and a getter can see them.
        JsValue item = JS_TRY(interp.get_v(object, index_key(k)));
        NumericValue value = JS_TRY(to_typed_element_value(interp, view.element_kind, std::move(item)));
        // The index is tested after the conversion, which may have run
        // script that shrank or detached the buffer.
        const double index = target_offset + static_cast<double>(k);
        // An index that is no longer valid drops only the write. The loop goes on, so the
        // remaining items are still read and converted, with their side effects and errors.
        if (is_valid_integer_index(interp.objects, target, index))
            write_buffer_element(interp.objects, view.buffer, view.byte_offset, view.element_kind,
                                 static_cast<std::uint64_t>(index), value);
    }
    return {};
}

// A relative position: counted from the end when negative, clamped to
// 0 ... length.
JsExpected<std::uint64_t> position_of(Interpreter& interp, const JsValue& value, std::uint64_t length) {
    // With length 5, -2 gives 3, 9 gives 5 and -9 gives 0. The conversion can run script, so
    // `length` is the value the caller took before it.
    return clamp_relative(JS_TRY(to_integer_or_infinity(interp, value)), length);
}

}  // namespace

JsResult typed_array_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const std::uint32_t constructor = JS_TRY(constructor_receiver(interp, this_value, "TypedArray.of"));
    const JsValue target = JS_TRY(typed_array_create_validated(interp, constructor, {length_value(args.size())}));
    // The arguments are a read-only span, and store_mapped moves values out of its list, so it
    // gets a copy.
    std::vector<JsValue> values(args.begin(), args.end());
    JS_TRY(store_mapped(interp, target, values, std::nullopt, JsValue::undefined()));
    return target;
}

JsResult typed_array_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const std::uint32_t constructor = JS_TRY(constructor_receiver(interp, this_value, "TypedArray.from"));
    std::optional<std::uint32_t> map;
    // An explicit undefined counts as no map function, but null is refused. This is settled before
    // the source is read.
    if (args.size() >= 2 && !args[1].is_undefined()) {
        if (!args[1].is_function()) return type_error("TypedArray.from mapfn is not a function");
        map = args[1].as_function();
    }
    const JsValue this_arg = argument(args, 2);
    const JsValue source = argument(args, 0);
    // A source with an iterator method, such as an Array or a Set, is read through it even if it
    // also has a length. Other sources are read by length and index.
    if (JS_TRY(get_protocol_method(interp, source, WellKnownSymbol::Iterator))) {
        std::vector<JsValue> values;
        // The iteration runs to its end first, because the target's constructor needs the number
        // of values. Map calls therefore start only after the last value has been produced.
        JS_TRY(iterable_to_list(interp, source, values));
        const JsValue target = JS_TRY(typed_array_create_validated(interp, constructor, {length_value(values.size())}));
        JS_TRY(store_mapped(interp, target, values, map, this_arg));
        return target;
    }
    const JsValue object = JS_TRY(interp.to_object(source));
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, object));
    const JsValue target = JS_TRY(typed_array_create_validated(interp, constructor, {length_value(length)}));
    // Unlike the iterable path, elements are read between map calls, so a map function that
    // changes the source affects the elements still to come. The length stays as first read.
    for (std::uint64_t k = 0; k < length; ++k) {
        JsValue value = JS_TRY(interp.get_v(object, index_key(k)));
        if (map) value = JS_TRY(interp.call_function(*map, this_arg, {std::move(value), length_value(k)}));
        JS_TRY(interp.set_property(target, index_key(k), std::move(value)));
    }
    return target;
}

JsResult typed_array_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // Only the type is checked here. A detached target passes and is refused in the helpers, after
    // the offset has been converted.
    if (!this_value.is_object() || !interp.objects.kind_if<TypedArrayData>(this_value.as_object()))
        return type_error("TypedArray.prototype.set called on a non-TypedArray");
    const ObjId target = this_value.as_object();
    // Taken once, before the offset's conversion can run script.
    const TypedArrayView view = interp.objects.typed_array_view(target);
    const double offset = JS_TRY(to_integer_or_infinity(interp, argument(args, 1)));
    // Negative infinity ends here too, while -0.5 has already been truncated to zero and is
    // accepted.
    if (offset < 0) return set_offset_error();
    const JsValue source = argument(args, 0);
    // A typed array source is copied from its buffer without running script. Everything else takes
    // the property path, which also needs the target's id to test each index again.
    if (source.is_object() && interp.objects.kind_if<TypedArrayData>(source.as_object()))
        JS_TRY(set_from_typed_array(interp, view, source.as_object(), offset));
    else
        JS_TRY(set_from_array_like(interp, target, view, source, offset));
    return JsValue::undefined();
}

JsResult typed_array_slice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const TypedArrayReceiver receiver = JS_TRY(validate_typed_array(interp, this_value, "slice"));
    const std::uint64_t length = receiver.length;
    const std::uint64_t first = JS_TRY(position_of(interp, argument(args, 0), length));
    const std::uint64_t final =
        args.size() < 2 || args[1].is_undefined() ? length : JS_TRY(position_of(interp, args[1], length));
    // The comparison keeps the unsigned subtraction from wrapping. For length 10, slice(-3) has
    // first 7 and final 10, so count is 3; slice(5, 2) gives 0.
    const std::uint64_t count = final > first ? final - first : 0;
    // The species constructor can run script that shrinks or detaches either buffer, so the
    // buffers are looked up only after this call.
    const JsValue made = JS_TRY(typed_array_species_create(interp, receiver.object, receiver.kind, {length_value(count)}));
    // With nothing to copy, the result is returned before the detachment test, so an empty slice
    // succeeds even if the constructor detached the source.
    if (count == 0) return made;
    if (array_buffer_is_detached(interp.objects, receiver.buffer))
        return type_error("TypedArray.prototype.slice called on a TypedArray with a detached buffer");
    const TypedArrayView to = interp.objects.typed_array_view(made.as_object());
    const std::uint64_t size = element_size(receiver.kind);
    // Equal kinds are copied as raw bytes, which keeps bit patterns such as NaN payloads.
    // Different kinds go through the element copy at the end.
    if (to.element_kind == receiver.kind) {
        // Bytes are copied only while the source still holds the whole range;
        // the target takes what fits from its offset. Both may be one buffer
        // (a species constructor can answer a view of it): memmove.
        const std::vector<std::uint8_t>* from = array_buffer_data(interp.objects, receiver.buffer);
        std::vector<std::uint8_t>* into = array_buffer_data(interp.objects, to.buffer);
        // For an Int16 array at byte offset 4, slice(1, 3) covers bytes 6 up to 10.
        const std::uint64_t begin = receiver.byte_offset + first * size;
        const std::uint64_t end = receiver.byte_offset + final * size;
        if (from && into && end <= from->size() && to.byte_offset < into->size()) {
            const std::uint64_t room = into->size() - to.byte_offset;
            // The first and last terms are equal here, so only `room` can shorten the copy: three
            // Int32 elements with 8 bytes of room copy 8 bytes, not 12.
            const std::uint64_t bytes = std::min({end - begin, room, count * size});
            JS_TRY(interp.charge_work(bytes, k_bytes_per_step));
            std::memmove(into->data() + to.byte_offset, from->data() + begin, bytes);
        }
        return made;
    }
    JS_TRY(interp.charge_work(count, k_elements_per_step));
    copy_typed_elements(interp.objects, view_of(receiver), first, to, count, ElementOrder::Same);
    return made;
}

JsResult typed_array_subarray(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // Only the type is checked, so a detached buffer is not refused at this point.
    const TypedArrayData* data =
        this_value.is_object() ? interp.objects.kind_if<TypedArrayData>(this_value.as_object()) : nullptr;
    if (!data) return type_error("TypedArray.prototype.subarray called on a non-TypedArray");
    const ObjId array = this_value.as_object();
    // Copied because converting the arguments can run script; the buffer, offset and length used
    // below are those from before it.
    const TypedArrayData record = *data;
    const std::uint64_t source_length = typed_array_length(interp.objects, array);
    const std::uint64_t start = JS_TRY(position_of(interp, argument(args, 0), source_length));
    const std::uint64_t size = element_size(record.element_kind);
    // Counted from the start of the buffer, not of this array: an Int32 array at byte offset 8
    // with start 2 gives 16. The result shares the buffer, and no element is copied.
    const std::uint64_t begin_byte_offset = record.byte_offset + start * size;
    std::vector<JsValue> constructor_args{JsValue::object(record.buffer), length_value(begin_byte_offset)};
    const bool end_given = args.size() >= 2 && !args[1].is_undefined();
    // With no recorded length and no end given, the length argument is left out. The standard
    // constructors then make a view that follows the length of a resizable buffer.
    if (record.length || end_given) {
        const std::uint64_t end = end_given ? JS_TRY(position_of(interp, args[1], source_length)) : source_length;
        // An end before the start gives an empty view: subarray(4, 1) passes 0 and does not wrap.
        constructor_args.push_back(length_value(end > start ? end - start : 0));
    }
    return typed_array_species_create(interp, array, record.element_kind, std::move(constructor_args));
}

}  // namespace js
