// The Iterator constructor, Iterator.from and its wrappers, the accessors of
// Iterator.prototype, and the realm steps of the Iterator family.

#include "builtins/iterator_constructor.hpp"

#include <string>
#include <utility>

#include "builtins/array_constructor.hpp"
#include "builtins/array_iterator.hpp"
#include "builtins/iterator_concat.hpp"
#include "builtins/iterator_consumers.hpp"
#include "builtins/iterator_disposal.hpp"
#include "builtins/iterator_helpers.hpp"
#include "builtins/iterator_zip.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/property_definition.hpp"
#include "interpreter/proxy_invariants.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/invariant.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// The wrapped iterator record of an Iterator.from wrapper.
JsExpected<IteratorRecord> wrapper_record(Interpreter& interp, const JsValue& receiver) {
    // Only an object whose kind is IteratorWrapper passes. Every other receiver, primitives
    // included, falls through to the TypeError at the end, so the wrapper's methods can be called
    // on anything.
    if (receiver.is_object()) {
        if (const auto* wrapper = interp.objects.kind_if<ObjectKind::IteratorWrapper>(receiver.as_object())) {
            // A bad index is a broken engine table and not a script's mistake, hence an internal
            // error and no TypeError.
            if (wrapper->index >= interp.wrapped_iterators.size())
                return Interpreter::internal_error("Iterator wrapper index outside its table");
            // The record is handed out by value, so callers may move the iterator out of theirs
            // while the table entry stays whole for the next call.
            return interp.wrapped_iterators[wrapper->index];
        }
    }
    return type_error("receiver is not an Iterator wrapper");
}

// Text of a key for error messages. A string key gives its own text unchanged, which the setter
// below also relies on for its property lookup; a symbol described as "tag" gives "Symbol(tag)",
// one without a description "Symbol()".
std::string key_text(Interpreter& interp, const PropertyKey& key) {
    if (const auto* text = key.string_if()) return text->text.str();
    const std::optional<JsString>& description = interp.symbols[key.symbol_if()->id];
    return "Symbol(" + (description ? description->str() : std::string()) + ")";
}

// CreateDataProperty under a string or symbol key.
JsExpected<bool> create_data_property_by_key(Interpreter& interp, const JsValue& receiver, const PropertyKey& key,
                                             JsValue value) {
    // String keys are done here; everything below handles symbol keys only. The result is true
    // when the property was defined, false when the object refused it, and an error when a step
    // threw.
    if (const auto* text = key.string_if()) return create_data_property(interp, receiver, text->text.view(), std::move(value));
    // A proxy has to be asked through its defineProperty path, which takes a descriptor object, so
    // one is built with the value and all three attributes true.
    if (std::optional<ObjId> proxy = interp.proxy_id_of(receiver)) {
        const ObjId descriptor = new_descriptor_object(interp);
        StoreResult<void> stored = interp.objects.set_own_value(descriptor, "value", std::move(value));
        for (const char* field : {"writable", "enumerable", "configurable"}) {
            // Once one store has failed, the remaining fields are skipped, so the check after the
            // loop sees the first error.
            if (stored) stored = interp.objects.set_own_value(descriptor, field, JsValue::boolean(true));
        }
        if (!stored) return std::unexpected(object_error_completion(stored.error()));
        return define_own_property(interp, *proxy, key, descriptor);
    }
    // An ordinary object needs no descriptor object: the same four fields go straight to the
    // store. The receiver must be an object by now, which iterator_prototype_setter checks before
    // it calls.
    PropertyDescriptor requested;
    requested.value = std::move(value);
    requested.writable = requested.enumerable = requested.configurable = true;
    return store_property(interp, receiver.as_object(), key, requested);
}

}  // namespace

JsResult iterator_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Abstract class Iterator not directly constructable");
}

