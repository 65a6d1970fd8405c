// Property tables: shaped values, and the dictionary a table turns into.

#include "base/every_run_code.hpp"
#include "runtime/property_table.hpp"

#include <algorithm>
#include <memory>
#include <new>

namespace js {

VARN_EVERY_RUN bool PropertyTable::dictionary_contains(KeyId key) const { return dictionary()->contains(key); }

VARN_EVERY_RUN void PropertyTable::release() noexcept {
    if (Dictionary* d = dictionary()) {
        delete d;
        return;
    }
    Shaped* s = shaped();
    if (!s) return;
    JsValue* values = s->values();
    for (std::uint32_t i = 0; i < s->count; ++i) values[i].~JsValue();
    s->~Shaped();
    ::operator delete(s);
}

VARN_EVERY_RUN void PropertyTable::append(const Shape* to, JsValue value) {
    Shaped* s = shaped();
    if (!s || s->count == s->capacity) {
        // Sized for what objects of this shape went on to hold, so that a
        // site that builds its objects alike allocates once per object.
        const std::uint32_t count = s ? s->count : 0;
        const std::uint32_t wanted = std::max({count + 1, s ? 2 * s->capacity : 2u, to->expected()});
        const std::uint32_t capacity = std::min(wanted, std::max(Shape::k_max_keys, count + 1));
        void* memory = ::operator new(sizeof(Shaped) + std::size_t{capacity} * sizeof(JsValue));
        auto* grown = new (memory) Shaped{to, count, capacity};
        if (s) {
            JsValue* from = s->values();
            JsValue* into = grown->values();
            for (std::uint32_t i = 0; i < count; ++i) {
                new (&into[i]) JsValue(std::move(from[i]));
                from[i].~JsValue();
            }
            s->~Shaped();
            ::operator delete(s);
        }
        m_bits = reinterpret_cast<std::uintptr_t>(grown);
        s = grown;
    }
    new (&s->values()[s->count]) JsValue(std::move(value));
    ++s->count;
    s->shape = to;
}

VARN_EVERY_RUN PropertyTable::Dictionary& PropertyTable::to_dictionary(ShapeTable& shapes) {
    if (Dictionary* d = dictionary()) return *d;
    auto made = std::make_unique<Dictionary>();
    if (Shaped* s = shaped()) {
        made->reserve(s->count + 1, shapes.seed());
        // Copied, not moved, until nothing more can be refused: a failed
        // allocation leaves the shaped table as it was.
        for (std::uint32_t i = 0; i < s->count; ++i)
            made->insert_new(s->shape->key(i), Property::plain(s->values()[i]), shapes.seed());
    }
    release();
    m_bits = reinterpret_cast<std::uintptr_t>(made.release()) | k_dictionary_bit;
    return *dictionary();
}

VARN_EVERY_RUN void PropertyTable::insert_into_dictionary(KeyId key, Property property, ShapeTable& shapes) {
    to_dictionary(shapes).insert_new(key, std::move(property), shapes.seed());
}

VARN_EVERY_RUN void PropertyTable::insert_or_assign(KeyId key, Property property, ShapeTable& shapes) {
    if (Dictionary* d = dictionary()) {
        d->insert_or_assign(key, std::move(property), shapes.seed());
        return;
    }
    Shaped* s = shaped();
    const std::uint32_t pos = s ? s->shape->find(key) : Shape::k_absent;
    if (pos == Shape::k_absent) {
        insert_new(key, std::move(property), shapes);
        return;
    }
    if (is_plain(property)) {
        s->values()[pos] = std::move(property.data_if()->value);
        return;
    }
    to_dictionary(shapes).insert_or_assign(key, std::move(property), shapes.seed());
}

bool PropertyTable::erase(KeyId key, ShapeTable& shapes) {
    if (Dictionary* d = dictionary()) return d->erase(key);
    Shaped* s = shaped();
    if (!s) return false;
    const std::uint32_t pos = s->shape->find(key);
    if (pos == Shape::k_absent) return false;
    if (pos + 1 == s->count) {
        // The last key added: the object goes back to the shape it had
        // before, which names the others at the same positions.
        --s->count;
        s->values()[pos].~JsValue();
        s->shape = s->shape->parent();
        return true;
    }
    return to_dictionary(shapes).erase(key);
}

}  // namespace js
