// The proxy internal methods for descriptors, keys, prototype and
// extensibility, with their dispatchers and invariant checks.

#include "interpreter/proxy_invariants.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "interpreter/engine_utilities.hpp"
#include "interpreter/property_definition.hpp"
#include "js/number_text.hpp"
#include "interpreter/integer_conversions.hpp"

namespace js {

namespace {

// Answers descriptor, key, prototype and extensibility requests for proxies and, through the
// functions that take a value, for other values too. Those functions resolve a proxy id first and
// read the plain record only when there is none. A proxy request takes its parts from live_parts,
// looks up the trap, and either forwards to the target or runs call_trap and compares the answer
// with the target as it stands after the call. Descriptor objects are turned into a Property on
// the way out of a trap and into a fresh partial object on the way in.
struct ProxyParts {
    JsValue target;
    JsValue handler;
};

// Moves both parts out of a copy of the stored pair, so they outlast a trap that revokes the
// proxy. Callers run it first, so a revoked proxy fails before its handler is touched.
JsExpected<ProxyParts> live_parts(const Interpreter& interp, ObjId proxy, std::string_view trap) {
    std::optional<std::pair<JsValue, JsValue>> parts = interp.objects.proxy_parts(proxy);
    if (!parts) return type_error("Cannot perform '" + std::string(trap) + "' on a proxy that has been revoked");
    return ProxyParts{std::move(parts->first), std::move(parts->second)};
}

// The record an ordinary target is read and written through: an object's
// own, a function's own object.
JsExpected<ObjId> target_record(const Interpreter& interp, const JsValue& target) {
    if (target.is_function()) return interp.function_object(target.as_function());
    return target.as_object();
}

// An exception thrown by the trap comes back as the error of the result, so the caller's JS_TRY
// passes it on before any invariant is checked.
JsResult call_trap(Interpreter& interp, std::uint32_t trap, const ProxyParts& parts, std::vector<JsValue> args) {
    return interp.call_function(trap, parts.handler, std::move(args));
}

// Keeps an absent field apart from a false one: {} gives an empty optional, {configurable:
// undefined} gives false. Presence is tested along the prototype chain, so inherited fields count.
JsExpected<std::optional<bool>> read_flag_field(Interpreter& interp, ObjId object, std::string_view name) {
    if (!JS_TRY(interp.ordinary_has_property(object, name))) return std::optional<bool>();
    JsValue value = JS_TRY(interp.get_v(JsValue::object(object), name));
    return std::optional<bool>(to_boolean(value));
}

// The "getOwnPropertyDescriptor" answer as a complete property; its own
// reading order and texts, not ToPropertyDescriptor's.
JsExpected<Property> trap_answer_to_property(Interpreter& interp, ObjId answer) {
    // Absent flags count as false, which completes the descriptor: {value: 1} becomes the value 1
    // with writable, enumerable and configurable all false. These two reads come first, so their
    // getters run before the other fields are even tested.
    const bool enumerable = JS_TRY(read_flag_field(interp, answer, "enumerable")).value_or(false);
    const bool configurable = JS_TRY(read_flag_field(interp, answer, "configurable")).value_or(false);
    const bool has_get = JS_TRY(interp.ordinary_has_property(answer, "get"));
    const bool has_set = JS_TRY(interp.ordinary_has_property(answer, "set"));
    const bool has_value = JS_TRY(interp.ordinary_has_property(answer, "value"));
    const bool has_writable = JS_TRY(interp.ordinary_has_property(answer, "writable"));
    // Presence decides, not the value, so {get: undefined, value: 1} is refused too, before any of
    // the four fields is read.
    if ((has_get || has_set) && (has_value || has_writable))
        return type_error("property descriptor cannot specify both accessors and a value/writable");
    const JsValue object = JsValue::object(answer);
    if (has_get || has_set) {
        std::optional<JsValue> getter;
        std::optional<JsValue> setter;
        if (has_get) {
            JsValue get = JS_TRY(interp.get_v(object, "get"));
            if (!get.is_undefined() && !get.is_function()) return type_error("getter must be a function or undefined");
            // An explicit undefined leaves the getter empty: still an accessor property, but one
            // without a getter.
            if (get.is_function()) getter = std::move(get);
        }
        if (has_set) {
            JsValue set = JS_TRY(interp.get_v(object, "set"));
            if (!set.is_undefined() && !set.is_function()) return type_error("setter must be a function or undefined");
            if (set.is_function()) setter = std::move(set);
        }
        return Property::accessor(std::move(getter), std::move(setter), enumerable, configurable);
    }
    // With neither accessor nor value fields present the answer is a data property, so {} reads as
    // undefined with every flag false.
    JsValue value = has_value ? JS_TRY(interp.get_v(object, "value")) : JsValue::undefined();
    const bool writable = JS_TRY(read_flag_field(interp, answer, "writable")).value_or(false);
    return Property::data(std::move(value), writable, enumerable, configurable);
}

// The keys of a list, one set per kind, viewing the list's texts.
struct KeySets {
    // The views do not own their characters, so the key list must outlive the set. Symbols have a
    // set of their own, so no symbol can collide with a string.
    std::unordered_set<std::string_view> strings;
    std::unordered_set<SymbolId> symbols;

