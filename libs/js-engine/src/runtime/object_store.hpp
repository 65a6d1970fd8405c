#pragma once
// ObjectStore: every JavaScript object of one interpreter run.
//
// Objects are records in one growing array, addressed by ObjId (their
// position). A record never moves; the collector frees records the run can
// no longer reach, and a later append takes a freed id again. The
// interpreter's object limit counts every record made, freed or not. The store is the floor under every property
// operation: it stores and fetches, applies its own limits and a few
// refusals, and leaves the ECMAScript checks (strict-mode errors, receivers,
// getters and setters, proxies) to its callers. It never calls script.
//
// Refused writes answer success silently; callers that must throw decide
// from the property they looked up first. Fallible writes answer an
// ObjectStoreError, which object_error_completion turns into the engine
// error a script sees.
//
// Every operation takes an ObjId the store produced; any other id is an
// internal invariant violation that ends the run (runtime/invariant.hpp).
// Records live in fixed-size chunks and never move, so a reference to a
// record stays valid for the life of the store, across any number of
// allocations.
//
// Single-threaded: the store belongs to one interpreter; no locks.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/element_codec.hpp"
#include "js/engine_error.hpp"
#include "js/js_string.hpp"
#include "js/value.hpp"
#include "runtime/interner.hpp"
#include "runtime/keyed_hash.hpp"
#include "runtime/object_kind.hpp"
#include "runtime/object_record.hpp"
#include "runtime/property.hpp"
#include "runtime/property_table.hpp"
#include "runtime/shape.hpp"

namespace js {

// The status of the store's fallible writes, by code.
enum class ObjectStoreError : std::uint8_t {
    // An array length or element index at or beyond the element limit, or a
    // length that is not a uint32 integer.
    InvalidArrayLength = 0,
    // An ArrayBuffer byte length above the buffer limit or its maximum.
    InvalidArrayBufferLength = 1,
    // The interner refused a new key.
    InternedKeyLimit = 2,
    // An object's index descriptors are at their limit.
    IndexDescriptorLimit = 3,
};

template <class T>
using StoreResult = std::expected<T, ObjectStoreError>;

// The engine error a script sees for a store failure: RangeError "Invalid
// array length" or "Invalid ArrayBuffer length", or the Fatal interned-key
// or index-descriptor error.
EngineError object_error_completion(ObjectStoreError error);

// Element limit: array lengths up to this, element indices below it. It
// bounds the memory of one array independently of the object budget.
inline constexpr std::uint64_t k_max_elements = 0x100000;
// Index descriptors per array. Indices are below k_max_elements, so a full
// map already covers every index: the limit can be reached, not exceeded.
inline constexpr std::size_t k_max_index_descriptors = 0x100000;
// Bytes of one ArrayBuffer.
inline constexpr std::uint64_t k_max_array_buffer_bytes = 0x40000000;

// The view a typed array gives onto its buffer. `element_kind` is
// k_no_element_kind when the object is no typed array, and then the other
// fields mean nothing.
struct TypedArrayView {
    std::uint64_t byte_offset = 0;
    std::uint64_t length = 0;
    ObjId buffer = 0;
    ElementKind element_kind = k_no_element_kind;

    bool is_typed_array() const { return element_kind != k_no_element_kind; }
};

// A string key resolved once for any number of the store's lookups: how a
// record with elements routes it ("length" and canonical array indices go
// to the elements, as array_branch decides) and its interned id, empty
// while the interner has never seen the text (no map holds it then). The
// text stays with it: a write interns it when the id is empty, and callers
// above the store read it for their own cases.
struct KeyRef {
    enum class Route : std::uint8_t { Named, Length, Index };
    std::string_view text;
    std::optional<KeyId> id;
    // With an empty id, the interner's size when the key was found missing:
    // an interner grown since may hold it, and the store looks again.
    std::size_t keys_when_missing = 0;
    std::uint32_t index = 0;  // the array index when `route` is Index
    Route route = Route::Named;
};

// Where a lookup of a named key found it: the holder's distance up the
// prototype chain from the object the lookup started at (0: its own) and
// the position of the key's entry in the holder's property map. A member
// site remembers it to try first next time (ObjectStore::named_at).
struct NamedSpot {
    std::uint32_t depth = 0;
    std::uint32_t pos = 0;
};

// find_named's answer: the property in place (none when absent, and then
// `spot` means nothing) and the prototype links followed, as
// PropertyLookup::hops. The reference is good until the holder's table
// changes.
struct NamedLookup {
    ConstPropertyRef property;
    std::uint32_t hops = 0;
    NamedSpot spot;
    // Absent: the proxy the walk ended at, as PropertyLookup::Absent.
    std::optional<ObjId> proxy;
};

class ObjectStore {
public:
    // An empty store hashing under a fresh random seed.
    ObjectStore();
    // An empty store hashing under `seed` (reproducible layouts for tests).
    explicit ObjectStore(HashSeed seed);

    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;

