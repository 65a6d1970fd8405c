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

// The slots of a promise object; none once a script gave the object
// another kind (set_kind drops what the slots held).
PromiseSlots* promise_slots_if(Interpreter& interp, ObjId promise) {
    return interp.objects.kind_if<ObjectKind::Promise>(promise);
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

// Calls a settling function with this undefined and one argument.
JsExpected<void> settle_with(Interpreter& interp, std::uint32_t function, JsValue argument) {
    std::vector<JsValue> args;
    args.push_back(std::move(argument));
    JS_TRY(interp.call_function(function, JsValue::undefined(), std::move(args)));
    return {};
}

}  // namespace

std::uint32_t intrinsic_promise_constructor(const Interpreter& interp) {
    if (!interp.intrinsics.promise_constructor) invariant_failure("the realm makes %Promise% before any promise");
    return *interp.intrinsics.promise_constructor;
}

namespace {

// `text` resolved into `slot`, again while the interner lacks it.
const KeyRef& kept_key(Interpreter& interp, std::optional<KeyRef>& slot, std::string_view text) {
    if (!slot || !slot->id) [[unlikely]]
        slot = interp.objects.resolve_key(text);
    return *slot;
}

}  // namespace

const KeyRef& then_key(Interpreter& interp) { return kept_key(interp, interp.promise_spots.then_key, "then"); }

const KeyRef& constructor_key(Interpreter& interp) {
    return kept_key(interp, interp.promise_spots.constructor_key, "constructor");
}

std::optional<ObjId> promise_object_of(const Interpreter& interp, const JsValue& value) {
    if (!value.is_object() || !interp.objects.kind_if<ObjectKind::Promise>(value.as_object())) return std::nullopt;
    return value.as_object();
}

void make_pending_promise(Interpreter& interp, ObjId object) {
    interp.objects.set_kind(object, ObjectKind{PromiseSlots{}});
}

OwnPromise new_own_promise(Interpreter& interp) {
    const ObjId object = interp.objects.alloc_object(interp.intrinsics.promise_prototype);
    make_pending_promise(interp, object);
    return OwnPromise{JsValue::object(object), object};
}

JsExpected<PromiseCapability> new_promise(Interpreter& interp) {
    const OwnPromise promise = new_own_promise(interp);
    const std::uint32_t flag = interp.resolved_flags.add(0);
    PromiseCapability capability;
    capability.promise = promise.promise;
    capability.resolve = JS_TRY(make_promise_resolving_function(interp, promise.object, false, flag));
    capability.reject = JS_TRY(make_promise_resolving_function(interp, promise.object, true, flag));
    return capability;
}

JsExpected<std::uint32_t> make_promise_resolving_function(Interpreter& interp, ObjId promise, bool is_reject,
                                                          std::uint32_t flag) {
    return append_function(interp, PromiseResolvingFunction{promise, flag, 0, is_reject});
}

namespace {

// Whether a reaction was registered on the promise; one whose slots are
// gone has nothing left to report.
bool promise_handled(Interpreter& interp, ObjId promise) {
    const PromiseSlots* slots = promise_slots_if(interp, promise);
    return !slots || slots->handled;
}

// Lists a promise rejected while no reaction is registered on it. Before
// the list's buffer grows, entries handled since are dropped, so a run that
// rejects many promises and handles them later keeps a short list. A buffer
// still more than half full after that is doubled, so the next sweep waits
// for as many new entries as it kept: each entry is swept an amortised
// constant number of times.
void note_unhandled_rejection(Interpreter& interp, ObjId promise) {
    std::vector<ObjId>& listed = interp.unhandled_rejections;
    if (listed.size() == listed.capacity() && !listed.empty()) {
        std::size_t kept = 0;
        std::size_t kept_before_job_failure = 0;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (promise_handled(interp, listed[i])) continue;
            if (i < interp.job_failure_at) ++kept_before_job_failure;
            listed[kept++] = listed[i];
        }
        listed.resize(kept);
        interp.job_failure_at = std::min(interp.job_failure_at, kept_before_job_failure);
        if (kept * 2 > listed.capacity()) listed.reserve(listed.capacity() * 2);
    }
    listed.push_back(promise);
}

void settle(Interpreter& interp, ObjId promise, JsValue value, PromiseState state) {
    PromiseSlots* slots = promise_slots_if(interp, promise);
    if (!slots || slots->state != PromiseState::Pending) return;
    if (state == PromiseState::Rejected && !slots->handled) note_unhandled_rejection(interp, promise);
    // Each of its reactions becomes one job, which waits as it waited.
    slots->result = std::move(value);
    slots->state = state;
    const ReactionKind kind = state == PromiseState::Fulfilled ? ReactionKind::Fulfill : ReactionKind::Reject;
    slots->for_each_reaction([&](const PromiseReaction& reaction) {
        interp.jobs.push_back(Job{Job::Reaction{slots->result, reaction, kind}});
    });
    slots->clear_reactions();
}

}  // namespace