    // false when the key was already there.
    bool insert(const PropertyKey& key) {
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) return symbols.insert(symbol->id).second;
        return strings.insert(key.string_if()->text.view()).second;
    }
    bool contains(const PropertyKey& key) const {
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) return symbols.contains(symbol->id);
        return strings.contains(key.string_if()->text.view());
    }
};

// CreateListFromArrayLike of the "ownKeys" answer, one step per element.
JsExpected<std::vector<PropertyKey>> reported_keys(Interpreter& interp, const JsValue& answer) {
    JsValue length_value = JS_TRY(interp.get_v(answer, "length"));
    // The length is converted once, before the first element is read, so an element getter that
    // changes it does not alter the number of rounds. The index is a double because the length may
    // pass the 32-bit range.
    const double length = to_length(JS_TRY(interp.to_number(std::move(length_value))));
    std::vector<PropertyKey> keys;
    for (double index = 0; index < length; ++index) {
        // Charged before the element is read, so the reads of a long list count against the
        // interpreter's steps even where no getter runs.
        JS_TRY(interp.charge_step());
        JsValue element = JS_TRY(interp.get_v(answer, number_to_string(index)));
        if (element.is_string()) {
            // Hashed whole by the invariant checks.
            JS_TRY(interp.charge_work(element.as_string().byte_size(), k_hashed_bytes_per_step));
            keys.push_back(PropertyKey::string(element.as_string()));
        } else if (element.is_symbol()) {
            keys.push_back(PropertyKey::symbol(element.as_symbol()));
        } else {
            // Elements are not converted: ["0"] is a valid answer, [0] is a TypeError, and so is a
            // hole, which reads as undefined.
            return type_error("proxy 'ownKeys' trap returned a key that is neither a String nor a Symbol");
        }
    }
    return keys;
}

}  // namespace

// The form in which a key is handed to a trap. A key that is not a symbol is a string, so
// string_if is dereferenced without a test.
JsValue property_key_value(const PropertyKey& key) {
    if (const PropertyKey::Symbol* symbol = key.symbol_if()) return JsValue::symbol(symbol->id);
    return JsValue::string(key.string_if()->text);
}

// --- [[GetOwnProperty]] ------------------------------------------------------------------

JsExpected<std::optional<Property>> value_get_own_property(Interpreter& interp, const JsValue& value,
                                                           const PropertyKey& key) {
    // get_own_property guards only its step to an inner proxy, so the level for the first proxy is
    // counted here.
    if (std::optional<ObjId> proxy = interp.proxy_id_of(value))
        return interp.guarded([&] { return get_own_property(interp, *proxy, key); });
    return get_own_property_of_value(interp, value, key);
}

