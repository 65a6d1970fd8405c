// The shared ground of the Array natives: conversions of lengths and
// positions, result arrays, and the delete that throws.

#include "builtins/array_common.hpp"

#include <cmath>
#include <utility>

#include "builtins/array_constructor.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/function_record.hpp"
#include "interpreter/property_definition.hpp"
#include "runtime/native_stack.hpp"

namespace js {

namespace {

// The hashing of an index's text is priced by its length: never a step.
static_assert(k_hashed_bytes_per_step > 16, "an index key's hashing would cost a step");

// The stored element `index` of an object whose kind routes no key: what a
// lookup of the index finds at once on the object itself.
const JsValue* own_plain_element(const Interpreter& interp, const JsValue& object, std::uint64_t index) {
    if (!object.is_object() || index >= k_max_elements) return nullptr;
    const ObjId id = object.as_object();
    if (interp.objects.record(id).kind) return nullptr;
    return interp.objects.own_element(id, static_cast<std::uint32_t>(index));
}

}  // namespace

const ObjectRecord* cuttable_array(const Interpreter& interp, const JsValue& object) {
    if (!object.is_object()) return nullptr;
    const ObjectRecord& record = interp.objects.record(object.as_object());
    if (!record.elements || record.kind || record.lazy_tag != 0 || record.length_read_only ||
        record.element_integrity != ElementIntegrity::None || !record.index_descriptors.empty())
        return nullptr;
    return &record;
}

bool elements_in_place(const Interpreter& interp, const JsValue& object) {
    const ObjectRecord* record = cuttable_array(interp, object);
    return record &&
           interp.objects.unseen_element_adds(object.as_object(), record->elements->size(), 0).has_value();
}

JsExpected<std::uint64_t> length_of_array_like(Interpreter& interp, const JsValue& object) {
    return length_of_array_like(interp, object, elements_in_place(interp, object));
}

JsExpected<std::uint64_t> length_of_array_like(Interpreter& interp, const JsValue& object, bool in_place) {
    // An array's "length" is its slot count, found at once on the record
    // itself: the Get's step, and no conversion.
    if (in_place && cuttable_array(interp, object)) {
        const std::uint64_t length = interp.objects.array_length(object.as_object());
        JS_TRY(interp.charge_step());
        return length;
    }
    JsValue length = JS_TRY(interp.get_v(object, "length"));
    double number = JS_TRY(interp.to_number(std::move(length)));
    if (!(number > 0)) return std::uint64_t{0};  // NaN, zeros, negatives
    // Compared as doubles before converting: +Infinity and huge values
    // saturate instead of overflowing the conversion.
    if (number >= static_cast<double>(k_max_safe_length)) return k_max_safe_length;
    return static_cast<std::uint64_t>(std::floor(number));
}

std::uint64_t clamp_relative(double relative, std::uint64_t length) {
    const auto whole = static_cast<double>(length);
    if (relative < 0) {
        if (-relative >= whole) return 0;  // -Infinity included
        return length - static_cast<std::uint64_t>(-relative);
    }
    if (relative >= whole) return length;  // +Infinity included
    return static_cast<std::uint64_t>(relative);
}

JsExpected<std::uint64_t> relative_index(Interpreter& interp, const JsValue& argument, std::uint64_t length) {
    double relative = JS_TRY(to_integer_or_infinity(interp, argument));
    return clamp_relative(relative, length);
}

JsResult array_create(Interpreter& interp, double length) {
    StoreResult<ObjId> made =
        interp.objects.alloc_array_with_length(interp.intrinsics.array_prototype, JsValue::number(length));
    if (!made) return std::unexpected(object_error_completion(made.error()));
    return JsValue::object(*made);
}

JsResult array_from_values(Interpreter& interp, std::vector<JsValue> values) {
    if (values.size() > k_max_elements) return range_error("Invalid array length");
    std::vector<ElementSlots::Slot> slots;
    slots.reserve(values.size());
    for (JsValue& value : values) slots.emplace_back(std::move(value));
    return JsValue::object(
        interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots(std::move(slots))));
}

