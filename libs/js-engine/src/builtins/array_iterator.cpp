// Array, string and typed-array iterators and their shared `next`, which
// also steps Map and Set iterators (collection_iterator.cpp).

#include "builtins/array_iterator.hpp"

#include <string>
#include <iterator>
#include <utility>

#include "builtins/array_common.hpp"
#include "builtins/collections.hpp"
#include "interpreter/iteration.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

// The receiver of keys, values and entries: an object with a dense element
// vector (an array), or a proxy whose target is one (through any proxies
// between), which the iterator reads through its traps; array-likes do not
// qualify. An arguments object is taken by values() alone, which is its
// @@iterator.
JsExpected<ObjId> array_receiver(Interpreter& interp, const JsValue& receiver, std::string_view method) {
    if (receiver.is_object()) {
        const ObjId object = receiver.as_object();
        if (interp.objects.record(object).elements) return object;
        if (interp.objects.kind_if<ObjectKind::Proxy>(object) && JS_TRY(interp.is_array(receiver))) return object;
    }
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

JsValue make_pair(Interpreter& interp, JsValue first, JsValue second) {
    return JsValue::object(
        interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots{std::move(first), std::move(second)}));
}

// A step over a proxy of an array: "length" and then the element read
// through the proxy's traps at every step, as the array iterator reads any
// object. A failed read leaves the iterator as it was.
[[gnu::noinline]] JsResult step_proxied_array_iterator(Interpreter& interp, ObjId iterator) {
    auto* state = interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator);
    const JsValue proxy = JsValue::object(*state->array);
    const std::uint64_t index = state->next_index;
    const ObjectKind::IterationKind kind = state->kind;
    const std::uint64_t length = JS_TRY(length_of_array_like(interp, proxy));
    if (index >= length) {
        // Exhausted for good, as an array's iterator is.
        interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator)->array.reset();
        return create_iter_result_object(interp, JsValue::undefined(), true);
    }
    const JsValue key = JsValue::number(static_cast<double>(index));
    JsValue value;
    if (kind == ObjectKind::IterationKind::Keys) {
        value = key;
    } else {
        value = JS_TRY(interp.get_v(proxy, index_key(index)));
        if (kind == ObjectKind::IterationKind::Entries) value = make_pair(interp, key, std::move(value));
    }
    ++interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator)->next_index;
    return create_iter_result_object(interp, std::move(value), false);
}

JsResult step_array_iterator(Interpreter& interp, ObjId iterator) {
    auto* state = interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator);
    if (state->text) {
        std::optional<JsValue> value;
        if (state->next_index < state->text->length())
            value = JsValue::string(JsString::from_code_point(state->text->at(state->next_index++)));
        return iter_result_from_option(interp, std::move(value));
    }
    if (!state->array) return create_iter_result_object(interp, JsValue::undefined(), true);
    const std::uint64_t index = state->next_index;
    const ObjectKind::IterationKind kind = state->kind;
    // The length is read now: elements pushed since the last step are seen.
    std::optional<JsValue> element;
    if (kind != ObjectKind::IterationKind::Keys) {
        element = JS_TRY(array_iteration_value(interp, *state->array, index));
    } else if (index < interp.objects.array_length(*state->array)) {
        element = JsValue::undefined();
    }
    state = interp.objects.kind_if<ObjectKind::ArrayIterator>(iterator);
    if (!element) {
        // What has no elements is a proxy of an array: read otherwise, and
        // only here, off the path of an array's steps.
        if (!interp.objects.record(*state->array).elements) [[unlikely]]
            return step_proxied_array_iterator(interp, iterator);
        // Exhausted for good: elements added later must not revive it.
        state->array.reset();
        return create_iter_result_object(interp, JsValue::undefined(), true);
    }
    ++state->next_index;
    const JsValue key = JsValue::number(static_cast<double>(index));
    switch (kind) {
    case ObjectKind::IterationKind::Keys: return create_iter_result_object(interp, key, false);
    case ObjectKind::IterationKind::Values: return create_iter_result_object(interp, std::move(*element), false);
    case ObjectKind::IterationKind::Entries: break;
    }
    // A pair made per step: an array, a step.
    JS_TRY(interp.charge_step());
    return create_iter_result_object(interp, make_pair(interp, key, std::move(*element)), false);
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

JsValue create_array_iterator(Interpreter& interp, std::optional<ObjId> prototype, ObjectKind::ArrayIterator state) {
    const ObjId iterator = interp.objects.alloc_object(prototype);
    interp.objects.set_kind(iterator, ObjectKind{std::move(state)});
    return JsValue::object(iterator);
}

namespace {

JsResult array_iterator_of(Interpreter& interp, const JsValue& receiver, std::string_view method,
                           ObjectKind::IterationKind kind) {
    const ObjId array = JS_TRY(array_receiver(interp, receiver, method));
    return create_array_iterator(interp, interp.intrinsics.array_iterator_prototype,
                                 ObjectKind::ArrayIterator{array, std::nullopt, 0, kind});
}

}  // namespace

JsResult array_prototype_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return array_iterator_of(interp, this_value, "keys", ObjectKind::IterationKind::Keys);
}

JsResult array_prototype_values(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (is_arguments_object(interp, this_value)) {
        // Iterated over a copy taken now: an arguments object's values are
        // read through Get, which may run a getter it was given.
        std::vector<JsValue> values = JS_TRY(arguments_snapshot(interp, this_value));
        std::vector<ElementSlots::Slot> slots(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
        const ObjId copy = interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots(std::move(slots)));
        return create_array_iterator(interp, interp.intrinsics.array_iterator_prototype,
                                     ObjectKind::ArrayIterator{copy, std::nullopt, 0, ObjectKind::IterationKind::Values});
    }
    return array_iterator_of(interp, this_value, "values", ObjectKind::IterationKind::Values);
}

JsResult array_prototype_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return array_iterator_of(interp, this_value, "entries", ObjectKind::IterationKind::Entries);
}

JsResult string_prototype_iterator(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    if (this_value.is_nullish()) return type_error("String.prototype[Symbol.iterator] called on null or undefined");
    JsString text = JS_TRY(interp.to_string(this_value));
    return create_array_iterator(interp, interp.intrinsics.string_iterator_prototype,
                                 ObjectKind::ArrayIterator{std::nullopt, std::move(text)});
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
