#pragma once
// ElementSlots: the element storage of an array-like record.
//
// There are size() slots, each a value or a hole. Only a prefix of them is
// stored; the slots past it are holes that take no memory. Array(1048576) or
// a "length" write of a large number therefore costs nothing until elements
// are written, so a few such arrays cannot exhaust the host's memory (a
// stored hole is 24 bytes). Writing a slot stores the prefix up to it.
//
// Reads (the const operator[] and iteration) never store anything; code that
// only looks at slots must reach them through a const reference, because the
// non-const operator[] stores the prefix up to the slot it answers.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "js/value.hpp"

namespace js {

class ElementSlots {
public:
    using Slot = std::optional<JsValue>;

    // Walks every slot, the unstored holes included, by index.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Slot;
        using difference_type = std::ptrdiff_t;
        using pointer = const Slot*;
        using reference = const Slot&;

        const_iterator() = default;
        const_iterator(const ElementSlots* slots, std::uint64_t index) : m_slots(slots), m_index(index) {}
        const Slot& operator*() const { return (*m_slots)[m_index]; }
        const Slot* operator->() const { return &(*m_slots)[m_index]; }
        const_iterator& operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const ElementSlots* m_slots = nullptr;
        std::uint64_t m_index = 0;
    };

    ElementSlots() = default;
    // `count` holes, none stored.
    explicit ElementSlots(std::uint64_t count) : m_length(count) {}
    ElementSlots(std::initializer_list<Slot> slots) : m_stored(slots), m_length(slots.size()) {}
    // Exactly the given slots.
    explicit ElementSlots(std::vector<Slot> slots) : m_stored(std::move(slots)), m_length(m_stored.size()) {}
    template <std::input_iterator Iterator>
    ElementSlots(Iterator first, Iterator last) : m_stored(first, last), m_length(m_stored.size()) {}

    std::uint64_t size() const { return m_length; }
    bool empty() const { return m_length == 0; }
    // Slots at or past this index are holes.
    std::uint64_t stored_size() const { return m_stored.size(); }
    std::span<const Slot> stored() const { return m_stored; }

    const Slot& operator[](std::uint64_t index) const {
        return index < m_stored.size() ? m_stored[index] : hole();
    }
    // The slot for writing; `index` is below size(). Stores the prefix up to
    // it.
    Slot& operator[](std::uint64_t index) {
        if (index >= m_stored.size()) m_stored.resize(index + 1);
        return m_stored[index];
    }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_length); }

    // Exactly the slots of [first, last).
    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        m_stored.assign(first, last);
        m_length = m_stored.size();
    }
    void push_back(Slot slot) { emplace_back(std::move(slot)); }
    template <class... Args>
    void emplace_back(Args&&... args) {
        m_stored.resize(m_length);
        m_stored.emplace_back(std::forward<Args>(args)...);
        ++m_length;
    }
    // emplace_back when every slot is stored and the reserve has room for
    // one more: nothing to fill in front of it, nothing to move.
    void append_in_place(JsValue value) {
        m_stored.emplace_back(std::move(value));
        ++m_length;
    }
    // Growing adds holes without storing them; shrinking drops the slots
    // past the new size.
    void resize(std::uint64_t count) {
        if (count < m_stored.size()) m_stored.resize(count);
        m_length = count;
    }
    void reserve(std::uint64_t count) { m_stored.reserve(count); }
    std::uint64_t capacity() const { return m_stored.capacity(); }
    // Stops storing trailing holes and returns spare capacity.
    void shrink_to_fit() {
        while (!m_stored.empty() && !m_stored.back()) m_stored.pop_back();
        m_stored.shrink_to_fit();
    }

private:
    static const Slot& hole() {
        static const Slot k_hole;
        return k_hole;
    }

    std::vector<Slot> m_stored;
    std::uint64_t m_length = 0;
};

}  // namespace js