    // --- Records ---------------------------------------------------------

    // One past the highest id handed out; freed ids below it included.
    std::size_t size() const { return m_size; }
    // Records made since the store was built, freed ones included.
    std::uint64_t created() const { return m_created; }
    // Objects a run made that no code can reach, counted here instead of
    // being stored (the arguments object of a function that never names
    // `arguments`): the object limit sees every object the run made.
    std::uint64_t unstored() const { return m_unstored; }
    void count_unstored() {
        if (++m_unstored + m_created > m_alarm_above && m_alarm_word) [[unlikely]]
            m_alarm_word->store(0, std::memory_order_relaxed);
    }
    // The counted object was stored after all, and counted again then.
    void uncount_unstored() { --m_unstored; }
    // Zeroes `*word` when created() + unstored() passes `above`: how the
    // interpreter learns at its next step that a run passed its object
    // limit, without reading the counts at every step. The word must outlive
    // the store.
    void set_creation_alarm(std::uint64_t above, std::atomic<std::uint64_t>* word) {
        m_alarm_above = above;
        m_alarm_word = word;
    }
    // Records made and not freed.
    std::size_t live() const { return m_size - m_free.size() - m_retired; }
    // On every property access: kept small enough to inline.
    [[gnu::always_inline]] ObjectRecord& record(ObjId id) {
        if (id >= m_size) [[unlikely]]
            invalid_object_id(id);
        ObjectRecord& rec = m_chunks[id >> k_chunk_bits][id & (k_chunk_size - 1)];
        if (rec.collected) [[unlikely]]
            collected_object_id(id);
        return rec;
    }
    [[gnu::always_inline]] const ObjectRecord& record(ObjId id) const {
        if (id >= m_size) [[unlikely]]
            invalid_object_id(id);
        const ObjectRecord& rec = m_chunks[id >> k_chunk_bits][id & (k_chunk_size - 1)];
        if (rec.collected) [[unlikely]]
            collected_object_id(id);
        return rec;
    }
    // The record of `id` whether or not it is free: for the collector alone.
    const ObjectRecord& raw_record(ObjId id) const {
        if (id >= m_size) [[unlikely]]
            invalid_object_id(id);
        return m_chunks[id >> k_chunk_bits][id & (k_chunk_size - 1)];
    }
    // Appends a record built by the caller: at a freed id when there is
    // one, else at the end.
    ObjId append(ObjectRecord record);
    // Calls f(first record, record count, id of the first) for every chunk
    // of records: the collector maps addresses into records with it.
    template <class F>
    void for_each_chunk(F&& f) const {
        for (std::size_t i = 0; i < m_chunks.size(); ++i) f(m_chunks[i].get(), k_chunk_size, i * k_chunk_size);
    }
    // Releases what the record of `id` holds and frees the id. With reuse
    // off the id is never handed out again, so that any later use of it is
    // caught (the collector's checking mode).
    void free_record(ObjId id, bool reuse);

    // The seed under which records' maps index their keys; code that inserts
    // into a record's maps directly passes it.
    std::uint64_t map_seed() const { return m_map_seed; }
    // The shapes of the records' string-keyed properties.
    ShapeTable& shapes() { return m_shapes; }

    // The prototype epoch: rises whenever a watched record (see
    // ObjectRecord::watched) gains or loses a string key, changes one's
    // attributes, changes its own link or kind, or is freed. A cache that
    // found a key up a chain of watched records, under this epoch, still
    // finds it there while the epoch holds. Never 0.
    std::uint64_t prototype_epoch() const { return m_prototype_epoch; }
    void watch(ObjId id) { record(id).watched = true; }
    // Links `id` to `prototype` (none: null), with no check.
    void set_prototype(ObjId id, std::optional<ObjId> prototype) {
        ObjectRecord& rec = record(id);
        if (rec.watched) ++m_prototype_epoch;
        rec.prototype = prototype;
    }

