// Array, string and typed-array iterators and their shared `next`, which
// also steps Map and Set iterators (collection_iterator.cpp).

#include "builtins/array_iterator.hpp"

#include <string>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/collections.hpp"
#include "interpreter/iteration.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

// The receiver of keys, values and entries: only an object with a dense
// element vector (an array) qualifies; array-likes and proxies do not. An
// arguments object is taken by values() alone, which is its @@iterator.
JsExpected<ObjId> array_receiver(Interpreter& interp, const JsValue& receiver, std::string_view method) {
    if (receiver.is_object() && interp.objects.record(receiver.as_object()).elements) return receiver.as_object();
    return type_error("Array.prototype." + std::string(method) + " called on a non-array value");
}

bool is_arguments_object(const Interpreter& interp, const JsValue& value) {
    return value.is_object() && interp.objects.kind_if<ObjectKind::Arguments>(value.as_object());
}

// An arguments object's values by index up to its "length", read as Get
// reads them (a getter it was given runs), a step each.
JsExpected<std::vector<JsValue>> arguments_snapshot(Interpreter& interp, const JsValue& arguments) {
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, arguments));
    std::vector<JsValue> values;
    for (std::uint64_t index = 0; index < length; ++index) {
        JS_TRY(interp.charge_step());
        values.push_back(JS_TRY(interp.get_v(arguments, index_key(index))));
    }
    return values;
}

// The array's values by index, as the store holds them: a hole or an
// element with its own descriptor reads the data property found along the
// prototype chain, an accessor reads undefined. No getter or trap runs; the
// copy is paid per element.
JsExpected<std::vector<JsValue>> array_snapshot(Interpreter& interp, ObjId array) {
    std::vector<JsValue> values;
    JS_TRY(append_array_elements(interp, array, values));
    return values;
}

JsValue make_pair(Interpreter& interp, JsValue first, JsValue second) {
    return JsValue::object(
        interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots{std::move(first), std::move(second)}));
}

JsResult step_array_iterator(Interpreter& interp, ObjId iterator) {
    auto* state = interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator);
    std::optional<JsValue> value;
    if (state->text) {
        if (state->next_index < state->text->length())
            value = JsValue::string(JsString::from_code_point(state->text->at(state->next_index)));
    } else if (state->next_index < state->values.size()) {
        value = state->values[state->next_index];
    }
    if (value) ++state->next_index;
    return iter_result_from_option(interp, std::move(value));
}

JsResult step_typed_array_iterator(Interpreter& interp, ObjId iterator) {
    auto* state = interp.objects.kind_if<ObjectKind::TypedArrayIterator>(iterator);
    if (!state->typed_array) return create_iter_result_object(interp, JsValue::undefined(), true);
    const ObjId array = *state->typed_array;
    const TypedArrayView view = interp.objects.typed_array_view(array);
    if (!view.is_typed_array()) return type_error("TypedArray iterator receiver is not a TypedArray");
    if (is_typed_array_out_of_bounds(interp.objects, array))
        return type_error("TypedArray iterator's buffer is out of bounds");
    if (state->next_index >= view.length) {
        // Exhausted for good: growing the buffer later must not revive it.
        state->typed_array.reset();
        return create_iter_result_object(interp, JsValue::undefined(), true);
    }
    const std::uint64_t index = state->next_index++;
    const ObjectKind::IterationKind kind = state->kind;
    if (kind == ObjectKind::IterationKind::Keys)
        return create_iter_result_object(interp, JsValue::number(static_cast<double>(index)), false);
    std::optional<NumericValue> element =
        read_buffer_element(interp.objects, view.buffer, view.byte_offset, view.element_kind, index);
    // The bounds test above rules out a detached buffer.
    if (!element) return Interpreter::internal_error("typed-array iterator read a detached buffer");
    JsValue value = numeric_to_value(std::move(*element));
    if (kind == ObjectKind::IterationKind::Entries)
        value = make_pair(interp, JsValue::number(static_cast<double>(index)), std::move(value));
    return create_iter_result_object(interp, std::move(value), false);
}

}  // namespace

JsValue create_array_iterator(Interpreter& interp, std::optional<ObjId> prototype, std::vector<JsValue> values) {
    const ObjId iterator = interp.objects.alloc_object(prototype);
    interp.objects.set_kind(iterator, ObjectKind{ObjectKind::ArrayIterator{}});
    interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator)->values = std::move(values);
    return JsValue::object(iterator);
}

JsResult array_prototype_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId array = JS_TRY(array_receiver(interp, this_value, "keys"));
    const std::uint64_t length = interp.objects.array_length(array);
    JS_TRY(interp.charge_work(length, k_elements_per_step));
    std::vector<JsValue> keys;
    keys.reserve(length);
    for (std::uint64_t index = 0; index < length; ++index) keys.push_back(JsValue::number(static_cast<double>(index)));
    return create_array_iterator(interp, interp.intrinsics.array_iterator_prototype, std::move(keys));
}

JsResult array_prototype_values(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (is_arguments_object(interp, this_value)) {
        return create_array_iterator(interp, interp.intrinsics.array_iterator_prototype,
                                     JS_TRY(arguments_snapshot(interp, this_value)));
    }
    const ObjId array = JS_TRY(array_receiver(interp, this_value, "values"));
    return create_array_iterator(interp, interp.intrinsics.array_iterator_prototype,
                                 JS_TRY(array_snapshot(interp, array)));
}

JsResult array_prototype_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ObjId array = JS_TRY(array_receiver(interp, this_value, "entries"));
    std::vector<JsValue> pairs = JS_TRY(array_snapshot(interp, array));
    // Every pair is made now, before the first `next`: an array each, a
    // step each.
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        JS_TRY(interp.charge_step());
        pairs[index] = make_pair(interp, JsValue::number(static_cast<double>(index)), std::move(pairs[index]));
    }
    return create_array_iterator(interp, interp.intrinsics.array_iterator_prototype, std::move(pairs));
}

JsResult string_prototype_iterator(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (this_value.is_nullish()) return type_error("String.prototype[Symbol.iterator] called on null or undefined");
    JsString text = JS_TRY(interp.to_string(this_value));
    const JsValue iterator = create_array_iterator(interp, interp.intrinsics.string_iterator_prototype, {});
    interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator.as_object())->text = std::move(text);
    return iterator;
}

JsResult builtin_iterator_next(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (this_value.is_object()) {
        const ObjId iterator = this_value.as_object();
        if (interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator)) return step_array_iterator(interp, iterator);
        if (interp.objects.kind_if<ObjectKind::TypedArrayIterator>(iterator))
            return step_typed_array_iterator(interp, iterator);
        if (interp.objects.kind_if<ObjectKind::CollectionIterator>(iterator))
            return step_collection_iterator(interp, iterator);
    }
    return type_error("Iterator.prototype.next called on incompatible receiver");
}

}  // namespace js
