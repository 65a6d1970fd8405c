// %Object.prototype%: toString with its builtin tags, toLocaleString,
// valueOf, the single-key tests, the "__proto__" accessor and the legacy
// accessor methods.

#include "builtins/object_prototype.hpp"

#include <string>
#include <utility>

#include "builtins/object_support.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/property_definition.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/buffers.hpp"
#include "runtime/invariant.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The natives here accept whatever `this` a script hands them: they convert it where needed, turn
// the key argument into a PropertyKey, then read or define on the record that own_record picks. A
// proxy is sent to the proxy-aware helpers where a native tells it apart. JS_TRY returns an error
// completion at once, so the order of the conversions decides which error a script sees. The four
// legacy accessor methods share two bodies, told apart by AccessorHalf. init_object_prototype
// hangs everything on the intrinsic prototype, which must exist by then.
std::string_view wrapper_tag(const JsValue& primitive) {
    switch (primitive.kind()) {
    case JsValue::Kind::Bool: return "Boolean";
    case JsValue::Kind::Number: return "Number";
    case JsValue::Kind::Str: return "String";
    default: return "Object";
    }
}

// Functions are a value kind of their own, so they are tested before is_object. A primitive is
// tagged like its wrapper: 5 and a wrapper around 5 both give "Number", while a symbol falls to
// "Object". Arrays are not recognised here; the caller has to test for them first.
std::string_view builtin_tag(const Interpreter& interp, const JsValue& value) {
    if (value.is_function()) return "Function";
    if (!value.is_object()) return wrapper_tag(value);
    const ObjId id = value.as_object();
    if (const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(id)) return wrapper_tag(wrapper->value);
    if (interp.objects.kind_if<ObjectKind::RegExp>(id)) return "RegExp";
    if (interp.objects.kind_if<ObjectKind::Date>(id)) return "Date";
    if (interp.objects.kind_if<ObjectKind::Error>(id)) return "Error";
    if (interp.objects.kind_if<ObjectKind::Arguments>(id)) return "Arguments";
    return "Object";
}

// The record an object or function value keeps its own properties in.
JsExpected<ObjId> own_record(const Interpreter& interp, const JsValue& value) {
    // Finding a function's object can fail, hence the JsExpected result. Anything else is taken to
    // be an object, so callers must have converted or refused primitives before.
    if (value.is_function()) return interp.function_object(value.as_function());
    return value.as_object();
}

// A prototype as scripts see it: a function's own object is the function.
JsValue visible_prototype(Interpreter& interp, const JsValue& prototype) {
    // Null, the end of a chain, and a value that is already a function need no translation.
    if (!prototype.is_object()) return prototype;
    return get_prototype_of(interp, std::optional<ObjId>(prototype.as_object()));
}

// The accessor-only definition of the legacy definers on a non-proxy
// record: an accessor never fits a typed-array element, and array keys go
// through the array definitions so that no plain-map entry shadows an
// element.
JsExpected<bool> define_legacy_accessor(Interpreter& interp, ObjId object, const PropertyKey& key,
                                        const PropertyDescriptor& requested) {
    // A symbol is neither an element index nor "length", so symbol keys go straight to
    // store_property.
    if (const PropertyKey::String* text = key.string_if()) {
        const std::string_view name = text->text.view();
        // Refuses every canonical numeric name, not just indices in range: "1.5" is turned down as
        // well. The caller makes a TypeError of the false.
        if (interp.objects.typed_array_view(object).is_typed_array() && canonical_numeric_index_string(name))
            return false;
        const ObjectRecord& record = interp.objects.record(object);
        if (record.elements) {
            if (name == "length") return array_set_length(interp, object, requested);
            if (std::optional<std::uint32_t> index = parse_array_index(name)) {
                // A read-only length forbids growth but not redefinition: with 3 elements, index 3
                // is refused, while index 2 still goes on to array_define_index.
                if (*index >= record.elements->size() && record.length_read_only) return false;
                return array_define_index(interp, object, *index, requested);
            }
        }
    }
    return store_property(interp, object, key, requested);
}

}  // namespace

// A primitive comes back as its wrapper object and an object as itself; null and undefined fail in
// the conversion.
JsResult object_prototype_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return interp.to_object(this_value);
}

JsResult object_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // Undefined and null are answered first because the symbol lookup below needs a value that can
    // have properties.
    if (this_value.is_undefined()) return JsValue::string("[object Undefined]");
    if (this_value.is_null()) return JsValue::string("[object Null]");
    // Asked through the interpreter rather than by object kind, since a proxy for an array counts
    // as an array too; the question itself can fail.
    const bool array = JS_TRY(interp.is_array(this_value));
    std::string tag(array ? std::string_view("Array") : builtin_tag(interp, this_value));
    JsValue own_tag = JS_TRY(interp.get_symbol(this_value, interp.symbol(WellKnownSymbol::ToStringTag)));
    // Only a string replaces the builtin tag. A plain object whose tag property is "X" gives
    // "[object X]"; with the number 5 there it stays "[object Object]".
    if (own_tag.is_string()) tag = own_tag.as_string().view();
    return JsValue::string("[object " + tag + "]");
}