    Interner& interner() { return m_interner; }
    const Interner& interner() const { return m_interner; }

    // --- Allocation --------------------------------------------------------

    ObjId alloc_object(std::optional<ObjId> prototype);
    // An array-like record whose elements are `slots` (not checked against
    // the element limit: the caller built them).
    ObjId alloc_object_with_elements(std::optional<ObjId> prototype, ElementSlots slots);
    ObjId alloc_array(std::optional<ObjId> prototype, ElementSlots slots);
    // ArrayCreate for a length value: `length` converted to a number without
    // calling script must be a uint32 integer of at most k_max_elements.
    StoreResult<ObjId> alloc_array_with_length(std::optional<ObjId> prototype, const JsValue& length);
    // A proxy record: no prototype, target and handler present.
    ObjId alloc_proxy(JsValue target, JsValue handler);
    // Zero-filled, fixed-length. Above k_max_array_buffer_bytes, or when the
    // memory cannot be had: InvalidArrayBufferLength, nothing allocated. The caller checks and
    // charges the interpreter's byte budget before calling, so that no run
    // allocates past it.
    StoreResult<ObjId> alloc_array_buffer(std::optional<ObjId> prototype, std::uint64_t byte_length);
    // Resizable up to `max_byte_length`, which must be at least the length
    // and at most k_max_array_buffer_bytes.
    StoreResult<ObjId> alloc_resizable_array_buffer(std::optional<ObjId> prototype, std::uint64_t byte_length,
                                                    std::uint64_t max_byte_length);
    // Views; the caller has validated buffer, offset and length.
    ObjId alloc_typed_array(std::optional<ObjId> prototype, ObjId buffer, std::uint64_t byte_offset,
                            std::optional<std::uint64_t> length, ElementKind element_kind);
    ObjId alloc_dataview(std::optional<ObjId> prototype, ObjId buffer, std::uint64_t byte_offset,
                         std::optional<std::uint64_t> byte_length);
    // Replaces the record's kind, releasing the previous one.
    void set_kind(ObjId id, ObjectKind kind);

    // The kind payload of `id` when it is a T.
    template <class T>
    T* kind_if(ObjId id) {
        return record(id).kind_if<T>();
    }
    template <class T>
    const T* kind_if(ObjId id) const {
        return record(id).kind_if<T>();
    }

    // --- Lazily made properties ---------------------------------------------
    // A record may be created without its own string-keyed properties and
    // have them made on first observation, by a materialiser its owner
    // installs: most functions never have their "length", "name" or
    // "prototype" looked at. Every operation that could observe or change a
    // lazy record's own string keys (or their order) makes them first, so
    // the record is indistinguishable from one built eagerly. Lookups of
    // other keys pass a lazy record without making anything: it holds no
    // other string keys. Symbol-keyed operations never make them.

    // Makes the pending properties of record `id` with `tag`. It is called
    // with the tag already cleared, defines what an eager build would have,
    // in the same order, and cannot fail (its keys were interned with
    // intern_lazy_key; a refused allocation unwinds as anywhere else). It may
    // allocate records: records never move, so the caller's references stay
    // valid.
    using Materialiser = void (*)(void* context, ObjId id, std::uint32_t tag);
    void set_materialiser(Materialiser materialiser, void* context) {
        m_materialiser = materialiser;
        m_materialiser_context = context;
    }
    // Marks a new record, which holds no string-keyed property yet, as lazy
    // with `tag` (non-zero). The materialiser must be installed.
    void mark_lazy(ObjId id, std::uint32_t tag) { record(id).lazy_tag = tag; }
    // Interns `key` under `slot` (below k_lazy_key_slots) for lazy records
    // to make later, once per slot and store; an owner interns here every
    // key an eager build would intern, before marking a record lazy. With
    // LazyKeyUse::Own, lookups of the key make a lazy record's properties.
    enum class LazyKeyUse : std::uint8_t { Own, OtherRecord };
    static constexpr unsigned k_lazy_key_slots = 8;
    [[nodiscard]] StoreResult<void> intern_lazy_key(unsigned slot, std::string_view key, LazyKeyUse use) {
        if (m_lazy_interned & (1u << slot)) [[likely]]
            return {};
        return intern_lazy_key_slow(slot, key, use);
    }
    // Makes the pending properties of `id`, if it has any.
    void materialise(ObjId id) const {
        if (record(id).lazy_tag != 0) [[unlikely]]
            materialise_slow(id);
    }
    // The same, only when `key` is one that lazy records make.
    void materialise_for_key(ObjId id, std::string_view key) const {
        if (record(id).lazy_tag != 0) [[unlikely]]
            materialise_for_key_slow(id, key);
    }
    void materialise_for_key(ObjId id, const KeyRef& key) const {
        if (record(id).lazy_tag != 0) [[unlikely]]
            materialise_for_key_slow(id, key.text);
    }