// Returns the iterator itself when %Iterator.prototype% is on its prototype chain, and otherwise a
// new wrapper object whose next and return forward to it. The chain decides, not the presence of
// any helper method.
JsResult iterator_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    IteratorRecord record = JS_TRY(get_iterator_flattenable(interp, argument(args, 0), StringInput::Accept));
    // An iterator that already inherits from %Iterator.prototype% is used
    // as it is.
    const std::optional<ObjId> iterator_prototype = interp.intrinsics.iterator_prototype;
    // The walk starts one link above the iterator, so %Iterator.prototype% itself does not count
    // as inheriting from itself. Reading a link can fail, and the error then leaves before a
    // wrapper is made.
    JsValue link = JS_TRY(get_prototype_of(interp, record.iterator));
    // The walk is priced per link: a chain may be long, and it may close on
    // itself (the cycle test of a new link looks only so far), so only the
    // step limit ends some walks.
    HopMeter meter(interp);
    while (link.is_object()) {
        // The intrinsic is an optional: if it were empty, no link would equal it and the iterator
        // would be wrapped.
        if (link.as_object() == iterator_prototype) return std::move(record.iterator);
        JS_TRY(meter.add());
        link = JS_TRY(get_prototype_of(interp, link));
    }
    // The record lives in the interpreter's table and the object carries just its index. Setting
    // the kind is what makes wrapper_record accept the object, and the prototype supplies its next
    // and return.
    const std::uint32_t index = interp.wrapped_iterators.add(std::move(record));
    const ObjId wrapper = interp.objects.alloc_object(interp.intrinsics.wrap_for_valid_iterator_prototype);
    interp.objects.set_kind(wrapper, ObjectKind{ObjectKind::IteratorWrapper{index}});
    return JsValue::object(wrapper);
}

// Calls the next method stored in the record, so replacing the iterator's `next` property after
// Iterator.from has no effect here. Arguments passed to the wrapper are not forwarded.
JsResult wrap_for_valid_iterator_next(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    IteratorRecord record = JS_TRY(wrapper_record(interp, this_value));
    // Tested at each call and not in iterator_from, which stores the record without looking at its
    // next method.
    if (!record.next_method.is_function()) return type_error("iterator next method is not callable");
    // The result is handed back as the wrapped iterator gave it.
    return interp.call_function(record.next_method.as_function(), std::move(record.iterator), {});
}

// Unlike next, the "return" method is looked up anew on every call. Nothing is marked as finished:
// a later next on the wrapper still calls the wrapped iterator.
JsResult wrap_for_valid_iterator_return(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    IteratorRecord record = JS_TRY(wrapper_record(interp, this_value));
    std::optional<std::uint32_t> method = JS_TRY(get_iterator_method(interp, record.iterator, "return"));
    // An iterator without a return method has nothing to close, so the caller gets { value:
    // undefined, done: true }.
    if (!method) return create_iter_result_object(interp, JsValue::undefined(), true);
    return interp.call_function(*method, std::move(record.iterator), {});
}

// Ignores the receiver, so every object that inherits the accessor reads the same constructor. The
// slot is filled by init_iterator.
JsResult iterator_prototype_get_constructor(Interpreter& interp, JsValue, std::span<const JsValue>) {
    if (!interp.intrinsics.iterator_constructor) return Interpreter::internal_error("%Iterator% is not set up");
    return JsValue::function(*interp.intrinsics.iterator_constructor);
}

JsResult iterator_prototype_set_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return iterator_prototype_setter(interp, this_value, PropertyKey::string(JsString("constructor")),
                                     argument(args, 0));
}

JsResult iterator_prototype_get_to_string_tag(Interpreter&, JsValue, std::span<const JsValue>) {
    return JsValue::string("Iterator");
}

JsResult iterator_prototype_set_to_string_tag(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return iterator_prototype_setter(interp, this_value, PropertyKey::symbol(interp.symbol(WellKnownSymbol::ToStringTag)),
                                     argument(args, 0));
}

