// The object store: records, string- and symbol-keyed properties, private
// elements, proxies, integrity levels and prototype-chain walks. Elements
// and array length are in elements.cpp, key order in key_order.cpp, buffers
// and views in buffers.cpp.

#include "base/every_run_code.hpp"
#include "runtime/object_store.hpp"

#include <bit>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "runtime/buffers.hpp"
#include "runtime/invariant.hpp"
#include "runtime/memory_account.hpp"

namespace js {

namespace {

// A property is either data or an accessor, so once data_if() gives null the accessor is
// dereferenced without a check. The answer holds copies of the value or of the getter and setter,
// not pointers into the record.
PropertyLookup lookup_of(const Property& property) {
    if (const Property::Data* data = property.data_if()) {
        return PropertyLookup{PropertyLookup::Data{data->value, data->writable}};
    }
    const Property::Accessor& accessor = *property.accessor_if();
    return PropertyLookup{PropertyLookup::Accessor{accessor.get, accessor.set}};
}

// The same answer for a property read through the shaped table: a null value() means the property
// is an accessor.
PropertyLookup lookup_of(ConstPropertyRef property) {
    if (const JsValue* value = property.value()) return PropertyLookup{PropertyLookup::Data{*value, property.writable()}};
    const Property::Accessor& accessor = *property.accessor();
    return PropertyLookup{PropertyLookup::Accessor{accessor.get, accessor.set}};
}

// `id` when its record is a proxy's: where a walk ending there hands over.
std::optional<ObjId> proxy_at(const ObjectRecord& rec, ObjId id) {
    // A revoked proxy still holds the Proxy variant, with its target and handler empty, so it is
    // handed over like a live one.
    if (rec.kind && rec.kind->get_if<ObjectKind::Proxy>()) [[unlikely]]
        return id;
    return std::nullopt;
}

// What typed array `id` answers for `key` where a walk meets it: a
// canonical numeric key ends the walk there, at the element (a writable
// data property) or at nothing; none for any other key.
std::optional<PropertyLookup> typed_array_lookup(const ObjectStore& store, ObjId id, const KeyRef& key) {
    // Three outcomes: an empty optional lets the caller go on with the walk, while Data and Absent
    // both end it here. An Index key already carries its number; any other text is parsed, so
    // "1.5" counts as numeric and "foo" does not.
    const TypedArrayView view = store.typed_array_view(id);
    if (!view.is_typed_array()) return std::nullopt;
    const std::optional<double> n = key.route == KeyRef::Route::Index ? std::optional<double>(key.index)
                                                                      : canonical_numeric_index_string(key.text);
    if (!n) return std::nullopt;
    if (std::optional<JsValue> element = typed_array_element_value(store, id, view, *n))
        return PropertyLookup{PropertyLookup::Data{std::move(*element), true}};
    // The key is numeric but has no element, such as 10 on a view of 4 elements. The prototype
    // chain must not be asked, so this is an answer and not an empty optional.
    return PropertyLookup{PropertyLookup::Absent{std::nullopt, true}};
}

// A lookup's answer with the prototype links its walk followed.
PropertyLookup found_after(PropertyLookup lookup, std::uint32_t hops) {
    // 0 hops means the answer came from the object the walk started at, 1 from its prototype, and
    // so on.
    lookup.hops = hops;
    return lookup;
}

// Elements store no attributes of their own; they are derived from the record's integrity. None
// gives writable and configurable, Sealed gives writable only, Frozen gives neither, and
// enumerable is true in all three.
Property element_property(const JsValue& value, ElementIntegrity integrity) {
    return Property::data(value, integrity != ElementIntegrity::Frozen, true, integrity == ElementIntegrity::None);
}

}  // namespace

// The two length errors become RangeErrors, while running into a store limit ends the run with a
// fatal error. The return after the switch covers a value that is none of the enumerators.
EngineError object_error_completion(ObjectStoreError error) {
    switch (error) {
    case ObjectStoreError::InvalidArrayLength: return range_error("Invalid array length").error();
    case ObjectStoreError::InvalidArrayBufferLength: return range_error("Invalid ArrayBuffer length").error();
    case ObjectStoreError::InternedKeyLimit: return EngineError::fatal(std::string(k_interned_key_limit_message));
    case ObjectStoreError::IndexDescriptorLimit:
        return EngineError::fatal(
            "array index-descriptor limit exceeded \xE2\x80\x94 execution aborted (excessive per-index descriptors)");
    }
    return EngineError::fatal("unknown object store error");
}

// --- Records -------------------------------------------------------------

VARN_EVERY_RUN ObjectStore::ObjectStore() : ObjectStore(HashSeed::random()) {}

// m_map_seed reads m_shapes, so m_shapes must be declared before it in the class: members are
// initialised in declaration order, whatever the order of this list. The symbol and
// private-element maps are given that same seed on each insertion.
ObjectStore::ObjectStore(HashSeed seed)
    : m_shapes(seed.k0 ^ std::rotl(seed.k1, 29)), m_interner(seed), m_map_seed(m_shapes.seed()) {}

void ObjectStore::invalid_object_id(ObjId id) const {
    invariant_failure("object id " + std::to_string(id) + " outside the store of " + std::to_string(m_size) +
                      " objects");
}

void ObjectStore::collected_object_id(ObjId id) const {
    invariant_failure("object id " + std::to_string(id) + " used after the collector freed it");
}

// Empties the record and either offers its id for reuse or retires it for good. The watched flag
// has to be read before the record is destroyed, since the fresh record built in its place has it
// cleared.
void ObjectStore::free_record(ObjId id, bool reuse) {
    if (id >= m_size) invalid_object_id(id);
    // The high bits of an id pick the chunk and the low bits the place in it, which needs
    // k_chunk_size to be 1 << k_chunk_bits. With 10 bits, for example, id 2050 would be place 2 of
    // chunk 2.
    ObjectRecord& rec = m_chunks[id >> k_chunk_bits][id & (k_chunk_size - 1)];
    // Freeing an id twice would put it on m_free twice, and two later objects would then share one
    // record.
    if (rec.collected) collected_object_id(id);
    // Its id may be handed out again: no cache may take a new record for it.
    if (rec.watched) ++m_prototype_epoch;
    // Emptied in place: the collector frees records by the hundred thousand,
    // and assigning an empty record would build and drop one per record.
    std::destroy_at(&rec);
    // The mark stays on the empty record until take_slot hands the id out again; a retired id
    // keeps it for good.
    std::construct_at(&rec)->collected = true;
    if (reuse)
        m_free.push_back(id);
    else
        ++m_retired;
}

// Returns an id whose record is empty and unmarked, taken from the freed ids if there are any and
// otherwise from the end of the last chunk. Callers fill the record in afterwards.
VARN_EVERY_RUN ObjId ObjectStore::take_slot() {
    // The count includes the object now being made, and reused ids count again. With m_alarm_above
    // at 100 and m_unstored at 10, the 91st creation is the first to clear the word (91 + 10 >
    // 100). Clearing it only signals its reader; the allocation itself goes on.
    if (++m_created + m_unstored > m_alarm_above && m_alarm_word) [[unlikely]]
        m_alarm_word->store(0, std::memory_order_relaxed);
    if (!m_free.empty()) {
        const ObjId id = m_free.back();
        m_free.pop_back();
        memory::note_recycled(sizeof(ObjectRecord));
        // A freed record holds nothing but its mark (free_record).
        m_chunks[id >> k_chunk_bits][id & (k_chunk_size - 1)].collected = false;
        return id;
    }
    // The largest ObjId value is never handed out, so m_size itself always fits in an ObjId.
    if (m_size >= std::numeric_limits<ObjId>::max()) {
        // The interpreter's object limit stops runs long before this.
        invariant_failure("object store full");
    }
    // Chunks are allocated whole and stay where they are when m_chunks grows, so a reference to a
    // record remains valid while other objects are made. At size 0 with no chunks the test holds
    // too, which makes the first chunk.
    if (m_size == m_chunks.size() * k_chunk_size) m_chunks.push_back(std::make_unique<ObjectRecord[]>(k_chunk_size));
    return static_cast<ObjId>(m_size++);
}

ObjId ObjectStore::append(ObjectRecord record) {
    const ObjId id = take_slot();
    m_chunks[id >> k_chunk_bits][id & (k_chunk_size - 1)] = std::move(record);
    return id;
}

// --- Allocation ----------------------------------------------------------

VARN_EVERY_RUN ObjId ObjectStore::alloc_object(std::optional<ObjId> prototype) {
    const ObjId id = take_slot();
    // The slot taken is already empty, so only the prototype is written; append would move a whole
    // record over it.
    m_chunks[id >> k_chunk_bits][id & (k_chunk_size - 1)].prototype = prototype;
    return id;
}

VARN_EVERY_RUN ObjId ObjectStore::alloc_object_with_elements(std::optional<ObjId> prototype, ElementSlots slots) {
    // Boxed before the record is taken, so that a refused allocation takes
    // none.
    RecordBox<ElementSlots> elements(std::move(slots));
    const ObjId id = take_slot();
    ObjectRecord& rec = m_chunks[id >> k_chunk_bits][id & (k_chunk_size - 1)];
    rec.prototype = prototype;
    rec.elements = std::move(elements);
    return id;
}

ObjId ObjectStore::alloc_array(std::optional<ObjId> prototype, ElementSlots slots) {
    return alloc_object_with_elements(prototype, std::move(slots));
}

// The record is stored first because set_kind works on an id. It gets no prototype, which is what
// makes a chain walk stop at the proxy, where proxy_at then reports its id.
ObjId ObjectStore::alloc_proxy(JsValue target, JsValue handler) {
    ObjId id = append(ObjectRecord{});
    set_kind(id, ObjectKind{ObjectKind::Proxy{std::move(target), std::move(handler)}});
    return id;
}

VARN_EVERY_RUN
void ObjectStore::set_kind(ObjId id, ObjectKind kind) {
    ObjectRecord& rec = record(id);
    // A kind may make a link answer indices (a String wrapper's text).
    if (rec.watched) ++m_prototype_epoch;
    // Any earlier kind is destroyed here, so a pointer obtained from kind_if before this call must
    // not be used after it.
    rec.kind = std::make_unique<ObjectKind>(std::move(kind));
}

// --- Lazily made properties ----------------------------------------------

VARN_EVERY_RUN
StoreResult<void> ObjectStore::intern_lazy_key_slow(unsigned slot, std::string_view key, LazyKeyUse use) {
    // Each slot has one bit in m_lazy_interned and m_lazy_own, so the range is checked before
    // anything is shifted by it.
    if (slot >= k_lazy_key_slots) invariant_failure("lazy key slot out of range");
    JsExpected<KeyId> key_id = m_interner.intern(key);
    // Neither bit is set when interning fails, so the slot still counts as not interned.
    if (!key_id) return std::unexpected(ObjectStoreError::InternedKeyLimit);
    m_lazy_keys[slot] = *key_id;
    m_lazy_interned |= 1u << slot;
    // Only a use as an own property sets this bit. A call with another use leaves a bit set
    // earlier as it was.
    if (use == LazyKeyUse::Own) m_lazy_own |= 1u << slot;
    return {};
}

VARN_EVERY_RUN void ObjectStore::materialise_slow(ObjId id) const {
    // Making the properties is invisible to callers (the record reads as if
    // it had always held them), so const operations may do it; the records
    // themselves are never const objects.
    auto& rec = const_cast<ObjectRecord&>(record(id));
    // The tag is cleared before the materialiser runs. It adds properties to this same record, and
    // define_property materialises first, so a tag still set would start the work again from
    // inside itself.
    const std::uint32_t tag = std::exchange(rec.lazy_tag, 0);
    if (!m_materialiser) invariant_failure("lazy record without a materialiser");
    m_materialiser(m_materialiser_context, id, tag);
}

// Lets a query for a single key leave the record lazy when that key cannot be pending. The test
// looks at the key alone and not at what this record would hold, so a record may be materialised
// for a key it turns out not to have.
void ObjectStore::materialise_for_key_slow(ObjId id, std::string_view key) const {
    // A key never interned names no pending property: those were interned
    // before the record was marked.
    std::optional<KeyId> key_id = known_key(key);
    if (key_id && is_lazy_own_key(*key_id)) materialise_slow(id);
}

// --- String-keyed properties ---------------------------------------------

namespace {

// Whether `key` may be a canonical array index: every one starts with a
// digit. Tested on each new named key, so only the first character.
[[gnu::always_inline]] inline bool may_be_index(std::string_view key) {
    // The cast folds both bounds into one comparison: '5' gives 5, ':' gives 10, and '/' gives -1,
    // which wraps to 255. Texts such as "5x" pass as well; that costs only precision, since the
    // flag says no more than "may be".
    return !key.empty() && static_cast<unsigned char>(key[0] - '0') <= 9;
}

// How a record with elements routes `key`: "length" and canonical array
// indices are answered by the elements.
KeyRef::Route key_route(std::string_view key, std::uint32_t& index) {
    // The route depends on the text alone, so "5" is routed as Index for an ordinary object too,
    // and it is the caller that checks whether the record has elements. `index` is written only
    // for the Index route.
    if (key == "length") return KeyRef::Route::Length;
    std::optional<std::uint32_t> parsed = parse_array_index(key);
    if (!parsed) return KeyRef::Route::Named;
    index = *parsed;
    return KeyRef::Route::Index;
}

}  // namespace

// Looks the key up without interning it, so asking for unknown names does not use up the
// interned-key limit. A miss also records how many keys the interner held, because the key may be
// interned later while the KeyRef is still in use.
VARN_EVERY_RUN KeyRef ObjectStore::resolve_key(std::string_view key) const {
    KeyRef resolved{key, known_key(key)};
    if (!resolved.id) resolved.keys_when_missing = m_interner.size();
    resolved.route = key_route(key, resolved.index);
    return resolved;
}

// An index at or past the slot count is not an array key: with 3 slots, "2" gives Index and "3"
// gives NotArrayKey. Index promises only that the slot exists. It may be a hole, and the caller
// must then look in index_descriptors.
ObjectStore::ArrayBranch ObjectStore::array_branch(const ObjectRecord& rec, const KeyRef& key) {
    if (!rec.elements) return ArrayBranch::NotArrayKey;
    if (key.route == KeyRef::Route::Length) return ArrayBranch::Length;
    if (key.route != KeyRef::Route::Index || key.index >= rec.elements->size()) return ArrayBranch::NotArrayKey;
    return ArrayBranch::Index;
}

// The pointer leads into the record's kind, so it lasts only until that kind is replaced or the
// record is freed.
const JsString* ObjectStore::wrapped_string(const ObjectRecord& rec) {
    const auto* wrapper = rec.kind_if<ObjectKind::PrimitiveWrapper>();
    return wrapper && wrapper->value.is_string() ? &wrapper->value.as_string() : nullptr;
}

// The properties a String object has without storing them. For a wrapper of "abc", "length" gives
// 3, "1" gives "b", and "3" gives none, so the caller goes on to the stored properties. Characters
// are enumerable, "length" is not, and neither can be written or deleted.
std::optional<Property> ObjectStore::string_wrapper_property(const ObjectRecord& rec, const KeyRef& key) {
    const JsString* text = rec.kind ? wrapped_string(rec) : nullptr;
    if (!text) return std::nullopt;
    if (key.route == KeyRef::Route::Length)
        return Property::data(JsValue::number(static_cast<double>(text->length())), false, false, false);
    if (key.route != KeyRef::Route::Index || key.index >= text->length()) return std::nullopt;
    return Property::data(JsValue::string(JsString::from_code_point(text->at(key.index))), false, true, false);
}

// Fixed string properties come first, then elements, then the property table. The caller must have
// materialised the record for this key, because a lazy record's table is still empty and would
// read as having no such property.
std::optional<Property> ObjectStore::own_property_of(const ObjectRecord& rec, const KeyRef& key) const {
    if (rec.kind) [[unlikely]] {
        if (std::optional<Property> fixed = string_wrapper_property(rec, key)) return fixed;
    }
    switch (array_branch(rec, key)) {
    case ArrayBranch::Length:
        return Property::data(JsValue::number(static_cast<double>(rec.elements->size())), !rec.length_read_only,
                              false, false);
    case ArrayBranch::Index: {
        // An element with attributes of its own leaves its slot a hole, so an empty slot does not
        // yet mean the element is absent. If there is no descriptor either, the table is not
        // asked, since it holds no elements.
        const std::optional<JsValue>& slot = (*rec.elements)[key.index];
        if (slot) return element_property(*slot, rec.element_integrity);
        if (const Property* descriptor = rec.index_descriptors.find(key.index)) return *descriptor;
        return std::nullopt;
    }
    case ArrayBranch::NotArrayKey: break;
    }
    const std::optional<KeyId> key_id = id_of(key);
    if (!key_id) return std::nullopt;
    if (const ConstPropertyRef property = rec.properties.find(*key_id)) return property.copy();
    return std::nullopt;
}

// Adds or replaces the property outright, without testing extensibility or the attributes of an
// existing one. The key goes straight to the table unrouted, so for a record with elements the
// caller must not pass an index or "length" here.
VARN_EVERY_RUN StoreResult<void> ObjectStore::define_property(ObjId id, std::string_view key, Property property) {
    // Pending properties are made first, so they keep their place ahead of the new key and cannot
    // later overwrite it.
    materialise(id);
    ObjectRecord& rec = record(id);
    JsExpected<KeyId> key_id = m_interner.intern(key);
    if (!key_id) return std::unexpected(ObjectStoreError::InternedKeyLimit);
    if (rec.watched) ++m_prototype_epoch;
    if (may_be_index(key)) rec.index_named = true;
    rec.properties.insert_or_assign(*key_id, std::move(property), m_shapes);
    return {};
}

std::optional<Property> ObjectStore::get_own_property(ObjId id, std::string_view key) const {
    return get_own_property(id, resolve_key(key));
}

std::optional<Property> ObjectStore::get_own_property(ObjId id, const KeyRef& key) const {
    materialise_for_key(id, key);
    return own_property_of(record(id), key);
}

// Follows the same order as own_property_of but copies only the value. An accessor gives none,
// just as an absent property does, so a caller that must tell them apart needs get_own_property.
VARN_EVERY_RUN std::optional<JsValue> ObjectStore::get_own_value(ObjId id, std::string_view key) const {
    materialise_for_key(id, key);
    const ObjectRecord& rec = record(id);
    const KeyRef resolved = resolve_key(key);
    if (rec.kind) [[unlikely]] {
        // string_wrapper_property builds nothing but data properties, so data_if() needs no check
        // here.
        if (std::optional<Property> fixed = string_wrapper_property(rec, resolved)) return fixed->data_if()->value;
    }
    switch (array_branch(rec, resolved)) {
    case ArrayBranch::Length: return JsValue::number(static_cast<double>(rec.elements->size()));
    case ArrayBranch::Index: {
        const std::optional<JsValue>& slot = (*rec.elements)[resolved.index];
        if (slot) return slot;
        const Property* descriptor = rec.index_descriptors.find(resolved.index);
        const Property::Data* data = descriptor ? descriptor->data_if() : nullptr;
        if (data) return data->value;
        return std::nullopt;
    }
    case ArrayBranch::NotArrayKey: break;
    }
    if (!resolved.id) return std::nullopt;
    const ConstPropertyRef property = rec.properties.find(*resolved.id);
    const JsValue* value = property ? property.value() : nullptr;
    if (value) return *value;
    return std::nullopt;
}

VARN_EVERY_RUN bool ObjectStore::has_own_property(ObjId id, std::string_view key) const {
    return has_own_property(id, resolve_key(key));
}

VARN_EVERY_RUN bool ObjectStore::has_own_property(ObjId id, const KeyRef& key) const {
    materialise_for_key(id, key);
    const ObjectRecord& rec = record(id);
    if (rec.kind) [[unlikely]] {
        if (string_wrapper_property(rec, key)) return true;
    }
    switch (array_branch(rec, key)) {
    case ArrayBranch::Length: return true;
    case ArrayBranch::Index:
        // A hole still counts as present when a descriptor holds its element.
        return (*rec.elements)[key.index].has_value() || rec.index_descriptors.contains(key.index);
    case ArrayBranch::NotArrayKey: break;
    }
    const std::optional<KeyId> key_id = id_of(key);
    return key_id && rec.properties.contains(*key_id);
}

VARN_EVERY_RUN PropertyLookup ObjectStore::find_property(ObjId id, std::string_view key) const {
    return find_property(id, resolve_key(key));
}

// Walks the prototype chain from `id`. Each record is asked through its elements, then a wrapped
// string, then a typed array, then the property table, and the first answer wins. Accessors are
// returned and not called. When nothing is found, the answer names the proxy, if any, at which the
// chain ends.
VARN_EVERY_RUN PropertyLookup ObjectStore::find_property(ObjId id, const KeyRef& key) const {
    // Resolved once for the whole walk: a key the interner has never seen
    // is in no map.
    const std::optional<KeyId> key_id = id_of(key);
    const bool is_length = key.route == KeyRef::Route::Length;
    const bool is_index = key.route == KeyRef::Route::Index;
    const std::uint32_t index = key.index;
    // A name elements never answer: a walk remembered to miss it is not made.
    const bool is_name = key.route == KeyRef::Route::Named;
    if (is_name) {
        if (const MissedChain* missed = remembered_miss(id, key_id)) [[unlikely]]
            return found_after(PropertyLookup{PropertyLookup::Absent{missed->proxy}}, missed->hops);
    }
    std::optional<ObjId> current = id;
    std::uint32_t visited = 0;
    // A chain without a cycle cannot have more links than the store has records, so this bound
    // makes a walk round a cycle end as not found instead of running forever.
    for (; current && visited < size(); ++visited) {
        const ObjectRecord& rec = record(*current);
        if (rec.elements) {
            if (is_length) {
                return found_after(PropertyLookup{PropertyLookup::Data{
                                       JsValue::number(static_cast<double>(rec.elements->size())),
                                       !rec.length_read_only}},
                                   visited);
            }
            if (is_index && index < rec.elements->size()) {
                const std::optional<JsValue>& slot = (*rec.elements)[index];
                if (slot) {
                    return found_after(
                        PropertyLookup{PropertyLookup::Data{*slot, rec.element_integrity != ElementIntegrity::Frozen}},
                        visited);
                }
                if (const Property* descriptor = rec.index_descriptors.find(index))
                    return found_after(lookup_of(*descriptor), visited);
                // The table holds no elements, so a hole goes straight to the prototype. If there
                // is none, the loop ends and the last return answers: for an array holding one
                // hole and no prototype, `visited` is 1 by then and the hops come out as 0.
                current = rec.prototype;
                continue;
            }
        }
        // A String wrapper on the chain answers its code points and length;
        // a typed array every canonical numeric key.
        if ((is_index || is_length) && rec.kind) [[unlikely]] {
            if (std::optional<Property> fixed = string_wrapper_property(rec, key))
                return found_after(lookup_of(*fixed), visited);
        }
        // "length" is not a numeric key, so it passes on to the table and the chain. Named keys do
        // have to be tested, since a text like "1.5" is numeric without being an array index.
        if (!is_length && rec.kind && rec.kind->get_if<TypedArrayData>()) [[unlikely]] {
            if (std::optional<PropertyLookup> element = typed_array_lookup(*this, *current, key))
                return found_after(std::move(*element), visited);
        }
        if (key_id) {
            // A lazy record is passed by any key but its pending ones.
            if (rec.lazy_tag != 0 && is_lazy_own_key(*key_id)) [[unlikely]]
                materialise_slow(*current);
            // `rec` is still valid after materialising, because records do not move when others
            // are made. The table is read only now, so that it includes what was just added.
            if (const ConstPropertyRef property = rec.properties.find(*key_id))
                return found_after(lookup_of(property), visited);
        }
        if (!rec.prototype) [[unlikely]] {
            const std::optional<ObjId> proxy = proxy_at(rec, *current);
            // Only names are remembered. Storing an element does not raise the epoch, so a
            // remembered miss of an index could outlive the moment the index appears.
            if (is_name) note_miss(id, key_id, visited, proxy);
            return found_after(PropertyLookup{PropertyLookup::Absent{proxy}}, visited);
        }
        current = rec.prototype;
    }
    // Not found: `visited` objects, the first of them the object itself.
    return found_after(PropertyLookup{}, visited - 1);
}

// Elements, wrapped strings and typed arrays are not asked, so the key must not be "length" or a
// numeric one. On success the spot holds the number of links followed and the property's position
// in that record's table. The property is a reference into the table and not a copy, so it must be
// used before the table changes.
NamedLookup ObjectStore::find_named(ObjId id, KeyId key) const {
    // find_property's walk for a key no elements answer.
    if (const MissedChain* missed = remembered_miss(id, key)) [[unlikely]]
        return NamedLookup{{}, missed->hops, NamedSpot{}, missed->proxy};
    std::optional<ObjId> current = id;
    std::uint32_t visited = 0;
    for (; current && visited < size(); ++visited) {
        const ObjectRecord& rec = record(*current);
        if (rec.lazy_tag != 0 && is_lazy_own_key(key)) [[unlikely]]
            materialise_slow(*current);
        std::uint32_t pos = 0;
        if (const ConstPropertyRef property = rec.properties.find(key, pos))
            return NamedLookup{property, visited, NamedSpot{visited, pos}};
        if (!rec.prototype) [[unlikely]] {
            const std::optional<ObjId> proxy = proxy_at(rec, *current);
            note_miss(id, key, visited, proxy);
            return NamedLookup{{}, visited, NamedSpot{}, proxy};
        }
        current = rec.prototype;
    }
    return NamedLookup{{}, visited - 1, NamedSpot{}};
}

// Remembers one failed walk at a time, and only once the same walk has failed twice in a row. The
// first miss of a key from object 7 is stored with epoch 0, and the second watches the chain and
// stores the current epoch. A different miss in between replaces the entry and starts over.
void ObjectStore::note_long_miss(ObjId head, std::optional<KeyId> key, std::uint32_t hops,
                                 std::optional<ObjId> proxy) const {
    MissedChain& missed = m_missed_chain;
    // Epoch 0 marks an entry seen only once. An entry with any other epoch had been remembered, so
    // reaching this point with it means it no longer answered, and it must be seen twice again.
    if (missed.epoch != 0 || missed.head != head || missed.key != key || missed.hops != hops) {
        // Seen once: remembered if it comes again next.
        missed = MissedChain{head, key, hops, proxy, 0};
        return;
    }
    // Watching changes nothing a lookup finds: it only makes a later change
    // to a link (a key, an attribute, the link itself, the kind, a record
    // freed) raise the epoch, which forgets the walk.
    for (std::optional<ObjId> link = head; link;) {
        ObjectRecord& rec = const_cast<ObjectRecord&>(record(*link));
        rec.watched = true;
        link = rec.prototype;
    }
    // The proxy is not part of the comparison above, so it is taken from the latest walk.
    missed.proxy = proxy;
    missed.epoch = m_prototype_epoch;
}

// An accessor gives undefined without its getter being called, and so does a chain that ends at a
// proxy.
VARN_EVERY_RUN JsValue ObjectStore::get_plain_value(ObjId id, std::string_view key) const {
    PropertyLookup found = find_property(id, key);
    if (const PropertyLookup::Data* data = found.data_if()) return data->value;
    return JsValue::undefined();
}

bool ObjectStore::has_property(ObjId id, std::string_view key) const { return !find_property(id, key).absent(); }

StoreResult<void> ObjectStore::set_own_value(ObjId id, std::string_view key, JsValue value) {
    return set_own_value(id, resolve_key(key), std::move(value));
}

// Writes an own property without asking the prototype chain or calling a setter. A write that the
// object's state forbids (frozen, read-only, not extensible) is dropped and still reported as
// success; errors are kept for the store's limits. A caller that must report a refused write has
// to test for it beforehand.
StoreResult<void> ObjectStore::set_own_value(ObjId id, const KeyRef& key, JsValue value) {
    // Any key: a new one goes after the pending ones.
    materialise(id);
    ObjectRecord& rec = record(id);
    if (rec.elements) {
        if (key.route == KeyRef::Route::Length) return set_length_value(id, value);
        if (key.route == KeyRef::Route::Index) {
            const std::uint32_t index = key.index;
            // Tested before the integrity, so an index this large is an error even on a frozen
            // array.
            if (index >= k_max_elements) return std::unexpected(ObjectStoreError::InvalidArrayLength);
            if (rec.element_integrity == ElementIntegrity::Frozen) return {};
            if (Property* descriptor = rec.index_descriptors.find(index)) {
                // An accessor or read-only element swallows the write. The slot must stay a hole
                // while the descriptor exists, so the value goes into the descriptor.
                Property::Data* data = descriptor->data_if();
                if (data && data->writable) data->value = std::move(value);
                return {};
            }
            ElementSlots& slots = *rec.elements;
            // Read through the const operator, since the other one would store a slot just to look
            // at it. The index may lie past the slot count here, as the slots are grown only after
            // the checks below.
            const bool present = std::as_const(slots)[index].has_value();
            if (!present && rec.non_extensible) return {};
            // A read-only length cannot grow to take the element.
            if (index >= slots.size() && rec.length_read_only) return {};
            // Widened before the addition so that it cannot wrap at 32 bits. Writing index 5 into
            // an array of 3 slots asks for 6, which leaves 3 and 4 as holes.
            grow_slots(slots, std::uint64_t{index} + 1);
            store_slot(slots, index, std::move(value));
            return {};
        }
    }
    std::optional<KeyId> key_id = id_of(key);
    if (key_id) {
        if (const PropertyRef property = rec.properties.find(*key_id)) {
            // Replacing a value changes neither keys nor attributes, so the epoch is not raised.
            // The dereference relies on writable() being false for an accessor, whose value() is
            // null.
            if (property.writable()) *property.value() = std::move(value);
            return {};
        }
    }
    // Tested before interning, so a refused write does not use up an interned key.
    if (rec.non_extensible) return {};
    if (!key_id) {
        JsExpected<KeyId> interned = m_interner.intern(key.text);
        if (!interned) return std::unexpected(ObjectStoreError::InternedKeyLimit);
        key_id = *interned;
    }
    if (rec.watched) ++m_prototype_epoch;
    if (may_be_index(key.text)) rec.index_named = true;
    // The lookup above has shown the key to be absent, which insert_new_plain relies on.
    rec.properties.insert_new_plain(*key_id, std::move(value), m_shapes);
    return {};
}

// Returns false only when the deletion is refused; a key that was not there counts as deleted.
bool ObjectStore::delete_property(ObjId id, std::string_view key) {
    materialise_for_key(id, key);
    ObjectRecord& rec = record(id);
    if (rec.elements) {
        if (key == "length") return false;
        if (std::optional<std::uint32_t> index = parse_array_index(key)) {
            if (rec.element_integrity != ElementIntegrity::None) return false;
            if (const Property* descriptor = rec.index_descriptors.find(*index)) {
                if (!descriptor->configurable()) return false;
                rec.index_descriptors.erase(*index);
                return true;
            }
            ElementSlots& slots = *rec.elements;
            // Only a stored slot can hold a value.
            if (*index < slots.stored_size()) slots[*index].reset();
            return true;
        }
    }
    std::optional<KeyId> key_id = known_key(key);
    if (!key_id) return true;
    const ConstPropertyRef property = std::as_const(rec.properties).find(*key_id);
    if (!property) return true;
    if (!property.configurable()) return false;
    if (rec.watched) ++m_prototype_epoch;
    rec.properties.erase(*key_id, m_shapes);
    return true;
}

// --- Symbol-keyed properties ---------------------------------------------

VARN_EVERY_RUN void ObjectStore::define_symbol_property(ObjId id, SymbolId symbol, Property property) {
    // The epoch is not raised for symbol keys: the remembered walks are only of string keys.
    record(id).symbol_properties.insert_or_assign(symbol, std::move(property), m_map_seed);
}

std::optional<Property> ObjectStore::get_own_symbol_property(ObjId id, SymbolId symbol) const {
    if (const Property* property = record(id).symbol_properties.find(symbol)) return *property;
    return std::nullopt;
}

// The walk of find_property without elements, kinds or remembered misses, as none of them answers
// a symbol.
PropertyLookup ObjectStore::find_symbol_property(ObjId id, SymbolId symbol) const {
    std::optional<ObjId> current = id;
    std::uint32_t visited = 0;
    for (; current && visited < size(); ++visited) {
        const ObjectRecord& rec = record(*current);
        if (const Property* property = rec.symbol_properties.find(symbol))
            return found_after(lookup_of(*property), visited);
        if (!rec.prototype) [[unlikely]]
            return found_after(PropertyLookup{PropertyLookup::Absent{proxy_at(rec, *current)}}, visited);
        current = rec.prototype;
    }
    return found_after(PropertyLookup{}, visited - 1);
}

bool ObjectStore::has_symbol_property(ObjId id, SymbolId symbol) const {
    std::optional<ObjId> current = id;
    for (std::size_t visited = 0; current && visited < size(); ++visited) {
        const ObjectRecord& rec = record(*current);
        if (rec.symbol_properties.contains(symbol)) return true;
        current = rec.prototype;
    }
    return false;
}

// Like set_own_value, this drops a forbidden write in silence, including one to an accessor, and
// it looks at own properties only.
void ObjectStore::set_symbol_value(ObjId id, SymbolId symbol, JsValue value) {
    ObjectRecord& rec = record(id);
    if (Property* property = rec.symbol_properties.find(symbol)) {
        Property::Data* data = property->data_if();
        if (data && data->writable) data->value = std::move(value);
        return;
    }
    if (rec.non_extensible) return;
    rec.symbol_properties.insert_new(symbol, Property::plain(std::move(value)), m_map_seed);
}

bool ObjectStore::delete_symbol_property(ObjId id, SymbolId symbol) {
    ObjectRecord& rec = record(id);
    const Property* property = rec.symbol_properties.find(symbol);
    if (!property) return true;
    if (!property->configurable()) return false;
    rec.symbol_properties.erase(symbol);
    return true;
}

// --- Private elements ----------------------------------------------------

bool ObjectStore::add_private_element(ObjId id, PrivateNameId name, PrivateElement element) {
    ObjectRecord& rec = record(id);
    if (rec.private_elements.contains(name)) return false;
    rec.private_elements.insert_new(name, std::move(element), m_map_seed);
    return true;
}

std::optional<PrivateElement> ObjectStore::get_private_element(ObjId id, PrivateNameId name) const {
    const PrivateElement* element = record(id).private_elements.find(name);
    if (!element) return std::nullopt;
    return *element;
}

bool ObjectStore::set_private_element(ObjId id, PrivateNameId name, JsValue value) {
    PrivateElement* element = record(id).private_elements.find(name);
    // Only a field can be assigned. Any other sort of private element gives the same false as a
    // missing name, so the caller needs get_private_element to tell them apart.
    auto* field = element ? std::get_if<PrivateElement::Field>(&element->payload) : nullptr;
    if (!field) return false;
    field->value = std::move(value);
    return true;
}

// --- Proxies -------------------------------------------------------------

std::optional<std::pair<JsValue, JsValue>> ObjectStore::proxy_parts(ObjId id) const {
    // None means either that the object is not a proxy or that the proxy was revoked; the object's
    // kind tells which.
    const auto* proxy = kind_if<ObjectKind::Proxy>(id);
    if (!proxy || !proxy->target || !proxy->handler) return std::nullopt;
    return std::pair<JsValue, JsValue>{*proxy->target, *proxy->handler};
}

void ObjectStore::revoke_proxy(ObjId id) {
    // The kind stays Proxy, so chain walks still stop here and hand over this id. A remembered
    // miss that names the proxy therefore stays right, and the epoch need not be raised.
    if (auto* proxy = kind_if<ObjectKind::Proxy>(id)) {
        proxy->target.reset();
        proxy->handler.reset();
    }
}

// --- Integrity levels ----------------------------------------------------

namespace {

bool has_present_element(const ObjectRecord& rec) {
    if (!rec.elements) return false;
    // Slots that are not stored are holes, so looking at the stored ones is enough. Elements kept
    // as descriptors are not counted; the callers test those separately.
    for (const std::optional<JsValue>& slot : rec.elements->stored())
        if (slot) return true;
    return false;
}

}  // namespace

void ObjectStore::seal(ObjId id) {
    // Pending properties must exist before the loops below run, or they would be made later with
    // their attributes unchanged.
    materialise(id);
    ObjectRecord& rec = record(id);
    rec.non_extensible = true;
    // A frozen record stays Frozen, as the integrity may only rise. This one field covers every
    // present element, so the slots themselves are not visited.
    if (rec.element_integrity == ElementIntegrity::None) rec.element_integrity = ElementIntegrity::Sealed;
    auto seal_one = [](std::uint32_t, Property& property) { property.set_configurable(false); };
    if (rec.watched) ++m_prototype_epoch;
    rec.properties.for_each_mut(seal_one, m_shapes);
    rec.symbol_properties.for_each_mut(seal_one);
    rec.index_descriptors.for_each_mut(seal_one);
}

void ObjectStore::freeze(ObjId id) {
    materialise(id);
    ObjectRecord& rec = record(id);
    rec.non_extensible = true;
    rec.element_integrity = ElementIntegrity::Frozen;
    // A frozen array's length must not change either way: growing would add
    // elements to a frozen object.
    if (rec.elements) rec.length_read_only = true;
    // An accessor only loses configurable: it has no writable flag, and its getter and setter stay
    // in place.
    auto freeze_one = [](std::uint32_t, Property& property) {
        property.set_configurable(false);
        if (Property::Data* data = property.data_if()) data->writable = false;
    };
    if (rec.watched) ++m_prototype_epoch;
    rec.properties.for_each_mut(freeze_one, m_shapes);
    rec.symbol_properties.for_each_mut(freeze_one);
    rec.index_descriptors.for_each_mut(freeze_one);
}

// Checks every own property, so the whole record is materialised and not just one key. A
// non-extensible object without properties counts as sealed.
bool ObjectStore::is_sealed(ObjId id) const {
    materialise(id);
    const ObjectRecord& rec = record(id);
    if (!rec.non_extensible) return false;
    // Typed-array elements are always configurable.
    if (typed_array_length(*this, id) > 0) return false;
    // With integrity None a present element is configurable: a non-extensible [1] is not sealed,
    // while a non-extensible [] is, because "length" is never configurable.
    if (rec.element_integrity == ElementIntegrity::None && has_present_element(rec)) return false;
    auto configurable = [](std::uint32_t, const auto& property) { return property.configurable(); };
    return !rec.properties.any_of(configurable) && !rec.symbol_properties.any_of(configurable) &&
           !rec.index_descriptors.any_of(configurable);
}

bool ObjectStore::is_frozen(ObjId id) const {
    materialise(id);
    const ObjectRecord& rec = record(id);
    if (!rec.non_extensible) return false;
    // Typed-array elements are always writable and configurable.
    if (typed_array_length(*this, id) > 0) return false;
    // "length" is a property too, so even an empty non-extensible array is not frozen while its
    // length can be written.
    if (rec.elements && !rec.length_read_only) return false;
    // Sealed is not enough here, because sealed elements can still be written. An array of holes
    // passes at any integrity.
    if (rec.element_integrity != ElementIntegrity::Frozen && has_present_element(rec)) return false;
    // An accessor counts as thawed only while it is configurable. The named table hands out
    // references and not Property objects, so it needs the second form below.
    auto thawed = [](std::uint32_t, const Property& property) {
        if (property.configurable()) return true;
        const Property::Data* data = property.data_if();
        return data != nullptr && data->writable;
    };
    auto thawed_named = [](std::uint32_t, ConstPropertyRef property) {
        return property.configurable() || property.writable();
    };
    return !rec.properties.any_of(thawed_named) && !rec.symbol_properties.any_of(thawed) &&
           !rec.index_descriptors.any_of(thawed);
}

}  // namespace js