JsExpected<std::optional<Property>> get_own_property(Interpreter& interp, ObjId proxy, const PropertyKey& key) {
    ProxyParts parts = JS_TRY(live_parts(interp, proxy, "getOwnPropertyDescriptor"));
    std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(parts.handler, "getOwnPropertyDescriptor"));
    if (!trap) {
        if (std::optional<ObjId> inner = interp.proxy_id_of(parts.target))
            return interp.guarded([&] { return get_own_property(interp, *inner, key); });
        return get_own_property_of_value(interp, parts.target, key);
    }
    std::vector<JsValue> args;
    args.push_back(parts.target);
    args.push_back(property_key_value(key));
    JsValue answer = JS_TRY(call_trap(interp, *trap, parts, std::move(args)));
    if (!answer.is_undefined() && !answer.is_object())
        return type_error("'getOwnPropertyDescriptor' on proxy: trap must return an object or undefined");

    // Both facts about the target are taken after the trap, which may have changed it, and before
    // trap_answer_to_property, which can run getters of the answer. The checks below therefore
    // judge the target as the trap left it, whatever those getters do.
    const std::optional<Property> target_own = get_own_property_of_value(interp, parts.target, key);
    const bool extensible = is_extensible(interp, parts.target);
    if (answer.is_undefined()) {
        if (!target_own) return std::optional<Property>();
        // An existing property may be hidden only if it is configurable and the target extensible;
        // a key the target lacks may be reported as missing in either case.
        if (!target_own->configurable())
            return type_error(
                "'getOwnPropertyDescriptor' on proxy: a non-configurable property cannot be reported as non-existent");
        if (!extensible)
            return type_error("'getOwnPropertyDescriptor' on proxy: an existing property of a non-extensible target "
                              "cannot be reported as non-existent");
        return std::optional<Property>();
    }
    Property reported = JS_TRY(trap_answer_to_property(interp, answer.as_object()));
    if (!target_own && !extensible)
        return type_error("'getOwnPropertyDescriptor' on proxy: cannot report a new property on a non-extensible target");
    // Non-configurable may be reported only of a property that is so on the target. An answer of
    // {value: 1} has no configurable field and so counts as non-configurable: over a configurable
    // target property it is refused, and {value: 1, configurable: true} passes.
    if (!reported.configurable() && (!target_own || target_own->configurable()))
        return type_error("'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable descriptor for a "
                          "configurable or absent target property");
    return std::optional<Property>(std::move(reported));
}

// --- [[DefineOwnProperty]] ------------------------------------------------------------------

JsExpected<ObjId> partial_descriptor_to_object(Interpreter& interp, ObjId descriptor) {
    // Only the fields present are copied, so the trap can tell an absent field from an undefined
    // one, and flags become real booleans: {value: 1, enumerable: 1} arrives as {value: 1,
    // enumerable: true}, without a writable field.
    ObjId copy = new_descriptor_object(interp);
    for (std::string_view field : {"value", "writable", "get", "set", "enumerable", "configurable"}) {
        if (!JS_TRY(interp.ordinary_has_property(descriptor, field))) continue;
        JsValue value = JS_TRY(interp.get_v(JsValue::object(descriptor), field));
        if (field == "writable" || field == "enumerable" || field == "configurable")
            value = JsValue::boolean(to_boolean(value));
        StoreResult<void> stored = interp.objects.set_own_value(copy, field, std::move(value));
        if (!stored) return std::unexpected(object_error_completion(stored.error()));
    }
    return copy;
}

JsExpected<bool> read_descriptor_configurable(Interpreter& interp, ObjId descriptor) {
    std::optional<bool> configurable = JS_TRY(read_flag_field(interp, descriptor, "configurable"));
    // True only for a field that is present and falsy. An empty optional does not compare equal to
    // false, so an absent field gives false here, as does a truthy one.
    return configurable == false;
}