namespace {

// Whether `value` is a builtin whose native is the getter of
// Array[Symbol.species]: a call of it answers its receiver and makes nothing.
bool is_realm_species_getter(const Interpreter& interp, const std::optional<JsValue>& value) {
    if (!value || !value->is_function() || value->as_function() >= interp.functions.size()) return false;
    const auto* builtin = interp.functions[value->as_function()].as<FunctionRecord::Builtin>();
    return builtin && builtin->native == array_species_getter;
}

// Whether ArraySpeciesCreate of `source` comes to the realm's Array
// constructor making an array with %Array.prototype%: `source` is an
// ordinary array linked to %Array.prototype% with no "constructor" of its
// own, the prototype's "constructor" is %Array% as data, %Array%'s @@species
// is the realm's getter and its "prototype" is %Array.prototype% as data.
// Reads only: no record here is lazy, so the lookups make nothing.
bool species_is_realm_array(const Interpreter& interp, const JsValue& source) {
    const Intrinsics& in = interp.intrinsics;
    if (!source.is_object() || !in.array_prototype || !in.array_constructor) return false;
    const ObjectRecord& record = interp.objects.record(source.as_object());
    if (!record.elements || record.kind || record.lazy_tag != 0 || record.prototype != in.array_prototype)
        return false;
    const ObjectRecord& prototype = interp.objects.record(*in.array_prototype);
    if (prototype.lazy_tag != 0) return false;
    const std::optional<KeyId> constructor_key = interp.objects.resolve_key("constructor").id;
    if (!constructor_key || record.properties.contains(*constructor_key)) return false;
    const ConstPropertyRef found = prototype.properties.find(*constructor_key);
    const JsValue* constructor = found ? found.value() : nullptr;
    if (!constructor || !constructor->is_function() || constructor->as_function() != *in.array_constructor)
        return false;
    const ObjId array_object = interp.functions[*in.array_constructor].object();
    const ObjectRecord& array = interp.objects.record(array_object);
    if (array.lazy_tag != 0) return false;
    const Property* species = array.symbol_properties.find(interp.symbol(WellKnownSymbol::Species));
    const Property::Accessor* getter = species ? species->accessor_if() : nullptr;
    if (!getter || !is_realm_species_getter(interp, getter->get)) return false;
    const std::optional<KeyId> prototype_key = interp.objects.resolve_key("prototype").id;
    if (!prototype_key) return false;
    const ConstPropertyRef link_property = array.properties.find(*prototype_key);
    const JsValue* link = link_property ? link_property.value() : nullptr;
    return link && link->is_object() && link->as_object() == *in.array_prototype;
}

// The general path below for a source species_is_realm_array accepts, with
// its charges in their order: the Get of "constructor" (a step; the key's
// hashing and the one link climbed cost none), the call of the @@species
// getter (a call level's depth test), the construction's native stack test,
// its Get of "prototype" (a step), and the argument list construction holds
// while the array is made.
JsResult realm_array_species_create(Interpreter& interp, std::uint64_t length) {
    static_assert(k_near_hops > 1, "the climb to Array.prototype would cost a step");
    JS_TRY(interp.charge_step());
    JS_TRY(interp.enter_call());
    interp.leave_call();
    std::vector<JsValue> args;
    args.push_back(length_value(length));
    if (native_stack_exhausted()) [[unlikely]]
        return range_error(std::string(k_call_depth_message));
    JS_TRY(interp.charge_step());
    StoreResult<ObjId> made = interp.objects.alloc_array_with_length(interp.intrinsics.array_prototype, args[0]);
    if (!made) return std::unexpected(object_error_completion(made.error()));
    return JsValue::object(*made);
}

}  // namespace

JsResult array_species_create(Interpreter& interp, const JsValue& source, std::uint64_t length) {
    if (species_is_realm_array(interp, source)) return realm_array_species_create(interp, length);
    if (!JS_TRY(interp.is_array(source))) return array_create(interp, static_cast<double>(length));
    JsValue constructor = JS_TRY(interp.get_v(source, "constructor"));
    if (constructor.is_object() || constructor.is_function()) {
        constructor = JS_TRY(interp.get_symbol(constructor, interp.symbol(WellKnownSymbol::Species)));
        if (constructor.is_null()) constructor = JsValue::undefined();
    }
    if (constructor.is_undefined()) return array_create(interp, static_cast<double>(length));
    if (!constructor.is_function() || !is_constructor(interp, constructor))
        return type_error("Array species is not a constructor");
    std::vector<JsValue> args;
    args.push_back(length_value(length));
    return construct(interp, constructor.as_function(), std::move(args), constructor.as_function());
}

