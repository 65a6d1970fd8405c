// The promise core: intrinsic promises and their resolving functions,
// settlement, reactions and their jobs, and the small operations that the
// Promise builtins, await and disposal share.

#include "interpreter/promise.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "interpreter/construct.hpp"
#include "interpreter/error_objects.hpp"
#include "interpreter/functions.hpp"
#include "interpreter/generators.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

PromiseRecord& promise_record(Interpreter& interp, std::uint32_t promise) {
    if (promise >= interp.promise_table.size()) invariant_failure("promise index outside the promise table");
    return interp.promise_table[promise];
}

// Appends a function-table entry of `kind` with its own object (prototype
// %Function.prototype%) and the own "length" and "name" "" of its kind
// (unnamed_function_length), made when first observed.
template <class Kind>
JsExpected<std::uint32_t> append_function(Interpreter& interp, Kind kind) {
    ObjId object = interp.objects.alloc_object(interp.intrinsics.function_prototype);
    kind.object = object;
    const std::uint32_t index = interp.functions.push_back(FunctionRecord{std::move(kind)});
    if (defer_function_properties(interp, index)) return index;
    // The interner refused a key: made now, as far as it allows.
    const std::optional<std::uint32_t> length = unnamed_function_length(interp.functions[index]);
    if (!length) invariant_failure("a function of promises without its length");
    StoreResult<void> defined =
        interp.objects.define_property(object, "length", Property::data(JsValue::number(*length), false, false, true));
    if (defined)
        defined = interp.objects.define_property(object, "name", Property::data(JsValue::string(""), false, false, true));
    if (!defined) return std::unexpected(object_error_completion(defined.error()));
    return index;
}

std::uint32_t intrinsic_promise_constructor(const Interpreter& interp) {
    if (!interp.intrinsics.promise_constructor) invariant_failure("the realm makes %Promise% before any promise");
    return *interp.intrinsics.promise_constructor;
}

std::optional<std::uint32_t> promise_index_of(const Interpreter& interp, const JsValue& value) {
    if (!value.is_object()) return std::nullopt;
    const auto* promise = interp.objects.kind_if<ObjectKind::Promise>(value.as_object());
    if (!promise) return std::nullopt;
    return promise->index;
}

// Calls a settling function with this undefined and one argument.
JsExpected<void> settle_with(Interpreter& interp, std::uint32_t function, JsValue argument) {
    std::vector<JsValue> args;
    args.push_back(std::move(argument));
    JS_TRY(interp.call_function(function, JsValue::undefined(), std::move(args)));
    return {};
}

}  // namespace

std::uint32_t append_promise_record(Interpreter& interp) {
    return interp.promise_table.add({});
}

JsExpected<PromiseCapability> new_promise(Interpreter& interp) {
    const std::uint32_t promise = append_promise_record(interp);
    ObjId object = interp.objects.alloc_object(interp.intrinsics.promise_prototype);
    interp.objects.set_kind(object, ObjectKind{ObjectKind::Promise{promise}});
    const std::uint32_t flag = interp.resolved_flags.add(0);
    PromiseCapability capability;
    capability.promise = JsValue::object(object);
    capability.resolve = JS_TRY(make_promise_resolving_function(interp, promise, false, flag));
    capability.reject = JS_TRY(make_promise_resolving_function(interp, promise, true, flag));
    return capability;
}

OwnPromise new_own_promise(Interpreter& interp) {
    const std::uint32_t promise = append_promise_record(interp);
    ObjId object = interp.objects.alloc_object(interp.intrinsics.promise_prototype);
    interp.objects.set_kind(object, ObjectKind{ObjectKind::Promise{promise}});
    return OwnPromise{JsValue::object(object), promise};
}

JsExpected<std::uint32_t> make_promise_resolving_function(Interpreter& interp, std::uint32_t promise,
                                                          bool is_reject, std::uint32_t flag) {
    return append_function(interp, PromiseResolvingFunction{promise, flag, 0, is_reject});
}

void trigger_promise_reactions(Interpreter& interp, std::vector<PromiseReactions> reactions, ReactionKind kind,
                               const JsValue& argument) {
    for (PromiseReactions& pair : reactions) interp.jobs.push_back(Job{Job::Reaction{argument, std::move(pair), kind}});
}