void fulfill_promise(Interpreter& interp, ObjId promise, JsValue value) {
    settle(interp, promise, std::move(value), PromiseState::Fulfilled);
}

void reject_promise(Interpreter& interp, ObjId promise, JsValue reason) {
    settle(interp, promise, std::move(reason), PromiseState::Rejected);
}

JsResult promise_resolve_function(Interpreter& interp, ObjId promise, JsValue resolution) {
    if (promise_object_of(interp, resolution) == promise) {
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
    JsResult then = interp.get_v(resolution, then_key(interp));
    if (!then) {
        if (!then.error().thrown_if()) return std::unexpected(std::move(then).error());
        JsValue reason = JS_TRY(interp.thrown_value(then.error()));
        reject_promise(interp, promise, std::move(reason));
        return JsValue::undefined();
    }
    if (then->is_function()) {
        JS_TRY(queue_job(interp, Job{Job::ResolveThenable{std::move(resolution), promise, then->as_function()}}));
        return JsValue::undefined();
    }
    fulfill_promise(interp, promise, std::move(resolution));
    return JsValue::undefined();
}

namespace {

// What holding waiting work costs, in steps, beyond the steps of the work
// that made it: the time to make what it keeps (a promise object and its
// kind's block, or a suspended frame with its activation and cursors) in
// fresh memory, and every later collection's reading it until it runs.
// Calibrated against a plain loop's step on the same machine by the holding
// table of bench_js_limits, which times each shape of waiting work as it
// grows and reports its time per charged step against the plain loop's:
// priced at about its cost, a chain that grows for ever meets the step
// limit in about a plain loop's time. A reaction, or a queued job, keeps a
// promise and a record of ids: some 130 bytes.
constexpr std::uint64_t k_waiting_link_steps = 64;
// A promise adopting another keeps as little, but what makes such chains
// (async functions returning the next call's promise) leaves a frame's
// worth of garbage a level, and every collection until the chain unwinds
// reads the chain again: twice a link's price keeps them within a few
// plain-loop steps' time.
constexpr std::uint64_t k_waiting_adopter_steps = 128;
// A frame suspended at an await keeps its activation, its statement
// cursors and its environment: some 700 bytes, and more for a collection
// to read. Priced below its cost, so that a hundred thousand async calls
// waiting at once fit one run's steps with the work around them.
constexpr std::uint64_t k_waiting_frame_steps = 192;

// The adoption of a thenable beyond its job's step: the call of its `then`
// (for a promise, the reading of its species constructor and a pair of
// reactions registered), after the reading of `then` that queued it: about
// a plain call's work three times over.
constexpr std::uint64_t k_adoption_steps = 24;

constexpr std::uint32_t handler_or_none(std::optional<std::uint32_t> handler) {
    return handler.value_or(PromiseReaction::k_none);
}

}  // namespace

std::uint64_t waiting_cost(const PromiseReaction& reaction) {
    if (std::holds_alternative<AwaitingFrame>(reaction.target)) return k_waiting_frame_steps;
    if (std::holds_alternative<PromiseReaction::Adopt>(reaction.target)) return k_waiting_adopter_steps;
    return k_waiting_link_steps;
}

std::uint64_t waiting_cost(const Job& job) {
    if (const auto* reaction = std::get_if<Job::Reaction>(&job.payload)) return waiting_cost(reaction->reaction);
    return k_waiting_link_steps;
}

JsExpected<void> hold_waiting(Interpreter& interp, std::uint64_t weight) {
    interp.waiting_weight += weight;
    if (interp.waiting_weight <= interp.most_waiting_weight) return {};
    const std::uint64_t beyond = interp.waiting_weight - interp.most_waiting_weight;
    interp.most_waiting_weight = interp.waiting_weight;
    return interp.charge_steps(beyond);
}

void release_waiting(Interpreter& interp, std::uint64_t weight) {
    interp.waiting_weight -= std::min(interp.waiting_weight, weight);
}

JsExpected<void> queue_job(Interpreter& interp, Job job) {
    const std::uint64_t weight = waiting_cost(job);
    interp.jobs.push_back(std::move(job));
    return hold_waiting(interp, weight);
}

JsExpected<void> add_promise_reaction(Interpreter& interp, ObjId promise, PromiseReaction reaction) {
    PromiseSlots* slots = promise_slots_if(interp, promise);
    if (!slots) return {};
    slots->handled = true;
    switch (slots->state) {
    case PromiseState::Pending:
        slots->add_reaction(reaction);
        return hold_waiting(interp, waiting_cost(reaction));
    case PromiseState::Fulfilled:
        return queue_job(interp, Job{Job::Reaction{slots->result, reaction, ReactionKind::Fulfill}});
    case PromiseState::Rejected:
        return queue_job(interp, Job{Job::Reaction{slots->result, reaction, ReactionKind::Reject}});
    }
    return {};
}

JsExpected<void> perform_promise_then(Interpreter& interp, ObjId promise, std::optional<std::uint32_t> on_fulfilled,
                                      std::optional<std::uint32_t> on_rejected, PromiseCapability capability) {
    const std::uint32_t record =
        interp.capability_reactions.add(CapabilityReaction{std::move(capability), on_fulfilled, on_rejected});
    return add_promise_reaction(interp, promise, PromiseReaction{PromiseReaction::ThenCapability{record}});
}

JsExpected<void> await_value(Interpreter& interp, JsValue value, AwaitingFrame awaiting) {
    if (!value.is_object())
        return queue_job(interp, Job{Job::Reaction{std::move(value), PromiseReaction{awaiting}, ReactionKind::Fulfill}});
    const ObjId promise = JS_TRY(promise_resolve_intrinsic(interp, std::move(value)));
    return add_promise_reaction(interp, promise, PromiseReaction{awaiting});
}

namespace {

// Whether SpeciesConstructor(promise, %Promise%) reads the realm's own
// answer: the promise has no own string keys and links to
// %Promise.prototype%, whose own "constructor" is still a data property
// holding %Promise%, whose own @@species is still the realm's getter, which
// answers its receiver. The two reads then run nothing, and find %Promise%.
// Every `then` and await of a promise asks.
bool species_is_intrinsic(Interpreter& interp, const JsValue& promise) {
    const Intrinsics& in = interp.intrinsics;
    if (!promise.is_object() || !in.promise_prototype || !in.promise_constructor || !in.promise_species_getter)
        return false;
    const ObjectRecord& record = interp.objects.record(promise.as_object());
    if (record.prototype != in.promise_prototype || record.lazy_tag != 0 || !record.properties.empty()) return false;
    const ObjectRecord& prototype = interp.objects.record(*in.promise_prototype);
    const std::optional<KeyId> key = constructor_key(interp).id;
    if (!key || prototype.lazy_tag != 0) return false;
    PromiseSpots& spots = interp.promise_spots;
    ConstPropertyRef constructor = prototype.properties.at(spots.constructor_pos, *key);
    if (!constructor) [[unlikely]]
        constructor = prototype.properties.find(*key, spots.constructor_pos);
    const JsValue* value = constructor ? constructor.value() : nullptr;
    if (!value || !value->is_function() || value->as_function() != *in.promise_constructor) return false;
    const ObjectRecord& function = interp.objects.record(interp.functions[*in.promise_constructor].object());
    const SymbolId species = interp.symbol(WellKnownSymbol::Species);
    const Property* getter = function.symbol_properties.at(spots.species_pos, species);
    if (!getter) [[unlikely]]
        getter = function.symbol_properties.find(species, spots.species_pos);
    const Property::Accessor* accessor = getter ? getter->accessor_if() : nullptr;
    return accessor && accessor->get && accessor->get->is_function() &&
           accessor->get->as_function() == *in.promise_species_getter;
}

}  // namespace

JsExpected<std::uint32_t> promise_species_constructor(Interpreter& interp, const JsValue& promise) {
    const std::uint32_t fallback = intrinsic_promise_constructor(interp);
    if (species_is_intrinsic(interp, promise)) {
        // The charges of the two reads.
        JS_TRY(interp.charge_steps(2));
        return fallback;
    }
    JsValue constructor = JS_TRY(interp.get_v(promise, constructor_key(interp)));
    if (constructor.is_undefined()) return fallback;
    if (!constructor.is_object() && !constructor.is_function()) return type_error("constructor property is not an object");
    JsValue species = JS_TRY(interp.get_symbol(constructor, interp.symbol(WellKnownSymbol::Species)));
    if (species.is_nullish()) return fallback;
    if (species.is_function() && is_constructor(interp, species)) return species.as_function();
    return type_error("Symbol.species is not a constructor");
}

JsResult promise_then_with(Interpreter& interp, ObjId promise, std::optional<std::uint32_t> on_fulfilled,
                           std::optional<std::uint32_t> on_rejected, std::uint32_t constructor) {
    if (constructor == intrinsic_promise_constructor(interp)) {
        // `then` answers the promise alone: its resolving functions would
        // only ever be called by the reaction.
        const OwnPromise derived = new_own_promise(interp);
        JS_TRY(add_promise_reaction(interp, promise,
                                    PromiseReaction{PromiseReaction::Then{derived.object, handler_or_none(on_fulfilled),
                                                                          handler_or_none(on_rejected)}}));
        return derived.promise;
    }
    PromiseCapability capability = JS_TRY(new_promise_capability(interp, JsValue::function(constructor)));
    JsValue derived = capability.promise;
    JS_TRY(perform_promise_then(interp, promise, on_fulfilled, on_rejected, std::move(capability)));
    return derived;
}

JsExpected<ObjId> promise_resolve_intrinsic(Interpreter& interp, JsValue value) {
    if (std::optional<ObjId> own = promise_object_of(interp, value)) return *own;
    // Its resolving functions would be called once, here.
    const OwnPromise made = new_own_promise(interp);
    JS_TRY(promise_resolve_function(interp, made.object, std::move(value)));
    return made.object;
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
    if (promise_object_of(interp, value)) {
        JsValue own = JS_TRY(interp.get_v(value, constructor_key(interp)));
        if (JsValue::same_value(own, constructor)) return value;
    }
    if (constructor.is_function() && constructor.as_function() == intrinsic_promise_constructor(interp)) {
        // The capability's resolve function would be called once, here, and
        // no script could see it: the promise is resolved itself.
        const OwnPromise made = new_own_promise(interp);
        JS_TRY(promise_resolve_function(interp, made.object, std::move(value)));
        return made.promise;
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
    case CombinatorElementKind::Any:
    case CombinatorElementKind::Race: stored = std::move(argument); break;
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
JsExpected<void> settle_own(Interpreter& interp, ObjId promise, ReactionKind kind, JsValue argument) {
    if (kind == ReactionKind::Reject) {
        reject_promise(interp, promise, std::move(argument));
        return {};
    }
    JS_TRY(promise_resolve_function(interp, promise, std::move(argument)));
    return {};
}

// The handler of `kind` of a reaction (none: the settlement passes
// through), with what its outcome settles.
template <class Settle>
JsExpected<void> run_handler(Interpreter& interp, std::optional<std::uint32_t> handler, ReactionKind kind,
                             JsValue argument, Settle&& settle) {
    if (!handler) return settle(kind, std::move(argument));
    std::vector<JsValue> args;
    args.push_back(std::move(argument));
    JsResult handled = interp.call_function(*handler, JsValue::undefined(), std::move(args));
    if (handled) return settle(ReactionKind::Fulfill, std::move(*handled));
    if (!handled.error().thrown_if()) return std::unexpected(std::move(handled).error());
    JsValue reason = JS_TRY(interp.thrown_value(handled.error()));
    return settle(ReactionKind::Reject, std::move(reason));
}

std::optional<std::uint32_t> handler_of(std::uint32_t handler) {
    if (handler == PromiseReaction::k_none) return std::nullopt;
    return handler;
}

JsExpected<void> run_then(Interpreter& interp, const PromiseReaction::Then& then, ReactionKind kind,
                          JsValue argument) {
    // Its record was fetched a job ahead (prefetch_job): its slots come
    // while the handler runs.
    if (then.derived < interp.objects.size())
        if (const ObjectKind* slots = interp.objects.raw_record(then.derived).kind.get()) __builtin_prefetch(slots);
    const std::uint32_t handler = kind == ReactionKind::Fulfill ? then.on_fulfilled : then.on_rejected;
    return run_handler(interp, handler_of(handler), kind, std::move(argument),
                       [&](ReactionKind outcome, JsValue value) { return settle_own(interp, then.derived, outcome, std::move(value)); });
}

JsExpected<void> run_capability_reaction(Interpreter& interp, std::uint32_t record, ReactionKind kind,
                                         JsValue argument) {
    // A copy: the handler may run script that adds records.
    const CapabilityReaction reaction = interp.capability_reactions[record];
    const std::optional<std::uint32_t> handler =
        kind == ReactionKind::Fulfill ? reaction.on_fulfilled : reaction.on_rejected;
    const PromiseCapability& capability = reaction.capability;
    return run_handler(interp, handler, kind, std::move(argument), [&](ReactionKind outcome, JsValue value) {
        return settle_with(interp, outcome == ReactionKind::Fulfill ? capability.resolve : capability.reject,
                           std::move(value));
    });
}

// What the element functions of a combinator (or, for the side that has
// none, the combined promise's own resolving functions) do with an
// element's settlement.
JsResult settle_element(Interpreter& interp, const PromiseReaction::Element& element, ReactionKind kind,
                        JsValue argument) {
    if (element.combinator >= interp.combinators.size()) invariant_failure("combinator index outside its table");
    const bool fulfilled = kind == ReactionKind::Fulfill;
    // The combined promise's resolve (fulfilled elements of any and race)
    // or reject (rejected elements of all and race).
    const bool passes_on = element.kind == CombinatorElementKind::Race ||
                           (element.kind == CombinatorElementKind::All && !fulfilled) ||
                           (element.kind == CombinatorElementKind::Any && fulfilled);
    if (passes_on) {
        const PromiseCapability capability = interp.combinators[element.combinator].capability;
        JS_TRY(settle_with(interp, fulfilled ? capability.resolve : capability.reject, std::move(argument)));
        return JsValue::undefined();
    }
    JsValue stored = std::move(argument);
    if (element.kind == CombinatorElementKind::AllSettledFulfilled)
        stored = JS_TRY(create_settled_result_object(interp, fulfilled, std::move(stored)));
    std::vector<JsValue>& values = interp.combinators[element.combinator].values;
    if (element.element >= values.size()) invariant_failure("combinator element outside its values");
    values[element.element] = std::move(stored);
    return promise_combinator_element(interp, element.combinator, element.kind);
}

JsExpected<void> run_element(Interpreter& interp, const PromiseReaction::Element& element, ReactionKind kind,
                             JsValue argument) {
    JsResult settled = settle_element(interp, element, kind, std::move(argument));
    if (settled) return {};
    if (!settled.error().thrown_if()) return std::unexpected(std::move(settled).error());
    // The promise `then` answered, which nothing reaches, would be rejected
    // with it: made now, rejected, and left unhandled as it would be.
    JsValue reason = JS_TRY(interp.thrown_value(settled.error()));
    reject_promise(interp, new_own_promise(interp).object, std::move(reason));
    return {};
}

// The adoption of an intrinsic promise through the intrinsic `then`: then's
// own steps, with the resolving functions of `adopter` that it would be
// given. Those are called once, by the settlement; and when the species
// constructor is the intrinsic one, the promise `then` answers is dropped
// unseen. So neither is made: the settlement goes to `adopter` itself.
JsExpected<void> adopt_through_intrinsic_then(Interpreter& interp, const JsValue& thenable, ObjId source,
                                              ObjId adopter) {
    JsExpected<std::uint32_t> constructor = promise_species_constructor(interp, thenable);
    if (constructor && *constructor == intrinsic_promise_constructor(interp))
        return add_promise_reaction(interp, source, PromiseReaction{PromiseReaction::Adopt{adopter}});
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

void prefetch_job(const Interpreter& interp, const Job& job) {
    const auto* reaction = std::get_if<Job::Reaction>(&job.payload);
    if (!reaction) return;
    const auto* then = std::get_if<PromiseReaction::Then>(&reaction->reaction.target);
    if (then && then->derived < interp.objects.size()) __builtin_prefetch(&interp.objects.raw_record(then->derived));
}

JsExpected<void> run_promise_job(Interpreter& interp, Job& job) {
    if (auto* reaction = std::get_if<Job::Reaction>(&job.payload)) {
        const ReactionKind kind = reaction->kind;
        JsValue& argument = reaction->argument;
        return std::visit(
            Overloaded{
                [&](const PromiseReaction::Then& then) { return run_then(interp, then, kind, std::move(argument)); },
                [&](const PromiseReaction::ThenCapability& then) {
                    return run_capability_reaction(interp, then.record, kind, std::move(argument));
                },
                [&](const AwaitingFrame& awaiting) {
                    return resume_awaiting_frame(interp, awaiting, kind, std::move(argument));
                },
                [&](const PromiseReaction::Adopt& adopt) {
                    return settle_own(interp, adopt.promise, kind, std::move(argument));
                },
                [&](const PromiseReaction::Element& element) {
                    return run_element(interp, element, kind, std::move(argument));
                },
            },
            reaction->reaction.target);
    }
    if (auto* thenable = std::get_if<Job::ResolveThenable>(&job.payload)) {
        JS_TRY(interp.charge_steps(k_adoption_steps));
        if (interp.intrinsics.promise_then && thenable->then == *interp.intrinsics.promise_then)
            if (std::optional<ObjId> source = promise_object_of(interp, thenable->thenable)) {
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