    // --- String-keyed properties -------------------------------------------
    // On a record with elements, "length" and canonical array indices below
    // the slot count are answered by the elements; every other key goes to
    // the property map. Reads look keys up without interning them.

    // Defines or replaces a property with no extensibility or attribute
    // check; a replaced key keeps its place in the key order. Never touches
    // elements. Fails with InternedKeyLimit when the key is new to the run
    // and the interner is full; nothing is stored then.
    [[nodiscard]] StoreResult<void> define_property(ObjId id, std::string_view key, Property property);
    // The route and the interned id of `key`, without interning it.
    KeyRef resolve_key(std::string_view key) const;
    // A String wrapper's code points (enumerable) and "length" (not), both
    // read-only and fixed, are own properties that no map holds: the own
    // reads and key listings answer them from the wrapped string, and no
    // write or definition stores them.
    std::optional<Property> get_own_property(ObjId id, std::string_view key) const;
    std::optional<Property> get_own_property(ObjId id, const KeyRef& key) const;
    // The String wrapper's own property under `key`: a code point or
    // "length"; none for any other key or record.
    static std::optional<Property> string_wrapper_property(const ObjectRecord& rec, const KeyRef& key);
    // The string a String wrapper holds; null for any other record.
    static const JsString* wrapped_string(const ObjectRecord& rec);
    // An own data property's value ("length" included); an accessor or no
    // property answers none.
    std::optional<JsValue> get_own_value(ObjId id, std::string_view key) const;
    bool has_own_property(ObjId id, std::string_view key) const;
    bool has_own_property(ObjId id, const KeyRef& key) const;
    // The own property under interned key `key` of a record, in place, or
    // null. Only for named keys (KeyRef::Route::Named): "length" and
    // indices of a record with elements have no map entry.
    PropertyRef own_named_property(ObjId id, KeyId key) {
        materialise(id);
        return record(id).properties.find(key);
    }
    // The first property on the object or its prototype chain, walked to
    // its end: its length is the caller's to price from the answer's `hops`,
    // the links followed (as find_symbol_property). The links a script makes
    // never close a cycle (a new link is refused when the object is on the
    // chain it joins, and a proxy's record holds none); a walk longer than
    // the store's object count met one anyway, and answers "not found". A
    // walk that ends at a proxy names it in its answer: the proxy's traps
    // have the rest of the lookup (find_named and find_symbol_property
    // alike). A typed array on the chain answers a canonical numeric key
    // itself (PropertyLookup::Absent::typed_array).
    PropertyLookup find_property(ObjId id, std::string_view key) const;
    PropertyLookup find_property(ObjId id, const KeyRef& key) const;
    // find_property of a key of KeyRef::Route::Named by its id (elements
    // never answer such a key), with the property in place and where it was.
    // Not for a canonical numeric key, which a typed array on the chain
    // would answer: find_property takes those.
    NamedLookup find_named(ObjId id, KeyId key) const;
    // What find_named(id, key) answers when its property is at `spot`, else
    // null: the record spot.depth links up from `id` holds `key` at entry
    // spot.pos, and the records before it lack `key`. Every check is O(1)
    // but the ones for the records passed (a filter test, a search only when
    // the filter cannot tell). Null as well when a record on the way is
    // lazy: find_named decides whether it must be made.
    [[gnu::always_inline]] ConstPropertyRef named_at(ObjId id, KeyId key, NamedSpot spot) const {
        return named_at(record(id), key, spot);
    }
    // named_at from the record of `id`, which the caller already holds.
    [[gnu::always_inline]] ConstPropertyRef named_at(const ObjectRecord& from, KeyId key, NamedSpot spot) const {
        const ObjectRecord* rec = &from;
        for (std::uint32_t depth = spot.depth; depth != 0; --depth) {
            if (rec->lazy_tag != 0 || !rec->prototype || rec->properties.contains(key)) return {};
            rec = &record(*rec->prototype);
        }
        if (rec->lazy_tag != 0) return {};
        return rec->properties.at(spot.pos, key);
    }
    // The own property of a record that is not lazy under `key` at table
    // position `pos`, in place, or none.
    PropertyRef own_named_at(ObjId id, KeyId key, std::uint32_t pos) { return own_named_at(record(id), key, pos); }
    // own_named_at of a record the caller already holds.
    [[gnu::always_inline]] static PropertyRef own_named_at(ObjectRecord& rec, KeyId key, std::uint32_t pos) {
        if (rec.lazy_tag != 0) return {};
        return rec.properties.at(pos, key);
    }
    // The own property of `key` (KeyRef::Route::Named) of a record that is
    // not lazy, in place, with its position; none when absent or lazy.
    [[gnu::always_inline]] PropertyRef own_named_find(ObjId id, KeyId key, std::uint32_t& pos) {
        return own_named_find(record(id), key, pos);
    }
    [[gnu::always_inline]] static PropertyRef own_named_find(ObjectRecord& rec, KeyId key, std::uint32_t& pos) {
        if (rec.lazy_tag != 0) return {};
        return rec.properties.find(key, pos);
    }
    // find_property's data value; an accessor or nothing answers undefined.
    // Calls no getter.
    JsValue get_plain_value(ObjId id, std::string_view key) const;
    bool has_property(ObjId id, std::string_view key) const;
    // Sets an own data value: a writable data property is overwritten; a new
    // key on an extensible object becomes a writable, enumerable,
    // configurable property. Refused writes answer success unchanged.
    [[nodiscard]] StoreResult<void> set_own_value(ObjId id, std::string_view key, JsValue value);
    [[nodiscard]] StoreResult<void> set_own_value(ObjId id, const KeyRef& key, JsValue value);
    // false for a non-configurable property, an array's "length" and any
    // index of a sealed or frozen array; true when deleted or absent.
    bool delete_property(ObjId id, std::string_view key);