JsExpected<bool> define_own_property(Interpreter& interp, ObjId proxy, const PropertyKey& key, ObjId descriptor) {
    // The guard covers the whole body, so the step to an inner proxy below is a plain recursive
    // call and still counts its level.
    return interp.guarded([&]() -> JsExpected<bool> {
        ProxyParts parts = JS_TRY(live_parts(interp, proxy, "defineProperty"));
        std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(parts.handler, "defineProperty"));
        if (!trap) {
            if (std::optional<ObjId> inner = interp.proxy_id_of(parts.target))
                return define_own_property(interp, *inner, key, descriptor);
            // The target's own [[DefineOwnProperty]], array and typed-array
            // keys included: a store into the plain map would shadow nothing
            // and leave the element as it was.
            ObjId target = JS_TRY(target_record(interp, parts.target));
            return define_property_from_object(interp, target, key, descriptor);
        }
        // The trap gets a fresh object, so whatever it does to its argument leaves the caller's
        // descriptor alone.
        ObjId copy = JS_TRY(partial_descriptor_to_object(interp, descriptor));
        std::vector<JsValue> args;
        args.push_back(parts.target);
        args.push_back(property_key_value(key));
        args.push_back(JsValue::object(copy));
        JsValue answer = JS_TRY(call_trap(interp, *trap, parts, std::move(args)));
        // A refusal is passed on as false without comparing anything; only a claim of success is
        // held against the target.
        if (!to_boolean(answer)) return false;

        // Read from the caller's descriptor, not from the copy, which the trap may have altered.
        // An accessor field runs its getter again here, and its error passes on.
        const bool setting_fixed = JS_TRY(read_descriptor_configurable(interp, descriptor));
        const std::optional<Property> target_own = get_own_property_of_value(interp, parts.target, key);
        // The trap claims success but the target has no such property. That is accepted, as true,
        // only for an extensible target and a request that does not ask for configurable: false.
        if (!target_own) {
            if (!is_extensible(interp, parts.target))
                return type_error("'defineProperty' on proxy: cannot add a property to a non-extensible target");
            if (setting_fixed)
                return type_error("'defineProperty' on proxy: cannot define a non-configurable property the target lacks");
            return true;
        }
        // A request with configurable: false may succeed only if the target's property ended up
        // non-configurable: a trap that answers true and leaves it configurable gets a TypeError.
        if (setting_fixed && target_own->configurable())
            return type_error(
                "'defineProperty' on proxy: cannot make a configurable target property non-configurable");
        return true;
    });
}

// --- [[OwnPropertyKeys]] ---------------------------------------------------------------------

JsExpected<std::vector<PropertyKey>> proxy_own_keys(Interpreter& interp, ObjId proxy) {
    ProxyParts parts = JS_TRY(live_parts(interp, proxy, "ownKeys"));
    std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(parts.handler, "ownKeys"));
    if (!trap) {
        if (std::optional<ObjId> inner = interp.proxy_id_of(parts.target))
            return interp.guarded([&] { return proxy_own_keys(interp, *inner); });
        ObjId target = JS_TRY(target_record(interp, parts.target));
        return interp.list_own_keys(target);
    }
    std::vector<JsValue> args;
    args.push_back(parts.target);
    JsValue answer = JS_TRY(call_trap(interp, *trap, parts, std::move(args)));
    if (!answer.is_object()) return type_error("proxy 'ownKeys' trap did not return an object");
    std::vector<PropertyKey> keys = JS_TRY(reported_keys(interp, answer));

    KeySets reported;
    // An answer of ["a", "a"] fails here, before the target's keys are listed, whatever the target
    // holds.
    for (const PropertyKey& key : keys)
        if (!reported.insert(key)) return type_error("'ownKeys' on proxy: trap returned duplicate keys");

    // The target as its record holds it: a proxy target has no keys.
    ObjId target = JS_TRY(target_record(interp, parts.target));
    const std::vector<PropertyKey> target_keys = JS_TRY(interp.list_own_keys(target));
    const bool extensible = is_extensible(interp, parts.target);
    // Each target key is hashed whole, once or twice.
    WorkMeter hashed(interp, k_hashed_bytes_per_step);
    for (const PropertyKey& key : target_keys) {
        // Charged ahead of the hashing it pays for: a key of 10 bytes adds 20. Symbol keys are
        // looked up by id and add nothing.
        if (const PropertyKey::String* name = key.string_if()) JS_TRY(hashed.add(2 * name->text.byte_size()));
        if (reported.contains(key)) continue;
        std::optional<Property> own = get_own_property_of_value(interp, parts.target, key);
        // A key may be left out only if it is configurable and the target extensible. With an
        // extensible target holding a configurable `a` and a non-configurable `b`, the answer
        // ["b"] passes and ["a"] is a TypeError.
        if (!extensible || (own && !own->configurable()))
            return type_error("'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible target, an own "
                              "key) was omitted");
    }
    // The loop above showed that no target key is missing; this one shows that none was added.
    // Together they tie a non-extensible target to exactly its own keys, in any order, while an
    // extensible one may report invented keys.
    if (!extensible) {
        KeySets held;
        for (const PropertyKey& key : target_keys) held.insert(key);
        for (const PropertyKey& key : keys)
            if (!held.contains(key))
                return type_error(
                    "'ownKeys' on proxy: a non-extensible target's ownKeys reported a key the target does not have");
    }
    return keys;
}

