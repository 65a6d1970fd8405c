// Typed-array objects: construction, species creation, validation, the
// getters, the iterators and the realm step.

#include "builtins/typed_array.hpp"

#include <string>
#include <utility>

#include "builtins/array_buffer.hpp"
#include "builtins/array_common.hpp"
#include "builtins/array_constructor.hpp"
#include "builtins/typed_array_prototype.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/integer_conversions.hpp"
#include "interpreter/integrity.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/protocol_method.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/buffers.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// Fills the first "{}" of the pattern with the name, so "TypedArray.prototype.{} called" and
// "fill" give "TypedArray.prototype.fill called". The pattern must contain "{}": without it, find
// returns npos and replace throws std::out_of_range.
std::string with_name(std::string_view pattern, std::string_view name) {
    std::string text(pattern);
    text.replace(text.find("{}"), 2, name);
    return text;
}

// The typed array `value` is, when it is one.
const TypedArrayData* typed_array_data_of(const Interpreter& interp, const JsValue& value) {
    // Null covers both a value that is no object and an object of another kind, so callers need a
    // single test.
    return value.is_object() ? interp.objects.kind_if<TypedArrayData>(value.as_object()) : nullptr;
}

// Writes each converted value of `values` as element k of the fresh
// typed array `array`; the first conversion error is the answer.
JsExpected<void> fill_from_values(Interpreter& interp, ObjId array, std::span<const JsValue> values) {
    // The view can be taken once for the whole loop: the conversions below may run script, but no
    // script has a reference to the fresh array or its buffer yet.
    const TypedArrayView view = interp.objects.typed_array_view(array);
    // The rate depends on the kind: 100 values come to about 25 steps for a Number kind and about
    // 100 for a BigInt kind.
    WorkMeter meter(interp, stored_values_per_step(view.element_kind));
    for (std::size_t k = 0; k < values.size(); ++k) {
        JS_TRY(meter.add());
        // An error here leaves the elements before k written. That does not show, because the
        // caller then returns the error and drops the array.
        NumericValue value = JS_TRY(to_typed_element_value(interp, view.element_kind, values[k]));
        write_buffer_element(interp.objects, view.buffer, view.byte_offset, view.element_kind, k, value);
    }
    return {};
}

// InitializeTypedArrayFromArrayBuffer.
JsResult create_over_buffer(Interpreter& interp, ElementKind kind, std::optional<ObjId> prototype, ObjId buffer,
                            std::span<const JsValue> args) {
    const std::uint64_t size = element_size(kind);
    // This conversion may run script that resizes or detaches the buffer, so the buffer's length
    // is read after it.
    const std::uint64_t offset = JS_TRY(to_index(interp, argument(args, 1)));
    // An Int32Array at offset 6 fails, since 6 % 4 is 2. The test comes before the length argument
    // is converted, so a bad offset is reported without running that conversion.
    if (offset % size != 0) return range_error("start offset must be a multiple of the element size");
    // Read once, before the length is converted; a detached buffer is
    // accepted here (its views are out of bounds).
    const bool resizable = array_buffer_is_resizable(interp.objects, buffer);
    const std::uint64_t buffer_length = array_buffer_byte_length(interp.objects, buffer).value_or(0);
    // Left empty, the length makes a view that follows its buffer as it is resized. That happens
    // for a resizable buffer when no length is given.
    std::optional<std::uint64_t> length;
    if (args.size() >= 3 && !args[2].is_undefined()) {
        const std::uint64_t requested = JS_TRY(to_index(interp, args[2]));
        std::uint64_t bytes = 0;
        std::uint64_t end = 0;
        // The order matters: bytes must be computed before end uses it, and the overflow tests
        // keep a wrapped sum from passing as a small one. For an Int16Array at offset 4 with
        // length 3, bytes is 6 and end is 10, so a buffer of 10 bytes is accepted and one of 8
        // refused.
        if (__builtin_mul_overflow(requested, size, &bytes) || __builtin_add_overflow(offset, bytes, &end) ||
            end > buffer_length)
            return typed_array_length_error();
        length = requested;
    } else if (resizable) {
        // An offset equal to the buffer's length is allowed and gives a view with no elements for
        // now. The buffer's length need not be a multiple of the element size here, as the view's
        // length is not fixed.
        if (offset > buffer_length) return range_error("start offset is outside the buffer");
    } else {
        // Without a length the view must end exactly at the buffer's end, so 10 bytes under an
        // Int32Array are refused, since 10 % 4 is 2.
        if (buffer_length % size != 0) return range_error("byte length must be a multiple of the element size");
        if (offset > buffer_length) return range_error("start offset is outside the buffer");
        // The test above keeps the subtraction from wrapping, and both numbers are multiples of
        // the size, so the division is exact: 16 bytes at offset 4 with size 4 give 3 elements.
        length = (buffer_length - offset) / size;
    }
    return JsValue::object(interp.objects.alloc_typed_array(prototype, buffer, offset, length, kind));
}

