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
// A promise or flag index given here names an existing record (the engine
// made it); a bad one is a broken invariant that ends the run.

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
    std::uint32_t index = 0;
};
OwnPromise new_own_promise(Interpreter& interp);
// Appends a pending record; its index.
std::uint32_t append_promise_record(Interpreter& interp);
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
JsExpected<std::uint32_t> make_promise_resolving_function(Interpreter& interp, std::uint32_t promise,
                                                          bool is_reject, std::uint32_t flag);

// Settle a pending promise: store the result, queue one reaction job of
// the matching kind per pair of reactions, in registration order. The
// callers guarantee the promise is pending (the shared flag).
void fulfill_promise(Interpreter& interp, std::uint32_t promise, JsValue value);
void reject_promise(Interpreter& interp, std::uint32_t promise, JsValue reason);
void trigger_promise_reactions(Interpreter& interp, std::vector<PromiseReactions> reactions, ReactionKind kind,
                               const JsValue& argument);

// The resolve step of a resolve function whose flag was just set: rejects
// a self-resolution, queues the adoption of a thenable object, fulfils
// anything else (a function value is never a thenable). Answers undefined,
// or a Syntax or Fatal error of reading "then".
JsResult promise_resolve_function(Interpreter& interp, std::uint32_t promise, JsValue resolution);

// Registers both handlers on a pending promise, or queues the one reaction
// job of a settled one. Fails only with the step limit: a run pays for the
// reactions it holds on pending promises beyond the most it has held.
JsExpected<void> perform_promise_then(Interpreter& interp, std::uint32_t promise,
                                      std::optional<std::uint32_t> on_fulfilled,
                                      std::optional<std::uint32_t> on_rejected, PromiseCapability capability);
// SpeciesConstructor(promise, %Promise%): the "constructor"'s
// [Symbol.species] when it is a constructor, %Promise% when either is absent.
JsExpected<std::uint32_t> promise_species_constructor(Interpreter& interp, const JsValue& promise);
// The steps of Promise.prototype.then on the promise record `promise` once
// its species `constructor` is known: a capability of it, the reactions,
// and the capability's promise as the answer.
JsResult promise_then_with(Interpreter& interp, std::uint32_t promise, std::optional<std::uint32_t> on_fulfilled,
                           std::optional<std::uint32_t> on_rejected, std::uint32_t constructor);
// Await's part of it: `value` made a promise (promise_resolve_intrinsic),
// and `awaiting` resumed by the job of its settlement, with no promise
// derived. A value that is not an object is settled at once: its job is
// queued without a promise, which no script could see.
JsExpected<void> await_value(Interpreter& interp, JsValue value, AwaitingFrame awaiting);

// PromiseResolve on the intrinsic Promise: a promise object's own index
// (its "constructor" is not read), else a new promise resolved with the
// value.
JsExpected<std::uint32_t> promise_resolve_intrinsic(Interpreter& interp, JsValue value);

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
// Runs a Reaction or ResolveThenable job.
JsExpected<void> run_promise_job(Interpreter& interp, Job& job);

}  // namespace js
