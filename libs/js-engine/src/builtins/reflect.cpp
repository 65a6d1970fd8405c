// The Reflect functions.

#include "builtins/reflect.hpp"

#include <utility>

#include "builtins/object_support.hpp"
#include "interpreter/construct.hpp"
#include "interpreter/engine_utilities.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/property_definition.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/buffers.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// An empty argument list is passed on as nullopt, which keeps a missing target distinct from an
// explicit undefined one. The method name goes along for the error. Callers handle proxies before
// coming here.
JsExpected<ObjId> target_of(const Interpreter& interp, std::span<const JsValue> args, std::string_view method) {
    return reflect_target_object(interp, args.empty() ? std::nullopt : std::optional<JsValue>(args[0]), method);
}

// Tells whether the key names a character or the length of a String object. For new String("abc"),
// "0", "2" and "length" give true, while "3" fails the length comparison and is an ordinary key.
bool is_string_wrapper_key(const Interpreter& interp, ObjId object, std::string_view key) {
    const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(object);
    if (!wrapper || !wrapper->value.is_string()) return false;
    if (key == "length") return true;
    std::optional<std::uint64_t> index = parse_string_index(key);
    return index && *index < wrapper->value.as_string().length();
}

// What an ordinary set of `key` on `object` with `receiver` would meet
// first: a refusal (a read-only property or an accessor without a setter on
// the chain, then the receiver's own refusal to take the value), which the
// ordinary set drops silently and Reflect.set reports; or a proxy at the
// end of the chain, whose "set" answers. The walk for the key is priced
// like the set's own.
struct SetCheck {
    // With both fields at their defaults the answer is "go ahead": the ordinary set runs and
    // Reflect.set reports true.
    bool refused = false;
    // Filled only when the lookup ended at a proxy; reflect_set then calls that proxy's set in
    // place of the ordinary one.
    std::optional<ObjId> proxy;
};

// Stores nothing itself, it only predicts the outcome. Its order of cases has to agree with the
// ordinary set that follows, or Reflect.set would report something other than what happened.
JsExpected<SetCheck> check_ordinary_set(Interpreter& interp, ObjId object, const PropertyKey& key,
                                        const JsValue& receiver) {
    const PropertyKey::Symbol* symbol = key.symbol_if();
    // The view points into the key's own text, so the key has to outlive it. For a symbol it stays
    // empty and the branches below use the id instead.
    const std::string_view name = symbol ? std::string_view() : key.string_if()->text.view();
    if (!symbol) {
        // The characters and length of a String object are read-only, so the write is refused
        // before any lookup.
        if (is_string_wrapper_key(interp, object, name)) return SetCheck{true};
        // A typed array converts and writes its own element, or drops the
        // write of an index it does not have; either way the set is done.
        // An element it has is, for another receiver, a writable data
        // property found on the way.
        if (interp.objects.typed_array_view(object).is_typed_array()) {
            // Only numeric names get the element rules. "1.5" is such a name but no valid index,
            // so its write counts as done; "foo" goes on to the normal lookup.
            if (std::optional<double> n = canonical_numeric_index_string(name)) {
                // With the array itself as receiver the ordinary set deals with the element, in
                // range or not, so no refusal is predicted.
                if (receiver.is_object() && receiver.as_object() == object) return SetCheck{};
                if (!is_valid_integer_index(interp.objects, object, *n)) return SetCheck{};
            }
        }
    }
    const PropertyLookup found =
        symbol ? interp.objects.find_symbol_property(object, symbol->id) : interp.objects.find_property(object, name);
    // The price depends on how many links the lookup followed, so it can be charged only
    // afterwards. Running out of steps ends the call here, before anything is written.
    JS_TRY(interp.charge_walk(found.hops));
    if (const PropertyLookup::Data* data = found.data_if()) {
        // A writable data property does not settle the matter: control falls through to the
        // receiver checks below, as it does when the key is not found at all.
        if (!data->writable) return SetCheck{true};
    } else if (const PropertyLookup::Accessor* accessor = found.accessor_if()) {
        // A setter settles the outcome, since it takes the value whatever the receiver holds. A
        // property with only a getter, as in { get x() { return 1; } }, gives refused = true.
        return SetCheck{!(accessor->set && accessor->set->is_function())};
    } else if (std::optional<ObjId> proxy = found.proxy_at_end()) {
        return SetCheck{false, proxy};
    } else if (found.ends_at_typed_array()) {
        // The typed array drops the write of an element it lacks.
        return SetCheck{};
    }
    // The receiver is to take the value as its own property.
    const std::optional<ObjId> holder = JS_TRY(interp.store_holder(object, receiver));
    // Without a holder there is no object that could take the value, as with the primitive
    // receiver in Reflect.set({}, "x", 1, 5), which answers false.
    if (!holder) return SetCheck{true};
    const Interpreter::ReceiverRefusal refusal =
        symbol ? interp.receiver_refusal(*holder, symbol->id) : interp.receiver_refusal(*holder, name);
    // The particular reason is dropped here, because Reflect.set answers only true or false.
    return SetCheck{refusal != Interpreter::ReceiverRefusal::None};
}

}  // namespace

