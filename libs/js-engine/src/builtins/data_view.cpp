// DataView: construction, the element accesses, the getters and the realm
// step.

#include "builtins/data_view.hpp"

#include <string>
#include <utility>

#include "builtins/typed_array.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/function_record.hpp"
#include "interpreter/integer_conversions.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/buffers.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The method name inside the error texts: "get<Type>" for a receiver that
// is no object at all, "get" for an object that is no DataView.
constexpr std::string_view k_primitive_receiver[] = {"get<Type>", "set<Type>"};
// Indexed by Access, as is the array above: the "get" text has to stay first in both.
constexpr std::string_view k_object_receiver[] = {"get", "set"};

// The values are array indexes into the two receiver name tables, so they are part of the meaning
// and must not be reordered.
enum class Access : std::uint8_t { Get = 0, Set = 1 };

// Sorts receivers into two error texts. The number 5 fails here with "DataView.prototype.get<Type>
// called on a non-DataView"; a plain object or a function passes this test and fails in
// dataview_buffer_state with "DataView.prototype.get called on a non-DataView".
JsExpected<DataViewState> access_receiver(const Interpreter& interp, const JsValue& this_value, Access access) {
    const auto which = static_cast<std::size_t>(access);
    if (!this_value.is_object() && !this_value.is_function())
        return type_error("DataView.prototype." + std::string(k_primitive_receiver[which]) +
                          " called on a non-DataView");
    return dataview_buffer_state(interp, this_value, k_object_receiver[which]);
}

// The byte position of an access of `kind` at `index`, once the view's
// bounds hold at this moment; the errors of both tests otherwise.
JsExpected<std::uint64_t> access_position(const DataViewState& state, std::uint64_t index, ElementKind kind) {
    // Tested before the index, so a view that lost its buffer space gives a TypeError even when
    // the index would be out of range as well.
    if (state.out_of_bounds) return type_error("DataView access on an out-of-bounds or detached buffer");
    std::uint64_t end = 0;
    // An access may end exactly at the view's end: in a view of 8 bytes an Int32 at index 4 ends
    // at 8 and passes, one at index 5 ends at 9 and gets the RangeError. The overflow test keeps a
    // wrapped sum from looking small.
    if (__builtin_add_overflow(index, element_size(kind), &end) || end > state.size)
        return range_error("DataView access is out of bounds");
    // Turns the index within the view into a position within the whole buffer. The sum can't wrap,
    // since the view lies inside the buffer and the index inside the view.
    return state.byte_offset + index;
}

// A missing argument counts as false, so big-endian is the default. The flag is argument 1 for the
// getters and argument 2 for the setters, after the value.
ByteOrder byte_order(std::span<const JsValue> args, std::size_t position) {
    return position < args.size() && to_boolean(args[position]) ? ByteOrder::Little : ByteOrder::Big;
}

}  // namespace

// Works out the view's size and bounds from the buffer's length at this moment, so a result is
// stale once script has run. An out-of-bounds view is not an error here but a flag, which lets
// each caller choose its own answer.
JsExpected<DataViewState> dataview_buffer_state(const Interpreter& interp, const JsValue& this_value,
                                                std::string_view name) {
    const DataViewData* view = this_value.is_object() ? interp.objects.kind_if<DataViewData>(this_value.as_object())
                                                      : nullptr;
    if (!view) return type_error("DataView.prototype." + std::string(name) + " called on a non-DataView");
    DataViewState state{view->byte_offset, view->buffer, 0, false};
    const std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, view->buffer);
    const std::uint64_t buffer_length = bytes ? bytes->size() : 0;
    // A stored length is fixed. With offset 4 and length 8, a buffer shrunk to 10 bytes puts the
    // end at 12, so the view is out of bounds while `size` still says 8.
    if (view->byte_length) {
        state.size = *view->byte_length;
        std::uint64_t end = 0;
        state.out_of_bounds =
            !bytes || __builtin_add_overflow(view->byte_offset, *view->byte_length, &end) || end > buffer_length;
    } else {
        // Without a stored length the view follows the buffer: at offset 4, a buffer of 10 bytes
        // gives size 6, and growing it to 16 gives 12. An offset equal to the buffer's length is
        // an empty view in bounds; one beyond it is out of bounds, and the comparison keeps the
        // unsigned subtraction from wrapping.
        state.size = buffer_length > view->byte_offset ? buffer_length - view->byte_offset : 0;
        state.out_of_bounds = !bytes || view->byte_offset > buffer_length;
    }
    return state;
}