// InitializeTypedArrayFromTypedArray.
JsResult create_from_typed_array(Interpreter& interp, ElementKind kind, std::optional<ObjId> prototype, ObjId source) {
    // The length in this view serves the allocation, the charge and the copy, so the three agree.
    const TypedArrayView from = interp.objects.typed_array_view(source);
    // Tested before anything is allocated. Number kinds convert freely among themselves, such as
    // Float64 to Int8, but no kind crosses between Number and BigInt.
    if (!same_content_type(from.element_kind, kind))
        return type_error("cannot construct a BigInt typed array from a non-BigInt one (or vice versa)");
    const JsValue made = JS_TRY(allocate_typed_array(interp, kind, prototype, from.length));
    // Paid before the copy because copy_typed_elements charges nothing itself.
    JS_TRY(interp.charge_work(from.length, k_elements_per_step));
    // A detached source reads as zeros; bytes past its end too.
    copy_typed_elements(interp.objects, from, 0, interp.objects.typed_array_view(made.as_object()), from.length,
                        ElementOrder::Same);
    return made;
}

// From an iterable, or else an array-like.
JsResult create_from_object(Interpreter& interp, ElementKind kind, std::optional<ObjId> prototype,
                            const JsValue& source) {
    // An iterator method takes precedence over the length property, so an ordinary array is read
    // through its iterator.
    if (JS_TRY(get_protocol_method(interp, source, WellKnownSymbol::Iterator))) {
        // The iterator is run to its end first, because the number of values sets the size of the
        // allocation. Element conversion starts after that, so its side effects cannot change what
        // was iterated.
        std::vector<JsValue> values;
        JS_TRY(iterable_to_list(interp, source, values));
        const JsValue made = JS_TRY(allocate_typed_array(interp, kind, prototype, values.size()));
        JS_TRY(fill_from_values(interp, made.as_object(), values));
        return made;
    }
    // The array-like path reads the length once and allocates for it. Later changes to the
    // source's length do not alter the number of elements.
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, source));
    const JsValue made = JS_TRY(allocate_typed_array(interp, kind, prototype, length));
    const TypedArrayView view = interp.objects.typed_array_view(made.as_object());
    for (std::uint64_t k = 0; k < length; ++k) {
        // Each item is read and converted before the next is read, so script run by one conversion
        // can change the items that follow. An absent index reads as undefined, which ToNumber
        // turns into NaN.
        JsValue item = JS_TRY(interp.get_v(source, index_key(k)));
        NumericValue value = JS_TRY(to_typed_element_value(interp, kind, std::move(item)));
        write_buffer_element(interp.objects, view.buffer, view.byte_offset, kind, k, value);
    }
    return made;
}

// The receiver of the getters: the typed array, or TypeError "get
// TypedArray.prototype.{name} called on a non-TypedArray".
JsExpected<ObjId> getter_receiver(const Interpreter& interp, const JsValue& this_value, std::string_view name) {
    // Tests the kind and not the bounds, so the getters still answer for a detached or
    // out-of-bounds array, where validate_typed_array would throw. The getters rely on this test
    // when they use the result of kind_if without a null check.
    if (!typed_array_data_of(interp, this_value))
        return type_error(with_name("get TypedArray.prototype.{} called on a non-TypedArray", name));
    return this_value.as_object();
}

}  // namespace

