// The Object constructor: its call, the descriptor statics (create,
// defineProperty, defineProperties, getOwnPropertyDescriptor,
// getOwnPropertyDescriptors) and the registration of all statics.

#include "builtins/object.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builtins/object_support.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/property_definition.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

JsValue new_plain_object(Interpreter& interp) {
    return JsValue::object(interp.objects.alloc_object(interp.intrinsics.object_prototype));
}

JsExpected<void> stored(StoreResult<void> result) {
    if (!result) return std::unexpected(object_error_completion(result.error()));
    return {};
}

std::unexpected<EngineError> cannot_redefine(const PropertyKey& key) {
    return type_error("Cannot redefine property: " + key_message_text(key));
}

// A descriptor object for a property, or undefined.
JsResult descriptor_or_undefined(Interpreter& interp, std::optional<Property> property) {
    if (!property) return JsValue::undefined();
    return from_property_descriptor(interp, std::move(*property));
}

// Sets a descriptor object on the result of getOwnPropertyDescriptors.
JsExpected<void> put_descriptor(Interpreter& interp, ObjId result, const PropertyKey& key, Property property) {
    JsValue descriptor = JS_TRY(from_property_descriptor(interp, std::move(property)));
    if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
        interp.objects.set_symbol_value(result, symbol->id, std::move(descriptor));
        return {};
    }
    return stored(interp.objects.set_own_value(result, key.string_if()->text.view(), std::move(descriptor)));
}

// Hands `define` each enumerable own string key of a descriptor map that
// is a proxy with the value under it, asking the traps in the order the
// map is read: "ownKeys" once, then per string key
// "getOwnPropertyDescriptor" and, for an enumerable property, "get";
// `define` takes each key before the next is asked about. Symbol keys are
// passed over, as for any other map.
template <class Define>
JsExpected<void> for_each_proxy_descriptor(Interpreter& interp, ObjId proxy, const JsValue& properties,
                                           Define&& define) {
    const std::vector<PropertyKey> keys = JS_TRY(interp.guarded([&] { return proxy_own_keys(interp, proxy); }));
    for (const PropertyKey& key : keys) {
        JS_TRY(interp.charge_step());
        const PropertyKey::String* name = key.string_if();
        if (!name) continue;
        const std::optional<Property> own = JS_TRY(value_get_own_property(interp, properties, key));
        if (!own || !own->enumerable()) continue;
        JsValue attributes = JS_TRY(interp.get_v(properties, name->text.view()));
        JS_TRY(define(name->text, std::move(attributes)));
    }
    return {};
}

}  // namespace

// --- Call ------------------------------------------------------------------------------

JsResult object_call(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (!args.empty() && !args[0].is_nullish()) return interp.to_object(args[0]);
    return new_plain_object(interp);
}

// --- Descriptor statics --------------------------------------------------------------------

JsResult object_create(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& prototype = argument(args, 0);
    if (!is_prototype_value(prototype)) return type_error("Object.create proto must be an object or null");
    const std::optional<ObjId> link = JS_TRY(prototype_link(interp, prototype));
    const ObjId created = interp.objects.alloc_object(link);

    const JsValue& properties = argument(args, 1);
    if (!properties.is_object()) return JsValue::object(created);
    const auto define = [&](const JsString& name, const JsValue& attributes) -> JsExpected<void> {
        if (!attributes.is_object()) return type_error("Property description must be an object");
        PropertyDescriptor requested = JS_TRY(read_property_descriptor(interp, attributes.as_object()));
        if (!store_property(interp, created, PropertyKey::string(name), requested))
            return type_error("Cannot define property " + std::string(name.view()));
        return {};
    };
    if (const std::optional<ObjId> proxy = interp.proxy_id_of(properties)) {
        JS_TRY(for_each_proxy_descriptor(interp, *proxy, properties, define));
        return JsValue::object(created);
    }
    const ObjId source = properties.as_object();
    const std::vector<JsString> names = JS_TRY(interp.list_enumerable_keys(source));
    for (const JsString& name : names) JS_TRY(define(name, JS_TRY(interp.ordinary_get(source, name.view(), properties))));
    return JsValue::object(created);
}

