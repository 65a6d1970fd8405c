// Proxy objects and their access traps: creation, trap lookup, [[Get]],
// [[HasProperty]], [[Set]] and [[Delete]] with their invariant checks, and
// IsArray through proxies.
//
// Every operation looks the trap up on the handler, calls it with the
// handler as `this`, and checks the answer against the target's own record
// (read straight from the store: a target that is itself a proxy reads as
// having no own properties and as extensible). Without a trap the operation
// is forwarded to the target. Chains of proxies go one call level deeper per
// link, and so does a proxy met at the end of a prototype chain, so the
// call-depth limit bounds every recursion here.

#include <utility>

#include "interpreter/engine_utilities.hpp"
#include "interpreter/interpreter.hpp"

namespace js {

namespace {

// Runs property reads, tests, writes and deletions on proxies, starting from the proxy id that
// proxy_create hands out and proxy_id_of recovers from a value. An operation copies target and
// handler out of the store, then either forwards to the target, splitting symbol keys from string
// keys, or calls the trap with the target and the key, made a value by key_value. The target's
// property is read only after the trap has returned, since the trap may have changed it, and a
// contradicting answer becomes a TypeError. is_array calls no trap and just follows the targets.
JsValue key_value(const PropertyKey& key) {
    if (const PropertyKey::Symbol* symbol = key.symbol_if()) return JsValue::symbol(symbol->id);
    return JsValue::string(key.string_if()->text);
}

std::unexpected<EngineError> revoked(std::string_view trap) {
    return type_error("Cannot perform '" + std::string(trap) + "' on a proxy that has been revoked");
}

// True for a data property whose value can no longer change, the case in which a trap's answer is
// held to the stored value. An accessor gives false.
bool is_frozen_data(const Property& property) {
    const Property::Data* data = property.data_if();
    return data && !data->writable && !data->configurable;
}

// The member pointer picks the half to test: `get` for reads, `set` for writes. True only for a
// non-configurable accessor whose chosen half is empty; a data property gives false.
bool is_fixed_accessor_without(const Property& property, std::optional<JsValue> Property::Accessor::*part) {
    const Property::Accessor* accessor = property.accessor_if();
    return accessor && !accessor->configurable && !(accessor->*part);
}

}  // namespace

// A callable proxy is a function value, so its id comes from the function record; for other
// proxies the object id is the proxy id. The size test comes first, so an id past the end of the
// store gives none instead of being looked up.
std::optional<ObjId> Interpreter::proxy_id_of(const JsValue& value) const {
    if (value.is_object() && value.as_object() < objects.size() && is_proxy_object(value.as_object()))
        return value.as_object();
    if (value.is_function()) return callable_proxy_of(value.as_function());
    return std::nullopt;
}

JsExpected<std::pair<JsValue, ObjId>> Interpreter::proxy_create(JsValue target, JsValue handler) {
    if (!target.is_object() && !target.is_function()) return type_error("Cannot create proxy with a non-object as target");
    if (!handler.is_object() && !handler.is_function())
        return type_error("Cannot create proxy with a non-object as handler");
    // Taken before `target` is moved into the store and can no longer be asked.
    const bool callable = target.is_function();
    ObjId proxy = objects.alloc_proxy(std::move(target), std::move(handler));
    if (!callable) return std::pair{JsValue::object(proxy), proxy};
    // A callable proxy takes three records: the proxy, an ordinary object as the function's own
    // object, and the function record joining the two. The value handed out is then the function,
    // with the proxy's id beside it.
    ObjId own = objects.alloc_object(intrinsics.function_prototype);
    const std::uint32_t index = functions.push_back(FunctionRecord{FunctionRecord::CallableProxy{proxy, own}});
    return std::pair{JsValue::function(index), proxy};
}

JsExpected<std::optional<std::uint32_t>> Interpreter::get_method_trap(const JsValue& handler, std::string_view name) {
    // get_v may run a getter on the handler, whose error passes on. Undefined and null both mean
    // no trap: {get: null} forwards to the target, while {get: 1} is a TypeError.
    JsValue trap = JS_TRY(get_v(handler, name));
    if (trap.is_nullish()) return std::optional<std::uint32_t>();
    if (!trap.is_function()) return type_error("proxy handler." + std::string(name) + " is not a function");
    return std::optional<std::uint32_t>(trap.as_function());
}

// --- [[Get]] ----------------------------------------------------------------------------

JsResult Interpreter::proxy_get_guarded(ObjId proxy, const PropertyKey& key, JsValue receiver) {
    // proxy_get adds no call level itself, so the step to an inner proxy goes through this
    // wrapper; calling proxy_get directly there would leave long chains unbounded.
    return guarded([&] { return proxy_get(proxy, key, std::move(receiver)); });
}

JsResult Interpreter::proxy_get(ObjId proxy, const PropertyKey& key, JsValue receiver) {
    // The pair is a copy, so target and handler stay usable below even when the trap revokes this
    // proxy while it runs.
    std::optional<std::pair<JsValue, JsValue>> parts = objects.proxy_parts(proxy);
    if (!parts) return revoked("get");
    auto& [target, handler] = *parts;
    std::optional<std::uint32_t> trap = JS_TRY(get_method_trap(handler, "get"));
    if (!trap) {
        // The receiver travels on unchanged, so a getter found on the target still sees the value
        // the read was made for.
        if (std::optional<ObjId> inner = proxy_id_of(target)) return proxy_get_guarded(*inner, key, std::move(receiver));
        ObjId object = target.is_function() ? JS_TRY(function_object(target.as_function())) : target.as_object();
        if (const PropertyKey::Symbol* symbol = key.symbol_if())
            return ordinary_get_symbol(object, symbol->id, std::move(receiver));
        return ordinary_get(object, key.string_if()->text.view(), std::move(receiver));
    }
    std::vector<JsValue> args;
    args.reserve(3);
    args.push_back(target);
    args.push_back(key_value(key));
    args.push_back(std::move(receiver));
    JsValue answer = JS_TRY(call_function(*trap, handler, std::move(args)));
    if (std::optional<Property> own = get_own_property_of_value(*this, target, key)) {
        // same_value tells 0 from -0 and takes NaN as equal to itself: over a frozen 0 an answer
        // of -0 is a TypeError, over a frozen NaN an answer of NaN passes.
        if (is_frozen_data(*own) && !JsValue::same_value(answer, own->data_if()->value))
            return type_error(
                "'get' on proxy: a non-configurable, non-writable data property must be reported with its actual "
                "value");
        if (is_fixed_accessor_without(*own, &Property::Accessor::get) && !answer.is_undefined())
            return type_error(
                "'get' on proxy: a non-configurable accessor property with no getter must be reported as undefined");
    }
    return answer;
}

// --- [[HasProperty]] -----------------------------------------------------------------------

JsExpected<bool> Interpreter::proxy_has(ObjId proxy, const PropertyKey& key) {
    std::optional<std::pair<JsValue, JsValue>> parts = objects.proxy_parts(proxy);
    if (!parts) return revoked("has");
    auto& [target, handler] = *parts;
    std::optional<std::uint32_t> trap = JS_TRY(get_method_trap(handler, "has"));
    if (!trap) {
        if (std::optional<ObjId> inner = proxy_id_of(target))
            return guarded([&] { return proxy_has(*inner, key); });
        ObjId object = target.is_function() ? JS_TRY(function_object(target.as_function())) : target.as_object();
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) return ordinary_has_symbol_property(object, symbol->id);
        return ordinary_has_property(object, key.string_if()->text.view());
    }
    std::vector<JsValue> args;
    args.push_back(target);
    args.push_back(key_value(key));
    JsValue answer = JS_TRY(call_function(*trap, handler, std::move(args)));
    // A truthy answer is passed on without a look at the target, so a trap may claim properties
    // the target lacks; only a denial is checked.
    if (to_boolean(answer)) return true;
    std::optional<Property> own = get_own_property_of_value(*this, target, key);
    if (!own) return false;
    // Hiding an existing property needs it configurable and the target extensible: for {a: 1} an
    // answer of 0 gives false, but once the target is non-extensible it is a TypeError.
    if (!own->configurable())
        return type_error("'has' on proxy: a non-configurable property cannot be reported as non-existent");
    if (!is_extensible(*this, target))
        return type_error("'has' on proxy: an existing property of a non-extensible target cannot be reported as "
                          "non-existent");
    return false;
}

