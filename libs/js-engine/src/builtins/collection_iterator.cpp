// Map and Set iterators: their creation and one step, which the shared
// iterator `next` (array_iterator.cpp) performs for them.

#include <utility>

#include "builtins/collections.hpp"
#include "interpreter/iteration.hpp"

namespace js {

namespace {

JsValue make_pair(Interpreter& interp, JsValue first, JsValue second) {
    return JsValue::object(
        interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots{std::move(first), std::move(second)}));
}

// What the collection holds at `position`: none past its end (or when it is
// no Map or Set any more), a slot without a key for an empty one.
struct SlotView {
    const JsValue* key = nullptr;
    const JsValue* value = nullptr;
};

std::optional<SlotView> slot_at(const Interpreter& interp, ObjId collection, std::uint64_t position) {
    if (const MapData* map = interp.objects.kind_if<ObjectKind::Map>(collection)) {
        if (position >= map->entries.size()) return std::nullopt;
        const MapEntry& entry = map->entries[position];
        if (!entry.key) return SlotView{};
        return SlotView{&*entry.key, &entry.value};
    }
    if (const SetData* set = interp.objects.kind_if<ObjectKind::Set>(collection)) {
        if (position >= set->slots.size()) return std::nullopt;
        const std::optional<JsValue>& slot = set->slots[position];
        if (!slot) return SlotView{};
        return SlotView{&*slot, &*slot};
    }
    return std::nullopt;
}

}  // namespace

JsValue create_collection_iterator(Interpreter& interp, std::optional<ObjId> prototype, ObjId collection,
                                   ObjectKind::IterationKind kind) {
    const ObjId iterator = interp.objects.alloc_object(prototype);
    interp.objects.set_kind(iterator, ObjectKind{ObjectKind::CollectionIterator{collection, 0, kind}});
    return JsValue::object(iterator);
}

JsResult step_collection_iterator(Interpreter& interp, ObjId iterator) {
    const auto* state = interp.objects.kind_if<ObjectKind::CollectionIterator>(iterator);
    if (!state->collection) return create_iter_result_object(interp, JsValue::undefined(), true);
    JS_TRY(interp.charge_step());
    const ObjId collection = *state->collection;
    const ObjectKind::IterationKind kind = state->kind;
    // Nothing is written to the iterator until the step succeeds: a Fatal
    // error leaves it as it was.
    for (std::uint64_t position = state->position;; ++position) {
        const std::optional<SlotView> slot = slot_at(interp, collection, position);
        auto* live = interp.objects.kind_if<ObjectKind::CollectionIterator>(iterator);
        if (!slot) {
            live->collection.reset();
            return create_iter_result_object(interp, JsValue::undefined(), true);
        }
        if (!slot->key) {
            // Each empty slot passed costs a step, so a long run of deleted
            // entries cannot be walked for free.
            if (++interp.steps > interp.step_limit) return fatal_error(std::string(k_step_limit_message));
            continue;
        }
        JsValue key = *slot->key;
        JsValue value = *slot->value;
        live->position = position + 1;
        if (kind == ObjectKind::IterationKind::Keys) return iter_result_from_option(interp, std::move(key));
        if (kind == ObjectKind::IterationKind::Values) return iter_result_from_option(interp, std::move(value));
        return iter_result_from_option(interp, make_pair(interp, std::move(key), std::move(value)));
    }
}

}  // namespace js