JsResult object_define_property(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& target = argument(args, 0);
    if (std::optional<ObjId> proxy = interp.proxy_id_of(target)) {
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        const ObjId descriptor = JS_TRY(require_descriptor_object(interp, argument(args, 2)));
        if (!JS_TRY(define_own_property(interp, *proxy, key, descriptor)))
            return type_error("Object.defineProperty on proxy was rejected by the trap");
        return target;
    }
    // The target is checked before the key is converted.
    const ObjId object =
        JS_TRY(check_define_property_target(interp, args.empty() ? std::nullopt : std::optional<JsValue>(args[0])));
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
    const ObjId descriptor = JS_TRY(require_descriptor_object(interp, argument(args, 2)));
    if (const PropertyKey::String* text = key.string_if()) {
        DefineOutcome typed = JS_TRY(typed_array_define_own_property(interp, object, text->text.view(), descriptor));
        if (typed == DefineOutcome::Defined) return target;
        if (typed == DefineOutcome::Refused)
            return type_error("cannot define a TypedArray integer-indexed property (out of bounds, or not a "
                              "configurable, enumerable, writable data descriptor)");
        DefineOutcome array = JS_TRY(define_array_property(interp, object, text->text.view(), descriptor));
        if (array == DefineOutcome::Defined) return target;
        if (array == DefineOutcome::Refused) return cannot_redefine(key);
    }
    PropertyDescriptor requested = JS_TRY(read_property_descriptor(interp, descriptor));
    if (!store_property(interp, object, key, requested)) return cannot_redefine(key);
    return target;
}

JsResult object_define_properties(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& target = argument(args, 0);
    const ObjId object =
        JS_TRY(check_define_property_target(interp, args.empty() ? std::nullopt : std::optional<JsValue>(args[0])));
    // A proxy target is defined through its traps, not on its own record.
    const std::optional<ObjId> proxy = interp.proxy_id_of(target);
    JsValue properties = JS_TRY(interp.to_object(argument(args, 1)));
    const auto define = [&](const JsString& name, const JsValue& attributes) -> JsExpected<void> {
        const PropertyKey key = PropertyKey::string(name);
        const ObjId descriptor = JS_TRY(require_descriptor_object(interp, attributes));
        if (proxy) {
            if (!JS_TRY(define_own_property(interp, *proxy, key, descriptor))) return cannot_redefine(key);
            return {};
        }
        DefineOutcome typed = JS_TRY(typed_array_define_own_property(interp, object, name.view(), descriptor));
        if (typed == DefineOutcome::Refused) return type_error("cannot define a TypedArray integer-indexed property");
        if (typed == DefineOutcome::Defined) return {};
        DefineOutcome array = JS_TRY(define_array_property(interp, object, name.view(), descriptor));
        if (array == DefineOutcome::Refused) return cannot_redefine(key);
        if (array == DefineOutcome::Defined) return {};
        PropertyDescriptor requested = JS_TRY(read_property_descriptor(interp, descriptor));
        if (!store_property(interp, object, key, requested)) return cannot_redefine(key);
        return {};
    };
    if (const std::optional<ObjId> map_proxy = interp.proxy_id_of(properties)) {
        JS_TRY(for_each_proxy_descriptor(interp, *map_proxy, properties, define));
        return target;
    }
    const ObjId source = properties.is_function() ? JS_TRY(interp.function_object(properties.as_function()))
                                                  : properties.as_object();
    const std::vector<JsString> names = JS_TRY(interp.list_enumerable_keys(source));
    for (const JsString& name : names) JS_TRY(define(name, JS_TRY(interp.get_v(properties, name.view()))));
    return target;
}

JsResult object_get_own_property_descriptor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (args.empty()) return JsValue::undefined();
    // A string's code points and "length" are the own properties of its
    // wrapper.
    const JsValue target = args[0].is_string() ? JS_TRY(interp.to_object(args[0])) : args[0];
    if (std::optional<ObjId> proxy = interp.proxy_id_of(target)) {
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        std::optional<Property> own = JS_TRY(interp.guarded([&] { return get_own_property(interp, *proxy, key); }));
        return descriptor_or_undefined(interp, std::move(own));
    }
    if (!target.is_object() && !target.is_function()) return JsValue::undefined();
    const ObjId object = target.is_function() ? JS_TRY(interp.function_object(target.as_function())) : target.as_object();
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
    if (const PropertyKey::Symbol* symbol = key.symbol_if())
        return descriptor_or_undefined(interp, interp.objects.get_own_symbol_property(object, symbol->id));
    return descriptor_or_undefined(interp, interp.ordinary_get_own_property(object, key.string_if()->text.view()));
}

