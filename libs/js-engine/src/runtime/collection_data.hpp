#pragma once
// The entry lists of Map, Set, WeakMap and WeakSet objects.
//
// Map and Set keep their entries in a slot list: insertion order; deleting
// an entry leaves its slot in place, empty; new entries are always appended
// after the last slot, also after a clear; nothing is ever compacted,
// reordered or reused. Iterators and forEach walk the list by position and
// rely on positions staying put while the script changes the collection.
//
// Beside the list, a hash index maps each live key to its slot, so a lookup
// costs O(1) on average instead of a scan of every slot (which made filling
// a collection of n values cost n^2). The index changes no order, fills no
// hole and is invisible to scripts. Keys are chosen by the script, so the
// index hashes under a per-interpreter random seed (runtime/keyed_hash.hpp):
// colliding keys cannot be picked ahead.
//
// Keys compare with SameValueZero: Numbers numerically with NaN equal to
// NaN (+0 equals -0), every other pair as JsValue::strict_equals. A stored
// Number key is never -0.
//
// WeakMap and WeakSet hold objects, functions and unregistered symbols by
// identity. No script can enumerate them, so an identity-keyed hash table
// serves them; the order of their entries is never seen.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "js/value.hpp"
#include "runtime/keyed_hash.hpp"

namespace js {

// SameValueZero, the key equality of the keyed collections.
bool collection_keys_equal(const JsValue& a, const JsValue& b) noexcept;
// The key as a collection stores it: a Number equal to zero becomes +0.
JsValue canonical_collection_key(JsValue key) noexcept;

// The hash of a key under a seed, consistent with collection_keys_equal: +0 and
// -0 hash alike, and so does every NaN.
std::uint64_t collection_key_hash(const HashSeed& seed, const JsValue& key);

// The seed of the collections' hashes, drawn from a store's random seed in
// a form of its own, so that collection hashes and property-map hashes do
// not coincide.
inline HashSeed collection_hash_seed(std::uint64_t store_seed) noexcept {
    return HashSeed{store_seed ^ 0x6A09E667F3BCC908ULL, std::rotl(store_seed, 29) ^ 0xBB67AE8584CAA73BULL};
}

// Hash index from keys to the positions of the slots that hold them. It
// holds no keys: `find` asks the owner for the key at a position. Open
// addressing with linear probing; erased entries stay as markers until the
// table is rebuilt, which happens when live entries and markers together
// fill three quarters of it.
//
// Two words: the store's seed and one block holding the counts and the
// table, none while the index is empty. Map and Set data are then small
// enough to live in their object's kind block, so that making a collection
// takes no block of its own for them.
class CollectionIndex {
public:
    CollectionIndex() = default;
    explicit CollectionIndex(std::uint64_t store_seed) : m_seed(store_seed) {}
    CollectionIndex(const CollectionIndex& other);
    CollectionIndex& operator=(const CollectionIndex& other);
    CollectionIndex(CollectionIndex&& other) noexcept
        : m_seed(other.m_seed), m_table(std::exchange(other.m_table, nullptr)) {}
    CollectionIndex& operator=(CollectionIndex&& other) noexcept;
    ~CollectionIndex() { release(); }

    std::uint64_t hash(const JsValue& key) const { return collection_key_hash(collection_hash_seed(m_seed), key); }

    // The position whose key (read through `key_at(position)`) equals `key`
    // under SameValueZero; `hash` is hash(key).
    template <class KeyAt>
    std::optional<std::uint64_t> find(const JsValue& key, std::uint64_t hash, KeyAt&& key_at) const {
        if (!m_table) return std::nullopt;
        const std::size_t mask = m_table->capacity - 1;
        const Entry* entries = m_table->entries();
        for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
            const Entry& entry = entries[at];
            if (entry.position == k_empty) return std::nullopt;
            if (entry.position != k_erased && entry.hash == hash && collection_keys_equal(key_at(entry.position), key))
                return entry.position;
        }
    }

    // Records `position` for a key of hash `hash` that the index does not
    // hold yet.
    void insert(std::uint64_t hash, std::uint64_t position);
    // Forgets `position`, recorded under `hash`.
    void erase(std::uint64_t hash, std::uint64_t position);
    // Forgets every position and releases the table.
    void clear() { release(); }
    // Makes room for `count` live entries in all, so that adding up to them
    // rebuilds nothing.
    void reserve(std::size_t count);