// --- [[GetPrototypeOf]] and [[SetPrototypeOf]] ------------------------------------------------------

JsResult get_prototype_of(Interpreter& interp, const JsValue& value) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(value))
        return interp.guarded([&] { return proxy_get_prototype_of(interp, *proxy); });
    // Primitives give null rather than an error, so a caller that wants the prototype of a
    // primitive's wrapper has to find it before calling.
    if (!value.is_object() && !value.is_function()) return JsValue::null();
    ObjId object = JS_TRY(target_record(interp, value));
    std::optional<ObjId> link = interp.objects.record(object).prototype;
    return link ? JsValue::object(*link) : JsValue::null();
}

JsExpected<bool> prototype_chain_holds(Interpreter& interp, const JsValue& value, ObjId wanted) {
    HopMeter hops(interp);
    // The search begins at the prototype, so the value itself does not count as part of its own
    // chain.
    JsValue link = JS_TRY(get_prototype_of(interp, value));
    while (link.is_object() || link.is_function()) {
        // The loop condition rules out null, so there is an id to dereference. It is kept in
        // `first` because a callable proxy is recognized by its function value: if the walk ends
        // at its starting record, `link` itself must be asked again, not an object value made from
        // the id.
        const ObjId first = *JS_TRY(prototype_link(interp, link));
        // Stored links are followed by id, the common case and the one long
        // chains are made of: a record that holds a link is no proxy (a
        // proxy's record holds none).
        ObjId at = first;
        for (;;) {
            if (at == wanted) return true;
            JS_TRY(hops.add());
            const std::optional<ObjId> next = interp.objects.record(at).prototype;
            if (!next) break;
            at = *next;
        }
        // The stored links end here: a proxy answers through its trap, any
        // other record with null.
        link = JS_TRY(get_prototype_of(interp, at == first ? link : JsValue::object(at)));
    }
    return false;
}

JsResult proxy_get_prototype_of(Interpreter& interp, ObjId proxy) {
    ProxyParts parts = JS_TRY(live_parts(interp, proxy, "getPrototypeOf"));
    std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(parts.handler, "getPrototypeOf"));
    // Goes back through get_prototype_of, which counts a call level if the target is a proxy and
    // reads the record if not.
    if (!trap) return get_prototype_of(interp, parts.target);
    std::vector<JsValue> args;
    args.push_back(parts.target);
    JsValue answer = JS_TRY(call_trap(interp, *trap, parts, std::move(args)));
    if (!is_prototype_value(answer)) return type_error("'getPrototypeOf' on proxy: trap must return an object or null");
    // With an extensible target any object or null may be reported, even one unlike the real
    // prototype.
    if (is_extensible(interp, parts.target)) return answer;
    JsValue actual = JS_TRY(get_prototype_of(interp, parts.target));
    // Compared as links, so null against null passes as two empty optionals, and null against an
    // object does not.
    if (JS_TRY(prototype_link(interp, answer)) != JS_TRY(prototype_link(interp, actual)))
        return type_error("'getPrototypeOf' on proxy: a non-extensible target's prototype cannot be reported as "
                          "different");
    return answer;
}

JsExpected<bool> ordinary_set_prototype_of(Interpreter& interp, ObjId object, std::optional<ObjId> prototype) {
    {
        const ObjectRecord& record = interp.objects.record(object);
        // Tested before extensibility: setting the prototype an object already has succeeds even
        // when it is non-extensible.
        if (record.prototype == prototype) return true;
        if (record.non_extensible) return false;
    }
    // The whole chain is looked at, so the stored links never close a
    // cycle and every walk along them ends.
    HopMeter hops(interp);
    // Starts at the new prototype itself, which also catches an object made its own prototype. If
    // B inherits from A, setting A's prototype to B visits B, then A, and gives false with nothing
    // changed.
    for (std::optional<ObjId> walk = prototype; walk; walk = interp.objects.record(*walk).prototype) {
        if (*walk == object) return false;
        JS_TRY(hops.add());
    }
    interp.objects.set_prototype(object, prototype);
    return true;
}