    // --- Symbol-keyed properties --------------------------------------------

    void define_symbol_property(ObjId id, SymbolId symbol, Property property);
    std::optional<Property> get_own_symbol_property(ObjId id, SymbolId symbol) const;
    PropertyLookup find_symbol_property(ObjId id, SymbolId symbol) const;
    bool has_symbol_property(ObjId id, SymbolId symbol) const;
    // Like set_own_value: a refused write drops the value.
    void set_symbol_value(ObjId id, SymbolId symbol, JsValue value);
    bool delete_symbol_property(ObjId id, SymbolId symbol);

    // --- Private elements ---------------------------------------------------

    // false, keeping the first element, when the name is already present.
    bool add_private_element(ObjId id, PrivateNameId name, PrivateElement element);
    std::optional<PrivateElement> get_private_element(ObjId id, PrivateNameId name) const;
    // Replaces a field's value; false for a method, an accessor or no entry.
    bool set_private_element(ObjId id, PrivateNameId name, JsValue value);

    // --- Proxies --------------------------------------------------------------

    // (target, handler) of a live proxy; none for other records and revoked
    // proxies.
    std::optional<std::pair<JsValue, JsValue>> proxy_parts(ObjId id) const;
    void revoke_proxy(ObjId id);

    // --- Integrity levels -------------------------------------------------------

    void seal(ObjId id);
    // Also makes an array's "length" read-only, so a frozen array can
    // neither grow nor shrink.
    void freeze(ObjId id);
    // A typed array with elements is neither sealed nor frozen: its
    // elements stay writable and configurable.
    bool is_sealed(ObjId id) const;
    bool is_frozen(ObjId id) const;

    // --- Elements and array length ------------------------------------------------

