// Element slots and array length: dense slots with holes, per-index
// descriptors for elements with their own attributes, the element limit, and
// array creation for a length value.

#include <algorithm>
#include <cmath>

#include "js/number_text.hpp"
#include "runtime/object_store.hpp"

namespace js {

namespace {

// ToNumber for a length value, without calling script: objects, functions,
// symbols and BigInts count as NaN (the callers that may run script convert
// before they get here).
double length_number(const JsValue& value) {
    switch (value.kind()) {
    case JsValue::Kind::Undefined: return std::nan("");
    case JsValue::Kind::Null: return 0;
    case JsValue::Kind::Bool: return value.as_bool() ? 1 : 0;
    case JsValue::Kind::Number: return value.as_number();
    case JsValue::Kind::Str: return string_to_number(value.as_string().view());
    default: return std::nan("");
    }
}

// The length a value stands for: its ToUint32 when that equals the number
// itself and is within the element limit.
std::optional<std::uint64_t> valid_length(const JsValue& value) {
    double number = length_number(value);
    if (!std::isfinite(number)) return std::nullopt;
    double truncated = std::trunc(number);
    double wrapped = std::fmod(truncated, 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    if (wrapped != number || wrapped > static_cast<double>(k_max_elements)) return std::nullopt;
    return static_cast<std::uint64_t>(wrapped);
}

}  // namespace

void ObjectStore::grow_slots(ElementSlots& slots, std::uint64_t size) {
    if (size <= slots.size()) return;
    // The new slots are holes and are not stored; the write that follows
    // stores up to its own slot only.
    slots.resize(size);
}

void ObjectStore::store_slot(ElementSlots& slots, std::uint64_t index, JsValue value) {
    // Geometric growth of the stored prefix, capped at the element limit so
    // that no array ever reserves room past it.
    if (index >= slots.capacity()) {
        std::uint64_t capacity = std::max<std::uint64_t>(index + 1, 2 * slots.capacity());
        slots.reserve(std::min(capacity, std::max(index + 1, k_max_elements)));
    }
    slots[index] = std::move(value);
}

StoreResult<void> ObjectStore::set_element_slow(ObjId id, std::uint64_t index, JsValue value) {
    if (index >= k_max_elements) return std::unexpected(ObjectStoreError::InvalidArrayLength);
    ObjectRecord& rec = record(id);
    if (!rec.elements) return {};
    ElementSlots& slots = *rec.elements;
    grow_slots(slots, index + 1);
    store_slot(slots, index, std::move(value));
    return {};
}

std::optional<std::uint32_t> ObjectStore::unseen_holes_and_chain(const ObjectRecord& rec, std::uint64_t first,
                                                                 std::uint64_t count) const {
    // Only holes below the slot count: an index past it is absent anyway.
    const ElementSlots& slots = *rec.elements;
    for (std::uint64_t index = first; index < slots.size() && index < first + count; ++index) {
        if (slots[index] || rec.index_descriptors.contains(static_cast<std::uint32_t>(index))) return std::nullopt;
    }
    if (on_plain_chain(rec)) return m_plain_chain.hops;
    // As find_property walks for the first index; the later ones are
    // higher, so no element of a link answers them either.
    std::uint32_t hops = 0;
    bool plain = true;
    const ObjectRecord* link = &rec;
    while (link->prototype) {
        if (hops + 1 >= size()) return std::nullopt;
        link = &record(*link->prototype);
        ++hops;
        if (link->index_named || (link->elements && first < link->elements->size())) return std::nullopt;
        if (link->kind && (link->kind->get_if<ObjectKind::Proxy>() || link->kind->get_if<TypedArrayData>() ||
                           wrapped_string(*link)))
            return std::nullopt;
        plain = plain && !link->elements && !link->kind;
    }
    if (plain && hops != 0) {
        // Watching changes nothing a lookup finds: it only makes a later
        // change to a link raise the epoch.
        for (link = &rec; link->prototype;) {
            link = &record(*link->prototype);
            const_cast<ObjectRecord*>(link)->watched = true;
        }
        m_plain_chain = PlainChain{*rec.prototype, hops, m_prototype_epoch};
    }
    return hops;
}

StoreResult<void> ObjectStore::define_index_descriptor(ObjId id, std::uint64_t index, Property property) {
    if (index >= k_max_elements) return std::unexpected(ObjectStoreError::InvalidArrayLength);
    ObjectRecord& rec = record(id);
    if (!rec.elements) return {};
    auto key = static_cast<std::uint32_t>(index);
    if (rec.index_descriptors.size() >= k_max_index_descriptors && !rec.index_descriptors.contains(key)) {
        return std::unexpected(ObjectStoreError::IndexDescriptorLimit);
    }
    ElementSlots& slots = *rec.elements;
    grow_slots(slots, index + 1);
    if (index < slots.stored_size()) slots[index].reset();
    rec.index_descriptors.insert_or_assign(key, std::move(property), m_map_seed);
    return {};
}

std::optional<Property> ObjectStore::get_index_descriptor(ObjId id, std::uint64_t index) const {
    const ObjectRecord& rec = record(id);
    if (index < k_max_elements) {
        if (const Property* descriptor = rec.index_descriptors.find(static_cast<std::uint32_t>(index))) {
            return *descriptor;
        }
    }
    if (!rec.elements || index >= rec.elements->size()) return std::nullopt;
    const std::optional<JsValue>& slot = (*rec.elements)[index];
    if (!slot) return std::nullopt;
    return Property::data(*slot, rec.element_integrity != ElementIntegrity::Frozen, true,
                          rec.element_integrity == ElementIntegrity::None);
}

StoreResult<std::uint64_t> ObjectStore::set_array_length(ObjId id, std::uint64_t new_length) {
    if (new_length > k_max_elements) return std::unexpected(ObjectStoreError::InvalidArrayLength);
    ObjectRecord& rec = record(id);
    if (!rec.elements) return new_length;
    ElementSlots& slots = *rec.elements;
    const ElementSlots& view = slots;
    if (new_length >= slots.size()) {
        grow_slots(slots, new_length);
        return new_length;
    }
    // Walk down from the top and stop above the first element that cannot
    // be deleted: a present element of a sealed or frozen array, or a
    // non-configurable index descriptor.
    std::uint64_t kept = slots.size();
    bool has_descriptors = !rec.index_descriptors.empty();
    if (rec.element_integrity == ElementIntegrity::None && !has_descriptors) kept = new_length;
    while (kept > new_length) {
        std::uint64_t i = kept - 1;
        if (rec.element_integrity != ElementIntegrity::None && view[i]) break;
        if (has_descriptors) {
            const Property* descriptor = rec.index_descriptors.find(static_cast<std::uint32_t>(i));
            if (descriptor && !descriptor->configurable()) break;
        }
        kept = i;
    }
    slots.resize(kept);
    // Give memory back after a large cut, but not on every small one, so
    // that shrinking an array one element at a time stays linear.
    if (slots.capacity() > 4 * slots.stored_size() + 64) slots.shrink_to_fit();
    if (has_descriptors) {
        rec.index_descriptors.erase_if([kept](std::uint32_t index, const Property&) { return index >= kept; });
    }
    return kept;
}

std::uint64_t ObjectStore::slots_walked_by_cut(ObjId id, std::uint64_t new_length) const {
    const ObjectRecord& rec = record(id);
    if (!rec.elements || new_length >= rec.elements->size()) return 0;
    if (rec.element_integrity == ElementIntegrity::None && rec.index_descriptors.empty()) return 0;
    return rec.elements->size() - new_length;
}

std::uint64_t ObjectStore::slots_visited_by_write(ObjId id, std::string_view key, const JsValue& value) const {
    const ObjectRecord& rec = record(id);
    if (!rec.elements) return 0;
    // As set_length_value and the index branch of set_own_value decide.
    if (key == "length") {
        if (rec.element_integrity != ElementIntegrity::None) return 0;
        const std::optional<std::uint64_t> length = valid_length(value);
        return length ? slots_walked_by_cut(id, *length) : 0;
    }
    const std::optional<std::uint32_t> index = parse_array_index(key);
    if (!index || *index >= k_max_elements || *index < rec.elements->stored_size()) return 0;
    if (rec.element_integrity == ElementIntegrity::Frozen || rec.non_extensible) return 0;
    if (rec.index_descriptors.contains(*index)) return 0;
    if (*index >= rec.elements->size() && rec.length_read_only) return 0;
    return slots_stored_before(id, *index);
}

StoreResult<ObjId> ObjectStore::alloc_array_with_length(std::optional<ObjId> prototype, const JsValue& length) {
    std::optional<std::uint64_t> count = valid_length(length);
    if (!count) return std::unexpected(ObjectStoreError::InvalidArrayLength);
    return alloc_object_with_elements(prototype, ElementSlots(*count));
}

StoreResult<void> ObjectStore::set_length_value(ObjId id, const JsValue& value) {
    ObjectRecord& rec = record(id);
    // A sealed or frozen array's length cannot change; the caller read the
    // writable flag of "length" before writing.
    if (rec.element_integrity != ElementIntegrity::None) return {};
    std::optional<std::uint64_t> length = valid_length(value);
    if (!length) return std::unexpected(ObjectStoreError::InvalidArrayLength);
    if (rec.non_extensible && *length > rec.elements->size()) return {};
    StoreResult<std::uint64_t> reached = set_array_length(id, *length);
    if (!reached) return std::unexpected(reached.error());
    return {};
}

}  // namespace js