// get, set, has and deleteProperty of a proxy target run its traps (the
// key converted first); of any other object, the ordinary operation, which
// hands over to a proxy at the end of the object's prototype chain.

JsResult reflect_has(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // The proxy test comes first because the ordinary path reads the object's stored properties
    // and would bypass the traps. The other functions here branch the same way.
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0))) {
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        return JsValue::boolean(JS_TRY(interp.guarded([&] { return interp.proxy_has(*proxy, key); })));
    }
    const ObjId object = JS_TRY(target_of(interp, args, "has"));
    // The key is converted after the target check, so a bad target is reported before a key's
    // toString can run script code.
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
    if (const PropertyKey::Symbol* symbol = key.symbol_if())
        return JsValue::boolean(JS_TRY(interp.ordinary_has_symbol_property(object, symbol->id)));
    return JsValue::boolean(JS_TRY(interp.ordinary_has_property(object, key.string_if()->text.view())));
}

JsResult reflect_get(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0))) {
        // The receiver is chosen by argument count, not by value, so an explicit undefined third
        // argument is used as it stands. args[0] exists here, since it has just been recognised as
        // a proxy.
        JsValue receiver = args.size() >= 3 ? args[2] : args[0];
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        return interp.proxy_get_guarded(*proxy, key, std::move(receiver));
    }
    const ObjId object = JS_TRY(target_of(interp, args, "get"));
    // Falling back to args[0] relies on target_of having accepted the target above.
    JsValue receiver = args.size() >= 3 ? args[2] : args[0];
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
    if (const PropertyKey::Symbol* symbol = key.symbol_if())
        return interp.ordinary_get_symbol(object, symbol->id, std::move(receiver));
    return interp.ordinary_get(object, key.string_if()->text.view(), std::move(receiver));
}

JsResult reflect_set(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    JsValue value = argument(args, 2);
    // Read before the target is validated, so the fallback goes through argument() and not
    // args[0], which would be out of bounds for an empty list.
    JsValue receiver = args.size() >= 4 ? args[3] : argument(args, 0);
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0))) {
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        return JsValue::boolean(JS_TRY(interp.proxy_set(*proxy, key, std::move(value), std::move(receiver))));
    }
    const ObjId object = JS_TRY(target_of(interp, args, "set"));
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
    // Runs after the key conversion, whose script code may change the object, and before value and
    // receiver are moved away.
    const SetCheck check = JS_TRY(check_ordinary_set(interp, object, key, receiver));
    // A refusal becomes false and not an exception; only errors raised on the way propagate.
    if (check.refused) return JsValue::boolean(false);
    // The proxy found on the chain gets the original receiver, not the object the walk began at,
    // and its answer becomes the result.
    if (check.proxy)
        return JsValue::boolean(JS_TRY(interp.proxy_set(*check.proxy, key, std::move(value), std::move(receiver))));
    if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
        JS_TRY(interp.ordinary_set_symbol(object, symbol->id, std::move(value), std::move(receiver)));
    } else {
        JS_TRY(interp.ordinary_set(object, key.string_if()->text.view(), std::move(value), std::move(receiver)));
    }
    // An error thrown by a setter has already left through JS_TRY, so reaching this line means the
    // set went through.
    return JsValue::boolean(true);
}