    // The present element at `index` of a record with elements: the value
    // an own lookup of the index finds as a writable-or-frozen data element.
    // None for a hole (an index descriptor's slot is one), an index past the
    // slots and a record without elements.
    const JsValue* own_element(ObjId id, std::uint32_t index) const {
        const ObjectRecord& rec = record(id);
        if (!rec.elements || index >= rec.elements->size() || index >= rec.elements->stored_size()) return nullptr;
        const std::optional<JsValue>& slot = (*rec.elements)[index];
        return slot ? &*slot : nullptr;
    }
    // Makes the present element at `index` (own_element's answer) a hole:
    // its delete, with no check of integrity or index descriptors.
    void remove_element(ObjId id, std::uint32_t index) { (*record(id).elements)[index].reset(); }
    // The slot count; 0 without elements.
    std::uint64_t array_length(ObjId id) const {
        const ObjectRecord& rec = record(id);
        return rec.elements ? rec.elements->size() : 0;
    }
    // Stores into slot `index`, growing the slots with holes as needed. No
    // check of extensibility, integrity or index descriptors. Dropped
    // silently on a record without elements.
    [[nodiscard, gnu::always_inline]] StoreResult<void> set_element(ObjId id, std::uint64_t index, JsValue value) {
        ObjectRecord& rec = record(id);
        if (rec.elements) [[likely]] {
            ElementSlots& slots = *rec.elements;
            if (index < slots.stored_size()) [[likely]] {
                slots[index] = std::move(value);
                return {};
            }
            // The slot just past a prefix that stores every slot, with room
            // reserved for it: a push. What the slow way comes to there.
            if (index == slots.size() && index == slots.stored_size() && index < slots.capacity() &&
                index < k_max_elements) {
                slots.append_in_place(std::move(value));
                return {};
            }
        }
        return set_element_slow(id, index, std::move(value));
    }
    // Whether elements added at [first, first + count) of `id` would each be
    // stored by set_own_value as set_element stores them, with nothing on
    // the prototype chain that a Set of the index could meet (no element,
    // index descriptor or map entry of the index, no String wrapper, no
    // proxy): `id` an extensible, ordinary array without locked elements or
    // read-only length, lacking every one of the elements, all of them below
    // the element limit. Answers the prototype links find_property follows
    // for each of those indices, or none when any of that may not hold.
    // Inline up to the remembered chain (m_plain_chain): a push meets no
    // more than that.
    std::optional<std::uint32_t> unseen_element_adds(ObjId id, std::uint64_t first, std::uint64_t count) const {
        const ObjectRecord& rec = record(id);
        if (!rec.elements || rec.kind || rec.lazy_tag != 0 || rec.non_extensible || rec.length_read_only ||
            rec.element_integrity != ElementIntegrity::None || rec.index_named)
            return std::nullopt;
        if (first > k_max_elements || count > k_max_elements - first) return std::nullopt;
        if (first >= rec.elements->size() && on_plain_chain(rec)) [[likely]]
            return m_plain_chain.hops;
        return unseen_holes_and_chain(rec, first, count);
    }
    // Stores an element with its own attributes; its slot becomes a hole.
    [[nodiscard]] StoreResult<void> define_index_descriptor(ObjId id, std::uint64_t index, Property property);
    // The index descriptor, else a present slot with the element attributes.
    std::optional<Property> get_index_descriptor(ObjId id, std::uint64_t index) const;
    // Grows with holes or shrinks, stopping above the highest element that
    // cannot be deleted. Answers the length reached.
    [[nodiscard]] StoreResult<std::uint64_t> set_array_length(ObjId id, std::uint64_t new_length);
    // The slots a write visits besides its own, for the caller to price
    // before writing (one step stands for one write, not for a million
    // slots): the holes stored in front of an element written past the
    // stored prefix (set_element, set_own_value), and the slots a cut of the
    // length walks down one at a time on a record with index descriptors or
    // locked elements (set_array_length, a "length" write); any other cut
    // drops the slots at once.
    std::uint64_t slots_stored_before(ObjId id, std::uint64_t index) const {
        const ObjectRecord& rec = record(id);
        if (!rec.elements) return 0;
        const std::uint64_t stored = rec.elements->stored_size();
        return index > stored ? index - stored : 0;
    }
    std::uint64_t slots_walked_by_cut(ObjId id, std::uint64_t new_length) const;
    // The above for set_own_value(id, key, value): nothing when the write
    // would be refused or stores no slot.
    std::uint64_t slots_visited_by_write(ObjId id, std::string_view key, const JsValue& value) const;