JsResult get_view_value(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                        ElementKind kind) {
    // Only the error matters here and the state is dropped. A wrong receiver must throw before the
    // index is converted, as that conversion may run script.
    JS_TRY(access_receiver(interp, this_value, Access::Get));
    const std::uint64_t index = JS_TRY(to_index(interp, argument(args, 0)));
    // The conversion may have run script that resized or detached the
    // buffer: the bounds are taken after it.
    const DataViewState state = JS_TRY(dataview_buffer_state(interp, this_value, "get"));
    const std::uint64_t position = JS_TRY(access_position(state, index, kind));
    // The dereference relies on access_position: a buffer without data is flagged out of bounds
    // and was refused there, and no script runs in between.
    const std::vector<std::uint8_t>& bytes = *array_buffer_data(interp.objects, state.buffer);
    return numeric_to_value(get_value_from_buffer(bytes, position, kind, byte_order(args, 1)));
}

JsResult set_view_value(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                        ElementKind kind) {
    JS_TRY(access_receiver(interp, this_value, Access::Set));
    const std::uint64_t index = JS_TRY(to_index(interp, argument(args, 0)));
    // The value is converted before any bounds test, so its conversion runs even when the index
    // turns out to be out of range.
    NumericValue value = JS_TRY(to_typed_element_value(interp, kind, argument(args, 1)));
    // Taken after both conversions, since either may have changed the buffer.
    const DataViewState state = JS_TRY(dataview_buffer_state(interp, this_value, "set"));
    const std::uint64_t position = JS_TRY(access_position(state, index, kind));
    if (std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, state.buffer))
        set_value_in_buffer(*bytes, position, kind, byte_order(args, 2), value);
    return JsValue::undefined();
}

JsResult construct_data_view(Interpreter& interp, std::uint32_t, std::span<const JsValue> args, std::uint32_t) {
    const JsValue buffer = argument(args, 0);
    const std::optional<std::uint64_t> buffer_length =
        buffer.is_object() ? array_buffer_byte_length(interp.objects, buffer.as_object()) : std::nullopt;
    // Tests whether there is a length, not whether it is zero: an empty ArrayBuffer is accepted.
    if (!buffer_length) return type_error("DataView constructor requires an ArrayBuffer");
    // Whether the buffer is resizable, and its length, are taken before any
    // argument is converted.
    const bool resizable = array_buffer_is_resizable(interp.objects, buffer.as_object());
    const std::uint64_t offset = JS_TRY(to_index(interp, argument(args, 1)));
    // An offset equal to the length passes and makes an empty view.
    if (offset > *buffer_length) return range_error("DataView byteOffset is out of bounds");
    std::optional<std::uint64_t> view_length;
    if (args.size() < 3 || args[2].is_undefined()) {
        // On a fixed buffer of 16 bytes, offset 4 stores a length of 12. On a resizable one the
        // length stays empty, which is what makes dataview_buffer_state follow the buffer's size.
        if (!resizable) view_length = *buffer_length - offset;
    } else {
        const std::uint64_t requested = JS_TRY(to_index(interp, args[2]));
        std::uint64_t end = 0;
        if (__builtin_add_overflow(offset, requested, &end) || end > *buffer_length)
            return range_error("DataView byteLength is out of bounds");
        // A length given explicitly is stored for resizable buffers too, so such a view doesn't
        // grow with its buffer.
        view_length = requested;
    }
    return JsValue::object(
        interp.objects.alloc_dataview(interp.intrinsics.data_view_prototype, buffer.as_object(), offset, view_length));
}

// Reached by a plain call. `new DataView` goes to construct_data_view, which init_data_view
// registers for the same function.
JsResult data_view_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Constructor DataView requires 'new'");
}