JsResult object_prototype_to_locale_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsValue method = JS_TRY(interp.get_v(this_value, "toString"));
    if (!method.is_function()) return type_error("toLocaleString: 'toString' is not a function");
    // The original `this` is passed on, not a wrapper, so a strict toString sees the primitive
    // itself.
    return interp.call_function(method.as_function(), std::move(this_value), {});
}

JsResult object_prototype_has_own_property(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // The key first: its conversion error wins over an undefined this.
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 0)));
    JsValue object = JS_TRY(interp.to_object(this_value));
    // Works for ordinary objects and proxies alike; a proxy's trap may run and throw here.
    std::optional<Property> own = JS_TRY(value_get_own_property(interp, object, key));
    // Presence alone counts: a property that holds undefined still gives true.
    return JsValue::boolean(own.has_value());
}

JsResult object_prototype_property_is_enumerable(Interpreter& interp, JsValue this_value,
                                                 std::span<const JsValue> args) {
    // Converted before `this`, as in hasOwnProperty, so a throwing key conversion is reported
    // first.
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 0)));
    JsValue object = JS_TRY(interp.to_object(this_value));
    std::optional<Property> own;
    // A proxy has to be asked through its trap; the record lookups below would bypass it.
    if (interp.proxy_id_of(object)) {
        own = JS_TRY(value_get_own_property(interp, object, key));
    } else {
        const ObjId record = JS_TRY(own_record(interp, object));
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
            own = interp.objects.get_own_symbol_property(record, symbol->id);
        } else {
            // One lookup; typed-array elements count as enumerable own keys.
            own = interp.ordinary_get_own_property(record, key.string_if()->text.view());
        }
    }
    // A missing property gives false rather than an error, and the first test guards the access to
    // the empty optional.
    return JsValue::boolean(own && own->enumerable());
}

JsResult object_prototype_is_prototype_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const JsValue& value = argument(args, 0);
    // Tested before `this` is converted, so a primitive argument gives false even when `this` is
    // null, where to_object would throw.
    if (!value.is_object() && !value.is_function()) return JsValue::boolean(false);
    JsValue object = JS_TRY(interp.to_object(this_value));
    // Links are reported as objects, a function's as its own object.
    const ObjId wanted = JS_TRY(own_record(interp, object));
    return JsValue::boolean(JS_TRY(prototype_chain_holds(interp, value, wanted)));
}

JsResult object_prototype_get_proto(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    JsValue object = JS_TRY(interp.to_object(this_value));
    JsValue prototype = JS_TRY(get_prototype_of(interp, object));
    // The link may name a function's own object; scripts must get the function itself, or
    // comparing it with the function would fail.
    return visible_prototype(interp, prototype);
}

JsResult object_prototype_set_proto(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // Only null and undefined throw; other primitives are let through and ignored further down.
    if (this_value.is_nullish()) return type_error("Object.prototype.__proto__ setter called on null or undefined");
    const JsValue& prototype = argument(args, 0);
    // A value that cannot be a prototype is ignored without an error: `o.__proto__ = 5` leaves the
    // chain of `o` as it was.
    if (!is_prototype_value(prototype)) return JsValue::undefined();
    constexpr std::string_view refused = "cyclic __proto__ value, or a non-extensible object";
    // Has to come before own_record, so that the change goes through the proxy's trap and not to a
    // record.
    if (std::optional<ObjId> proxy = interp.proxy_id_of(this_value)) {
        if (!JS_TRY(set_prototype_of(interp, *proxy, prototype))) return type_error(std::string(refused));
        return JsValue::undefined();
    }
    // A primitive has no lasting object to change, so `(5).__proto__ = {}` does nothing.
    if (!this_value.is_object() && !this_value.is_function()) return JsValue::undefined();
    const ObjId object = JS_TRY(own_record(interp, this_value));
    // Chains link records, not values, so a function is translated to its own object here; null
    // becomes the empty link.
    const std::optional<ObjId> link = JS_TRY(prototype_link(interp, prototype));
    // A false result means the link was refused. If `b` already inherits from `a`, setting
    // `a.__proto__ = b` would close a loop and ends in this TypeError.
    if (!JS_TRY(ordinary_set_prototype_of(interp, object, link))) return type_error(std::string(refused));
    return JsValue::undefined();
}

