// Validation and merging of a requested property change.

#include "runtime/property_descriptor.hpp"

#include <utility>

namespace js {

namespace {

// A stored getter or setter is absent or a Function; absent compares as
// undefined.
bool same_accessor_part(const std::optional<JsValue>& stored, const JsValue& requested) {
    return JsValue::same_value(stored ? *stored : JsValue::undefined(), requested);
}

// Mirrors same_accessor_part: that reads an absent part as undefined, this stores undefined as
// absent, so asking again for an undefined getter counts as no change.
std::optional<JsValue> accessor_part(const JsValue& requested) {
    if (requested.is_undefined()) return std::nullopt;
    return requested;
}

// What a non-configurable `current` forbids of `requested`.
bool forbidden_by_fixed(const Property& current, const PropertyDescriptor& requested) {
    // Compares an optional with true, so an absent or false configurable passes.
    if (requested.configurable == true) return true;
    if (requested.enumerable && *requested.enumerable != current.enumerable()) return true;
    // Only enumerable and configurable can be present here, and both have passed.
    if (requested.is_generic()) return false;
    const Property::Data* data = current.data_if();
    // The request is now accessor or data, so equality means the kinds differ: true == true is an
    // accessor over data, false == false is data over an accessor.
    if (requested.is_accessor() == (data != nullptr)) return true;
    if (data) {
        // While writable, the value may still change and writable may still drop to false.
        if (data->writable) return false;
        if (requested.writable == true) return true;
        // Read-only data accepts a request that repeats its value; an absent value also passes.
        return requested.value && !JsValue::same_value(*requested.value, data->value);
    }
    const Property::Accessor& accessor = *current.accessor_if();
    if (requested.get && !same_accessor_part(accessor.get, *requested.get)) return true;
    return requested.set && !same_accessor_part(accessor.set, *requested.set);
}

}  // namespace

std::optional<Property> validate_property_change(const std::optional<Property>& current, bool extensible,
                                                 const PropertyDescriptor& requested) {
    if (!current) {
        if (!extensible) return std::nullopt;
        return merge_property_descriptor(current, requested);
    }
    // An existing key never consults `extensible`, and a configurable one accepts any request.
    if (!current->configurable() && forbidden_by_fixed(*current, requested)) return std::nullopt;
    return merge_property_descriptor(current, requested);
}

Property merge_property_descriptor(const std::optional<Property>& current, const PropertyDescriptor& requested) {
    const bool enumerable = requested.enumerable.value_or(current ? current->enumerable() : false);
    const bool configurable = requested.configurable.value_or(current ? current->configurable() : false);
    const Property::Accessor* current_accessor = current ? current->accessor_if() : nullptr;
    // A generic request keeps the current kind; with no current property it makes a data property.
    const bool accessor = requested.is_accessor() || (requested.is_generic() && current_accessor);
    if (accessor) {
        // Starting from the stored pair lets a request with only `get` keep the old setter. Over a
        // data property both start absent.
        std::optional<JsValue> get = current_accessor ? current_accessor->get : std::nullopt;
        std::optional<JsValue> set = current_accessor ? current_accessor->set : std::nullopt;
        if (requested.get) get = accessor_part(*requested.get);
        if (requested.set) set = accessor_part(*requested.set);
        return Property::accessor(std::move(get), std::move(set), enumerable, configurable);
    }
    // Null also when an accessor becomes data: value and writable then restart at undefined and
    // false, while enumerable and configurable carry over.
    const Property::Data* current_data = current ? current->data_if() : nullptr;
    JsValue value = current_data ? current_data->value : JsValue::undefined();
    bool writable = current_data ? current_data->writable : false;
    if (requested.value) value = *requested.value;
    if (requested.writable) writable = *requested.writable;
    return Property::data(std::move(value), writable, enumerable, configurable);
}

}  // namespace js