// Ignores the out-of-bounds flag, unlike the two getters below: the view still names its buffer
// when its bytes are out of reach.
JsResult data_view_buffer_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const DataViewState state = JS_TRY(dataview_buffer_state(interp, this_value, "buffer"));
    return JsValue::object(state.buffer);
}

JsResult data_view_byte_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const DataViewState state = JS_TRY(dataview_buffer_state(interp, this_value, "byteLength"));
    if (state.out_of_bounds) return type_error("get DataView.prototype.byteLength called on an out-of-bounds view");
    return JsValue::number(static_cast<double>(state.size));
}

// The offset itself never changes after construction, yet it is refused while the view is out of
// bounds.
JsResult data_view_byte_offset_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const DataViewState state = JS_TRY(dataview_buffer_state(interp, this_value, "byteOffset"));
    if (state.out_of_bounds) return type_error("get DataView.prototype.byteOffset called on an out-of-bounds view");
    return JsValue::number(static_cast<double>(state.byte_offset));
}

VARN_EVERY_RUN void init_data_view(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;
    if (!in.data_view_prototype) in.data_view_prototype = realm::make_plain_object(interp, in.object_prototype);
    const ObjId prototype = *in.data_view_prototype;
    realm::define_getter(interp, prototype, "byteLength", data_view_byte_length_getter);
    realm::define_getter(interp, prototype, "byteOffset", data_view_byte_offset_getter);
    realm::define_getter(interp, prototype, "buffer", data_view_buffer_getter);
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::ToStringTag, JsValue::string("DataView"));
    using K = ElementKind;
    // One instantiation per element kind. The lengths 1 and 2 leave out the optional byte order
    // argument that both families also read.
    constexpr realm::NativeSpec k_methods[] = {
        {"getInt8", data_view_get<K::Int8>, 1},           {"getUint8", data_view_get<K::Uint8>, 1},
        {"getInt16", data_view_get<K::Int16>, 1},         {"getUint16", data_view_get<K::Uint16>, 1},
        {"getInt32", data_view_get<K::Int32>, 1},         {"getUint32", data_view_get<K::Uint32>, 1},
        {"getFloat16", data_view_get<K::Float16>, 1},     {"getFloat32", data_view_get<K::Float32>, 1},
        {"getFloat64", data_view_get<K::Float64>, 1},     {"getBigInt64", data_view_get<K::BigInt64>, 1},
        {"getBigUint64", data_view_get<K::BigUint64>, 1}, {"setInt8", data_view_set<K::Int8>, 2},
        {"setUint8", data_view_set<K::Uint8>, 2},         {"setInt16", data_view_set<K::Int16>, 2},
        {"setUint16", data_view_set<K::Uint16>, 2},       {"setInt32", data_view_set<K::Int32>, 2},
        {"setUint32", data_view_set<K::Uint32>, 2},       {"setFloat16", data_view_set<K::Float16>, 2},
        {"setFloat32", data_view_set<K::Float32>, 2},     {"setFloat64", data_view_set<K::Float64>, 2},
        {"setBigInt64", data_view_set<K::BigInt64>, 2},   {"setBigUint64", data_view_set<K::BigUint64>, 2},
    };
    realm::define_methods(interp, prototype, k_methods);

    // `name` and `length` are defined by hand below, after "prototype" and "constructor".
    const std::uint32_t constructor = realm::make_bare_native(interp, data_view_constructor);
    in.data_view_constructor = constructor;
    register_builtin_construct(interp, constructor, construct_data_view);
    const ObjId constructor_object = realm::function_object_of(interp, constructor);
    // With no attributes set, script can't replace or reconfigure the constructor's "prototype",
    // while `name` and `length` stay configurable.
    realm::define_value(interp, constructor_object, "prototype", JsValue::object(prototype), realm::Attributes::None);
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor));
    realm::define_value(interp, constructor_object, "name", JsValue::string("DataView"), realm::Attributes::C);
    realm::define_value(interp, constructor_object, "length", JsValue::number(1), realm::Attributes::C);
    realm::declare_global(interp, "DataView", JsValue::function(constructor));
}

}  // namespace js