    std::size_t size() const { return m_table ? m_table->live : 0; }

private:
    static constexpr std::uint64_t k_empty = UINT64_MAX;
    static constexpr std::uint64_t k_erased = UINT64_MAX - 1;
    struct Entry {
        std::uint64_t hash = 0;
        std::uint64_t position = k_empty;
    };
    // The counts, followed in the same block by `capacity` entries.
    struct Table {
        // A power of two.
        std::size_t capacity = 0;
        std::size_t live = 0;
        // Live entries plus erased markers.
        std::size_t used = 0;
        Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
        const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
    };
    static_assert(sizeof(Table) % alignof(Entry) == 0);

    // A table of `capacity` empty entries.
    static Table* make_table(std::size_t capacity);
    void release() noexcept;
    void rebuild(std::size_t capacity);

    std::uint64_t m_seed = 0;
    Table* m_table = nullptr;
};

// One slot of a Map: no key marks a deleted entry.
struct MapEntry {
    std::optional<JsValue> key;
    JsValue value;
};

// The data of a Map object.
struct MapData {
    MapData() = default;
    explicit MapData(std::uint64_t store_seed) : index(store_seed) {}

    // The position of the live slot holding `key`.
    std::optional<std::uint64_t> find(const JsValue& key) const;
    // Overwrites the value of a live key in place (its position unchanged)
    // or appends a new slot; the key is stored canonical.
    void set(JsValue key, JsValue value);
    // Empties the slot of `key`; false when there is none.
    bool remove(const JsValue& key);
    // Empties every slot; the slot count stays. Costs the slots appended
    // since the last clear, not all slots ever made.
    void clear();
    // The number of live entries.
    std::size_t size() const { return index.size(); }

    std::vector<MapEntry> entries;
    CollectionIndex index;
    // Every slot below this position is empty: the last clear emptied them,
    // and nothing is ever stored below the end of the list again.
    std::size_t cleared = 0;
};

// The data of a Set object; also the value lists of the Set methods, which
// need the same ordered, duplicate-free, indexed shape.
struct SetData {
    SetData() = default;
    explicit SetData(std::uint64_t store_seed) : index(store_seed) {}

    std::optional<std::uint64_t> find(const JsValue& value) const;
    bool has(const JsValue& value) const { return find(value).has_value(); }
    // Appends the value (canonical) unless an equal one is present; true
    // when appended.
    bool add(JsValue value);
    bool remove(const JsValue& value);
    // As MapData::clear.
    void clear();
    // Makes room for `count` more values, slots and index, so that a list
    // whose size is known is filled without regrowing either: a large list
    // regrown touches about twice the fresh memory, and fresh memory is
    // the dearest part of filling it. For distinct values only: room made
    // for duplicates stays unused.
    void reserve_more(std::size_t count);
    std::size_t size() const { return index.size(); }

    std::vector<std::optional<JsValue>> slots;
    CollectionIndex index;
    // As MapData::cleared.
    std::size_t cleared = 0;
};

// Copies of the live values of a Set's slots, in slot order.
std::vector<JsValue> collect_values(const SetData& set);

// The identity of a value a weak collection admits (an object, function or
// symbol): its kind and id in one number.
std::uint64_t weak_identity(const JsValue& value) noexcept;

struct WeakIdentityHash {
    std::uint64_t seed = 0;
    std::size_t operator()(std::uint64_t identity) const noexcept;
};

// The data of a WeakMap object: values by key identity.
struct WeakMapData {
    WeakMapData() = default;
    explicit WeakMapData(std::uint64_t seed) : pairs(0, WeakIdentityHash{seed}) {}
    std::unordered_map<std::uint64_t, JsValue, WeakIdentityHash> pairs;
};

// The data of a WeakSet object: the identities it holds.
struct WeakSetData {
    WeakSetData() = default;
    explicit WeakSetData(std::uint64_t seed) : values(0, WeakIdentityHash{seed}) {}
    std::unordered_set<std::uint64_t, WeakIdentityHash> values;
};

}  // namespace js
