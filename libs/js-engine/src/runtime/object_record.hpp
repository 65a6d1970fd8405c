#pragma once
// ObjectRecord: one JavaScript object of a run, addressed by its ObjId in
// the ObjectStore.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "js/value.hpp"
#include "runtime/element_slots.hpp"
#include "runtime/id_map.hpp"
#include "runtime/interner.hpp"
#include "runtime/object_kind.hpp"
#include "runtime/property.hpp"
#include "runtime/property_table.hpp"

namespace js {

// Attributes shared by every present element of a record.
enum class ElementIntegrity : std::uint8_t {
    None,    // writable, enumerable, configurable
    Sealed,  // writable, enumerable, not configurable
    Frozen,  // enumerable only
};

// An owning pointer that may be empty and passes its owner's constness on:
// a const record gives only const access to what it boxes. (A read must
// reach ElementSlots through its const operator[]: the other one stores
// the slot it reaches.)
template <class T>
class RecordBox {
public:
    RecordBox() = default;
    explicit RecordBox(T value) : m_ptr(std::make_unique<T>(std::move(value))) {}

    explicit operator bool() const { return m_ptr != nullptr; }
    bool operator==(std::nullptr_t) const { return m_ptr == nullptr; }
    T& operator*() { return *m_ptr; }
    const T& operator*() const { return *m_ptr; }
    T* operator->() { return m_ptr.get(); }
    const T* operator->() const { return m_ptr.get(); }

private:
    std::unique_ptr<T> m_ptr;
};

// A record owns its property values, element slots, private elements and
// kind; dropping it releases them all. Records are built empty, given their
// prototype (and elements), appended to the store, and only then given a
// kind with ObjectStore::set_kind.
//
// Aligned to a cache line, which it fills: an access that reads the record
// then touches one line, not two.
//
// Two kinds of own property have no map entry: a present element (a data
// property keyed by the decimal text of its index, with the attributes of
// `element_integrity`) and, on a record with `elements`, "length" (the slot
// count; writable unless `length_read_only`; neither enumerable nor
// configurable).
struct alignas(64) ObjectRecord {
    // Own string-keyed properties by interned key id, iterated in the order
    // the keys were first added: deleting removes a key from that order,
    // replacing keeps its place. Never holds array elements or "length".
    // Shaped while they are plain data properties (runtime/shape.hpp).
    PropertyTable properties;
    // Own symbol-keyed properties by symbol id, in first-insertion order.
    IdMap<Property> symbol_properties;
    // Present only on array-like records. Boxed, like the private elements
    // below: most records have neither, and a run holds millions of them.
    RecordBox<ElementSlots> elements;
    // Elements that are accessors or carry attributes other than those of
    // `element_integrity`; their slots are holes, and every index is below
    // the slot count.
    IdMap<Property> index_descriptors;
    std::unique_ptr<ObjectKind> kind;
    // By private name, in the order added. Keyed, not searched: a class
    // may give each instance a hundred thousand.
    IdMap<PrivateElement> private_elements;
    // none stands for null.
    std::optional<ObjId> prototype;
    // Once set the object gains no new properties; never cleared.
    bool non_extensible : 1 = false;
    // Set once an array's "length" is non-writable.
    bool length_read_only : 1 = false;
    // Set while the record's id is free: the collector found it unreachable.
    // Any use of the id then is a broken invariant, never a silent read of
    // an empty object.
    bool collected : 1 = false;
    // Set once a member site's cache, or the store's memo of a chain that
    // answers no index, relies on the record as a link of a prototype
    // chain: every change to its string keys, their attributes, its own
    // link or its kind then invalidates those (ObjectStore's prototype
    // epoch).
    bool watched : 1 = false;
    // Set once the property map took a key that may be a canonical array
    // index (an ordinary object's o[5], or Object.prototype[0]: any key
    // starting with a digit); never cleared.
    // Until then no lookup of an index finds anything in the map, and an
    // element added to an array whose chain has no such record (nor an
    // element at the index) is seen by nothing on the way.
    bool index_named : 1 = false;
    // Only rises: None, Sealed, Frozen.
    ElementIntegrity element_integrity = ElementIntegrity::None;
    // Non-zero while the record's own string-keyed properties are still to
    // be made (ObjectStore::mark_lazy): the record then holds none, and the
    // value is the materialiser's, passed back to it. Cleared for good when
    // they are made.
    std::uint32_t lazy_tag = 0;

    bool has_elements() const { return elements != nullptr; }

    template <class T>
    T* kind_if() {
        return kind ? kind->get_if<T>() : nullptr;
    }
    template <class T>
    const T* kind_if() const {
        return kind ? kind->get_if<T>() : nullptr;
    }
};

// A run holds millions of records: the lazy tag lives in what was padding.
static_assert(sizeof(ObjectRecord) == 64, "ObjectRecord grew");

}  // namespace js
