#pragma once
// Shapes: what ordinary objects built alike share of their named properties.
//
// Most objects of a run come from a few sites (a literal, a constructor, a
// JSON text of like records) that add the same keys in the same order, each
// with an assignment's attributes. Such an object keeps only its values, in
// a plain array; the keys and their positions live in a Shape that every
// object built alike shares, reached from the empty shape by one transition
// per key added. A read is a key check at a remembered position and an
// indexed load, and a property costs one value instead of a map entry.
//
// A shape describes plain data properties only (writable, enumerable,
// configurable), at most k_max_keys of them. Any other attribute, a
// deletion other than of the last key, or more keys turn an object's table
// into a dictionary (runtime/property_table.hpp). Shapes are immutable once
// made, made on demand and kept until their table goes: a run makes at most
// one per key it adds, each charged to its memory like any other block, and
// the caps on transitions and on shapes bound what a script that invents
// keys without end can make them cost (past a cap, objects take
// dictionaries instead).
//
// Single-threaded: a table belongs to one object store.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/interner.hpp"
#include "runtime/keyed_hash.hpp"

namespace js {

class Shape {
public:
    static constexpr std::uint32_t k_absent = ~std::uint32_t{0};
    // Keys of the largest shape: a larger object is better served by a
    // dictionary's hashed index than by one shape per key count.
    static constexpr std::uint32_t k_max_keys = 32;

    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;

    std::uint32_t size() const { return m_count; }
    // The key at position `pos` (< size()), in the order keys were added.
    KeyId key(std::uint32_t pos) const { return keys()[pos]; }
    // The position of `key`, or k_absent.
    [[gnu::always_inline]] std::uint32_t find(KeyId key) const {
        if ((m_filter & key_filter_bit(key)) == 0) return k_absent;
        return find_past_filter(key);
    }
    bool contains(KeyId key) const { return find(key) != k_absent; }
    // The shape without the last key; null for the empty shape.
    const Shape* parent() const { return m_parent; }
    // The most keys any shape grown from this one has held: how many values
    // an object taking this shape is likely to need.
    std::uint32_t expected() const { return m_expected; }

private:
    friend class ShapeTable;
    Shape(const Shape* parent, std::uint64_t seed, std::uint32_t count, std::uint32_t index_slots)
        : m_parent(parent), m_seed(seed), m_count(count), m_index_slots(index_slots), m_expected(count) {}

    // Shapes of more keys find them through a probe table.
    static constexpr std::uint32_t k_linear_keys = 8;

    std::uint32_t find_past_filter(KeyId key) const {
        const KeyId* k = keys();
        if (m_index_slots == 0) {
            for (std::uint32_t i = 0; i < m_count; ++i)
                if (k[i] == key) return i;
            return k_absent;
        }
        const std::uint8_t* index = index_slots();
        const std::size_t mask = m_index_slots - 1;
        for (std::size_t i = keyed_hash_id(m_seed, key) & mask;; i = (i + 1) & mask) {
            const std::uint8_t p = index[i];
            if (p == 0) return k_absent;
            if (k[p - 1] == key) return p - 1u;
        }
    }
    // The keys, then (above k_linear_keys) the probe table of positions
    // plus one, follow the shape in its block.
    KeyId* keys() { return reinterpret_cast<KeyId*>(this + 1); }
    const KeyId* keys() const { return reinterpret_cast<const KeyId*>(this + 1); }
    std::uint8_t* index_slots() { return reinterpret_cast<std::uint8_t*>(keys() + m_count); }
    const std::uint8_t* index_slots() const { return reinterpret_cast<const std::uint8_t*>(keys() + m_count); }

    const Shape* m_parent;
    std::uint64_t m_seed;
    std::uint64_t m_filter = 0;
    std::uint32_t m_count;
    std::uint32_t m_index_slots;  // a power of two, or 0 while searched linearly
    // The table grows these two as it makes shapes; what a shape describes
    // never changes.
    mutable std::uint32_t m_expected;
    // The shapes one key on, sorted by key, and the one taken last: objects
    // built alike take the same transitions one after another.
    mutable std::vector<std::pair<KeyId, const Shape*>> m_transitions;
    mutable const Shape* m_last_taken = nullptr;
};

class ShapeTable {
public:
    // Transitions out of one shape, and shapes of one table: past either,
    // objects take dictionaries.
    static constexpr std::size_t k_max_transitions = 1024;
    static constexpr std::size_t k_max_shapes = std::size_t{1} << 16;

    // `seed` keys the probe tables of large shapes and the dictionaries of
    // the store's records.
    explicit ShapeTable(std::uint64_t seed);
    ShapeTable(const ShapeTable&) = delete;
    ShapeTable& operator=(const ShapeTable&) = delete;
    ~ShapeTable();

    std::uint64_t seed() const { return m_seed; }
    // The shape of no keys.
    const Shape* empty() const { return m_shapes.front(); }
    // `from` with `key` (absent from it) added last; null when a cap
    // refuses it.
    [[gnu::always_inline]] const Shape* add(const Shape* from, KeyId key) {
        const Shape* last = from->m_last_taken;
        if (last && last->key(last->m_count - 1) == key) [[likely]]
            return last;
        return add_slow(from, key);
    }
    std::size_t size() const { return m_shapes.size(); }

private:
    const Shape* add_slow(const Shape* from, KeyId key);
    Shape* make(const Shape* parent, KeyId key);

    std::uint64_t m_seed;
    std::vector<Shape*> m_shapes;
};

}  // namespace js
