#pragma once
// IdMap: a hash map from 32-bit ids to values that remembers the order in
// which keys were first inserted.
//
// Object records key their properties by interned key id, symbol id or
// element index, and list them in first-insertion order; one structure does
// both. Entries live in insertion order; a removed entry leaves a dead slot
// that later compaction squeezes out, so removal is O(1) and the order of
// the survivors never changes. Replacing a value keeps its place.
//
// A run may hold millions of objects, most with few or no properties, so an
// empty map is one null pointer and a small one a single allocation (header
// and entries together), searched linearly up to k_linear_limit entries.
// Beyond that an open-addressing index with linear probing maps ids to entry
// positions. Scripts choose which ids meet in one table, so the index hashes
// under a seed the caller supplies when it inserts (the store's per-run
// random seed); the map keeps it for its lookups. A map searched linearly
// keeps a 64-bit filter of its keys instead of an index (in the same word,
// so it costs no memory): most absent keys are told apart without looking
// at any entry, as a lookup through a prototype chain does at every object
// it passes. An entry keeps its position until a compaction squeezes out
// dead ones, so a caller may remember where it found a key and check it
// later with at().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/keyed_hash.hpp"

namespace js {

template <class V>
class IdMap {
public:
    IdMap() = default;
    IdMap(const IdMap&) = delete;
    IdMap& operator=(const IdMap&) = delete;
    IdMap(IdMap&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    IdMap& operator=(IdMap&& other) noexcept {
        if (this != &other) {
            release(m_block);
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    ~IdMap() { release(m_block); }

    std::size_t size() const { return m_block ? m_block->live : 0; }
    bool empty() const { return size() == 0; }

    V* find(std::uint32_t key) {
        std::size_t pos = position(key);
        return pos == k_absent ? nullptr : &entries(m_block)[pos].value;
    }
    const V* find(std::uint32_t key) const {
        std::size_t pos = position(key);
        return pos == k_absent ? nullptr : &entries(m_block)[pos].value;
    }
    // find() that also answers the entry's position, for a later at().
    V* find(std::uint32_t key, std::uint32_t& pos) {
        std::size_t found = position(key);
        if (found == k_absent) return nullptr;
        pos = static_cast<std::uint32_t>(found);
        return &entries(m_block)[found].value;
    }
    const V* find(std::uint32_t key, std::uint32_t& pos) const { return const_cast<IdMap*>(this)->find(key, pos); }
    // The value at position `pos` when that entry is live and holds `key`,
    // else null: a position remembered from find() checked in O(1). Keys
    // are unique among live entries, so a match is the key's one entry.
    V* at(std::uint32_t pos, std::uint32_t key) {
        Block* b = m_block;
        if (!b || pos >= b->count) return nullptr;
        Entry& e = entries(b)[pos];
        return e.key == key && e.live ? &e.value : nullptr;
    }
    const V* at(std::uint32_t pos, std::uint32_t key) const { return const_cast<IdMap*>(this)->at(pos, key); }
    bool contains(std::uint32_t key) const { return position(key) != k_absent; }

    // Stores `value` under `key`; an existing key keeps its place and its old
    // value is released. Answers true when the key is new.
    bool insert_or_assign(std::uint32_t key, V value, std::uint64_t seed) {
        std::size_t pos = position(key);
        if (pos != k_absent) {
            entries(m_block)[pos].value = std::move(value);
            return false;
        }
        insert_new(key, std::move(value), seed);
        return true;
    }

    // Room for `capacity` entries in an empty map, so that a known number
    // of inserts allocates once.
    void reserve(std::uint32_t capacity, std::uint64_t seed) {
        if (!m_block && capacity > 0) m_block = allocate(capacity, seed);
    }

    // Appends `key`, which the caller knows to be absent.
    void insert_new(std::uint32_t key, V value, std::uint64_t seed) {
        if (!m_block) {
            m_block = allocate(k_first_capacity, seed);
        } else if (m_block->count == m_block->capacity) {
            if (2 * m_block->live <= m_block->count) {
                compact();
            } else {
                grow();
            }
        }
        Block* b = m_block;
        std::uint32_t pos = b->count;
        new (&entries(b)[pos]) Entry{key, true, std::move(value)};
        ++b->count;
        ++b->live;
        if (b->slot_count != 0) {
            if (std::size_t{b->live} * 4 > std::size_t{b->slot_count} * 3) {
                rebuild_index(b, b->slot_count * 2);
            } else {
                place(b, key, pos);
            }
        } else {
            b->filter |= filter_bit(key);
            if (b->count > k_linear_limit) rebuild_index(b, capacity_for(b->live));
        }
    }

    // Removes `key` and releases its value; answers whether it was present.
    bool erase(std::uint32_t key) {
        std::size_t pos = position(key);
        if (pos == k_absent) return false;
        kill(pos);
        if (m_block->count > 2 * k_linear_limit && m_block->count - m_block->live > m_block->live) compact();
        return true;
    }

    // Removes every entry for which pred(key, value) holds.
    template <class Pred>
    void erase_if(Pred&& pred) {
        if (!m_block) return;
        bool any = false;
        Entry* e = entries(m_block);
        for (std::uint32_t i = 0; i < m_block->count; ++i) {
            if (e[i].live && pred(e[i].key, std::as_const(e[i].value))) {
                e[i].live = false;
                e[i].value = V{};
                --m_block->live;
                any = true;
            }
        }
        if (any) compact();
    }

    void clear() {
        release(m_block);
        m_block = nullptr;
    }

    // f(key, value) for every entry in insertion order.
    template <class F>
    void for_each(F&& f) const {
        if (!m_block) return;
        const Entry* e = entries(m_block);
        for (std::uint32_t i = 0; i < m_block->count; ++i)
            if (e[i].live) f(e[i].key, e[i].value);
    }
    template <class F>
    void for_each_mut(F&& f) {
        if (!m_block) return;
        Entry* e = entries(m_block);
        for (std::uint32_t i = 0; i < m_block->count; ++i)
            if (e[i].live) f(e[i].key, e[i].value);
    }
    // Answers true as soon as pred(key, value) holds for some entry.
    template <class Pred>
    bool any_of(Pred&& pred) const {
        if (!m_block) return false;
        const Entry* e = entries(m_block);
        for (std::uint32_t i = 0; i < m_block->count; ++i)
            if (e[i].live && pred(e[i].key, e[i].value)) return true;
        return false;
    }

    // The keys in insertion order.
    std::vector<std::uint32_t> keys() const {
        std::vector<std::uint32_t> out;
        out.reserve(size());
        for_each([&](std::uint32_t key, const V&) { out.push_back(key); });
        return out;
    }

private:
    static constexpr std::uint32_t k_linear_limit = 8;
    static constexpr std::uint32_t k_first_capacity = 2;
    static constexpr std::size_t k_absent = ~std::size_t{0};

    struct Entry {
        std::uint32_t key;
        bool live;
        V value;
    };
    // `pos_plus_one` 0 marks an empty slot.
    struct Slot {
        std::uint32_t key;
        std::uint32_t pos_plus_one;
    };
    // One allocation: this header, then `capacity` entries, of which the
    // first `count` are constructed (live or dead).
    struct Block {
        std::uint64_t seed;
        std::uint32_t count;
        std::uint32_t live;
        std::uint32_t capacity;
        std::uint32_t slot_count;  // power of two, or 0 while searched linearly
        union {
            // With an index (slot_count non-zero): its slots, owned.
            Slot* slots;
            // Searched linearly: the filter_bit of every live entry's key
            // (a dead entry's bit may stay until the next compaction).
            std::uint64_t filter;
        };
    };
    static_assert(sizeof(Block) % alignof(Entry) == 0 && alignof(Entry) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    static Entry* entries(Block* b) { return std::launder(reinterpret_cast<Entry*>(b + 1)); }
    static const Entry* entries(const Block* b) { return std::launder(reinterpret_cast<const Entry*>(b + 1)); }

    static Block* allocate(std::uint32_t capacity, std::uint64_t seed) {
        void* memory = ::operator new(sizeof(Block) + std::size_t{capacity} * sizeof(Entry));
        Block* b = new (memory) Block;
        b->seed = seed;
        b->count = 0;
        b->live = 0;
        b->capacity = capacity;
        b->slot_count = 0;
        b->filter = 0;
        return b;
    }

    static void release(Block* b) noexcept {
        if (!b) return;
        Entry* e = entries(b);
        for (std::uint32_t i = 0; i < b->count; ++i) e[i].~Entry();
        if (b->slot_count != 0) delete[] b->slots;
        b->~Block();
        ::operator delete(b);
    }

    static std::uint32_t capacity_for(std::uint32_t live) {
        std::uint32_t cap = 16;
        while (std::size_t{cap} * 3 < std::size_t{live} * 4 + 4) cap *= 2;
        return cap;
    }

    static std::uint64_t filter_bit(std::uint32_t key) { return key_filter_bit(key); }

    static std::size_t home(const Block* b, std::uint32_t key) {
        return static_cast<std::size_t>(keyed_hash_id(b->seed, key)) & (b->slot_count - 1);
    }

    [[gnu::always_inline]] std::size_t position(std::uint32_t key) const {
        const Block* b = m_block;
        if (!b) return k_absent;
        const Entry* e = entries(b);
        if (b->slot_count == 0) {
            if ((b->filter & filter_bit(key)) == 0) return k_absent;
            for (std::uint32_t i = 0; i < b->count; ++i)
                if (e[i].key == key && e[i].live) return i;
            return k_absent;
        }
        std::size_t mask = b->slot_count - 1;
        for (std::size_t i = home(b, key);; i = (i + 1) & mask) {
            const Slot& s = b->slots[i];
            if (s.pos_plus_one == 0) return k_absent;
            if (s.key == key) return s.pos_plus_one - 1;
        }
    }

    static void place(Block* b, std::uint32_t key, std::uint32_t pos) {
        std::size_t mask = b->slot_count - 1;
        std::size_t i = home(b, key);
        while (b->slots[i].pos_plus_one != 0) i = (i + 1) & mask;
        b->slots[i] = Slot{key, pos + 1};
    }

    static void rebuild_index(Block* b, std::uint32_t slot_count) {
        Slot* slots = new Slot[slot_count]();
        if (b->slot_count != 0) delete[] b->slots;
        b->slots = slots;
        b->slot_count = slot_count;
        const Entry* e = entries(b);
        for (std::uint32_t i = 0; i < b->count; ++i)
            if (e[i].live) place(b, e[i].key, i);
    }

    // Moves the entries into a block of twice the capacity.
    void grow() {
        Block* old = m_block;
        Block* b = allocate(old->capacity * 2, old->seed);
        Entry* from = entries(old);
        Entry* to = entries(b);
        for (std::uint32_t i = 0; i < old->count; ++i) new (&to[i]) Entry(std::move(from[i]));
        b->count = old->count;
        b->live = old->live;
        b->slot_count = std::exchange(old->slot_count, 0);
        if (b->slot_count != 0) {
            b->slots = old->slots;
        } else {
            b->filter = old->filter;
        }
        release(old);
        m_block = b;
    }

    // Marks the entry at `pos` dead and takes its key out of the index
    // (backward-shift deletion keeps every probe run unbroken).
    void kill(std::size_t pos) {
        Block* b = m_block;
        Entry& e = entries(b)[pos];
        std::uint32_t key = e.key;
        e.live = false;
        e.value = V{};
        --b->live;
        if (b->slot_count == 0) return;
        std::size_t mask = b->slot_count - 1;
        std::size_t i = home(b, key);
        while (b->slots[i].pos_plus_one == 0 || b->slots[i].key != key) i = (i + 1) & mask;
        std::size_t j = i;
        for (;;) {
            j = (j + 1) & mask;
            if (b->slots[j].pos_plus_one == 0) break;
            std::size_t k = home(b, b->slots[j].key);
            bool stays = (i <= j) ? (i < k && k <= j) : (i < k || k <= j);
            if (stays) continue;
            b->slots[i] = b->slots[j];
            i = j;
        }
        b->slots[i] = Slot{0, 0};
    }

    // Squeezes out dead entries in place, keeping the order of the live
    // ones, and rebuilds or drops the index.
    void compact() {
        Block* b = m_block;
        Entry* e = entries(b);
        std::uint32_t out = 0;
        for (std::uint32_t i = 0; i < b->count; ++i) {
            if (!e[i].live) continue;
            if (out != i) e[out] = std::move(e[i]);
            ++out;
        }
        for (std::uint32_t i = out; i < b->count; ++i) e[i].~Entry();
        b->count = out;
        if (out > k_linear_limit) {
            rebuild_index(b, capacity_for(b->live));
        } else {
            if (b->slot_count != 0) delete[] b->slots;
            b->slot_count = 0;
            b->filter = 0;
            for (std::uint32_t i = 0; i < out; ++i) b->filter |= filter_bit(e[i].key);
        }
    }

    Block* m_block = nullptr;
};

}  // namespace js
