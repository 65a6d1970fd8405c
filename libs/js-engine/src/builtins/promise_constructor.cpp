// The Promise constructor, Promise.resolve, reject, try and
// withResolvers, and the realm step of the whole family.

#include <utility>
#include <vector>

#include "builtins/promise_builtins.hpp"
#include "interpreter/promise.hpp"
#include "interpreter/realm_support.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// Creates promises for scripts and settles them by calling their resolve and reject functions. The
// constructor turns `this` into a pending promise, while reject, try and withResolvers ask the
// constructor they are called on for a capability, so subclasses get their own kind. A thrown
// script value becomes a rejection; any other failure is returned to the caller and stops the run.
// init_promise wires the family up and records the intrinsic ids that the combinators compare
// against to take their short paths.
JsExpected<void> call_with(Interpreter& interp, std::uint32_t function, JsValue value) {
    std::vector<JsValue> args;
    args.push_back(std::move(value));
    JS_TRY(interp.call_function(function, JsValue::undefined(), std::move(args)));
    return {};
}

// The getter of [Symbol.species]: the constructor itself.
JsResult species_getter(Interpreter&, JsValue this_value, std::span<const JsValue>) { return this_value; }

}  // namespace

JsResult promise_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // Any object `this` counts as a construction: construct made it.
    if (!this_value.is_object()) return type_error("Constructor Promise requires 'new'");
    JsValue executor = argument(args, 0);
    // Refused before the object is made a promise, so a bad executor leaves `this` untouched.
    if (!executor.is_function()) return type_error("Promise executor is not a function");
    const ObjId promise = this_value.as_object();
    make_pending_promise(interp, promise);
    // Both functions share this flag, so only the first call of either counts: after resolve(1), a
    // reject(2) does nothing.
    const std::uint32_t flag = interp.resolved_flags.add(0);
    std::uint32_t resolve = JS_TRY(make_promise_resolving_function(interp, promise, false, flag));
    std::uint32_t reject = JS_TRY(make_promise_resolving_function(interp, promise, true, flag));
    std::vector<JsValue> pair;
    pair.push_back(JsValue::function(resolve));
    pair.push_back(JsValue::function(reject));
    JsResult ran = interp.call_function(executor.as_function(), JsValue::undefined(), std::move(pair));
    // The executor's own return value is dropped; the promise is the `this` that construction
    // already holds.
    if (ran) return JsValue::undefined();
    // Without a thrown value there is nothing to reject with, and the failure must not be hidden
    // inside a promise.
    if (!ran.error().thrown_if()) return std::unexpected(std::move(ran).error());
    // A no-op when the executor settled the promise before throwing.
    JsValue reason = JS_TRY(interp.thrown_value(ran.error()));
    JS_TRY(call_with(interp, reject, std::move(reason)));
    return JsValue::undefined();
}

JsResult promise_resolve_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!is_object_like(this_value)) return type_error("Promise.resolve called on a non-object");
    // `this` serves as the constructor; a call without arguments resolves with undefined.
    return promise_resolve(interp, this_value, argument(args, 0));
}

JsResult promise_reject_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    PromiseCapability capability = JS_TRY(new_promise_capability(interp, this_value));
    // The reason is passed as it is: a promise given here is not awaited but becomes the reason
    // itself.
    JS_TRY(call_with(interp, capability.reject, argument(args, 0)));
    return capability.promise;
}

JsResult promise_try(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!is_object_like(this_value)) return type_error("Promise.try called on a non-object");
    // Tested before the capability is made, and thrown: no rejected promise.
    JsValue callback = argument(args, 0);
    // Also catches a call without arguments, since the missing callback reads as undefined.
    if (!callback.is_function()) return type_error("Promise.try requires a callable");
    PromiseCapability capability = JS_TRY(new_promise_capability(interp, this_value));
    // The callback gets what follows it: try(f, 1, 2) calls f(1, 2). With nothing after it the
    // range is empty.
    std::vector<JsValue> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    JsResult called = interp.call_function(callback.as_function(), JsValue::undefined(), std::move(rest));
    if (called) {
        // Goes through resolve and not a direct fulfilment, so a promise returned by the callback
        // is followed.
        JS_TRY(call_with(interp, capability.resolve, std::move(*called)));
    } else {
        // The same split as in the constructor: only a thrown value may turn into a rejection.
        if (!called.error().thrown_if()) return std::unexpected(std::move(called).error());
        JsValue reason = JS_TRY(interp.thrown_value(called.error()));
        JS_TRY(call_with(interp, capability.reject, std::move(reason)));
    }
    return capability.promise;
}