namespace {

// Lists a promise rejected while no reaction is registered on it. Before
// the list's buffer grows, entries handled since are dropped, so a run that
// rejects many promises and handles them later keeps a short list. A buffer
// still more than half full after that is doubled, so the next sweep waits
// for as many new entries as it kept: each entry is swept an amortised
// constant number of times.
void note_unhandled_rejection(Interpreter& interp, std::uint32_t promise) {
    std::vector<std::uint32_t>& listed = interp.unhandled_rejections;
    if (listed.size() == listed.capacity() && !listed.empty()) {
        std::size_t kept = 0;
        std::size_t kept_before_job_failure = 0;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (promise_record(interp, listed[i]).handled) continue;
            if (i < interp.job_failure_at) ++kept_before_job_failure;
            listed[kept++] = listed[i];
        }
        listed.resize(kept);
        interp.job_failure_at = std::min(interp.job_failure_at, kept_before_job_failure);
        if (kept * 2 > listed.capacity()) listed.reserve(listed.capacity() * 2);
    }
    listed.push_back(promise);
}

void settle(Interpreter& interp, std::uint32_t promise, JsValue value, PromiseState state) {
    PromiseRecord& record = promise_record(interp, promise);
    if (state == PromiseState::Rejected && !record.handled) note_unhandled_rejection(interp, promise);
    // Its reactions wait no more: each pair becomes one job.
    interp.waiting_reactions -= std::min<std::uint64_t>(interp.waiting_reactions, record.reactions.size());
    std::vector<PromiseReactions> taken = std::exchange(record.reactions, {});
    record.result = std::move(value);
    record.state = state;
    trigger_promise_reactions(interp, std::move(taken),
                              state == PromiseState::Fulfilled ? ReactionKind::Fulfill : ReactionKind::Reject,
                              record.result);
}

}  // namespace

void fulfill_promise(Interpreter& interp, std::uint32_t promise, JsValue value) {
    settle(interp, promise, std::move(value), PromiseState::Fulfilled);
}

void reject_promise(Interpreter& interp, std::uint32_t promise, JsValue reason) {
    settle(interp, promise, std::move(reason), PromiseState::Rejected);
}

JsResult promise_resolve_function(Interpreter& interp, std::uint32_t promise, JsValue resolution) {
    if (promise_index_of(interp, resolution) == promise) {
        ObjId error =
            JS_TRY(interp.make_error_object(ErrorKind::TypeError, "Chaining cycle: a promise cannot be resolved with itself"));
        reject_promise(interp, promise, JsValue::object(error));
        return JsValue::undefined();
    }
    // Only objects adopt: a function, even with a callable "then", is a
    // plain fulfilment value.
    if (!resolution.is_object()) {
        fulfill_promise(interp, promise, std::move(resolution));
        return JsValue::undefined();
    }
    JsResult then = interp.get_v(resolution, "then");
    if (!then) {
        if (!then.error().thrown_if()) return std::unexpected(std::move(then).error());
        JsValue reason = JS_TRY(interp.thrown_value(then.error()));
        reject_promise(interp, promise, std::move(reason));
        return JsValue::undefined();
    }
    if (then->is_function()) {
        interp.jobs.push_back(Job{Job::ResolveThenable{std::move(resolution), promise, then->as_function()}});
        return JsValue::undefined();
    }
    fulfill_promise(interp, promise, std::move(resolution));
    return JsValue::undefined();
}

