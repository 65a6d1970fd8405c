#pragma once
// PropertyTable: the own string-keyed properties of one object record.
//
// A table is one word. While every property is a plain data property
// (writable, enumerable, configurable) and there are few enough, it points
// at the object's values and the Shape that names them (runtime/shape.hpp),
// which every object built alike shares. Anything a shape cannot describe
// turns the table into a dictionary for good: an IdMap of full properties,
// which the table builds in the same order, so that every position a caller
// remembered still names the same key.
//
// Either way the keys are listed in the order they were first added,
// replacing a value keeps its place, and a position found by find() can be
// checked later with at().

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "js/value.hpp"
#include "runtime/id_map.hpp"
#include "runtime/interner.hpp"
#include "runtime/property.hpp"
#include "runtime/shape.hpp"

namespace js {

// An own property where it is kept: a value in a shaped table (a plain data
// property), or a dictionary entry. Good until the table changes.
template <bool Mutable>
class BasicPropertyRef {
public:
    using Value = std::conditional_t<Mutable, JsValue, const JsValue>;
    using Entry = std::conditional_t<Mutable, Property, const Property>;

    BasicPropertyRef() = default;
    static BasicPropertyRef slot(Value* value) { return BasicPropertyRef(value, nullptr); }
    static BasicPropertyRef entry(Entry* entry) { return BasicPropertyRef(nullptr, entry); }
    // A mutable reference reads as a const one.
    template <bool M = Mutable>
        requires M
    operator BasicPropertyRef<false>() const {
        return m_slot ? BasicPropertyRef<false>::slot(m_slot) : BasicPropertyRef<false>::entry(m_entry);
    }

    explicit operator bool() const { return m_slot != nullptr || m_entry != nullptr; }
    // A data property's value, in place; null for an accessor.
    Value* value() const {
        if (m_slot) return m_slot;
        auto* data = m_entry->data_if();
        return data ? &data->value : nullptr;
    }
    // A data property that takes writes.
    bool writable() const {
        if (m_slot) return true;
        const Property::Data* data = m_entry->data_if();
        return data != nullptr && data->writable;
    }
    bool enumerable() const { return m_slot || m_entry->enumerable(); }
    bool configurable() const { return m_slot || m_entry->configurable(); }
    const Property::Accessor* accessor() const { return m_slot ? nullptr : m_entry->accessor_if(); }
    // The property as a full copy.
    Property copy() const { return m_slot ? Property::plain(*m_slot) : *m_entry; }

private:
    BasicPropertyRef(Value* slot, Entry* entry) : m_slot(slot), m_entry(entry) {}