JsExpected<bool> set_prototype_of(Interpreter& interp, ObjId proxy, JsValue prototype) {
    return interp.guarded([&]() -> JsExpected<bool> {
        ProxyParts parts = JS_TRY(live_parts(interp, proxy, "setPrototypeOf"));
        std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(parts.handler, "setPrototypeOf"));
        if (trap) {
            std::vector<JsValue> args;
            args.push_back(parts.target);
            // Copied because the comparison with the actual prototype below needs the value again.
            args.push_back(prototype);
            JsValue answer = JS_TRY(call_trap(interp, *trap, parts, std::move(args)));
            if (!to_boolean(answer)) return false;
            if (is_extensible(interp, parts.target)) return true;
            JsValue actual = JS_TRY(get_prototype_of(interp, parts.target));
            // On a non-extensible target the trap may claim success only for the prototype already
            // in place; on an extensible one its word is taken without a comparison.
            if (JS_TRY(prototype_link(interp, prototype)) == JS_TRY(prototype_link(interp, actual))) return true;
            return type_error("'setPrototypeOf' on proxy: a non-extensible target's prototype cannot be changed");
        }
        if (std::optional<ObjId> inner = interp.proxy_id_of(parts.target))
            return set_prototype_of(interp, *inner, std::move(prototype));
        // Reached only when no trap along the chain took the request, so traps are handed the
        // value before its type is checked.
        if (!is_prototype_value(prototype)) return type_error("Object prototype may only be an Object or null");
        ObjId target = JS_TRY(target_record(interp, parts.target));
        const std::optional<ObjId> link = JS_TRY(prototype_link(interp, prototype));
        return ordinary_set_prototype_of(interp, target, link);
    });
}

// --- [[IsExtensible]] and [[PreventExtensions]] ----------------------------------------------------------

JsExpected<bool> value_is_extensible(Interpreter& interp, const JsValue& value) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(value)) return proxy_is_extensible(interp, *proxy);
    return is_extensible(interp, value);
}

JsExpected<bool> proxy_is_extensible(Interpreter& interp, ObjId proxy) {
    return interp.guarded([&]() -> JsExpected<bool> {
        ProxyParts parts = JS_TRY(live_parts(interp, proxy, "isExtensible"));
        // The target answers first: an inner proxy's trap runs before this
        // handler's trap is looked up.
        const bool target_answer = JS_TRY(value_is_extensible(interp, parts.target));
        std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(parts.handler, "isExtensible"));
        if (!trap) return target_answer;
        std::vector<JsValue> args;
        args.push_back(parts.target);
        JsValue answer = JS_TRY(call_trap(interp, *trap, parts, std::move(args)));
        // The trap can confirm the target's answer but not change it: for an extensible target an
        // answer of 1 counts as true and passes, 0 is a TypeError.
        if (to_boolean(answer) != target_answer)
            return type_error("'isExtensible' on proxy: trap result must match the target's extensibility");
        return target_answer;
    });
}

JsExpected<bool> prevent_extensions(Interpreter& interp, ObjId proxy) {
    return interp.guarded([&]() -> JsExpected<bool> {
        ProxyParts parts = JS_TRY(live_parts(interp, proxy, "preventExtensions"));
        std::optional<std::uint32_t> trap = JS_TRY(interp.get_method_trap(parts.handler, "preventExtensions"));
        if (trap) {
            std::vector<JsValue> args;
            args.push_back(parts.target);
            JsValue answer = JS_TRY(call_trap(interp, *trap, parts, std::move(args)));
            if (!to_boolean(answer)) return false;
            // Asked after the trap, which has to have made the target non-extensible by then.
            // value_is_extensible goes through a proxy target's own "isExtensible" trap, so this
            // check can run script and fail with its error.
            if (JS_TRY(value_is_extensible(interp, parts.target)))
                return type_error("'preventExtensions' on proxy: cannot report success while the target is still "
                                  "extensible");
            return true;
        }
        if (std::optional<ObjId> inner = interp.proxy_id_of(parts.target)) return prevent_extensions(interp, *inner);
        ObjId target = JS_TRY(target_record(interp, parts.target));
        // Sets the flag on the record that ordinary_set_prototype_of consults, so later prototype
        // changes there are refused. Setting it again changes nothing, and the answer is true
        // either way.
        interp.objects.record(target).non_extensible = true;
        return true;
    });
}

}  // namespace js