namespace {

// What a run pays for each reaction pair it holds on pending promises
// beyond the most it has held before. A pair keeps what it settles (an
// awaiting frame with its environment, a promise adopting another, a
// derived promise and its handler) until the promise settles: a chain of
// calls awaiting or returning each other keeps one per level for as long
// as the chain grows. Its bytes are charged to the run's memory account as
// they are made; the time they cost is priced here, where they are kept,
// and never at a call or await that keeps nothing: most of it is the first
// writes to the fresh memory a growing run takes (some 7 ns a byte here, a
// plain loop's step for each byte) and every later collection's reading
// it. A level of such a chain keeps a few hundred bytes: priced at a
// fraction of their cost, which, with the calls and jobs it pays for, keeps
// a chain within a few times a plain loop's time per step.
constexpr std::uint64_t k_waiting_reaction_steps = 256;

// The adoption of a thenable beyond its job's step: the call of its `then`
// (for a promise, the reading of its species constructor and a pair of
// reactions registered), after the reading of `then` that queued it: about
// a plain call's work three times over.
constexpr std::uint64_t k_adoption_steps = 24;

// Registers a pair of reactions on a pending promise, or queues the job of
// the one that matches a settled promise's state.
JsExpected<void> add_reactions(Interpreter& interp, std::uint32_t promise, PromiseReactions reactions) {
    PromiseRecord& record = promise_record(interp, promise);
    record.handled = true;
    switch (record.state) {
    case PromiseState::Pending:
        record.reactions.push_back(std::move(reactions));
        if (++interp.waiting_reactions > interp.most_waiting_reactions) {
            interp.most_waiting_reactions = interp.waiting_reactions;
            return interp.charge_steps(k_waiting_reaction_steps);
        }
        return {};
    case PromiseState::Fulfilled:
        interp.jobs.push_back(Job{Job::Reaction{record.result, std::move(reactions), ReactionKind::Fulfill}});
        return {};
    case PromiseState::Rejected:
        interp.jobs.push_back(Job{Job::Reaction{record.result, std::move(reactions), ReactionKind::Reject}});
        return {};
    }
    return {};
}

}  // namespace

JsExpected<void> perform_promise_then(Interpreter& interp, std::uint32_t promise,
                                      std::optional<std::uint32_t> on_fulfilled,
                                      std::optional<std::uint32_t> on_rejected, PromiseCapability capability) {
    return add_reactions(interp, promise,
                         PromiseReactions{PromiseReactions::Then{std::move(capability), on_fulfilled, on_rejected}});
}

JsExpected<void> await_value(Interpreter& interp, JsValue value, AwaitingFrame awaiting) {
    if (!value.is_object()) {
        interp.jobs.push_back(Job{Job::Reaction{std::move(value), PromiseReactions{awaiting}, ReactionKind::Fulfill}});
        return {};
    }
    const std::uint32_t promise = JS_TRY(promise_resolve_intrinsic(interp, std::move(value)));
    return add_reactions(interp, promise, PromiseReactions{awaiting});
}

JsExpected<std::uint32_t> promise_species_constructor(Interpreter& interp, const JsValue& promise) {
    const std::uint32_t fallback = intrinsic_promise_constructor(interp);
    JsValue constructor = JS_TRY(interp.get_v(promise, "constructor"));
    if (constructor.is_undefined()) return fallback;
    if (!constructor.is_object() && !constructor.is_function()) return type_error("constructor property is not an object");
    JsValue species = JS_TRY(interp.get_symbol(constructor, interp.symbol(WellKnownSymbol::Species)));
    if (species.is_nullish()) return fallback;
    if (species.is_function() && is_constructor(interp, species)) return species.as_function();
    return type_error("Symbol.species is not a constructor");
}

JsResult promise_then_with(Interpreter& interp, std::uint32_t promise, std::optional<std::uint32_t> on_fulfilled,
                           std::optional<std::uint32_t> on_rejected, std::uint32_t constructor) {
    if (constructor == intrinsic_promise_constructor(interp)) {
        // `then` answers the promise alone: its resolving functions would
        // only ever be called by the reaction.
        const OwnPromise derived = new_own_promise(interp);
        JS_TRY(add_reactions(interp, promise,
                             PromiseReactions{PromiseReactions::Then{derived.index, on_fulfilled, on_rejected}}));
        return derived.promise;
    }
    PromiseCapability capability = JS_TRY(new_promise_capability(interp, JsValue::function(constructor)));
    JsValue derived = capability.promise;
    JS_TRY(perform_promise_then(interp, promise, on_fulfilled, on_rejected, std::move(capability)));
    return derived;
}

JsExpected<std::uint32_t> promise_resolve_intrinsic(Interpreter& interp, JsValue value) {
    if (std::optional<std::uint32_t> own = promise_index_of(interp, value)) return *own;
    // Its resolving functions would be called once, here.
    const OwnPromise made = new_own_promise(interp);
    JS_TRY(promise_resolve_function(interp, made.index, std::move(value)));
    return made.index;
}