void copy_typed_elements(ObjectStore& store, const TypedArrayView& source, std::uint64_t source_first,
                         const TypedArrayView& target, std::uint64_t count, ElementOrder order) {
    // Both buffers are looked up at the moment of the copy rather than taken from the views, which
    // hold just an id and may be older than a detach.
    std::vector<std::uint8_t>* into = array_buffer_data(store, target.buffer);
    if (!into) return;
    const std::vector<std::uint8_t>* from = array_buffer_data(std::as_const(store), source.buffer);
    // A detached source becomes an empty span, so all its elements lie past the end and read as
    // zeros.
    const std::span<const std::uint8_t> bytes = from ? std::span<const std::uint8_t>(*from) : std::span<const std::uint8_t>();
    // The start in bytes, from the view's own offset: a view at byte 8 with Int16 elements and
    // source_first 3 starts at 8 + 3 * 2 = 14.
    const std::uint64_t offset = source.byte_offset + source_first * element_size(source.element_kind);
    copy_element_values(bytes, offset, source.element_kind, *into, target.byte_offset, target.element_kind, count,
                        order);
}

// Settles the type of the value but not its range: for a Uint8 element, 300 comes back as the
// number 300, and fitting it to the element is left to the write. As script may run here, callers
// must not hold a pointer into a buffer across the call.
JsExpected<NumericValue> to_typed_element_value(Interpreter& interp, ElementKind kind, JsValue value) {
    if (is_bigint_kind(kind)) {
        JsValue big = JS_TRY(interp.to_bigint(std::move(value)));
        return NumericValue{big.as_bigint()};
    }
    return NumericValue{JS_TRY(interp.to_number(std::move(value)))};
}

JsExpected<TypedArrayReceiver> validate_typed_array(const Interpreter& interp, const JsValue& value,
                                                    std::string_view name) {
    // The kind is tested before the bounds, since the bounds test needs a typed array.
    const TypedArrayData* data = typed_array_data_of(interp, value);
    if (!data) return type_error(with_name("TypedArray.prototype.{} called on a non-TypedArray", name));
    const ObjId object = value.as_object();
    if (is_typed_array_out_of_bounds(interp.objects, object))
        return type_error(with_name(
            "TypedArray.prototype.{} called on a TypedArray that is out of bounds (detached or resized buffer)", name));
    // The length is worked out now instead of copied from the record, because a view that follows
    // its buffer has no fixed one. It can be out of date as soon as script runs.
    return TypedArrayReceiver{data->byte_offset, typed_array_length(interp.objects, object), object, data->buffer,
                              data->element_kind};
}

// A search by function, as the table is indexed by kind. The pointer leads into the table itself,
// so it must not be kept across a new init_typed_arrays, which clears and refills it.
const TypedArrayConstructorEntry* typed_array_constructor_entry(const Interpreter& interp, std::uint32_t function) {
    for (const TypedArrayConstructorEntry& entry : interp.typed_array_constructors)
        if (entry.constructor == function) return &entry;
    return nullptr;
}

JsExpected<const TypedArrayConstructorEntry*> typed_array_kind_entry(const Interpreter& interp, ElementKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // The second test guards the rule that an entry's index equals its kind. Before
    // init_typed_arrays has filled the table, the first test fails for any kind.
    if (index >= interp.typed_array_constructors.size() || interp.typed_array_constructors[index].kind != kind)
        return Interpreter::internal_error("the realm has no typed-array constructor of this kind");
    return &interp.typed_array_constructors[index];
}

std::unexpected<EngineError> typed_array_length_error() { return range_error("Invalid typed array length"); }

JsResult allocate_typed_array(Interpreter& interp, ElementKind kind, std::optional<ObjId> prototype,
                              std::uint64_t length) {
    std::uint64_t bytes = 0;
    // Without this test a length of 2^61 with 8-byte elements would wrap to 0 bytes, and a huge
    // view would be laid over an empty buffer.
    if (__builtin_mul_overflow(length, element_size(kind), &bytes)) return typed_array_length_error();
    const ObjId buffer = JS_TRY(allocate_array_buffer(interp, bytes));
    // Passing the length makes the view fixed, starting at byte 0 and covering the whole new
    // buffer.
    return JsValue::object(interp.objects.alloc_typed_array(prototype, buffer, 0, length, kind));
}

// Calls no constructor and looks up no species, so a subclass has no influence on the result.
JsResult typed_array_create_same_type(Interpreter& interp, ElementKind kind, std::uint64_t length) {
    const TypedArrayConstructorEntry* entry = JS_TRY(typed_array_kind_entry(interp, kind));
    return allocate_typed_array(interp, kind, entry->prototype, length);
}