    Value* m_slot = nullptr;
    Entry* m_entry = nullptr;
};

using PropertyRef = BasicPropertyRef<true>;
using ConstPropertyRef = BasicPropertyRef<false>;

class PropertyTable {
public:
    PropertyTable() = default;
    PropertyTable(const PropertyTable&) = delete;
    PropertyTable& operator=(const PropertyTable&) = delete;
    PropertyTable(PropertyTable&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    PropertyTable& operator=(PropertyTable&& other) noexcept {
        if (this != &other) {
            release();
            m_bits = std::exchange(other.m_bits, 0);
        }
        return *this;
    }
    ~PropertyTable() { release(); }

    std::size_t size() const {
        if (const Dictionary* d = dictionary()) return d->size();
        const Shaped* s = shaped();
        return s ? s->count : 0;
    }
    bool empty() const { return size() == 0; }
    // Whether the table has left shapes (tests and the store's own checks).
    bool is_dictionary() const { return dictionary() != nullptr; }

    // The shaped paths come first and inline: they serve nearly every
    // access.
    [[gnu::always_inline]] bool contains(KeyId key) const {
        if ((m_bits & k_dictionary_bit) == 0) [[likely]] {
            const auto* s = reinterpret_cast<const Shaped*>(m_bits);
            return s && s->shape->contains(key);
        }
        return dictionary_contains(key);
    }
    [[gnu::always_inline]] PropertyRef find(KeyId key) {
        std::uint32_t pos = 0;
        return find(key, pos);
    }
    ConstPropertyRef find(KeyId key) const { return const_cast<PropertyTable*>(this)->find(key); }
    // find() that also answers the property's position, for a later at().
    [[gnu::always_inline]] PropertyRef find(KeyId key, std::uint32_t& pos) {
        if ((m_bits & k_dictionary_bit) == 0) [[likely]] {
            auto* s = reinterpret_cast<Shaped*>(m_bits);
            if (!s) return {};
            const std::uint32_t found = s->shape->find(key);
            if (found == Shape::k_absent) return {};
            pos = found;
            return PropertyRef::slot(&s->values()[found]);
        }
        Property* property = dictionary()->find(key, pos);
        return property ? PropertyRef::entry(property) : PropertyRef();
    }
    ConstPropertyRef find(KeyId key, std::uint32_t& pos) const {
        return const_cast<PropertyTable*>(this)->find(key, pos);
    }
    // The property at position `pos` when it holds `key`, else none: a
    // position remembered from find() checked in O(1).
    [[gnu::always_inline]] PropertyRef at(std::uint32_t pos, KeyId key) {
        if ((m_bits & k_dictionary_bit) == 0) [[likely]] {
            auto* s = reinterpret_cast<Shaped*>(m_bits);
            if (!s || pos >= s->count || s->shape->key(pos) != key) return {};
            return PropertyRef::slot(&s->values()[pos]);
        }
        Property* property = dictionary()->at(pos, key);
        return property ? PropertyRef::entry(property) : PropertyRef();
    }
    [[gnu::always_inline]] ConstPropertyRef at(std::uint32_t pos, KeyId key) const {
        return const_cast<PropertyTable*>(this)->at(pos, key);
    }

    // What names the table's keys, for a cache to compare: the shape of a
    // shaped table, k_no_keys_token for a table never given a key, and 0
    // for a dictionary (which no cache keeps).
    static constexpr std::uintptr_t k_no_keys_token = 1;
    [[gnu::always_inline]] std::uintptr_t shape_token() const {
        if (m_bits == 0) return k_no_keys_token;
        if (m_bits & k_dictionary_bit) return 0;
        return reinterpret_cast<std::uintptr_t>(reinterpret_cast<const Shaped*>(m_bits)->shape);
    }
    // The value at position `pos` of a table whose shape_token() a caller
    // has just compared with a shape's that holds that position.
    [[gnu::always_inline]] JsValue& shaped_value(std::uint32_t pos) {
        return reinterpret_cast<Shaped*>(m_bits)->values()[pos];
    }
    [[gnu::always_inline]] const JsValue& shaped_value(std::uint32_t pos) const {
        return reinterpret_cast<const Shaped*>(m_bits)->values()[pos];
    }

    // Stores `property` under `key`; an existing key keeps its place.
    void insert_or_assign(KeyId key, Property property, ShapeTable& shapes);
    // Adds `key`, which the caller knows to be absent, last.
    void insert_new(KeyId key, Property property, ShapeTable& shapes) {
        if (is_plain(property)) [[likely]] {
            insert_new_plain(key, std::move(property.data_if()->value), shapes);
            return;
        }
        insert_into_dictionary(key, std::move(property), shapes);
    }
    // insert_new of a plain data property holding `value`: an assignment's
    // add.
    [[gnu::always_inline]] void insert_new_plain(KeyId key, JsValue value, ShapeTable& shapes) {
        if ((m_bits & k_dictionary_bit) == 0) [[likely]] {
            auto* s = reinterpret_cast<Shaped*>(m_bits);
            if (const Shape* to = shapes.add(s ? s->shape : shapes.empty(), key)) [[likely]] {
                if (s && s->count < s->capacity) [[likely]] {
                    new (&s->values()[s->count]) JsValue(std::move(value));
                    ++s->count;
                    s->shape = to;
                } else {
                    append(to, std::move(value));
                }
                return;
            }
        }
        insert_into_dictionary(key, Property::plain(std::move(value)), shapes);
    }
    // Removes `key`; answers whether it was present.
    bool erase(KeyId key, ShapeTable& shapes);
    void clear() {
        release();
        m_bits = 0;
    }

    // f(key, ConstPropertyRef) for every property in order.
    template <class F>
    void for_each(F&& f) const {
        if (const Dictionary* d = dictionary()) {
            d->for_each([&](KeyId key, const Property& property) { f(key, ConstPropertyRef::entry(&property)); });
            return;
        }
        const Shaped* s = shaped();
        if (!s) return;
        for (std::uint32_t i = 0; i < s->count; ++i) f(s->shape->key(i), ConstPropertyRef::slot(&s->values()[i]));
    }
    // Answers true as soon as pred(key, ConstPropertyRef) holds for one.
    template <class Pred>
    bool any_of(Pred&& pred) const {
        bool found = false;
        for_each([&](KeyId key, ConstPropertyRef property) { found = found || pred(key, property); });
        return found;
    }
    // f(key, Property&) for every property in order, free to change its
    // attributes: the table becomes a dictionary first.
    template <class F>
    void for_each_mut(F&& f, ShapeTable& shapes) {
        if (empty()) return;
        to_dictionary(shapes).for_each_mut(f);
    }

private:
    using Dictionary = IdMap<Property>;
    // A shaped table's block: this header, then `capacity` values, of which
    // the first `count` are constructed.
    struct Shaped {
        const Shape* shape;
        std::uint32_t count;
        std::uint32_t capacity;

        JsValue* values() { return reinterpret_cast<JsValue*>(this + 1); }
        const JsValue* values() const { return reinterpret_cast<const JsValue*>(this + 1); }
    };
    static_assert(sizeof(Shaped) % alignof(JsValue) == 0);
    // The low bit tells a dictionary from a shaped block.
    static constexpr std::uintptr_t k_dictionary_bit = 1;

    Dictionary* dictionary() const {
        return (m_bits & k_dictionary_bit) ? reinterpret_cast<Dictionary*>(m_bits & ~k_dictionary_bit) : nullptr;
    }
    Shaped* shaped() const { return (m_bits & k_dictionary_bit) ? nullptr : reinterpret_cast<Shaped*>(m_bits); }

    static bool is_plain(const Property& property) {
        const Property::Data* data = property.data_if();
        return data && data->writable && data->enumerable && data->configurable;
    }
    // Out of line, so that contains() stays small enough to inline into
    // the walks past records that lack a key.
    bool dictionary_contains(KeyId key) const;
    void insert_into_dictionary(KeyId key, Property property, ShapeTable& shapes);
    // Appends `value` under shape `to`, one key on from the present one,
    // growing the values first.
    void append(const Shape* to, JsValue value);
    Dictionary& to_dictionary(ShapeTable& shapes);
    void release() noexcept;

    std::uintptr_t m_bits = 0;
};

}  // namespace js