    // --- Key order ----------------------------------------------------------------

    // Every own string key in property order: integer-indexed storage
    // first (a String wrapper's code points among it), then the named keys
    // with canonical array indices ascending before the others in
    // insertion order; a String wrapper's "length" goes in the full list
    // between the two. An array's "length" is not listed.
    std::vector<JsString> own_string_keys(ObjId id) const;
    std::vector<JsString> own_enumerable_string_keys(ObjId id) const;
    // Every own enumerable symbol key, in the order the keys were first
    // added (after all string keys in the full key order). Most objects
    // have none, which is told here without a call.
    std::vector<SymbolId> own_enumerable_symbol_keys(ObjId id) const {
        const IdMap<Property>& symbols = record(id).symbol_properties;
        if (symbols.empty()) [[likely]]
            return {};
        return enumerable_symbol_keys(symbols);
    }
    bool has_own_enumerable_symbol(ObjId id, SymbolId symbol) const {
        const Property* property = record(id).symbol_properties.find(symbol);
        return property && property->enumerable();
    }
    // The slots and properties a listing of the own keys of `id` visits
    // (integer-indexed storage, element slots up to the last that may be
    // listed, named and symbol properties): the size of the work, for its
    // caller to price before doing it.
    std::uint64_t own_key_span(ObjId id) const;

    // --- Buffers and views ----------------------------------------------------------

    // Cuts or zero-extends a resizable, attached buffer; false, changing
    // nothing, for any other record, a length above the buffer's maximum, or
    // growth the memory cannot hold.
    bool resize_array_buffer(ObjId id, std::uint64_t new_byte_length);
    // A typed array's view: a fixed-length view answers its stored length
    // whatever its buffer's state; a length-tracking one the whole elements
    // after its offset (a detached buffer counting as empty).
    TypedArrayView typed_array_view(ObjId id) const;

private:
    // Counts a new record and answers an id whose record is empty: a freed
    // one when there is one, else the next at the end.
    ObjId take_slot();
    // own_enumerable_symbol_keys of a record that has symbol keys.
    static std::vector<SymbolId> enumerable_symbol_keys(const IdMap<Property>& symbols);
    StoreResult<void> intern_lazy_key_slow(unsigned slot, std::string_view key, LazyKeyUse use);
    void materialise_slow(ObjId id) const;
    void materialise_for_key_slow(ObjId id, std::string_view key) const;
    // Whether `key` is one of the own keys lazy records make.
    bool is_lazy_own_key(KeyId key) const {
        for (unsigned slot = 0; slot < k_lazy_key_slots; ++slot)
            if ((m_lazy_own & (1u << slot)) && m_lazy_keys[slot] == key) return true;
        return false;
    }
    StoreResult<void> set_element_slow(ObjId id, std::uint64_t index, JsValue value);
    // unseen_element_adds past its checks of the record itself: the holes
    // among the adds, then the chain.
    std::optional<std::uint32_t> unseen_holes_and_chain(const ObjectRecord& rec, std::uint64_t first,
                                                        std::uint64_t count) const;
    // Ends the run: `id` was never handed out by this store.
    [[noreturn]] void invalid_object_id(ObjId id) const;
    [[noreturn]] void collected_object_id(ObjId id) const;
    // Grows `slots` with holes to `size` elements.
    static void grow_slots(ElementSlots& slots, std::uint64_t size);
    // Stores `value` in slot `index` (below the slot count), growing the
    // stored prefix geometrically.
    static void store_slot(ElementSlots& slots, std::uint64_t index, JsValue value);
    // The interned id of a key, when some object could hold it.
    std::optional<KeyId> known_key(std::string_view key) const { return m_interner.lookup(key); }
    // The id of a resolved key, looked up again only when it was missing
    // and the interner has grown since.
    std::optional<KeyId> id_of(const KeyRef& key) const {
        if (key.id || m_interner.size() == key.keys_when_missing) return key.id;
        return known_key(key.text);
    }
    // The array branch of an own lookup: "length" or an index below the
    // slot count, on a record with elements.
    enum class ArrayBranch : std::uint8_t { NotArrayKey, Length, Index };
    static ArrayBranch array_branch(const ObjectRecord& rec, const KeyRef& key);
    std::optional<Property> own_property_of(const ObjectRecord& rec, const KeyRef& key) const;
    StoreResult<void> set_length_value(ObjId id, const JsValue& value);
    enum class KeyFilter : std::uint8_t { All, Enumerable };
    void collect_own_keys(ObjId id, KeyFilter filter, std::vector<JsString>& out) const;

