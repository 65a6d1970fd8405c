// The entry lists of the keyed collections and their hash index.

#include "runtime/collection_data.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace js {

namespace {

// A seeded 64-bit mixer (the murmur3 finaliser of the seeded value): a
// bijection of `bits` for each seed.
std::uint64_t mix(std::uint64_t seed, std::uint64_t bits) {
    // The multiplier is odd, so the product modulo 2^64 can be undone, as can each xor-shift
    // below; that is why distinct `bits` never share a result under one seed.
    std::uint64_t h = seed ^ (bits * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

// The kind goes into the top byte, which leaves the low bits free for a payload such as a Bool's 0
// or 1.
std::uint64_t kind_tag(JsValue::Kind kind) { return static_cast<std::uint64_t>(kind) << 56; }

// Must be a power of two: probing wraps with `capacity - 1` as a mask, and larger tables come from
// doubling this value.
constexpr std::size_t k_min_capacity = 16;

}  // namespace

bool collection_keys_equal(const JsValue& a, const JsValue& b) noexcept {
    if (a.is_number() && b.is_number()) {
        const double x = a.as_number();
        const double y = b.as_number();
        // `==` already treats +0 and -0 as equal but is false for two NaNs, hence the second test.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    return JsValue::strict_equals(a, b);
}

JsValue canonical_collection_key(JsValue key) noexcept {
    if (key.is_number() && key.as_number() == 0) return JsValue::number(0);
    return key;
}

// Keys that compare equal must hash alike, because `CollectionIndex::find` compares the stored
// hash before it looks at a key. A mismatch here would let a Map hold the same key twice.
std::uint64_t collection_key_hash(const HashSeed& seed, const JsValue& key) {
    switch (key.kind()) {
    case JsValue::Kind::Number: {
        double number = key.as_number();
        if (number == 0) number = 0;  // -0 hashes as +0
        // NaN has many bit patterns, so they are folded into one before hashing.
        const std::uint64_t bits =
            std::isnan(number) ? 0x7FF8000000000000ULL : std::bit_cast<std::uint64_t>(number);
        return mix(seed.k0, bits);
    }
    case JsValue::Kind::Str: return keyed_hash(seed, key.as_string().view());
    case JsValue::Kind::BigInt: {
        const BigInt& value = key.as_bigint();
        const std::string_view limbs(reinterpret_cast<const char*>(value.mag.data()),
                                     value.mag.size() * sizeof(std::uint32_t));
        // The limbs hold the magnitude alone, so 5n and -5n give the same bytes; flipping half the
        // hash bits for a negative value sets them apart.
        return keyed_hash(seed, limbs) ^ (value.negative ? 0x5555555555555555ULL : 0);
    }
    case JsValue::Kind::Bool: return mix(seed.k1, kind_tag(key.kind()) | (key.as_bool() ? 1 : 0));
    case JsValue::Kind::Function:
    case JsValue::Kind::Object:
    // Hashed by identity, not content. The kind is part of it, so an object and a function with
    // the same id differ.
    case JsValue::Kind::Symbol: return mix(seed.k1, weak_identity(key));
    case JsValue::Kind::Undefined:
    case JsValue::Kind::Null: return mix(seed.k1, kind_tag(key.kind()));
    }
    return 0;
}

// --- CollectionIndex -----------------------------------------------------------

CollectionIndex::Table* CollectionIndex::make_table(std::size_t capacity) {
    // Header and entries share one allocation: 16 entries of 16 bytes take 256 bytes behind the
    // header.
    void* block = ::operator new(sizeof(Table) + capacity * sizeof(Entry));
    Table* table = new (block) Table{capacity, 0, 0};
    // Runs the member initialisers, which set `position` to `k_empty`. Probe loops stop at such an
    // entry, so raw memory here would break them.
    std::uninitialized_default_construct_n(table->entries(), capacity);
    return table;
}

void CollectionIndex::release() noexcept {
    // Table and entries are trivially destructible.
    ::operator delete(std::exchange(m_table, nullptr));
}

CollectionIndex::CollectionIndex(const CollectionIndex& other) : m_seed(other.m_seed) {
    if (!other.m_table) return;
    // The capacity is kept, so the mask is unchanged and entries can be copied verbatim, erased
    // markers included, with their probe chains intact.
    m_table = make_table(other.m_table->capacity);
    std::copy_n(other.m_table->entries(), other.m_table->capacity, m_table->entries());
    m_table->live = other.m_table->live;
    m_table->used = other.m_table->used;
}

CollectionIndex& CollectionIndex::operator=(const CollectionIndex& other) {
    // The copy is complete before anything is released, so a failed allocation leaves this index
    // untouched.
    if (this != &other) *this = CollectionIndex(other);
    return *this;
}

CollectionIndex& CollectionIndex::operator=(CollectionIndex&& other) noexcept {
    // Without this test a self-move would free the table and lose the entries.
    if (this != &other) {
        release();
        m_seed = other.m_seed;
        m_table = std::exchange(other.m_table, nullptr);
    }
    return *this;
}

void CollectionIndex::insert(std::uint64_t hash, std::uint64_t position) {
    // Counts erased markers too, so that an empty entry always remains to end a probe. With 16
    // entries the 13th use rebuilds (13 * 4 > 48): 12 live entries lead to a capacity of 32, while
    // 4 live ones and 8 markers stay at 16 and just lose the markers.
    if (!m_table || (m_table->used + 1) * 4 > m_table->capacity * 3) {
        // Room for twice the live entries after this one; erased markers go.
        std::size_t capacity = k_min_capacity;
        while (capacity < (size() + 1) * 2) capacity *= 2;
        rebuild(capacity);
    }
    const std::size_t mask = m_table->capacity - 1;
    Entry* entries = m_table->entries();
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Entry& entry = entries[at];
        if (entry.position == k_empty || entry.position == k_erased) {
            // A reused marker was already counted in `used`. Taking the first one is sound because
            // the caller has checked that the key is absent.
            if (entry.position == k_empty) ++m_table->used;
            entry = Entry{hash, position};
            ++m_table->live;
            return;
        }
    }
}

void CollectionIndex::erase(std::uint64_t hash, std::uint64_t position) {
    if (!m_table) return;
    const std::size_t mask = m_table->capacity - 1;
    Entry* entries = m_table->entries();
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Entry& entry = entries[at];
        if (entry.position == k_empty) return;
        if (entry.position == position) {
            // A marker, not `k_empty`: other entries may have probed past this place, and an empty
            // entry would end their lookups early. `used` therefore stays as it is.
            entry.position = k_erased;
            --m_table->live;
            return;
        }
    }
}

void CollectionIndex::reserve(std::size_t count) {
    // The fill at which insert rebuilds: three quarters of the table.
    std::size_t capacity = k_min_capacity;
    while (capacity * 3 < count * 4) capacity *= 2;
    // Never shrinks. A count of 12 fits in 16 entries (48 against 48); 13 needs 32.
    if (capacity > (m_table ? m_table->capacity : 0)) rebuild(capacity);
}

void CollectionIndex::rebuild(std::size_t capacity) {
    // Made before the old table goes, so that a refused allocation leaves
    // the index as it was.
    Table* table = make_table(capacity);
    Entry* entries = table->entries();
    const std::size_t mask = capacity - 1;
    if (m_table) {
        const Entry* old = m_table->entries();
        for (std::size_t i = 0; i < m_table->capacity; ++i) {
            const Entry& entry = old[i];
            if (entry.position == k_empty || entry.position == k_erased) continue;
            // The stored hash gives the new place, so no key has to be read from the owner.
            std::size_t at = static_cast<std::size_t>(entry.hash) & mask;
            while (entries[at].position != k_empty) at = (at + 1) & mask;
            entries[at] = entry;
        }
        table->live = m_table->live;
    }
    // Markers were not carried over, so the two counts agree again.
    table->used = table->live;
    release();
    m_table = table;
}

// --- MapData -------------------------------------------------------------------

std::optional<std::uint64_t> MapData::find(const JsValue& key) const {
    // Dereferencing the key relies on indexed positions naming filled slots; `remove` and `clear`
    // drop the index entry along with the slot's content. A -0 key needs no conversion, as it
    // hashes and compares like +0.
    return index.find(key, index.hash(key), [&](std::uint64_t at) -> const JsValue& { return *entries[at].key; });
}

void MapData::set(JsValue key, JsValue value) {
    key = canonical_collection_key(std::move(key));
    // Computed once, for both the lookup and the insertion.
    const std::uint64_t hash = index.hash(key);
    const std::optional<std::uint64_t> found =
        index.find(key, hash, [&](std::uint64_t at) -> const JsValue& { return *entries[at].key; });
    if (found) {
        entries[*found].value = std::move(value);
        return;
    }
    entries.push_back(MapEntry{std::move(key), std::move(value)});
    // The slot is appended first, so its position is the last one.
    index.insert(hash, entries.size() - 1);
}

bool MapData::remove(const JsValue& key) {
    const std::uint64_t hash = index.hash(key);
    const std::optional<std::uint64_t> found =
        index.find(key, hash, [&](std::uint64_t at) -> const JsValue& { return *entries[at].key; });
    if (!found) return false;
    index.erase(hash, *found);
    // Drops the key and value but keeps the slot, so later positions do not shift.
    entries[*found] = MapEntry{};
    return true;
}

void MapData::clear() {
    // Slots below `cleared` are empty already, so a loop that adds and
    // clears stays linear.
    for (std::size_t at = cleared; at < entries.size(); ++at) entries[at] = MapEntry{};
    // After clearing 5 slots and adding one, the next clear visits slot 5 alone.
    cleared = entries.size();
    index.clear();
}

// --- SetData -------------------------------------------------------------------

std::optional<std::uint64_t> SetData::find(const JsValue& value) const {
    return index.find(value, index.hash(value), [&](std::uint64_t at) -> const JsValue& { return *slots[at]; });
}

bool SetData::add(JsValue value) {
    value = canonical_collection_key(std::move(value));
    const std::uint64_t hash = index.hash(value);
    // An equal value keeps its original position.
    if (index.find(value, hash, [&](std::uint64_t at) -> const JsValue& { return *slots[at]; })) return false;
    slots.emplace_back(std::move(value));
    index.insert(hash, slots.size() - 1);
    return true;
}

bool SetData::remove(const JsValue& value) {
    const std::uint64_t hash = index.hash(value);
    const std::optional<std::uint64_t> found =
        index.find(value, hash, [&](std::uint64_t at) -> const JsValue& { return *slots[at]; });
    if (!found) return false;
    index.erase(hash, *found);
    slots[*found].reset();
    return true;
}

void SetData::reserve_more(std::size_t count) {
    // At least doubles the capacity, so repeated small requests do not reallocate each time: with
    // 95 of 100 slots filled, asking for 10 more reserves 200, not 105.
    if (slots.capacity() - slots.size() < count) slots.reserve(std::max(slots.size() + count, 2 * slots.capacity()));
    // Based on live values, since emptied slots take no index entry.
    index.reserve(index.size() + count);
}

void SetData::clear() {
    for (std::size_t at = cleared; at < slots.size(); ++at) slots[at].reset();
    cleared = slots.size();
    index.clear();
}

std::vector<JsValue> collect_values(const SetData& set) {
    std::vector<JsValue> out;
    // The live count, which can be far below the number of slots.
    out.reserve(set.size());
    for (const std::optional<JsValue>& slot : set.slots)
        if (slot) out.push_back(*slot);
    return out;
}

// --- Weak collections ------------------------------------------------------------

std::uint64_t weak_identity(const JsValue& value) noexcept {
    std::uint32_t id = 0;
    if (value.is_object()) id = value.as_object();
    if (value.is_function()) id = value.as_function();
    if (value.is_symbol()) id = value.as_symbol();
    // The id fills the low 32 bits and the kind sits above them, so equal ids of different kinds
    // stay distinct.
    return (static_cast<std::uint64_t>(value.kind()) << 32) | id;
}

std::size_t WeakIdentityHash::operator()(std::uint64_t identity) const noexcept {
    // This picks the bucket; the table still compares whole identities.
    return static_cast<std::size_t>(mix(seed, identity));
}

}  // namespace js