// Shared setter of `constructor` and @@toStringTag. It defines a data property on the receiver and
// leaves the prototype's accessor alone: after `it.constructor = X` on an inheriting object, `it`
// has an own property that hides the accessor, and other iterators see no change.
JsResult iterator_prototype_setter(Interpreter& interp, const JsValue& receiver, const PropertyKey& key,
                                   JsValue value) {
    if (!receiver.is_object()) return type_error("Iterator.prototype setter requires an object receiver");
    // Here the definition would hit the shared accessor itself and change what every inheriting
    // iterator sees, so it is refused.
    if (receiver.as_object() == interp.intrinsics.iterator_prototype)
        return type_error("cannot reassign this property of Iterator.prototype");
    // A thrown error passes straight through; only a plain refusal goes on to the messages below,
    // all of which are TypeErrors.
    if (JS_TRY(create_data_property_by_key(interp, receiver, key, std::move(value)))) return JsValue::undefined();
    const std::string text = key_text(interp, key);
    // Asked before the own-property lookup, which reads the object table directly and is meant for
    // ordinary objects.
    if (interp.proxy_id_of(receiver))
        return type_error("'defineProperty' on proxy: trap returned falsish for property '" + text + "'");
    // The lookup only picks the wording. A frozen object with its own `constructor` gives "Cannot
    // redefine property: constructor"; one without it gives "Cannot add property constructor,
    // object is not extensible".
    const bool own = key.string_if() ? interp.objects.get_own_property(receiver.as_object(), text).has_value()
                                     : interp.objects.get_own_symbol_property(receiver.as_object(), key.symbol_if()->id)
                                           .has_value();
    if (own) return type_error("Cannot redefine property: " + text);
    return type_error("Cannot add property " + text + ", object is not extensible");
}

// --- Realm steps ----------------------------------------------------------------

namespace {

// Each row is a name, its native and the function's `length`. init_iterator installs these on
// %Iterator.prototype%, so wrappers and helper objects reach them by inheritance.
constexpr realm::NativeSpec k_iterator_methods[] = {
    {"map", iterator_prototype_map, 1},
    {"filter", iterator_prototype_filter, 1},
    {"take", iterator_prototype_take, 1},
    {"drop", iterator_prototype_drop, 1},
    {"flatMap", iterator_prototype_flat_map, 1},
    {"reduce", iterator_prototype_reduce, 1},
    {"toArray", iterator_prototype_to_array, 0},
    {"forEach", iterator_prototype_for_each, 1},
    {"some", iterator_prototype_some, 1},
    {"every", iterator_prototype_every, 1},
    {"find", iterator_prototype_find, 1},
};

// concat takes any number of items, and its length of 0 reflects that there is no fixed parameter.
constexpr realm::NativeSpec k_iterator_statics[] = {
    {"from", iterator_from, 1},
    {"concat", iterator_concat, 0},
    {"zip", iterator_zip, 1},
    {"zipKeyed", iterator_zip_keyed, 1},
};

constexpr realm::NativeSpec k_helper_prototype_methods[] = {
    {"next", iterator_helper_prototype_next, 0},
    {"return", iterator_helper_prototype_return, 0},
};

constexpr realm::NativeSpec k_wrapper_prototype_methods[] = {
    {"next", wrap_for_valid_iterator_next, 0},
    {"return", wrap_for_valid_iterator_return, 0},
};

// Unwraps an intrinsic that an earlier set-up step must have made. An empty slot is an error in
// the order of the steps, so it stops with a message naming the object; the dereference relies on
// that call not returning.
VARN_EVERY_RUN ObjId required(const Intrinsics::ObjectSlot& slot, const char* what) {
    if (!slot) invariant_failure(std::string(what) + " is made before its members");
    return *slot;
}

// A method keyed by a well-known symbol whose name is not the symbol's.
std::uint32_t define_named_symbol_method(Interpreter& interp, ObjId target, WellKnownSymbol key, NativeFn fn,
                                         std::string_view name) {
    // Returns the function's index so that the caller can also record it as an intrinsic, as is
    // done for the array iterator method.
    const std::uint32_t function = realm::make_native(interp, fn, name, 0);
    realm::define_symbol_value(interp, target, key, JsValue::function(function), realm::Attributes::WC);
    return function;
}

}  // namespace