// --- [[Set]] ----------------------------------------------------------------------------------

JsExpected<bool> Interpreter::proxy_set(ObjId proxy, const PropertyKey& key, JsValue value, JsValue receiver) {
    // The whole body is guarded, so the step to an inner proxy can call proxy_set directly and
    // still count one level per link.
    return guarded([&]() -> JsExpected<bool> {
        std::optional<std::pair<JsValue, JsValue>> parts = objects.proxy_parts(proxy);
        if (!parts) return revoked("set");
        auto& [target, handler] = *parts;
        std::optional<std::uint32_t> trap = JS_TRY(get_method_trap(handler, "set"));
        if (!trap) {
            if (std::optional<ObjId> inner = proxy_id_of(target))
                return proxy_set(*inner, key, std::move(value), std::move(receiver));
            ObjId object = target.is_function() ? JS_TRY(function_object(target.as_function())) : target.as_object();
            if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
                JS_TRY(ordinary_set_symbol(object, symbol->id, std::move(value), std::move(receiver)));
            } else {
                JS_TRY(ordinary_set(object, key.string_if()->text.view(), std::move(value), std::move(receiver)));
            }
            return true;
        }
        std::vector<JsValue> args;
        args.reserve(4);
        args.push_back(target);
        args.push_back(key_value(key));
        // Copied, not moved: the check after the call compares this value with the target's.
        args.push_back(value);
        args.push_back(std::move(receiver));
        JsValue answer = JS_TRY(call_function(*trap, handler, std::move(args)));
        if (!to_boolean(answer)) return false;
        if (std::optional<Property> own = get_own_property_of_value(*this, target, key)) {
            // Success may be claimed for a frozen property only when the value is the stored one:
            // over a frozen 1, setting 1 may answer true, setting 2 is a TypeError.
            if (is_frozen_data(*own) && !JsValue::same_value(value, own->data_if()->value))
                return type_error("'set' on proxy: trap returned truish for property with a different value");
            if (is_fixed_accessor_without(*own, &Property::Accessor::set))
                return type_error("'set' on proxy: trap returned truish for property with no setter");
        }
        return true;
    });
}