JsResult promise_with_resolvers(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // Checks `this` as well: a value that cannot construct a capability fails here, before the
    // result object is allocated.
    PromiseCapability capability = JS_TRY(new_promise_capability(interp, this_value));
    ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    // Only the promise is moved out; the two function ids read below stay valid. Later stores are
    // skipped once one has failed.
    StoreResult<void> stored = interp.objects.set_own_value(object, "promise", std::move(capability.promise));
    if (stored) stored = interp.objects.set_own_value(object, "resolve", JsValue::function(capability.resolve));
    if (stored) stored = interp.objects.set_own_value(object, "reject", JsValue::function(capability.reject));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return JsValue::object(object);
}

// --- Realm step --------------------------------------------------------------------

namespace {

// After "then", which the realm keeps (Intrinsics::promise_then).
constexpr realm::NativeSpec k_prototype_methods[] = {
    {"catch", promise_prototype_catch, 1},
    {"finally", promise_prototype_finally, 1},
};

// The combinators are defined elsewhere but registered here. "resolve" must stay in this table,
// because init_promise reads it back to fill promise_resolve.
constexpr realm::NativeSpec k_statics[] = {
    {"resolve", promise_resolve_native, 1}, {"reject", promise_reject_native, 1},
    {"withResolvers", promise_with_resolvers, 0}, {"all", promise_all, 1},
    {"allSettled", promise_all_settled, 1},  {"any", promise_any, 1},
    {"race", promise_race, 1},               {"try", promise_try, 1},
};

}  // namespace

VARN_EVERY_RUN void init_promise(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;
    // The set-up made the prototype before this step; a bare interpreter
    // gets it here.
    if (!in.promise_prototype) in.promise_prototype = realm::make_plain_object(interp, in.object_prototype);
    const ObjId prototype = *in.promise_prototype;
    // Defined apart from the table because its id is kept: hang_element compares a promise's
    // "then" with it and takes the short path only on a match.
    in.promise_then = realm::define_method(interp, prototype, "then", promise_prototype_then, 2);
    realm::define_methods(interp, prototype, k_prototype_methods);
    const std::uint32_t constructor = realm::make_native(interp, promise_constructor, "Promise", 1);
    in.promise_constructor = constructor;
    const ObjId object = realm::function_object_of(interp, constructor);
    // With no attributes set, scripts can neither replace nor delete the constructor's link to its
    // prototype.
    realm::define_value(interp, object, "prototype", JsValue::object(prototype), realm::Attributes::None);
    realm::define_methods(interp, object, k_statics);
    // Read back after define_methods, which must therefore run first. Should a script replace
    // Promise.resolve later, the ids differ and the combinators call the replacement.
    if (std::optional<JsValue> resolve = interp.objects.get_own_value(object, "resolve"); resolve && resolve->is_function())
        in.promise_resolve = resolve->as_function();
    realm::define_symbol_getter(interp, object, WellKnownSymbol::Species, species_getter);
    // The getter's id is recovered from the property just defined, as with "resolve"; the slot
    // stays as it was if no accessor function is found.
    if (std::optional<Property> species = interp.objects.get_own_symbol_property(object, interp.symbol(WellKnownSymbol::Species)))
        if (const Property::Accessor* accessor = species->accessor_if(); accessor && accessor->get && accessor->get->is_function())
            in.promise_species_getter = accessor->get->as_function();
    // Closes the circle between constructor and prototype; unlike "prototype" above, this property
    // is not locked.
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor), realm::Attributes::WC);
    realm::declare_global(interp, "Promise", JsValue::function(constructor));
}

}  // namespace js