    // Before the records: their tables name shapes.
    ShapeTable m_shapes;
    std::uint64_t m_prototype_epoch = 1;
    // The last chain unseen_element_adds walked whose links are all watched
    // and have neither elements nor a kind (so answer no index unless
    // given an index-like key): its walk's answer, good while the epoch
    // holds. A record gains elements only when made and a kind only through
    // set_kind, and a watched record's new keys, new link, new kind and
    // freeing all raise the epoch. Every chain of plain arrays starts at
    // the same link: the walk is made once, not at every push.
    struct PlainChain {
        ObjId head = 0;
        std::uint32_t hops = 0;
        std::uint64_t epoch = 0;  // never an epoch: no chain yet
    };
    mutable PlainChain m_plain_chain;
    // Whether `rec`'s chain is the remembered one, still good.
    bool on_plain_chain(const ObjectRecord& rec) const {
        return rec.prototype && *rec.prototype == m_plain_chain.head && m_plain_chain.epoch == m_prototype_epoch;
    }
    // The last long walk for a name that found it nowhere, from `head` to
    // the end of its chain: its answer, good while the epoch holds. A walk
    // is remembered (its links watched, a second pass) only when the same
    // miss comes twice in a row, so that misses on ever new chains pay one
    // walk each, as before, and a loop missing a name on one long chain
    // walks it twice and watches it once. `key` is the name's id, or none
    // for a name never interned, which no link holds.
    static constexpr std::uint32_t k_remembered_miss_hops = 64;
    struct MissedChain {
        ObjId head = 0;
        std::optional<KeyId> key;
        std::uint32_t hops = 0;
        std::optional<ObjId> proxy;
        std::uint64_t epoch = 0;  // 0 (never an epoch): seen once, not yet remembered
    };
    mutable MissedChain m_missed_chain;
    const MissedChain* remembered_miss(ObjId head, std::optional<KeyId> key) const {
        if (m_missed_chain.epoch != m_prototype_epoch || m_missed_chain.head != head || m_missed_chain.key != key)
            [[likely]]
            return nullptr;
        return &m_missed_chain;
    }
    // Notes a miss of `hops` links from `head` that ended at `proxy` (or at
    // no link).
    void note_miss(ObjId head, std::optional<KeyId> key, std::uint32_t hops, std::optional<ObjId> proxy) const {
        if (hops >= k_remembered_miss_hops) [[unlikely]]
            note_long_miss(head, key, hops, proxy);
    }
    void note_long_miss(ObjId head, std::optional<KeyId> key, std::uint32_t hops, std::optional<ObjId> proxy) const;
    // 256 records (about 26 KiB) per chunk: small runs stay small, and a run
    // of millions of objects grows without copying any record.
    static constexpr unsigned k_chunk_bits = 8;
    static constexpr std::size_t k_chunk_size = std::size_t{1} << k_chunk_bits;

    std::vector<std::unique_ptr<ObjectRecord[]>> m_chunks;
    std::size_t m_size = 0;
    std::uint64_t m_created = 0;
    std::uint64_t m_unstored = 0;
    std::uint64_t m_alarm_above = ~std::uint64_t{0};
    std::atomic<std::uint64_t>* m_alarm_word = nullptr;
    // Freed ids a later append takes, the most recently freed first.
    std::vector<ObjId> m_free;
    // Freed ids never handed out again.
    std::size_t m_retired = 0;
    Interner m_interner;
    std::uint64_t m_map_seed = 0;
    Materialiser m_materialiser = nullptr;
    void* m_materialiser_context = nullptr;
    // The keys interned for lazy records, by slot: which slots are filled,
    // and which of them name own keys of lazy records.
    std::array<KeyId, k_lazy_key_slots> m_lazy_keys{};
    std::uint32_t m_lazy_interned = 0;
    std::uint32_t m_lazy_own = 0;
};

}  // namespace js
