#pragma once
// PropertyDescriptor: a partial property, as a definition asks for it, and
// the check of a requested change against the property it would replace.
//
// A descriptor read from a script object is an accessor descriptor (get or
// set present), a data descriptor (value or writable present) or generic
// (neither); the reader refuses one that is both. Validation and merging
// only look at records: they run no script and cannot fail.

#include <optional>

#include "js/value.hpp"
#include "runtime/property.hpp"

namespace js {

struct PropertyDescriptor {
    // Absent when the descriptor object had no "value".
    std::optional<JsValue> value;
    // Absent, or undefined or a Function.
    std::optional<JsValue> get;
    std::optional<JsValue> set;
    std::optional<bool> enumerable;
    std::optional<bool> configurable;
    std::optional<bool> writable;

    bool is_accessor() const { return get.has_value() || set.has_value(); }
    bool is_data() const { return value.has_value() || writable.has_value(); }
    bool is_generic() const { return !is_accessor() && !is_data(); }
};

// The property a definition would store over `current` (none: absent) on an
// object whose extensibility is `extensible`; none when the change is
// refused (a new key on a non-extensible object, or a change that a
// non-configurable property forbids).
std::optional<Property> validate_property_change(const std::optional<Property>& current, bool extensible,
                                                 const PropertyDescriptor& requested);

// `current` with the fields `requested` has replaced; absent attributes of
// a new property are false, its value undefined. A requested getter or
// setter of undefined is stored as absent.
Property merge_property_descriptor(const std::optional<Property>& current, const PropertyDescriptor& requested);

}  // namespace js