// First of the two steps for %Iterator.prototype%: the members that iteration itself needs. The
// array and string prototypes are optional here and are skipped when their slots are empty, while
// the iterator prototype is required.
VARN_EVERY_RUN void init_iterator_proto(Interpreter& interp) {
    const ObjId prototype = required(interp.intrinsics.iterator_prototype, "%Iterator.prototype%");
    realm::define_method(interp, prototype, "next", builtin_iterator_next, 0);
    // An @@iterator method on an iterator returns its receiver, just as an @@species getter does,
    // so one native serves both.
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::Iterator, array_species_getter, 0);
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::Dispose, iterator_prototype_dispose, 0);
    // Array.prototype's is named as the "values" it iterates like.
    if (interp.intrinsics.array_prototype)
        interp.intrinsics.array_iterator_method = define_named_symbol_method(
            interp, *interp.intrinsics.array_prototype, WellKnownSymbol::Iterator, array_prototype_values, "values");
    if (interp.intrinsics.string_prototype)
        realm::define_symbol_method(interp, *interp.intrinsics.string_prototype, WellKnownSymbol::Iterator,
                                    string_prototype_iterator, 0);
}

// Second step: the constructor, the two accessors, the helper and wrapper prototypes, and the
// method tables. It needs the three prototype objects to exist already.
VARN_EVERY_RUN void init_iterator(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;
    const ObjId prototype = required(in.iterator_prototype, "%Iterator.prototype% (init_iterator_proto runs first)");
    const std::uint32_t constructor = realm::make_native(interp, iterator_constructor, "Iterator", 0);
    realm::set_constructor_flag(interp, constructor);
    // iterator_prototype_get_constructor reads this slot and reports an internal error while it is
    // empty.
    in.iterator_constructor = constructor;
    const ObjId constructor_object = realm::function_object_of(interp, constructor);
    // Defined without attributes, so scripts can neither replace nor delete Iterator.prototype.
    realm::define_value(interp, constructor_object, "prototype", JsValue::object(prototype), realm::Attributes::None);

    realm::define_getter(interp, prototype, "constructor", iterator_prototype_get_constructor,
                         iterator_prototype_set_constructor);
    // The accessor pair is built by hand because its key is a symbol; the function names therefore
    // spell out the "get" and "set" prefixes.
    const JsValue tag_getter =
        JsValue::function(realm::make_native(interp, iterator_prototype_get_to_string_tag, "get [Symbol.toStringTag]", 0));
    const JsValue tag_setter =
        JsValue::function(realm::make_native(interp, iterator_prototype_set_to_string_tag, "set [Symbol.toStringTag]", 1));
    interp.objects.define_symbol_property(prototype, interp.symbol(WellKnownSymbol::ToStringTag),
                                          Property::accessor(tag_getter, tag_setter, false, true));

    const ObjId helper_prototype = required(in.iterator_helper_prototype, "%IteratorHelperPrototype%");
    realm::define_methods(interp, helper_prototype, k_helper_prototype_methods);
    // A plain value, unlike the accessor on %Iterator.prototype%: helper objects read "Iterator
    // Helper" here before the lookup gets any further.
    realm::define_symbol_value(interp, helper_prototype, WellKnownSymbol::ToStringTag, JsValue::string("Iterator Helper"));
    realm::define_methods(interp, required(in.wrap_for_valid_iterator_prototype, "%WrapForValidIteratorPrototype%"),
                          k_wrapper_prototype_methods);

    realm::define_methods(interp, prototype, k_iterator_methods);
    realm::define_methods(interp, constructor_object, k_iterator_statics);
    // The global comes last, when the constructor and its prototype have all their members.
    realm::declare_global(interp, "Iterator", JsValue::function(constructor));
}

// The async counterpart of init_iterator_proto, again with the receiver-returning native, this
// time under @@asyncIterator.
VARN_EVERY_RUN void init_async_iterator_prototype(Interpreter& interp) {
    const ObjId prototype = required(interp.intrinsics.async_iterator_prototype, "%AsyncIteratorPrototype%");
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::AsyncIterator, array_species_getter, 0);
    realm::define_symbol_method(interp, prototype, WellKnownSymbol::AsyncDispose, async_iterator_prototype_async_dispose,
                                0);
}

}  // namespace js