// --- [[Delete]] ----------------------------------------------------------------------------------

JsExpected<bool> Interpreter::delete_property(ObjId proxy, const PropertyKey& key) {
    return guarded([&]() -> JsExpected<bool> {
        std::optional<std::pair<JsValue, JsValue>> parts = objects.proxy_parts(proxy);
        if (!parts) return revoked("deleteProperty");
        auto& [target, handler] = *parts;
        std::optional<std::uint32_t> trap = JS_TRY(get_method_trap(handler, "deleteProperty"));
        if (!trap) {
            if (std::optional<ObjId> inner = proxy_id_of(target)) return delete_property(*inner, key);
            ObjId object = target.is_function() ? JS_TRY(function_object(target.as_function())) : target.as_object();
            if (const PropertyKey::Symbol* symbol = key.symbol_if())
                return objects.delete_symbol_property(object, symbol->id);
            return ordinary_delete(object, key.string_if()->text.view());
        }
        std::vector<JsValue> args;
        args.push_back(target);
        args.push_back(key_value(key));
        JsValue answer = JS_TRY(call_function(*trap, handler, std::move(args)));
        if (!to_boolean(answer)) return false;
        std::optional<Property> own = get_own_property_of_value(*this, target, key);
        if (!own) return true;
        // From here on the target still has the property. If it is configurable and the target
        // extensible, true is passed on although nothing was deleted.
        if (!own->configurable())
            return type_error("'deleteProperty' on proxy: a non-configurable property cannot be deleted");
        if (!is_extensible(*this, target))
            return type_error("'deleteProperty' on proxy: a property of a non-extensible target cannot be deleted");
        return true;
    });
}

// --- IsArray ----------------------------------------------------------------------------------------

JsExpected<bool> Interpreter::is_array(const JsValue& value) {
    // A loop, not recursion: nothing bounds the length of a chain of
    // proxies, and this operation counts no call level.
    JsValue current = value;
    for (;;) {
        // An array is known by its element store. For a proxy of a proxy of [] the loop follows
        // two targets and then gives true here.
        if (current.is_object() && objects.record(current.as_object()).elements) return true;
        std::optional<ObjId> proxy = proxy_id_of(current);
        if (!proxy) return false;
        const auto* record = objects.kind_if<ObjectKind::Proxy>(*proxy);
        // A revoked proxy keeps its record and kind but has an empty target, so the lookup above
        // succeeds and this test must come before the dereference.
        if (!record->target) return type_error("Cannot perform 'IsArray' on a proxy that has been revoked");
        current = *record->target;
    }
}

}  // namespace js