JsResult typed_array_create_from_args(Interpreter& interp, ElementKind kind, std::uint32_t new_target,
                                      ObjId default_prototype, std::span<const JsValue> args) {
    // Kept as a function because looking up the prototype can run script, so its place in the
    // order is observable. Each path below calls it once: after the length conversion for a
    // primitive argument, and before the source is read for an object.
    auto prototype = [&] { return get_prototype_from_constructor(interp, new_target, default_prototype); };
    if (args.empty()) return allocate_typed_array(interp, kind, JS_TRY(prototype()), 0);
    const JsValue& first = args[0];
    // A primitive is a length, even when it is a string: new Int8Array("3") has three elements and
    // does not hold the number 3. The conversion truncates 1.5 to 1 and refuses -1.
    if (!is_object_like(first)) {
        const std::uint64_t length = JS_TRY(to_index(interp, first));
        return allocate_typed_array(interp, kind, JS_TRY(prototype()), length);
    }
    if (first.is_object()) {
        const ObjId object = first.as_object();
        // This is the one case that uses the arguments after the first, as byte offset and length.
        if (interp.objects.kind_if<ArrayBufferData>(object))
            return create_over_buffer(interp, kind, JS_TRY(prototype()), object, args);
        // Comes before the iterable case, so a typed array is copied element by element without
        // calling its iterator.
        if (interp.objects.kind_if<TypedArrayData>(object))
            return create_from_typed_array(interp, kind, JS_TRY(prototype()), object);
    }
    // Takes the remaining object-like values, including those that is_object() does not accept.
    return create_from_object(interp, kind, JS_TRY(prototype()), first);
}

JsResult construct_typed_array(Interpreter& interp, std::uint32_t function, std::span<const JsValue> args,
                               std::uint32_t new_target) {
    // The kind comes from the function being run and the prototype from new_target. For class A
    // extends Int8Array, new A(4) runs with Int8Array as the function and A as new_target; the
    // entry's prototype is the fallback.
    const TypedArrayConstructorEntry* entry = typed_array_constructor_entry(interp, function);
    if (!entry) return Interpreter::internal_error("typed-array construction registered for another function");
    return typed_array_create_from_args(interp, entry->kind, new_target, entry->prototype, args);
}

JsResult typed_array_create_validated(Interpreter& interp, std::uint32_t constructor, std::vector<JsValue> args) {
    std::optional<double> requested;
    // Must be read before the arguments are moved into construct below. With several arguments,
    // such as a buffer, an offset and a length, nothing is recorded and the size test is skipped.
    if (args.size() == 1 && args[0].is_number()) requested = args[0].as_number();
    const JsValue made = JS_TRY(construct(interp, constructor, std::move(args), constructor));
    // The constructor may be script code that returns an unrelated object, so the result is
    // examined afresh.
    const TypedArrayData* data = typed_array_data_of(interp, made);
    if (!data) return type_error("TypedArray constructor did not return a TypedArray");
    if (array_buffer_is_detached(interp.objects, data->buffer))
        return type_error("TypedArray constructor returned a detached TypedArray");
    // A longer result is accepted: for a request of 4, a length of 6 passes and 3 fails.
    if (requested && *requested > static_cast<double>(interp.objects.typed_array_view(made.as_object()).length))
        return type_error("derived TypedArray is smaller than requested");
    return made;
}

JsResult typed_array_species_create(Interpreter& interp, ObjId exemplar, ElementKind kind, std::vector<JsValue> args) {
    const TypedArrayConstructorEntry* entry = JS_TRY(typed_array_kind_entry(interp, kind));
    // Reading the exemplar's constructor and species can run script. The realm's own constructor
    // for the kind is the default.
    const std::uint32_t constructor = JS_TRY(species_constructor(interp, JsValue::object(exemplar), entry->constructor));
    const JsValue made = JS_TRY(typed_array_create_validated(interp, constructor, std::move(args)));
    // The dereference needs no null check because typed_array_create_validated has already proved
    // that the result is a typed array. Just the content type must match, so an Int8 exemplar may
    // yield a Float64Array but not a BigInt64Array.
    if (!same_content_type(typed_array_data_of(interp, made)->element_kind, kind))
        return type_error("TypedArray species constructor has a different content type");
    return made;
}

