// Object.freeze, seal, preventExtensions, isFrozen, isSealed, isExtensible,
// getPrototypeOf, setPrototypeOf, is and hasOwn.
//
// Each sorts its first argument the same way: a proxy goes to the proxy
// operation (its trap runs), any other object or function is handled on its
// record (a function through its own object), and primitives get the
// answer each native gives them.

#include <string>
#include <utility>

#include "builtins/object.hpp"
#include "builtins/object_support.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/integrity.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "runtime/buffers.hpp"

namespace js {

namespace {

// The record of an object or function value; none for primitives.
JsExpected<std::optional<ObjId>> record_of(const Interpreter& interp, const JsValue& value) {
    if (value.is_object()) return std::optional<ObjId>(value.as_object());
    if (value.is_function()) return std::optional<ObjId>(JS_TRY(interp.function_object(value.as_function())));
    return std::optional<ObjId>();
}

JsResult set_level(Interpreter& interp, std::span<const JsValue> args, IntegrityLevel level) {
    if (args.empty()) return JsValue::undefined();
    const JsValue& target = args[0];
    if (std::optional<ObjId> proxy = interp.proxy_id_of(target)) {
        JS_TRY(set_integrity_level(interp, *proxy, level));
        return target;
    }
    if (std::optional<ObjId> object = JS_TRY(record_of(interp, target))) {
        // A typed array's elements stay writable and configurable whatever
        // is asked: the object is made non-extensible, as the first step of
        // the operation, and then the first element refuses to be locked.
        if (typed_array_length(interp.objects, *object) > 0) {
            interp.objects.record(*object).non_extensible = true;
            return type_error(level == IntegrityLevel::Frozen ? "Cannot freeze array buffer views with elements"
                                                              : "Cannot seal array buffer views with elements");
        }
        // One pass over every property (and, to test them, elements).
        JS_TRY(interp.charge_work(interp.objects.own_key_span(*object), k_elements_per_step));
        if (level == IntegrityLevel::Frozen) {
            interp.objects.freeze(*object);
        } else {
            interp.objects.seal(*object);
        }
    }
    return target;
}

JsResult test_level(Interpreter& interp, std::span<const JsValue> args, IntegrityLevel level) {
    const JsValue& target = argument(args, 0);
    if (std::optional<ObjId> proxy = interp.proxy_id_of(target))
        return JsValue::boolean(JS_TRY(test_integrity_level(interp, *proxy, level)));
    std::optional<ObjId> object = JS_TRY(record_of(interp, target));
    if (!object) return JsValue::boolean(true);
    // An extensible object is answered at once; any other is a pass over
    // its properties and elements.
    if (interp.objects.record(*object).non_extensible)
        JS_TRY(interp.charge_work(interp.objects.own_key_span(*object), k_elements_per_step));
    return JsValue::boolean(level == IntegrityLevel::Frozen ? interp.objects.is_frozen(*object)
                                                            : interp.objects.is_sealed(*object));
}

// A prototype as scripts see it: a link to a function's own object is the
// function.
JsValue visible_prototype(Interpreter& interp, const JsValue& prototype) {
    if (!prototype.is_object()) return prototype;
    return get_prototype_of(interp, std::optional<ObjId>(prototype.as_object()));
}

std::optional<ObjId> primitive_prototype(const Intrinsics& intrinsics, const JsValue& value) {
    switch (value.kind()) {
    case JsValue::Kind::Bool: return intrinsics.boolean_prototype;
    case JsValue::Kind::Number: return intrinsics.number_prototype;
    case JsValue::Kind::Str: return intrinsics.string_prototype;
    case JsValue::Kind::Symbol: return intrinsics.symbol_prototype;
    case JsValue::Kind::BigInt: return intrinsics.bigint_prototype;
    default: return std::nullopt;
    }
}

}  // namespace

JsResult object_freeze(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return set_level(interp, args, IntegrityLevel::Frozen);
}

JsResult object_seal(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return set_level(interp, args, IntegrityLevel::Sealed);
}

JsResult object_prevent_extensions(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (args.empty()) return JsValue::undefined();
    const JsValue& target = args[0];
    if (std::optional<ObjId> proxy = interp.proxy_id_of(target)) {
        if (!JS_TRY(prevent_extensions(interp, *proxy)))
            return type_error("Object.preventExtensions on proxy was rejected by the trap");
        return target;
    }
    if (std::optional<ObjId> object = JS_TRY(record_of(interp, target)))
        interp.objects.record(*object).non_extensible = true;
    return target;
}

JsResult object_is_frozen(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return test_level(interp, args, IntegrityLevel::Frozen);
}

JsResult object_is_sealed(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return test_level(interp, args, IntegrityLevel::Sealed);
}

JsResult object_is_extensible(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return JsValue::boolean(JS_TRY(value_is_extensible(interp, argument(args, 0))));
}

JsResult object_get_prototype_of(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& target = argument(args, 0);
    if (target.is_nullish()) return type_error("Object.getPrototypeOf called on null or undefined");
    if (!target.is_object() && !target.is_function()) {
        std::optional<ObjId> prototype = primitive_prototype(interp.intrinsics, target);
        return prototype ? JsValue::object(*prototype) : JsValue::null();
    }
    JsValue prototype = JS_TRY(get_prototype_of(interp, target));
    return visible_prototype(interp, prototype);
}

JsResult object_set_prototype_of(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& target = argument(args, 0);
    if (target.is_nullish()) return type_error("Object.setPrototypeOf called on null or undefined");
    const JsValue& prototype = argument(args, 1);
    if (!is_prototype_value(prototype)) return type_error("Object prototype may only be an Object or null");
    if (std::optional<ObjId> proxy = interp.proxy_id_of(target)) {
        if (!JS_TRY(set_prototype_of(interp, *proxy, prototype)))
            return type_error("Object.setPrototypeOf on proxy was rejected by the trap");
        return target;
    }
    std::optional<ObjId> object = JS_TRY(record_of(interp, target));
    if (!object) return target;
    const std::optional<ObjId> link = JS_TRY(prototype_link(interp, prototype));
    ObjectRecord& record = interp.objects.record(*object);
    if (record.prototype == link) return target;
    if (record.non_extensible) return type_error("Object.setPrototypeOf: object is not extensible");
    if (!JS_TRY(ordinary_set_prototype_of(interp, *object, link)))
        return type_error("Cyclic __proto__ value not allowed");
    return target;
}

JsResult object_is(Interpreter&, JsValue, std::span<const JsValue> args) {
    return JsValue::boolean(JsValue::same_value(argument(args, 0), argument(args, 1)));
}

JsResult object_has_own(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& target = argument(args, 0);
    if (target.is_nullish()) return type_error("Object.hasOwn called on null or undefined");
    // ToObject, then ToPropertyKey, then the object's own-property lookup:
    // a proxy's trap answers, a string's wrapper holds its indices and
    // "length".
    JsValue object = JS_TRY(interp.to_object(target));
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
    std::optional<Property> own = JS_TRY(value_get_own_property(interp, object, key));
    return JsValue::boolean(own.has_value());
}

}  // namespace js
