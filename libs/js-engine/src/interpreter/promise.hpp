#pragma once
// The promise core: creating intrinsic promises with their resolving
// functions, settling them, registering reactions, and the operations the
// Promise builtins, await and asynchronous disposal share.
//
// Settling a promise never runs script code at once: it only appends jobs,
// which run when the interpreter drains its queue after the script. Only
// invoke_method, if_abrupt_reject_promise and the resolve step's read of
// "then" call into script synchronously.
//
// A promise is its object: its state lives in the object's kind
// (runtime/promise_slots.hpp), and the engine names it by its ObjId. A flag
// index given here names an existing record (the engine made it); a bad one
// is a broken invariant that ends the run. An object whose promise slots a
// script replaced since (a constructor called on it as `this`) has dropped
// what they held: settling it, or registering on it, does nothing.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/promise_records.hpp"

namespace js {

// A pending intrinsic promise (prototype %Promise.prototype%) with a fresh
// flag and its resolve, then reject function.
JsExpected<PromiseCapability> new_promise(Interpreter& interp);

// A pending intrinsic promise that only the engine settles, through its
// record (an async function's, the one an await makes of a thenable): no
// script can reach its resolving functions, so none is made. Its owner
// settles it once, with promise_resolve_function or reject_promise.
struct OwnPromise {
    JsValue promise;
    ObjId object = 0;
};
OwnPromise new_own_promise(Interpreter& interp);
// Gives `object` the slots of a pending promise, replacing whatever kind it
// had.
void make_pending_promise(Interpreter& interp, ObjId object);
// The keys "then" and "constructor", resolved once.
const KeyRef& then_key(Interpreter& interp);
const KeyRef& constructor_key(Interpreter& interp);
// The promise object a value holds, or none.
std::optional<ObjId> promise_object_of(const Interpreter& interp, const JsValue& value);
// The realm's Promise constructor and Promise.prototype.then.
std::uint32_t intrinsic_promise_constructor(const Interpreter& interp);
// NewPromiseCapability: constructs `constructor` with a capability
// executor (also for the intrinsic Promise) and checks that both settling
// functions were handed over.
JsExpected<PromiseCapability> new_promise_capability(Interpreter& interp, const JsValue& constructor);
// PromiseResolve(constructor, value): a promise whose "constructor" is the
// given one unchanged, else a new promise of that constructor resolved
// with the value.
JsResult promise_resolve(Interpreter& interp, const JsValue& constructor, JsValue value);
// A resolve or reject function of `promise` on the shared `flag`; own
// "length" 1 and "name" "".
JsExpected<std::uint32_t> make_promise_resolving_function(Interpreter& interp, ObjId promise, bool is_reject,
                                                          std::uint32_t flag);

// Settle a pending promise: store the result, queue one reaction job of
// the matching kind per reaction, in registration order. The callers make
// sure the promise is pending (the shared flag); a settled one is left as
// it is.
void fulfill_promise(Interpreter& interp, ObjId promise, JsValue value);
void reject_promise(Interpreter& interp, ObjId promise, JsValue reason);

// The resolve step of a resolve function whose flag was just set: rejects
// a self-resolution, queues the adoption of a thenable object, fulfils
// anything else (a function value is never a thenable). Answers undefined,
// or a Syntax or Fatal error of reading "then".
JsResult promise_resolve_function(Interpreter& interp, ObjId promise, JsValue resolution);

// What holding waiting work costs, in steps: a reaction registered on a
// pending promise, or a job in the queue, waits until it runs, and a run
// pays for holding more of it than it ever has.
std::uint64_t waiting_cost(const PromiseReaction& reaction);
std::uint64_t waiting_cost(const Job& job);
// Counts `weight` more waiting; fails only with the step limit, charging
// what passes the most held before.
JsExpected<void> hold_waiting(Interpreter& interp, std::uint64_t weight);
// Counts `weight` less waiting: a job taken to run, a pending promise freed.
void release_waiting(Interpreter& interp, std::uint64_t weight);
// Appends a job to the queue and holds it waiting.
JsExpected<void> queue_job(Interpreter& interp, Job job);

// Registers a reaction on a pending promise, or queues its job on a
// settled one. Fails only with the step limit, paying for what now waits.
JsExpected<void> add_promise_reaction(Interpreter& interp, ObjId promise, PromiseReaction reaction);
// Registers both handlers, settling `capability`, on the promise.
JsExpected<void> perform_promise_then(Interpreter& interp, ObjId promise, std::optional<std::uint32_t> on_fulfilled,
                                      std::optional<std::uint32_t> on_rejected, PromiseCapability capability);
// SpeciesConstructor(promise, %Promise%): the "constructor"'s
// [Symbol.species] when it is a constructor, %Promise% when either is absent.
JsExpected<std::uint32_t> promise_species_constructor(Interpreter& interp, const JsValue& promise);
// The steps of Promise.prototype.then on the promise record `promise` once
// its species `constructor` is known: a capability of it, the reactions,
// and the capability's promise as the answer.
JsResult promise_then_with(Interpreter& interp, ObjId promise, std::optional<std::uint32_t> on_fulfilled,
                           std::optional<std::uint32_t> on_rejected, std::uint32_t constructor);
// Await's part of it: `value` made a promise (promise_resolve_intrinsic),
// and `awaiting` resumed by the job of its settlement, with no promise
// derived. A value that is not an object is settled at once: its job is
// queued without a promise, which no script could see.
JsExpected<void> await_value(Interpreter& interp, JsValue value, AwaitingFrame awaiting);

// PromiseResolve on the intrinsic Promise: a promise object itself (its
// "constructor" is not read), else a new promise resolved with the value.
JsExpected<ObjId> promise_resolve_intrinsic(Interpreter& interp, JsValue value);

// A normal result unchanged; a thrown one rejects the capability and
// answers its promise; Syntax and Fatal pass untouched.
JsResult if_abrupt_reject_promise(Interpreter& interp, JsResult completion, const PromiseCapability& capability);

// Invoke: GetV(value, key), then a call with `value` as this; a property
// that is not a function fails with TypeError "<key> is not a function".
JsResult invoke_method(Interpreter& interp, const JsValue& value, std::string_view key, std::vector<JsValue> args);

// thenFinally (`is_catch` false) or catchFinally over `on_finally`, with
// `constructor` for the PromiseResolve of onFinally's result.
JsExpected<std::uint32_t> make_finally_function(Interpreter& interp, std::uint32_t on_finally, bool is_catch,
                                                std::uint32_t constructor);
// An element function of combinator record `combinator`, storing into
// slot `element` under the already-called flag `flag`.
JsExpected<std::uint32_t> make_combinator_element_function(Interpreter& interp, std::uint32_t combinator,
                                                           std::uint32_t element, CombinatorElementKind kind,
                                                           std::uint32_t flag);

// Counts one element of `combinator` as settled; at zero the combined
// promise is fulfilled with the values (all, allSettled) or rejected with an
// AggregateError of them (any). Answers undefined.
JsResult promise_combinator_element(Interpreter& interp, std::uint32_t combinator, CombinatorElementKind kind);
// {status: "fulfilled", value} or {status: "rejected", reason}.
JsResult create_settled_result_object(Interpreter& interp, bool fulfilled, JsValue value);

// The calls of the promise function kinds; `argument` is the first
// argument or undefined.
JsResult call_resolving_function(Interpreter& interp, const PromiseResolvingFunction& function, JsValue argument);
JsResult call_combinator_element(Interpreter& interp, const CombinatorElementFunction& function, JsValue argument);
JsResult call_capability_executor(Interpreter& interp, const CapabilityExecutorFunction& function,
                                  std::vector<JsValue> args);
JsResult call_finally_handler(Interpreter& interp, const FinallyHandlerFunction& function, JsValue argument);
// Starts reading what the job will settle first (the record of the promise
// a reaction settles), so that the job before it hides the wait: a drain
// of a wide fan of reactions settles a promise no cache holds at each job.
void prefetch_job(const Interpreter& interp, const Job& job);
// Runs a Reaction or ResolveThenable job.
JsExpected<void> run_promise_job(Interpreter& interp, Job& job);

}  // namespace js