// Reports failure as a value: a property that cannot be deleted, such as a non-configurable one,
// gives false instead of a TypeError.
JsResult reflect_delete_property(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0))) {
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        return JsValue::boolean(JS_TRY(interp.delete_property(*proxy, key)));
    }
    const ObjId object = JS_TRY(target_of(interp, args, "deleteProperty"));
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
    if (const PropertyKey::Symbol* symbol = key.symbol_if())
        return JsValue::boolean(interp.objects.delete_symbol_property(object, symbol->id));
    return JsValue::boolean(interp.ordinary_delete(object, key.string_if()->text.view()));
}

JsResult reflect_get_prototype_of(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0))) {
        JsValue prototype = JS_TRY(interp.guarded([&] { return proxy_get_prototype_of(interp, *proxy); }));
        // A trap's null is handed back unchanged. An object goes through the same id-taking helper
        // as the ordinary case below, so both paths give the same kind of value.
        if (!prototype.is_object()) return prototype;
        return get_prototype_of(interp, std::optional<ObjId>(prototype.as_object()));
    }
    const ObjId object = JS_TRY(target_of(interp, args, "getPrototypeOf"));
    return get_prototype_of(interp, interp.objects.record(object).prototype);
}

JsResult reflect_set_prototype_of(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& prototype = argument(args, 1);
    // The prototype is checked before the target, so Reflect.setPrototypeOf(1, 2) complains about
    // the prototype and not about the target.
    if (!is_prototype_value(prototype)) return type_error("Reflect.setPrototypeOf proto must be an object or null");
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0)))
        return JsValue::boolean(JS_TRY(set_prototype_of(interp, *proxy, prototype)));
    const ObjId object = JS_TRY(target_of(interp, args, "setPrototypeOf"));
    // Converts the value to the optional object id in which records store their prototype.
    const std::optional<ObjId> link = JS_TRY(prototype_link(interp, prototype));
    // A change the object does not allow, such as one on a non-extensible object, comes back as
    // false.
    return JsValue::boolean(JS_TRY(ordinary_set_prototype_of(interp, object, link)));
}

JsResult reflect_own_keys(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    std::vector<PropertyKey> keys;
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0))) {
        keys = JS_TRY(interp.guarded([&] { return proxy_own_keys(interp, *proxy); }));
    } else {
        keys = JS_TRY(interp.list_own_keys(JS_TRY(target_of(interp, args, "ownKeys"))));
    }
    // Both branches deliver the same key list, strings and symbols alike, so the array is built in
    // one place.
    return make_array(interp, key_values(keys));
}

// Both branches reduce to one optional property. Only a property of the object itself counts, so
// an inherited one gives undefined, as a missing one does.
JsResult reflect_get_own_property_descriptor(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    std::optional<Property> own;
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0))) {
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        own = JS_TRY(interp.guarded([&] { return get_own_property(interp, *proxy, key); }));
    } else {
        const ObjId object = JS_TRY(target_of(interp, args, "getOwnPropertyDescriptor"));
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        if (const PropertyKey::Symbol* symbol = key.symbol_if()) {
            own = interp.objects.get_own_symbol_property(object, symbol->id);
        } else {
            own = interp.ordinary_get_own_property(object, key.string_if()->text.view());
        }
    }
    if (!own) return JsValue::undefined();
    return from_property_descriptor(interp, std::move(*own));
}

JsResult reflect_define_property(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0))) {
        PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
        // The descriptor is checked after the key conversion, so an error from the key wins over a
        // bad descriptor. The ordinary path below keeps the same order.
        const ObjId descriptor = JS_TRY(require_descriptor_object(interp, argument(args, 2)));
        return JsValue::boolean(JS_TRY(define_own_property(interp, *proxy, key, descriptor)));
    }
    const ObjId object = JS_TRY(target_of(interp, args, "defineProperty"));
    PropertyKey key = JS_TRY(to_property_key(interp, argument(args, 1)));
    const ObjId descriptor = JS_TRY(require_descriptor_object(interp, argument(args, 2)));
    return JsValue::boolean(JS_TRY(define_property_from_object(interp, object, key, descriptor)));
}