JsExpected<PromiseCapability> new_promise_capability(Interpreter& interp, const JsValue& constructor) {
    // The intrinsic constructor makes what new_promise makes, and no script
    // can see its executor, so none is made.
    if (constructor.is_function() && constructor.as_function() == intrinsic_promise_constructor(interp))
        return new_promise(interp);
    // One text for every caller, then and resolve included.
    if (!constructor.is_function() || !is_constructor(interp, constructor))
        return type_error("Promise combinator requires a constructor receiver");
    const std::uint32_t slot = interp.capability_executors.add({});
    std::uint32_t executor = JS_TRY(append_function(interp, CapabilityExecutorFunction{slot, 0}));
    std::vector<JsValue> args;
    args.push_back(JsValue::function(executor));
    JsValue promise =
        JS_TRY(construct(interp, constructor.as_function(), std::move(args), constructor.as_function()));
    const CapabilityExecutorRecord& record = interp.capability_executors[slot];
    if (!record.resolve.is_function()) return type_error("Promise resolve function is not callable");
    if (!record.reject.is_function()) return type_error("Promise reject function is not callable");
    return PromiseCapability{std::move(promise), record.resolve.as_function(), record.reject.as_function()};
}

JsResult promise_resolve(Interpreter& interp, const JsValue& constructor, JsValue value) {
    if (promise_index_of(interp, value)) {
        JsValue own = JS_TRY(interp.get_v(value, "constructor"));
        if (JsValue::same_value(own, constructor)) return value;
    }
    PromiseCapability capability = JS_TRY(new_promise_capability(interp, constructor));
    JS_TRY(settle_with(interp, capability.resolve, std::move(value)));
    return capability.promise;
}

JsResult if_abrupt_reject_promise(Interpreter& interp, JsResult completion, const PromiseCapability& capability) {
    if (completion || !completion.error().thrown_if()) return completion;
    JsValue reason = JS_TRY(interp.thrown_value(completion.error()));
    JS_TRY(settle_with(interp, capability.reject, std::move(reason)));
    return capability.promise;
}

JsResult invoke_method(Interpreter& interp, const JsValue& value, std::string_view key, std::vector<JsValue> args) {
    JsValue method = JS_TRY(interp.get_v(value, key));
    if (!method.is_function()) return type_error(std::string(key) + " is not a function");
    return interp.call_function(method.as_function(), value, std::move(args));
}

JsExpected<std::uint32_t> make_finally_function(Interpreter& interp, std::uint32_t on_finally, bool is_catch,
                                                std::uint32_t constructor) {
    return append_function(interp, FinallyHandlerFunction{on_finally, constructor, 0, is_catch});
}

JsExpected<std::uint32_t> make_combinator_element_function(Interpreter& interp, std::uint32_t combinator,
                                                           std::uint32_t element, CombinatorElementKind kind,
                                                           std::uint32_t flag) {
    return append_function(interp, CombinatorElementFunction{combinator, element, flag, 0, kind});
}

JsResult promise_combinator_element(Interpreter& interp, std::uint32_t combinator, CombinatorElementKind kind) {
    if (combinator >= interp.combinators.size()) invariant_failure("combinator index outside its table");
    CombinatorRecord& record = interp.combinators[combinator];
    if (--record.remaining != 0) return JsValue::undefined();
    // Copies: the settling call below may run script that starts another
    // combinator.
    std::vector<JsValue> values = record.values;
    const PromiseCapability capability = record.capability;
    if (kind == CombinatorElementKind::Any) {
        ObjId error = JS_TRY(aggregate_error_set_errors(interp, std::move(values), std::nullopt));
        JS_TRY(settle_with(interp, capability.reject, JsValue::object(error)));
        return JsValue::undefined();
    }
    ElementSlots slots;
    slots.reserve(values.size());
    for (JsValue& value : values) slots.emplace_back(std::move(value));
    ObjId array = interp.objects.alloc_object_with_elements(interp.intrinsics.array_prototype, std::move(slots));
    JS_TRY(settle_with(interp, capability.resolve, JsValue::object(array)));
    return JsValue::undefined();
}

JsResult create_settled_result_object(Interpreter& interp, bool fulfilled, JsValue value) {
    ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    StoreResult<void> stored =
        interp.objects.set_own_value(object, "status", JsValue::string(fulfilled ? "fulfilled" : "rejected"));
    if (stored) stored = interp.objects.set_own_value(object, fulfilled ? "value" : "reason", std::move(value));
    if (!stored) return std::unexpected(object_error_completion(stored.error()));
    return JsValue::object(object);
}