JsValue create_typed_array_iterator(Interpreter& interp, ObjId array, ObjectKind::IterationKind kind) {
    const ObjId iterator = interp.objects.alloc_object(interp.intrinsics.array_iterator_prototype);
    // Starts at position 0 and stores no length, so the array's length has to be looked up as the
    // iterator advances.
    interp.objects.set_kind(iterator, ObjectKind{ObjectKind::TypedArrayIterator{array, 0, kind}});
    return JsValue::object(iterator);
}

// Serves all twelve constructors as their plain-call behaviour; construction goes through
// construct_typed_array, registered for each of them in init_typed_arrays.
JsResult typed_array_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("a TypedArray constructor requires 'new'");
}

JsResult abstract_typed_array_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Abstract class TypedArray not directly constructable");
}

JsResult typed_array_buffer_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId array = JS_TRY(getter_receiver(interp, this_value, "buffer"));
    // The buffer is returned even when it is detached or the array is out of bounds.
    return JsValue::object(interp.objects.kind_if<TypedArrayData>(array)->buffer);
}

JsResult typed_array_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId array = JS_TRY(getter_receiver(interp, this_value, "length"));
    // 0 for an array out of bounds.
    return JsValue::number(static_cast<double>(typed_array_length(interp.objects, array)));
}

JsResult typed_array_byte_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId array = JS_TRY(getter_receiver(interp, this_value, "byteLength"));
    // The length is 0 for an array out of bounds, which makes the byte length 0 too. Otherwise it
    // counts whole elements: 3 Float64 elements give 24.
    const std::uint64_t length = typed_array_length(interp.objects, array);
    const ElementKind kind = interp.objects.kind_if<TypedArrayData>(array)->element_kind;
    return JsValue::number(static_cast<double>(length * element_size(kind)));
}

JsResult typed_array_byte_offset_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId array = JS_TRY(getter_receiver(interp, this_value, "byteOffset"));
    // The record keeps its offset after a detach or a shrink, so the 0 has to be chosen here.
    if (is_typed_array_out_of_bounds(interp.objects, array)) return JsValue::number(0);
    return JsValue::number(static_cast<double>(interp.objects.kind_if<TypedArrayData>(array)->byte_offset));
}

JsResult typed_array_to_string_tag_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const TypedArrayData* data = typed_array_data_of(interp, this_value);
    // Gives undefined where the other getters throw, which is why it does not use getter_receiver.
    // Script can therefore probe any value with it.
    if (!data) return JsValue::undefined();
    return JsValue::string(k_typed_array_names[static_cast<std::size_t>(data->element_kind)]);
}