JsExpected<void> create_element_or_throw(Interpreter& interp, const JsValue& target, std::string_view key,
                                         JsValue value) {
    if (!JS_TRY(create_data_property(interp, target, key, std::move(value))))
        return type_error("Cannot create property '" + std::string(key) + "'");
    return {};
}

JsExpected<void> create_element_or_throw(Interpreter& interp, const JsValue& target, std::uint64_t index,
                                         JsValue value, bool in_place) {
    // A new data element with every attribute is an element of the array's
    // own attributes: nothing to validate against and nothing to refuse.
    const ObjectRecord* record = in_place ? cuttable_array(interp, target) : nullptr;
    if (record && !record->non_extensible && index < k_max_elements) {
        const ObjId id = target.as_object();
        JS_TRY(interp.charge_work(interp.objects.slots_stored_before(id, index), k_elements_per_step));
        StoreResult<void> stored = interp.objects.set_element(id, index, std::move(value));
        if (!stored) return std::unexpected(object_error_completion(stored.error()));
        return {};
    }
    return create_element_or_throw(interp, target, index_key(index), std::move(value));
}

JsExpected<void> array_delete_property_or_throw(Interpreter& interp, const JsValue& object, std::string_view key) {
    JS_TRY(interp.charge_step());
    bool deleted = false;
    if (std::optional<ObjId> proxy = interp.proxy_id_of(object)) {
        deleted = JS_TRY(interp.delete_property(*proxy, PropertyKey::string(JsString(key))));
    } else {
        ObjId id = object.is_object() ? object.as_object() : JS_TRY(interp.function_object(object.as_function()));
        deleted = interp.ordinary_delete(id, key);
    }
    if (!deleted) return type_error("Cannot delete property '" + std::string(key) + "'");
    return {};
}

JsExpected<std::optional<JsValue>> present_element(Interpreter& interp, const JsValue& object, std::uint64_t index,
                                                   bool in_place) {
    if (const JsValue* own = in_place ? own_plain_element(interp, object, index) : nullptr) {
        JsValue value = *own;
        JS_TRY(interp.charge_step());
        JS_TRY(interp.charge_step());
        return std::optional<JsValue>(std::move(value));
    }
    const std::string key = index_key(index);
    if (!JS_TRY(interp.has_property(object, key))) return std::optional<JsValue>();
    return std::optional<JsValue>(JS_TRY(interp.get_v(object, key)));
}

JsResult element_at(Interpreter& interp, const JsValue& object, std::uint64_t index, bool in_place) {
    if (const JsValue* own = in_place ? own_plain_element(interp, object, index) : nullptr) {
        JsValue value = *own;
        JS_TRY(interp.charge_step());
        return value;
    }
    return interp.get_v(object, index_key(index));
}

JsExpected<void> delete_element_or_throw(Interpreter& interp, const JsValue& object, std::uint64_t index,
                                         bool in_place) {
    if (in_place && index < k_max_elements && cuttable_array(interp, object)) {
        JS_TRY(interp.charge_step());
        const ObjId id = object.as_object();
        if (interp.objects.own_element(id, static_cast<std::uint32_t>(index)))
            interp.objects.remove_element(id, static_cast<std::uint32_t>(index));
        return {};
    }
    return array_delete_property_or_throw(interp, object, index_key(index));
}

JsExpected<void> cut_length_or_throw(Interpreter& interp, const JsValue& object, std::uint64_t new_length,
                                     bool in_place) {
    const ObjectRecord* record = in_place ? cuttable_array(interp, object) : nullptr;
    if (record && new_length <= record->elements->size()) {
        JS_TRY(interp.charge_step());
        StoreResult<std::uint64_t> cut = interp.objects.set_array_length(object.as_object(), new_length);
        if (!cut) return std::unexpected(object_error_completion(cut.error()));
        return {};
    }
    return interp.set_property(object, "length", length_value(new_length));
}

JsExpected<std::uint32_t> require_callback(std::span<const JsValue> args, std::string_view method) {
    if (args.empty() || !args[0].is_function()) return type_error(std::string(method) + " requires a callback function");
    return args[0].as_function();
}

}  // namespace js