JsResult call_resolving_function(Interpreter& interp, const PromiseResolvingFunction& function, JsValue argument) {
    if (function.flag >= interp.resolved_flags.size()) invariant_failure("resolved flag outside its table");
    if (interp.resolved_flags[function.flag]) return JsValue::undefined();
    interp.resolved_flags[function.flag] = 1;
    if (function.is_reject) {
        reject_promise(interp, function.promise, std::move(argument));
        return JsValue::undefined();
    }
    return promise_resolve_function(interp, function.promise, std::move(argument));
}

JsResult call_combinator_element(Interpreter& interp, const CombinatorElementFunction& function, JsValue argument) {
    if (function.flag >= interp.combinator_element_flags.size()) invariant_failure("element flag outside its table");
    if (interp.combinator_element_flags[function.flag]) return JsValue::undefined();
    interp.combinator_element_flags[function.flag] = 1;
    JsValue stored;
    switch (function.element_kind) {
    case CombinatorElementKind::AllSettledFulfilled:
    case CombinatorElementKind::AllSettledRejected:
        stored = JS_TRY(create_settled_result_object(
            interp, function.element_kind == CombinatorElementKind::AllSettledFulfilled, std::move(argument)));
        break;
    case CombinatorElementKind::All:
    case CombinatorElementKind::Any: stored = std::move(argument); break;
    }
    if (function.combinator >= interp.combinators.size()) invariant_failure("combinator index outside its table");
    std::vector<JsValue>& values = interp.combinators[function.combinator].values;
    if (function.element >= values.size()) invariant_failure("combinator element outside its values");
    values[function.element] = std::move(stored);
    return promise_combinator_element(interp, function.combinator, function.element_kind);
}

JsResult call_capability_executor(Interpreter& interp, const CapabilityExecutorFunction& function,
                                  std::vector<JsValue> args) {
    if (function.slot >= interp.capability_executors.size()) invariant_failure("executor slot outside its table");
    CapabilityExecutorRecord& record = interp.capability_executors[function.slot];
    if (!record.resolve.is_undefined()) return type_error("Promise resolve function already set");
    if (!record.reject.is_undefined()) return type_error("Promise reject function already set");
    record.resolve = args.size() > 0 ? std::move(args[0]) : JsValue::undefined();
    record.reject = args.size() > 1 ? std::move(args[1]) : JsValue::undefined();
    return JsValue::undefined();
}

JsResult call_finally_handler(Interpreter& interp, const FinallyHandlerFunction& function, JsValue argument) {
    JsValue result = JS_TRY(interp.call_function(function.on_finally, JsValue::undefined(), {}));
    JsValue promise = JS_TRY(promise_resolve(interp, JsValue::function(function.constructor), std::move(result)));
    // Passes the settlement through once onFinally's result has settled:
    // the value again, or the reason thrown again.
    const std::uint32_t thunk = JS_TRY(make_value_thunk(interp, std::move(argument), function.is_catch));
    std::vector<JsValue> args;
    args.push_back(JsValue::function(thunk));
    return invoke_method(interp, promise, "then", std::move(args));
}