JsResult object_get_own_property_descriptors(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const ObjId result = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    const JsValue target = argument(args, 0).is_string() ? JS_TRY(interp.to_object(argument(args, 0))) : argument(args, 0);
    if (std::optional<ObjId> proxy = interp.proxy_id_of(target)) {
        std::vector<PropertyKey> keys = JS_TRY(interp.guarded([&] { return proxy_own_keys(interp, *proxy); }));
        for (const PropertyKey& key : keys) {
            JS_TRY(interp.charge_step());
            std::optional<Property> own =
                JS_TRY(interp.guarded([&] { return get_own_property(interp, *proxy, key); }));
            if (own) JS_TRY(put_descriptor(interp, result, key, std::move(*own)));
        }
        return JsValue::object(result);
    }
    if (!target.is_object() && !target.is_function()) return JsValue::object(result);
    const ObjId object = target.is_function() ? JS_TRY(interp.function_object(target.as_function())) : target.as_object();
    // own_property_keys: the string keys, "length" of an array, then the
    // symbols, in property order.
    const std::vector<PropertyKey> keys = JS_TRY(interp.list_own_keys(object));
    for (const PropertyKey& key : keys) {
        // A descriptor object made per key.
        JS_TRY(interp.charge_step());
        std::optional<Property> own;
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
            own = interp.objects.get_own_symbol_property(object, symbol->id);
        } else {
            own = interp.ordinary_get_own_property(object, key.string_if()->text.view());
        }
        if (own) JS_TRY(put_descriptor(interp, result, key, std::move(*own)));
    }
    return JsValue::object(result);
}

// --- Registration ----------------------------------------------------------------------------

VARN_EVERY_RUN void init_object(Interpreter& interp) {
    static constexpr realm::NativeSpec k_statics[] = {
        {"keys", object_keys, 1},
        {"values", object_values, 1},
        {"entries", object_entries, 1},
        {"assign", object_assign, 2},
        {"getPrototypeOf", object_get_prototype_of, 1},
        {"setPrototypeOf", object_set_prototype_of, 2},
        {"freeze", object_freeze, 1},
        {"seal", object_seal, 1},
        {"preventExtensions", object_prevent_extensions, 1},
        {"isFrozen", object_is_frozen, 1},
        {"isSealed", object_is_sealed, 1},
        {"isExtensible", object_is_extensible, 1},
        {"create", object_create, 2},
        {"is", object_is, 2},
        {"getOwnPropertyNames", object_get_own_property_names, 1},
        {"getOwnPropertySymbols", object_get_own_property_symbols, 1},
        {"getOwnPropertyDescriptor", object_get_own_property_descriptor, 2},
        {"getOwnPropertyDescriptors", object_get_own_property_descriptors, 1},
        {"defineProperty", object_define_property, 3},
        {"defineProperties", object_define_properties, 2},
        {"fromEntries", object_from_entries, 1},
        {"hasOwn", object_has_own, 2},
        {"groupBy", object_group_by, 2, realm::k_collects},
    };
    const std::uint32_t constructor = realm::make_native(interp, object_call, "Object", 1);
    interp.intrinsics.object_constructor = constructor;
    const ObjId own = realm::function_object_of(interp, constructor);
    realm::define_methods(interp, own, k_statics);
    if (interp.intrinsics.object_prototype) {
        const ObjId prototype = *interp.intrinsics.object_prototype;
        realm::define_value(interp, own, "prototype", JsValue::object(prototype), realm::Attributes::C);
        realm::define_value(interp, prototype, "constructor", JsValue::function(constructor));
    }
    realm::declare_global(interp, "Object", JsValue::function(constructor));
}

}  // namespace js