JsResult reflect_is_extensible(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0)))
        return JsValue::boolean(JS_TRY(proxy_is_extensible(interp, *proxy)));
    const ObjId object = JS_TRY(target_of(interp, args, "isExtensible"));
    // The record stores the opposite flag, hence the negation.
    return JsValue::boolean(!interp.objects.record(object).non_extensible);
}

JsResult reflect_prevent_extensions(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    if (std::optional<ObjId> proxy = interp.proxy_id_of(argument(args, 0)))
        return JsValue::boolean(JS_TRY(prevent_extensions(interp, *proxy)));
    const ObjId object = JS_TRY(target_of(interp, args, "preventExtensions"));
    // Setting the flag again changes nothing, so repeated calls also answer true. Existing
    // properties are untouched. Only the proxy branch can answer false.
    interp.objects.record(object).non_extensible = true;
    return JsValue::boolean(true);
}

// The argument list of Reflect.apply and Reflect.construct: none for a
// missing, undefined or null list; an object's elements as an array-like,
// as Function.prototype.apply reads them; a string by code point; anything
// else refused as not iterable.
JsExpected<std::vector<JsValue>> reflect_argument_list(Interpreter& interp, const JsValue& list) {
    std::vector<JsValue> elements;
    if (list.is_nullish()) return elements;
    // Objects are taken before the iterable case, so they need no iterator: { length: 2, 0: "a" }
    // gives "a" and undefined.
    if (is_object_like(list)) return list_from_array_like(interp, list);
    // Primitives end up here. The string "ab" gives two elements, while a number is refused with
    // an error.
    JS_TRY(iterable_to_list(interp, list, elements));
    return elements;
}

JsResult reflect_apply(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // Checked before the argument list is read, so a target that cannot be called fails without
    // running getters on the list. The empty() test also guards args[0].
    if (args.empty() || !args[0].is_function()) return type_error("Reflect.apply target is not a function");
    JsValue this_value = argument(args, 1);
    std::vector<JsValue> list = JS_TRY(reflect_argument_list(interp, argument(args, 2)));
    return interp.call_function(args[0].as_function(), std::move(this_value), std::move(list));
}

JsResult reflect_construct(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue& target = argument(args, 0);
    if (!is_constructor(interp, target)) return type_error("Reflect.construct target is not a constructor");
    // An explicit undefined new.target is refused like any non-constructor.
    const JsValue& new_target = args.size() >= 3 ? args[2] : target;
    // Both constructors are checked before the list is read, for the same reason as in
    // reflect_apply.
    if (!is_constructor(interp, new_target)) return type_error("Reflect.construct newTarget is not a constructor");
    std::vector<JsValue> list = JS_TRY(reflect_argument_list(interp, argument(args, 1)));
    // The target's code runs with new_target as its new.target: Reflect.construct(A, [], B) runs A
    // but takes the new object's prototype from B.prototype.
    return construct(interp, target.as_function(), std::move(list), new_target.as_function());
}

VARN_EVERY_RUN void init_reflect(Interpreter& interp) {
    // The number is each function's "length", which leaves out optional arguments: get has 2
    // despite its receiver, and construct has 2 despite newTarget.
    static constexpr realm::NativeSpec k_methods[] = {
        {"has", reflect_has, 2},
        {"get", reflect_get, 2},
        {"set", reflect_set, 3},
        {"deleteProperty", reflect_delete_property, 2},
        {"getPrototypeOf", reflect_get_prototype_of, 1},
        {"setPrototypeOf", reflect_set_prototype_of, 2},
        {"ownKeys", reflect_own_keys, 1},
        {"getOwnPropertyDescriptor", reflect_get_own_property_descriptor, 2},
        {"defineProperty", reflect_define_property, 3},
        {"isExtensible", reflect_is_extensible, 1},
        {"preventExtensions", reflect_prevent_extensions, 1},
        {"apply", reflect_apply, 3},
        {"construct", reflect_construct, 2},
    };
    realm::define_methods(interp, realm::global_object_binding(interp, "Reflect"), k_methods);
}

}  // namespace js
