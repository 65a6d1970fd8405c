// Promise.all, allSettled, any and race: one driver walks the iterable,
// resolves each value through the constructor's "resolve" and hangs the
// element's handlers on it; a CombinatorRecord collects the results.
//
// The driver charges a step and tests the object limit for every element,
// so an endless iterable ends the run instead of running on.

#include <utility>
#include <vector>

#include "builtins/promise_builtins.hpp"
#include "interpreter/deferred_iterator.hpp"
#include "interpreter/promise.hpp"

namespace js {

namespace {

enum class Combinator : std::uint8_t { All, AllSettled, Any, Race };

// The kind of element reaction or function each side of an element gets.
CombinatorElementKind element_kind(Combinator kind) {
    switch (kind) {
    case Combinator::All: return CombinatorElementKind::All;
    case Combinator::AllSettled: return CombinatorElementKind::AllSettledFulfilled;
    case Combinator::Any: return CombinatorElementKind::Any;
    case Combinator::Race: return CombinatorElementKind::Race;
    }
    return CombinatorElementKind::All;
}

// Invoke(next_promise, "then", [onFulfilled, onRejected]) for element
// `index`, whose result is dropped. When "then" is the intrinsic one on an
// intrinsic promise whose species is the intrinsic Promise, its steps would
// make a promise nothing reaches and hang the element functions (or the
// capability's own functions) on `next_promise`, and no script could see
// either: one element reaction stands for them. Otherwise the functions are
// made and "then" runs as written.
JsExpected<void> hang_element(Interpreter& interp, Combinator kind, const JsValue& next_promise, std::uint32_t record,
                              std::uint32_t index) {
    JsValue then = JS_TRY(interp.get_v(next_promise, then_key(interp)));
    const std::optional<ObjId> promise = promise_object_of(interp, next_promise);
    const bool intrinsic_then =
        promise && then.is_function() && interp.intrinsics.promise_then && then.as_function() == *interp.intrinsics.promise_then;
    // Made only when `then` is to be given them.
    auto handlers = [&]() -> JsExpected<std::pair<std::uint32_t, std::uint32_t>> {
        const PromiseCapability& capability = interp.combinators[record].capability;
        std::uint32_t on_fulfilled = capability.resolve;
        std::uint32_t on_rejected = capability.reject;
        if (kind == Combinator::Race) return std::pair(on_fulfilled, on_rejected);
        const std::uint32_t flag = interp.combinator_element_flags.add(0);
        if (kind != Combinator::Any)
            on_fulfilled = JS_TRY(make_combinator_element_function(interp, record, index, element_kind(kind), flag));
        if (kind == Combinator::AllSettled)
            on_rejected = JS_TRY(make_combinator_element_function(interp, record, index,
                                                                  CombinatorElementKind::AllSettledRejected, flag));
        if (kind == Combinator::Any)
            on_rejected = JS_TRY(make_combinator_element_function(interp, record, index, element_kind(kind), flag));
        return std::pair(on_fulfilled, on_rejected);
    };
    if (!intrinsic_then) {
        const auto [on_fulfilled, on_rejected] = JS_TRY(handlers());
        if (!then.is_function()) return type_error("then is not a function");
        std::vector<JsValue> args;
        args.push_back(JsValue::function(on_fulfilled));
        args.push_back(JsValue::function(on_rejected));
        JS_TRY(interp.call_function(then.as_function(), next_promise, std::move(args)));
        return {};
    }
    // The intrinsic `then`, one call level down as calling it would be.
    return interp.guarded([&]() -> JsExpected<void> {
        const std::uint32_t species = JS_TRY(promise_species_constructor(interp, next_promise));
        if (species == intrinsic_promise_constructor(interp))
            return add_promise_reaction(interp, *promise,
                                        PromiseReaction{PromiseReaction::Element{record, index, element_kind(kind)}});
        const auto [on_fulfilled, on_rejected] = JS_TRY(handlers());
        JS_TRY(promise_then_with(interp, *promise, on_fulfilled, on_rejected, species));
        return {};
    });
}

JsResult promise_combinator_run(Interpreter& interp, Combinator kind, const JsValue& constructor, const JsValue& iterable,
                                std::uint32_t record) {
    JsValue resolve = JS_TRY(interp.get_v(constructor, "resolve"));
    if (!resolve.is_function()) return type_error("Promise.resolve is not callable");
    // The realm's own: its steps are run without a call's argument list.
    const bool intrinsic_resolve =
        interp.intrinsics.promise_resolve && resolve.as_function() == *interp.intrinsics.promise_resolve;
    DeferredIterator iterator = JS_TRY(DeferredIterator::open(interp, iterable));
    for (std::uint32_t index = 0;; ++index) {
        JS_TRY(interp.charge_step());
        // An error of the iterator itself leaves it open.
        std::optional<JsValue> value = JS_TRY(iterator.next(interp));
        if (!value) {
            if (kind != Combinator::Race)
                // Takes back the 1 that the record started with.
                JS_TRY(promise_combinator_element(interp, record, element_kind(kind)));
            return interp.combinators[record].capability.promise;
        }
        JsExpected<void> step = [&]() -> JsExpected<void> {
            JsValue next_promise;
            if (intrinsic_resolve) {
                next_promise = JS_TRY(interp.guarded([&] { return promise_resolve(interp, constructor, std::move(*value)); }));
            } else {
                std::vector<JsValue> resolve_args;
                resolve_args.push_back(std::move(*value));
                next_promise = JS_TRY(interp.call_function(resolve.as_function(), constructor, std::move(resolve_args)));
            }
            if (kind != Combinator::Race) {
                interp.combinators[record].values.push_back(JsValue::undefined());
                ++interp.combinators[record].remaining;
            }
            return hang_element(interp, kind, next_promise, record, index);
        }();
        if (step) continue;
        if (!step.error().thrown_if()) return std::unexpected(std::move(step).error());
        return std::unexpected(iterator.close_after_error(interp, std::move(step).error()));
    }
}

JsResult run_combinator(Interpreter& interp, Combinator kind, const JsValue& constructor,
                        std::span<const JsValue> args) {
    // A constructor that cannot make a capability is thrown, not rejected.
    PromiseCapability capability = JS_TRY(new_promise_capability(interp, constructor));
    const std::uint32_t record = interp.combinators.add(CombinatorRecord{{}, capability, 1});
    const JsValue iterable = args.empty() ? JsValue::undefined() : args[0];
    JsResult ran = promise_combinator_run(interp, kind, constructor, iterable, record);
    return if_abrupt_reject_promise(interp, std::move(ran), capability);
}

}  // namespace

JsResult promise_all(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return run_combinator(interp, Combinator::All, this_value, args);
}

JsResult promise_all_settled(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return run_combinator(interp, Combinator::AllSettled, this_value, args);
}

JsResult promise_any(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return run_combinator(interp, Combinator::Any, this_value, args);
}

JsResult promise_race(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return run_combinator(interp, Combinator::Race, this_value, args);
}

}  // namespace js
