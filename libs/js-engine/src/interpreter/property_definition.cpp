// Property definition: descriptor objects both ways, the validated store,
// the array and typed-array definitions and CreateDataProperty.

#include "interpreter/property_definition.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "interpreter/proxy_invariants.hpp"
#include "runtime/buffers.hpp"
#include "interpreter/operators.hpp"

namespace js {

namespace {

// Maps a value to the id of the object record that holds its properties. A function value is not
// an object value here, so it goes through function_object. If that lookup fails the error is
// dropped and the result is empty, which callers treat the same as a non-object.
std::optional<ObjId> own_object_of(const Interpreter& interp, const JsValue& value) {
    if (value.is_object()) return value.as_object();
    if (value.is_function()) {
        JsExpected<ObjId> object = interp.function_object(value.as_function());
        if (object) return *object;
    }
    return std::nullopt;
}

// Turns a failure of the object store into a completion, so that JS_TRY can pass it on from
// functions returning JsExpected.
JsExpected<void> stored(StoreResult<void> result) {
    if (!result) return std::unexpected(object_error_completion(result.error()));
    return {};
}

// A present field of a descriptor object, read; none when absent.
JsExpected<std::optional<JsValue>> read_field(Interpreter& interp, ObjId descriptor, std::string_view name) {
    // Presence is tested apart from the read, so { value: undefined } gives a present field
    // holding undefined while {} gives none. Validation depends on telling the two apart.
    if (!JS_TRY(interp.ordinary_has_property(descriptor, name))) return std::optional<JsValue>();
    JsValue value = JS_TRY(interp.get_v(JsValue::object(descriptor), name));
    return std::optional<JsValue>(std::move(value));
}

// Three results are possible: absent, true or false. A present field goes through truthiness, so
// writable: 0 reads as false and writable: "no" reads as true.
JsExpected<std::optional<bool>> read_flag(Interpreter& interp, ObjId descriptor, std::string_view name) {
    std::optional<JsValue> value = JS_TRY(read_field(interp, descriptor, name));
    if (!value) return std::optional<bool>();
    return std::optional<bool>(to_boolean(*value));
}

// The attributes a plain element of the array has.
bool matches_element_attributes(const Property::Data& data, ElementIntegrity integrity) {
    // Decides whether a property can live in the plain element slots, which carry no attributes of
    // their own: the array's integrity level implies them. A writable, enumerable,
    // non-configurable property fits a sealed array but not an ordinary one, where it needs its
    // own index descriptor.
    switch (integrity) {
    case ElementIntegrity::None: return data.writable && data.enumerable && data.configurable;
    case ElementIntegrity::Sealed: return data.writable && data.enumerable && !data.configurable;
    case ElementIntegrity::Frozen: return !data.writable && data.enumerable && !data.configurable;
    }
    return false;
}

// An array's "length" is not a stored property; it is built on demand from the element count and
// the read-only flag. Three elements and a writable length give { value: 3, writable: true,
// enumerable: false, configurable: false }. The record must have elements.
Property current_length(const ObjectRecord& record) {
    return Property::data(JsValue::number(static_cast<double>(record.elements->size())), !record.length_read_only,
                          false, false);
}

// An index at or past the length of an array whose "length" is read-only
// cannot be defined.
bool index_beyond_fixed_length(const ObjectRecord& record, std::uint32_t index) {
    // With three elements and a read-only length, index 3 is beyond and index 2 is not. The record
    // must have elements, so callers test that first.
    return index >= record.elements->size() && record.length_read_only;
}

}  // namespace

// A missing target and a primitive one give the same TypeError. A function is accepted and
// resolves to its own object record.
JsExpected<ObjId> check_define_property_target(const Interpreter& interp, const std::optional<JsValue>& target) {
    if (target) {
        if (std::optional<ObjId> object = own_object_of(interp, *target)) return *object;
    }
    return type_error("Object.defineProperty called on non-object");
}

JsExpected<ObjId> require_descriptor_object(const Interpreter& interp, const JsValue& attributes) {
    if (std::optional<ObjId> object = own_object_of(interp, attributes)) return *object;
    return type_error("Property description must be an object");
}

// Reads the six fields in a fixed order, which script can observe through getters on the
// descriptor. A bad getter throws before "set" is read, so moving the checks or the reads changes
// what script sees.
JsExpected<PropertyDescriptor> read_property_descriptor(Interpreter& interp, ObjId descriptor) {
    PropertyDescriptor out;
    out.enumerable = JS_TRY(read_flag(interp, descriptor, "enumerable"));
    out.configurable = JS_TRY(read_flag(interp, descriptor, "configurable"));
    out.value = JS_TRY(read_field(interp, descriptor, "value"));
    out.writable = JS_TRY(read_flag(interp, descriptor, "writable"));
    out.get = JS_TRY(read_field(interp, descriptor, "get"));
    // Absent and undefined both pass; any other non-callable, such as null or 5, throws.
    if (out.get && !out.get->is_undefined() && !out.get->is_function())
        return type_error("getter must be a function or undefined");
    out.set = JS_TRY(read_field(interp, descriptor, "set"));
    if (out.set && !out.set->is_undefined() && !out.set->is_function())
        return type_error("setter must be a function or undefined");
    // Tested last, so a descriptor mixing both forms, such as { get: f, value: 1 }, has had its
    // six fields read before it is rejected.
    if (out.is_accessor() && out.is_data())
        return type_error("property descriptor cannot specify both an accessor and a value or writable attribute");
    return out;
}

ObjId new_descriptor_object(Interpreter& interp) { return interp.objects.alloc_object(interp.intrinsics.object_prototype); }

// Takes the property by value so its contents can be moved into the new object. Moving out the
// value, getter or setter leaves the flags intact, which is why enumerable and configurable can
// still be read afterwards.
JsResult from_property_descriptor(Interpreter& interp, Property property) {
    ObjId object = new_descriptor_object(interp);
    auto put = [&](std::string_view key, JsValue value) {
        return stored(interp.objects.set_own_value(object, key, std::move(value)));
    };
    if (Property::Data* data = property.data_if()) {
        JS_TRY(put("value", std::move(data->value)));
        JS_TRY(put("writable", JsValue::boolean(data->writable)));
    } else {
        // Relies on a property being either data or accessor, so the pointer is not tested. A
        // missing half of the pair is reported as undefined rather than left out.
        Property::Accessor& accessor = *property.accessor_if();
        JS_TRY(put("get", accessor.get ? std::move(*accessor.get) : JsValue::undefined()));
        JS_TRY(put("set", accessor.set ? std::move(*accessor.set) : JsValue::undefined()));
    }
    JS_TRY(put("enumerable", JsValue::boolean(property.enumerable())));
    JS_TRY(put("configurable", JsValue::boolean(property.configurable())));
    return JsValue::object(object);
}

// Validates a request against the current property and stores the result. A refusal is a plain
// false, not an exception, which leaves the choice of throwing to the caller.
bool store_property(Interpreter& interp, ObjId object, const PropertyKey& key, const PropertyDescriptor& requested) {
    const PropertyKey::Symbol* symbol = key.symbol_if();
    const bool extensible = !interp.objects.record(object).non_extensible;
    if (!symbol) {
        // A String wrapper's code points and "length" are fixed and held by
        // the wrapper, not the map: only a request that changes nothing is
        // accepted, and nothing is stored for it.
        if (std::optional<Property> fixed = ObjectStore::string_wrapper_property(
                interp.objects.record(object), interp.objects.resolve_key(key.string_if()->text.view())))
            return validate_property_change(fixed, extensible, requested).has_value();
    }
    // Empty when the object has no such own key; whether the key may then be added depends on
    // extensible.
    std::optional<Property> current = symbol ? interp.objects.get_own_symbol_property(object, symbol->id)
                                             : interp.objects.get_own_property(object, key.string_if()->text.view());
    // The accepted property is complete, with the fields the request left out already settled, so
    // it is stored whole in place of the old one.
    std::optional<Property> accepted = validate_property_change(current, extensible, requested);
    if (!accepted) return false;
    if (symbol) {
        interp.objects.define_symbol_property(object, symbol->id, std::move(*accepted));
    } else {
        // A key the interner refuses is not stored; the definition still
        // answers true, and the next write of a new key meets the limit.
        (void)interp.objects.define_property(object, key.string_if()->text.view(), std::move(*accepted));
    }
    return true;
}

// Handles "length" and index keys of arrays. Both NotHandled returns come before the descriptor is
// read, so the caller can read it afterwards without running its getters twice.
JsExpected<DefineOutcome> define_array_property(Interpreter& interp, ObjId array, std::string_view key,
                                                ObjId descriptor) {
    const ObjectRecord& record = interp.objects.record(array);
    if (!record.elements) return DefineOutcome::NotHandled;
    auto outcome = [](bool defined) { return defined ? DefineOutcome::Defined : DefineOutcome::Refused; };
    if (key == "length") {
        PropertyDescriptor requested = JS_TRY(read_property_descriptor(interp, descriptor));
        return outcome(JS_TRY(array_set_length(interp, array, requested)));
    }
    std::optional<std::uint32_t> index = parse_array_index(key);
    if (!index) return DefineOutcome::NotHandled;
    // Refused before the descriptor is read, so none of its getters run for such an index.
    if (index_beyond_fixed_length(record, *index)) return DefineOutcome::Refused;
    PropertyDescriptor requested = JS_TRY(read_property_descriptor(interp, descriptor));
    return outcome(JS_TRY(array_define_index(interp, array, *index, requested)));
}

// An index lives in one of two places: a plain element slot, or an index descriptor when its
// attributes differ from those the integrity level implies. On an ordinary array, { value: 7 } at
// a new index defaults its flags to false and becomes a descriptor; with all three flags true it
// becomes a plain element. The fixed-length rule is not tested here, so callers apply
// index_beyond_fixed_length first.
JsExpected<bool> array_define_index(Interpreter& interp, ObjId array, std::uint32_t index,
                                    const PropertyDescriptor& requested) {
    ObjectRecord& record = interp.objects.record(array);
    std::optional<Property> accepted = validate_property_change(interp.objects.get_index_descriptor(array, index),
                                                                !record.non_extensible, requested);
    if (!accepted) return false;
    const Property::Data* data = accepted->data_if();
    if (data && matches_element_attributes(*data, record.element_integrity)) {
        // The cost grows with the slots stored before the index. It is charged before anything
        // changes, so a failed charge leaves the array as it was.
        JS_TRY(interp.charge_work(interp.objects.slots_stored_before(array, index), k_elements_per_step));
        // Without this, an index that returns to plain attributes would keep its old descriptor
        // beside the new element.
        record.index_descriptors.erase(index);
        JS_TRY(stored(interp.objects.set_element(array, index, data->value)));
        return true;
    }
    JS_TRY(stored(interp.objects.define_index_descriptor(array, index, std::move(*accepted))));
    return true;
}

// Returns false when the change is refused or when the cut stops short of the requested length;
// throws when the value is not a valid length.
JsExpected<bool> array_set_length(Interpreter& interp, ObjId array, const PropertyDescriptor& requested) {
    const Property current = current_length(interp.objects.record(array));
    // Without a value only the attributes can change, so no element is touched. Extensible is
    // passed as true because "length" already exists on an array and is never being added.
    if (!requested.value) {
        std::optional<Property> accepted = validate_property_change(current, true, requested);
        if (!accepted) return false;
        interp.objects.record(array).length_read_only = !accepted->data_if()->writable;
        return true;
    }
    // The value is converted twice, as ECMAScript prescribes, so a valueOf method runs twice. The
    // two results must agree: 3.5 becomes 3, -1 becomes 4294967295 and NaN becomes 0, and each
    // mismatch is a RangeError, while "5" gives 5 both times and passes.
    const double new_length = to_uint32(JS_TRY(interp.to_number(*requested.value)));
    const double number_length = JS_TRY(interp.to_number(*requested.value));
    if (new_length != number_length) return range_error("Invalid array length");

    // Validation must compare numbers, so the copy carries the converted length: a request of "5"
    // on an array of length 5 then counts as no change.
    PropertyDescriptor length_request = requested;
    length_request.value = JsValue::number(new_length);
    length_request.get.reset();
    length_request.set.reset();
    std::optional<Property> accepted = validate_property_change(current, true, length_request);
    if (!accepted) return false;
    // Charged before the cut, so a failed charge removes no elements.
    JS_TRY(interp.charge_work(interp.objects.slots_walked_by_cut(array, static_cast<std::uint64_t>(new_length)),
                              k_elements_per_step));
    StoreResult<std::uint64_t> reached =
        interp.objects.set_array_length(array, static_cast<std::uint64_t>(new_length));
    if (!reached) return std::unexpected(object_error_completion(reached.error()));
    // Set after the cut and even if the cut stopped early. If { value: 2, writable: false } stops
    // at 5, the length becomes read-only at 5 and the answer is false.
    interp.objects.record(array).length_read_only = !accepted->data_if()->writable;
    return static_cast<double>(*reached) == new_length;
}

// Numeric keys of a typed array are settled here and do not fall through to ordinary properties.
// "foo" and "01" are not canonical numbers and give NotHandled, while "1.5" and "-0" are canonical
// but not valid indices and give Refused. As with arrays, NotHandled is returned before the
// descriptor is read.
JsExpected<DefineOutcome> typed_array_define_own_property(Interpreter& interp, ObjId object, std::string_view key,
                                                          ObjId descriptor) {
    if (!interp.objects.typed_array_view(object).is_typed_array()) return DefineOutcome::NotHandled;
    std::optional<double> number = canonical_numeric_index_string(key);
    if (!number) return DefineOutcome::NotHandled;
    if (!is_valid_integer_index(interp.objects, object, *number)) return DefineOutcome::Refused;

    // Each attribute is tested before the next is read, in this order.
    for (std::string_view flag : {std::string_view("configurable"), std::string_view("enumerable")}) {
        std::optional<bool> present = JS_TRY(read_flag(interp, descriptor, flag));
        // True only for a flag that is present and false; an absent optional does not equal false,
        // so a missing flag passes.
        if (present == false) return DefineOutcome::Refused;
    }
    // Presence alone refuses the request, even { get: undefined }, and neither field's value is
    // read.
    if (JS_TRY(interp.ordinary_has_property(descriptor, "get")) ||
        JS_TRY(interp.ordinary_has_property(descriptor, "set")))
        return DefineOutcome::Refused;
    if (JS_TRY(read_flag(interp, descriptor, "writable")) == false) return DefineOutcome::Refused;
    std::optional<JsValue> value = JS_TRY(read_field(interp, descriptor, "value"));
    // The attributes fit and there is no value to write, so the element stays as it is.
    if (!value) return DefineOutcome::Defined;

    const ElementKind kind = interp.objects.typed_array_view(object).element_kind;
    NumericValue converted;
    // The element kind picks the conversion, and a failed conversion leaves before any byte is
    // written.
    if (is_bigint_kind(kind)) {
        JsValue big = JS_TRY(interp.to_bigint(std::move(*value)));
        converted = big.as_bigint();
    } else {
        converted = JS_TRY(interp.to_number(std::move(*value)));
    }
    // The conversion may have run script that detached or shrank the buffer.
    if (is_valid_integer_index(interp.objects, object, *number)) {
        // Fetched again after the conversion so the offset and buffer are current. When the index
        // is no longer valid the write is skipped, yet the answer is still Defined.
        const TypedArrayView view = interp.objects.typed_array_view(object);
        write_buffer_element(interp.objects, view.buffer, view.byte_offset, view.element_kind,
                             static_cast<std::uint64_t>(*number), converted);
    }
    return DefineOutcome::Defined;
}

// Tries the typed-array rules, then the array rules, then the ordinary store. Symbol keys go
// straight to the last. False means the definition was refused; exceptions travel separately
// through JS_TRY.
JsExpected<bool> define_property_from_object(Interpreter& interp, ObjId object, const PropertyKey& key,
                                             ObjId descriptor) {
    if (const PropertyKey::String* text = key.string_if()) {
        for (auto special : {typed_array_define_own_property, define_array_property}) {
            DefineOutcome outcome = JS_TRY(special(interp, object, text->text.view(), descriptor));
            if (outcome != DefineOutcome::NotHandled) return outcome == DefineOutcome::Defined;
        }
    }
    PropertyDescriptor requested = JS_TRY(read_property_descriptor(interp, descriptor));
    return store_property(interp, object, key, requested);
}

namespace {

// A descriptor object { value, writable: true, enumerable: true,
// configurable: true }.
JsExpected<ObjId> plain_data_descriptor(Interpreter& interp, JsValue value) {
    // Built as a real object because the proxy and typed-array definitions take the id of a
    // descriptor object, not a PropertyDescriptor.
    ObjId descriptor = new_descriptor_object(interp);
    JS_TRY(stored(interp.objects.set_own_value(descriptor, "value", std::move(value))));
    for (std::string_view flag : {"writable", "enumerable", "configurable"})
        JS_TRY(stored(interp.objects.set_own_value(descriptor, flag, JsValue::boolean(true))));
    return descriptor;
}

}  // namespace

// Defines a writable, enumerable, configurable property by the route that suits the base: proxy,
// typed-array element, array, then ordinary object. A base that is not an object gives false, not
// an exception.
JsExpected<bool> create_data_property(Interpreter& interp, const JsValue& base, std::string_view key, JsValue value) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(base)) {
        ObjId descriptor = JS_TRY(plain_data_descriptor(interp, std::move(value)));
        return define_own_property(interp, *proxy, PropertyKey::string(JsString(key)), descriptor);
    }
    std::optional<ObjId> object = own_object_of(interp, base);
    if (!object) return false;
    if (interp.objects.typed_array_view(*object).is_typed_array() && canonical_numeric_index_string(key)) {
        // An element is written through the typed-array definition; a
        // record entry under a numeric key would never be read.
        ObjId descriptor = JS_TRY(plain_data_descriptor(interp, std::move(value)));
        // The test above matches the one that makes the typed-array definition answer NotHandled,
        // so only Defined or Refused can come back here.
        return JS_TRY(typed_array_define_own_property(interp, *object, key, descriptor)) == DefineOutcome::Defined;
    }
    // Filled in directly, with get and set left absent, so these routes need no descriptor object
    // and no field reads.
    PropertyDescriptor requested;
    requested.value = std::move(value);
    requested.writable = requested.enumerable = requested.configurable = true;
    const ObjectRecord& record = interp.objects.record(*object);
    if (record.elements) {
        // "length" is neither enumerable nor configurable, so this request, which asks for both,
        // is refused. The value is still converted first, so 3.5 throws a RangeError while 2 gives
        // false.
        if (key == "length") return array_set_length(interp, *object, requested);
        if (std::optional<std::uint32_t> index = parse_array_index(key)) {
            // Repeats the test made in define_array_property, since array_define_index leaves it
            // to its callers.
            if (index_beyond_fixed_length(record, *index)) return false;
            return array_define_index(interp, *object, *index, requested);
        }
    }
    // Also reached by arrays for keys that are neither "length" nor an index, and by typed arrays
    // for non-numeric keys.
    return store_property(interp, *object, PropertyKey::string(JsString(key)), requested);
}

}  // namespace js
