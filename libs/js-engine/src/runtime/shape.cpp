// The shape table: shapes made on demand, one transition per key added.

#include "base/every_run_code.hpp"
#include "runtime/shape.hpp"

#include <algorithm>
#include <new>

namespace js {

namespace {

// Room for one more, growing geometrically.
template <class T>
void make_room(std::vector<T>& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(4, 2 * v.size()));
}

}  // namespace

ShapeTable::ShapeTable(std::uint64_t seed) : m_seed(seed) {
    // Room is reserved first, so the push below cannot throw and leak the new shape. The empty
    // shape must stay at the front, where empty() reads it.
    m_shapes.reserve(16);
    m_shapes.push_back(make(nullptr, 0));
}

VARN_EVERY_RUN ShapeTable::~ShapeTable() {
    // Shapes are built by placement new in raw blocks, so each needs its destructor run, which
    // frees its transitions, before its block is released.
    for (Shape* shape : m_shapes) {
        shape->~Shape();
        ::operator delete(shape);
    }
}

VARN_EVERY_RUN const Shape* ShapeTable::add_slow(const Shape* from, KeyId key) {
    auto& transitions = from->m_transitions;
    auto at = std::lower_bound(transitions.begin(), transitions.end(), key,
                               [](const std::pair<KeyId, const Shape*>& t, KeyId k) { return t.first < k; });
    if (at != transitions.end() && at->first == key) {
        from->m_last_taken = at->second;
        return at->second;
    }
    // Checked only after the lookup, so a full table still hands out the shapes it already has.
    if (from->size() >= Shape::k_max_keys || transitions.size() >= k_max_transitions ||
        m_shapes.size() >= k_max_shapes)
        return nullptr;
    // Room first, so that a refused allocation leaves nothing half made.
    make_room(m_shapes);
    // Kept as an index because make_room may reallocate the transitions and invalidate `at`.
    const std::size_t offset = static_cast<std::size_t>(at - transitions.begin());
    make_room(transitions);
    Shape* shape = make(from, key);
    m_shapes.push_back(shape);
    transitions.insert(transitions.begin() + static_cast<std::ptrdiff_t>(offset), {key, shape});
    from->m_last_taken = shape;
    // An ancestor expects at least as many keys as its descendants, so the walk can stop at the
    // first one already high enough.
    for (const Shape* s = from; s && s->m_expected < shape->m_count; s = s->m_parent) s->m_expected = shape->m_count;
    return shape;
}

VARN_EVERY_RUN Shape* ShapeTable::make(const Shape* parent, KeyId key) {
    const std::uint32_t count = parent ? parent->m_count + 1 : 0;
    std::uint32_t slots = 0;
    // With 9 keys, 16 slots are fewer than 18, so the table gets 32; 8 keys get none.
    if (count > Shape::k_linear_keys) {
        // At most half full, so that a miss ends soon.
        slots = 16;
        while (slots < 2 * count) slots *= 2;
    }
    void* memory = ::operator new(sizeof(Shape) + count * sizeof(KeyId) + slots);
    Shape* shape = new (memory) Shape(parent, m_seed, count, slots);
    if (parent) {
        // Inherited keys keep their positions, so values stored under the parent stay where they
        // are.
        std::copy_n(parent->keys(), parent->m_count, shape->keys());
        shape->keys()[count - 1] = key;
        shape->m_filter = parent->m_filter | key_filter_bit(key);
    }
    if (slots != 0) {
        std::uint8_t* index = shape->index_slots();
        std::fill_n(index, slots, std::uint8_t{0});
        const std::size_t mask = slots - 1;
        for (std::uint32_t pos = 0; pos < count; ++pos) {
            // Must probe exactly as find_past_filter does: same seed, mask and step. Positions are
            // stored plus one because 0 marks a free slot, which ends a miss.
            std::size_t i = keyed_hash_id(m_seed, shape->keys()[pos]) & mask;
            while (index[i] != 0) i = (i + 1) & mask;
            index[i] = static_cast<std::uint8_t>(pos + 1);
        }
    }
    return shape;
}

}  // namespace js
