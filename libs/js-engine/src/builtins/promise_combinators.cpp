// Promise.all, allSettled, any and race: one driver walks the iterable,
// resolves each value through the constructor's "resolve" and hangs the
// element functions on it; a CombinatorRecord collects the results.
//
// The driver charges a step and tests the object limit for every element,
// so an endless iterable ends the run instead of running on.

#include <utility>
#include <vector>

#include "builtins/promise_builtins.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/promise.hpp"

namespace js {

namespace {

enum class Combinator : std::uint8_t { All, AllSettled, Any, Race };

JsResult promise_combinator_run(Interpreter& interp, Combinator kind, const JsValue& constructor, const JsValue& iterable,
                                const PromiseCapability& capability, std::optional<std::uint32_t> record) {
    JsValue resolve = JS_TRY(interp.get_v(constructor, "resolve"));
    if (!resolve.is_function()) return type_error("Promise.resolve is not callable");
    JsValue iterator = JS_TRY(interp.get_iterator(iterable));
    for (std::uint32_t index = 0;; ++index) {
        JS_TRY(interp.charge_step());
        // An error of the iterator itself leaves it open.
        std::optional<JsValue> value = JS_TRY(iterator_next(interp, iterator));
        if (!value) {
            if (!record) return capability.promise;
            // Takes back the 1 that the record started with.
            const CombinatorElementKind finishing =
                kind == Combinator::Any ? CombinatorElementKind::Any
                : kind == Combinator::All ? CombinatorElementKind::All
                                          : CombinatorElementKind::AllSettledFulfilled;
            JS_TRY(promise_combinator_element(interp, *record, finishing));
            return capability.promise;
        }
        JsResult step = [&]() -> JsResult {
            std::vector<JsValue> resolve_args;
            resolve_args.push_back(std::move(*value));
            JsValue next_promise = JS_TRY(interp.call_function(resolve.as_function(), constructor, std::move(resolve_args)));
            JsValue on_fulfilled = JsValue::function(capability.resolve);
            JsValue on_rejected = JsValue::function(capability.reject);
            if (record) {
                interp.combinators[*record].values.push_back(JsValue::undefined());
                const std::uint32_t flag = interp.combinator_element_flags.add(0);
                switch (kind) {
                case Combinator::All:
                    on_fulfilled = JsValue::function(
                        JS_TRY(make_combinator_element_function(interp, *record, index, CombinatorElementKind::All, flag)));
                    break;
                case Combinator::AllSettled:
                    on_fulfilled = JsValue::function(JS_TRY(make_combinator_element_function(
                        interp, *record, index, CombinatorElementKind::AllSettledFulfilled, flag)));
                    on_rejected = JsValue::function(JS_TRY(make_combinator_element_function(
                        interp, *record, index, CombinatorElementKind::AllSettledRejected, flag)));
                    break;
                case Combinator::Any:
                    on_rejected = JsValue::function(
                        JS_TRY(make_combinator_element_function(interp, *record, index, CombinatorElementKind::Any, flag)));
                    break;
                case Combinator::Race: break;
                }
                ++interp.combinators[*record].remaining;
            }
            std::vector<JsValue> then_args;
            then_args.push_back(std::move(on_fulfilled));
            then_args.push_back(std::move(on_rejected));
            return invoke_method(interp, next_promise, "then", std::move(then_args));
        }();
        if (step) continue;
        if (!step.error().thrown_if()) return std::unexpected(std::move(step).error());
        return std::unexpected(iterator_close_after_error(interp, iterator, std::move(step).error()));
    }
}

JsResult run_combinator(Interpreter& interp, Combinator kind, const JsValue& constructor,
                        std::span<const JsValue> args) {
    // A constructor that cannot make a capability is thrown, not rejected.
    PromiseCapability capability = JS_TRY(new_promise_capability(interp, constructor));
    std::optional<std::uint32_t> record;
    if (kind != Combinator::Race) {
        record = interp.combinators.add(CombinatorRecord{{}, capability, 1});
    }
    const JsValue iterable = args.empty() ? JsValue::undefined() : args[0];
    JsResult ran = promise_combinator_run(interp, kind, constructor, iterable, capability, record);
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