VARN_EVERY_RUN void init_typed_arrays(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;
    // A prototype that already exists is kept and filled in, so references taken to it earlier
    // stay good.
    if (!in.typed_array_prototype) in.typed_array_prototype = realm::make_plain_object(interp, in.object_prototype);
    const ObjId prototype = *in.typed_array_prototype;
    realm::define_getter(interp, prototype, "length", typed_array_length_getter);
    realm::define_getter(interp, prototype, "byteLength", typed_array_byte_length_getter);
    realm::define_getter(interp, prototype, "byteOffset", typed_array_byte_offset_getter);
    realm::define_getter(interp, prototype, "buffer", typed_array_buffer_getter);
    realm::define_symbol_getter(interp, prototype, WellKnownSymbol::ToStringTag, typed_array_to_string_tag_getter);
    // The number is the function's length property, not a limit on its arguments: copyWithin has 2
    // but also takes an optional end.
    constexpr realm::NativeSpec k_methods[] = {
        {"fill", typed_array_fill, 1},
        {"copyWithin", typed_array_copy_within, 2},
        {"slice", typed_array_slice, 2},
        {"subarray", typed_array_subarray, 2},
        {"set", typed_array_set, 1},
        {"at", typed_array_at, 1},
        {"indexOf", typed_array_index_of, 1},
        {"lastIndexOf", typed_array_last_index_of, 1},
        {"includes", typed_array_includes, 1},
        {"join", typed_array_join, 1},
        {"toString", typed_array_to_string, 0},
        {"toLocaleString", typed_array_to_locale_string, 0},
        {"with", typed_array_with, 2},
        {"reverse", typed_array_reverse, 0},
        {"toReversed", typed_array_to_reversed, 0},
        {"sort", typed_array_sort, 1},
        {"toSorted", typed_array_to_sorted, 1},
        {"forEach", typed_array_for_each, 1},
        {"map", typed_array_map, 1},
        {"filter", typed_array_filter, 1},
        {"some", typed_array_some, 1},
        {"every", typed_array_every, 1},
        {"find", typed_array_find, 1},
        {"findIndex", typed_array_find_index, 1},
        {"findLast", typed_array_find_last, 1},
        {"findLastIndex", typed_array_find_last_index, 1},
        {"reduce", typed_array_reduce, 1},
        {"reduceRight", typed_array_reduce_right, 1},
        {"keys", typed_array_keys, 0},
        {"entries", typed_array_entries, 0},
        {"values", typed_array_values, 0},
    };
    // Must run before the iterator property is defined, because that reads "values" back from the
    // prototype.
    realm::define_methods(interp, prototype, k_methods);
    // The very function object of "values".
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::Iterator,
                               interp.objects.get_plain_value(prototype, "values"), realm::Attributes::WC);

    // A bare native gets its name and length from the definitions below. It is flagged as a
    // constructor but has no construct function registered for it, unlike the twelve concrete
    // ones.
    const std::uint32_t abstract = realm::make_bare_native(interp, abstract_typed_array_constructor);
    realm::set_constructor_flag(interp, abstract);
    const ObjId abstract_object = realm::function_object_of(interp, abstract);
    realm::define_value(interp, abstract_object, "prototype", JsValue::object(prototype), realm::Attributes::None);
    realm::define_value(interp, prototype, "constructor", JsValue::function(abstract));
    realm::define_value(interp, abstract_object, "name", JsValue::string("TypedArray"), realm::Attributes::C);
    realm::define_value(interp, abstract_object, "length", JsValue::number(0), realm::Attributes::C);
    realm::define_method(interp, abstract_object, "from", typed_array_from, 1);
    realm::define_method(interp, abstract_object, "of", typed_array_of, 0);
    // The species getter Array uses: its this value.
    realm::define_symbol_getter(interp, abstract_object, WellKnownSymbol::Species, array_species_getter);
    in.typed_array_constructor = abstract;

    // Together with the pushes in kind order below, starting from an empty table keeps each
    // entry's index equal to its kind, which typed_array_kind_entry checks.
    interp.typed_array_constructors.clear();
    for (std::size_t index = 0; index < k_element_kind_count; ++index) {
        const auto kind = static_cast<ElementKind>(index);
        const JsValue size = JsValue::number(static_cast<double>(element_size(kind)));
        // Inherits from the shared prototype, so the methods and getters are defined once and
        // reach all the kinds.
        const ObjId kind_prototype = realm::make_plain_object(interp, prototype);
        realm::define_value(interp, kind_prototype, "BYTES_PER_ELEMENT", size, realm::Attributes::C);
        const std::uint32_t constructor = realm::make_bare_native(interp, typed_array_constructor);
        realm::set_constructor_flag(interp, constructor);
        const ObjId constructor_object = realm::function_object_of(interp, constructor);
        // Makes the constructor inherit from %TypedArray%, which is how Int8Array.from,
        // Int8Array.of and the species getter are found.
        interp.objects.record(constructor_object).prototype = abstract_object;
        realm::link_constructor(interp, constructor, kind_prototype);
        realm::define_value(interp, constructor_object, "BYTES_PER_ELEMENT", size, realm::Attributes::C);
        realm::define_value(interp, constructor_object, "name", JsValue::string(k_typed_array_names[index]),
                            realm::Attributes::C);
        // Counts the longest form of the arguments: buffer, byte offset and length.
        realm::define_value(interp, constructor_object, "length", JsValue::number(3), realm::Attributes::C);
        realm::declare_global(interp, k_typed_array_names[index], JsValue::function(constructor));
        interp.typed_array_constructors.push_back(TypedArrayConstructorEntry{constructor, kind, kind_prototype});
        // Ties this function to construct_typed_array, which finds its kind through the entry
        // pushed just above. A function registered without an entry would end in the internal
        // error there.
        register_builtin_construct(interp, constructor, construct_typed_array);
    }
}

}  // namespace js
