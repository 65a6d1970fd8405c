#pragma once
// RecordTable: a side table of engine records addressed by 32-bit index
// (promise states, generator frames, Temporal values, iterator-helper
// state, compiled patterns, ...), whose entries the collector frees once
// nothing reaches them.
//
// Records live in chunks of fixed capacity, so adding one never moves
// another: code may hold a reference to a record while script it calls adds
// more. A freed entry gives back what its record held at once and waits, in
// the same slot, to be handed out again by a later add(); the slot's own
// bytes stay charged to the run, as the object store's do. Using a freed
// index is a broken invariant that ends the run, never a read of another
// record's state, as long as the collector is told of every holder.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/invariant.hpp"
#include "runtime/memory_account.hpp"

namespace js {

template <class T>
class RecordTable {
public:
    // An entry: its record, or none once freed.
    using Slot = std::optional<T>;

    RecordTable() = default;
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;
    // Moving keeps every record where it is.
    RecordTable(RecordTable&&) noexcept = default;
    RecordTable& operator=(RecordTable&&) noexcept = default;

    // One past the highest index handed out, freed ones included.
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Freed entries waiting to be handed out again.
    std::size_t free_count() const { return m_free.size(); }
    bool is_free(std::size_t index) const { return index < m_size && !slot(index).has_value(); }

    T& operator[](std::size_t index) {
        Slot& entry = slot_checked(index);
        return *entry;
    }
    const T& operator[](std::size_t index) const { return *const_cast<RecordTable*>(this)->slot_checked(index); }
    // The record at `index`, or null when the index is outside the table or
    // freed.
    const T* find(std::size_t index) const {
        if (index >= m_size) return nullptr;
        const Slot& entry = slot(index);
        return entry ? &*entry : nullptr;
    }

    // Stores `record` in a freed entry when there is one, else at the end;
    // answers its index.
    std::uint32_t add(T record) {
        if (!m_free.empty()) {
            const std::uint32_t index = m_free.back();
            m_free.pop_back();
            // The slot was charged when first made: count it towards the
            // collector's next run all the same.
            memory::note_recycled(sizeof(Slot));
            slot(index).emplace(std::move(record));
            return index;
        }
        if (m_size >= std::numeric_limits<std::uint32_t>::max()) invariant_failure("a side table is full");
        if (m_size == m_chunks.size() * k_chunk_size) m_chunks.push_back(std::make_unique<Slot[]>(k_chunk_size));
        const auto index = static_cast<std::uint32_t>(m_size);
        slot(index).emplace(std::move(record));
        ++m_size;
        return index;
    }

    // Releases the record at `index`; with reuse off its index is never
    // handed out again (the collector's checking mode).
    void free_record(std::uint32_t index, bool reuse) {
        slot_checked(index).reset();
        if (reuse) m_free.push_back(index);
    }

    // Calls f(first slot, slot count, index of the first) per chunk; the
    // slots past size() are free.
    template <class F>
    void for_each_chunk(F&& f) const {
        for (std::size_t i = 0; i < m_chunks.size(); ++i) f(m_chunks[i].get(), k_chunk_size, i * k_chunk_size);
    }
    // Calls f(index, record) for every record not freed.
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < m_size; ++i)
            if (const Slot& entry = slot(i)) f(static_cast<std::uint32_t>(i), *entry);
    }

private:
    // 64 entries per chunk: most runs make a handful of any kind, and a run
    // that makes millions grows without copying one.
    static constexpr unsigned k_chunk_bits = 6;
    static constexpr std::size_t k_chunk_size = std::size_t{1} << k_chunk_bits;
    static constexpr std::size_t k_chunk_mask = k_chunk_size - 1;

    Slot& slot(std::size_t index) const { return m_chunks[index >> k_chunk_bits][index & k_chunk_mask]; }
    Slot& slot_checked(std::size_t index) {
        if (index >= m_size) [[unlikely]]
            bad_index(index, "outside its table");
        Slot& entry = slot(index);
        if (!entry) [[unlikely]]
            bad_index(index, "used after the collector freed it");
        return entry;
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void bad_index(std::size_t index, const char* what) {
        invariant_failure("side-table record " + std::to_string(index) + " " + what);
    }

    std::vector<std::unique_ptr<Slot[]>> m_chunks;
    std::size_t m_size = 0;
    std::vector<std::uint32_t> m_free;
};

}  // namespace js