JsResult define_accessor_legacy(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                                AccessorHalf half) {
    // Here `this` is converted before the key, the reverse of hasOwnProperty: on an undefined
    // `this` the key's toString never runs.
    JsValue object = JS_TRY(interp.to_object(this_value));
    const JsValue& function = argument(args, 1);
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 0)));
    // The descriptor is built as a script object because the proxy route hands that object on; the
    // ordinary route uses the form parsed from it.
    ObjId descriptor = new_descriptor_object(interp);
    StoreResult<void> stored =
        interp.objects.set_own_value(descriptor, half == AccessorHalf::Getter ? "get" : "set", function);
    // Each store runs only if the one before succeeded, so `stored` keeps the first error.
    if (stored) stored = interp.objects.set_own_value(descriptor, "enumerable", JsValue::boolean(true));
    if (stored) stored = interp.objects.set_own_value(descriptor, "configurable", JsValue::boolean(true));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    // Parsed for both routes, so a descriptor that is refused fails before any proxy trap for the
    // definition runs.
    PropertyDescriptor requested = JS_TRY(read_property_descriptor(interp, descriptor));
    bool defined = false;
    if (std::optional<ObjId> proxy = interp.proxy_id_of(object)) {
        defined = JS_TRY(define_own_property(interp, *proxy, key, descriptor));
    } else {
        defined = JS_TRY(define_legacy_accessor(interp, JS_TRY(own_record(interp, object)), key, requested));
    }
    // Both routes report a refusal as false, for example a numeric name on a typed array.
    if (!defined) return type_error("cannot define accessor property");
    return JsValue::undefined();
}

JsResult lookup_accessor(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                         AccessorHalf half) {
    JsValue walk = JS_TRY(interp.to_object(this_value));
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 0)));
    // The whole chain, paying per link; a trap may make it endless, and
    // then it ends at the step limit.
    HopMeter hops(interp);
    // Ends when the prototype is null, the one result that is neither object nor function.
    while (walk.is_object() || walk.is_function()) {
        const ObjId record = JS_TRY(own_record(interp, walk));
        std::optional<Property> own;
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
            own = interp.objects.get_own_symbol_property(record, symbol->id);
        } else {
            own = interp.ordinary_get_own_property(record, key.string_if()->text.view());
        }
        if (own) {
            const Property::Accessor* accessor = own->accessor_if();
            // The nearest property decides even when it is a data property: it shadows any
            // accessor further up the chain.
            if (!accessor) return JsValue::undefined();
            const std::optional<JsValue>& part = half == AccessorHalf::Getter ? accessor->get : accessor->set;
            // An accessor with only a setter answers undefined to a getter lookup; the walk does
            // not go on to look for the other half.
            return part ? *part : JsValue::undefined();
        }
        // Goes through the value form so that a proxy's trap can supply the next link.
        walk = JS_TRY(get_prototype_of(interp, walk));
        JS_TRY(hops.add());
    }
    return JsValue::undefined();
}

// Natives share one signature with no room for the half, so this and the next three wrappers each
// fix it.
JsResult object_prototype_define_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return define_accessor_legacy(interp, this_value, args, AccessorHalf::Getter);
}
JsResult object_prototype_define_setter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return define_accessor_legacy(interp, this_value, args, AccessorHalf::Setter);
}
JsResult object_prototype_lookup_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return lookup_accessor(interp, this_value, args, AccessorHalf::Getter);
}
JsResult object_prototype_lookup_setter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return lookup_accessor(interp, this_value, args, AccessorHalf::Setter);
}

VARN_EVERY_RUN void init_object_prototype(Interpreter& interp) {
    // The number is the function's "length" as scripts see it, not a check on the arguments: a
    // missing one reads as undefined.
    static constexpr realm::NativeSpec k_methods[] = {
        {"valueOf", object_prototype_value_of, 0},
        {"toString", object_prototype_to_string, 0},
        {"toLocaleString", object_prototype_to_locale_string, 0},
        {"hasOwnProperty", object_prototype_has_own_property, 1},
        {"isPrototypeOf", object_prototype_is_prototype_of, 1},
        {"propertyIsEnumerable", object_prototype_property_is_enumerable, 1},
        {"__defineGetter__", object_prototype_define_getter, 2},
        {"__defineSetter__", object_prototype_define_setter, 2},
        {"__lookupGetter__", object_prototype_lookup_getter, 1},
        {"__lookupSetter__", object_prototype_lookup_setter, 1},
    };
    // The prototype is only filled here, never created, so running this step too early is a set-up
    // error and not a script error.
    if (!interp.intrinsics.object_prototype) invariant_failure("init_object_prototype needs %Object.prototype%");
    const ObjId prototype = *interp.intrinsics.object_prototype;
    realm::define_methods(interp, prototype, k_methods);
    realm::define_getter(interp, prototype, "__proto__", object_prototype_get_proto, object_prototype_set_proto);
}

}  // namespace js