namespace {

// What the resolving functions of `promise`, called once, do with a
// settlement handed to them.
JsExpected<void> settle_own(Interpreter& interp, std::uint32_t promise, ReactionKind kind, JsValue argument) {
    if (kind == ReactionKind::Reject) {
        reject_promise(interp, promise, std::move(argument));
        return {};
    }
    JS_TRY(promise_resolve_function(interp, promise, std::move(argument)));
    return {};
}

// Settles the promise `then` answered, by its capability or its record.
JsExpected<void> settle_derived(Interpreter& interp, const PromiseReactions::Then& then, ReactionKind kind,
                                JsValue argument) {
    if (const auto* own = std::get_if<std::uint32_t>(&then.derived))
        return settle_own(interp, *own, kind, std::move(argument));
    const PromiseCapability& capability = std::get<PromiseCapability>(then.derived);
    return settle_with(interp, kind == ReactionKind::Fulfill ? capability.resolve : capability.reject, std::move(argument));
}

JsExpected<void> run_reaction(Interpreter& interp, const PromiseReactions::Then& then, ReactionKind kind,
                              JsValue argument) {
    const std::optional<std::uint32_t> handler = kind == ReactionKind::Fulfill ? then.on_fulfilled : then.on_rejected;
    if (!handler) return settle_derived(interp, then, kind, std::move(argument));
    std::vector<JsValue> args;
    args.push_back(std::move(argument));
    JsResult handled = interp.call_function(*handler, JsValue::undefined(), std::move(args));
    if (handled) return settle_derived(interp, then, ReactionKind::Fulfill, std::move(*handled));
    if (!handled.error().thrown_if()) return std::unexpected(std::move(handled).error());
    JsValue reason = JS_TRY(interp.thrown_value(handled.error()));
    return settle_derived(interp, then, ReactionKind::Reject, std::move(reason));
}

// The adoption of an intrinsic promise through the intrinsic `then`: then's
// own steps, with the resolving functions of `adopter` that it would be
// given. Those are called once, by the settlement; and when the species
// constructor is the intrinsic one, the promise `then` answers is dropped
// unseen. So neither is made: the settlement goes to `adopter` itself.
JsExpected<void> adopt_through_intrinsic_then(Interpreter& interp, const JsValue& thenable, std::uint32_t source,
                                              std::uint32_t adopter) {
    JsExpected<std::uint32_t> constructor = promise_species_constructor(interp, thenable);
    if (constructor && *constructor == intrinsic_promise_constructor(interp))
        return add_reactions(interp, source, PromiseReactions{PromiseReactions::Adopt{adopter}});
    // Then's remaining steps as written, with a pair of functions.
    const std::uint32_t flag = interp.resolved_flags.add(0);
    std::uint32_t resolve = JS_TRY(make_promise_resolving_function(interp, adopter, false, flag));
    std::uint32_t reject = JS_TRY(make_promise_resolving_function(interp, adopter, true, flag));
    JsResult called = constructor ? promise_then_with(interp, source, resolve, reject, *constructor)
                                  : JsResult(std::unexpected(std::move(constructor).error()));
    if (called) return {};
    if (!called.error().thrown_if()) return std::unexpected(std::move(called).error());
    JsValue reason = JS_TRY(interp.thrown_value(called.error()));
    return settle_with(interp, reject, std::move(reason));
}

}  // namespace

JsExpected<void> run_promise_job(Interpreter& interp, Job& job) {
    if (auto* reaction = std::get_if<Job::Reaction>(&job.payload)) {
        const auto& target = reaction->reactions.target;
        JsValue& argument = reaction->argument;
        if (const auto* then = std::get_if<PromiseReactions::Then>(&target))
            return run_reaction(interp, *then, reaction->kind, std::move(argument));
        if (const auto* awaiting = std::get_if<AwaitingFrame>(&target))
            return resume_awaiting_frame(interp, *awaiting, reaction->kind, std::move(argument));
        return settle_own(interp, std::get<PromiseReactions::Adopt>(target).promise, reaction->kind,
                          std::move(argument));
    }
    if (auto* thenable = std::get_if<Job::ResolveThenable>(&job.payload)) {
        JS_TRY(interp.charge_steps(k_adoption_steps));
        if (interp.intrinsics.promise_then && thenable->then == *interp.intrinsics.promise_then)
            if (std::optional<std::uint32_t> source = promise_index_of(interp, thenable->thenable)) {
                // The call's depth test, as calling `then` would make.
                JS_TRY(interp.enter_call());
                JsExpected<void> adopted = adopt_through_intrinsic_then(interp, thenable->thenable, *source, thenable->promise);
                interp.leave_call();
                return adopted;
            }
        const std::uint32_t flag = interp.resolved_flags.add(0);
        std::uint32_t resolve = JS_TRY(make_promise_resolving_function(interp, thenable->promise, false, flag));
        std::uint32_t reject = JS_TRY(make_promise_resolving_function(interp, thenable->promise, true, flag));
        std::vector<JsValue> args;
        args.push_back(JsValue::function(resolve));
        args.push_back(JsValue::function(reject));
        JsResult called = interp.call_function(thenable->then, std::move(thenable->thenable), std::move(args));
        if (called) return {};
        if (!called.error().thrown_if()) return std::unexpected(std::move(called).error());
        JsValue reason = JS_TRY(interp.thrown_value(called.error()));
        return settle_with(interp, reject, std::move(reason));
    }
    return Interpreter::internal_error("not a promise job");
}

}  // namespace js
