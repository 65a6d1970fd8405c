#pragma once
// Explicit resource management: registering `using` and `await using`
// resources (and disposable-stack entries) in a disposal scope, and
// disposing a scope's resources in reverse order of registration, chaining
// the errors of disposal into SuppressedError objects.
//
// Disposal is synchronous on the statement executor and in
// DisposableStack.prototype.dispose. Only the stepper can await: a scope it
// leaves that holds an `await using` resource is disposed by an
// AsyncDisposal cursor, one resource per step, each awaited result an
// ordinary suspension of the frame.
//
// A Syntax or Fatal error never becomes part of a chain: it ends the
// disposal at once and the run with it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "interpreter/stepper.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

// AddDisposableResource: null and undefined register nothing for `using`
// and a method-less entry for `await using`; an object needs its dispose
// method ([Symbol.asyncDispose], falling back to a wrapped [Symbol.dispose]
// for the asynchronous hint).
JsExpected<void> add_disposable_resource(Interpreter& interp, std::uint32_t scope, const JsValue& value,
                                         DisposalHint hint);
// Runs the declarators of a `using` or `await using` declaration: each
// value initialises its name and is registered in the disposal scope on
// top of the executor's stack (none open: nothing registers). The
// initialisers are evaluated by `sub`.
JsExpected<void> bind_using_declarations(Interpreter& interp, DeclKind kind, std::span<const Declarator> declarators,
                                         EnvId env, const SubExpressions& sub);
// Appends a deferred callback; TypeError "dispose method is not a function"
// for anything else.
JsExpected<void> dispose_stack_defer(Interpreter& interp, std::uint32_t scope, JsValue callback, DisposalHint hint);
// Runs `body` (answering a StmtCompletion) with a new disposal scope on
// top of the executor's stack, then disposes what registered in it,
// whatever way `body` ended.
template <class Body>
StmtCompletion with_disposal_scope(Interpreter& interp, Body&& body);

// Takes the scope's list and calls the methods last to first, chaining
// thrown errors into `completion`. Never awaits.
StmtCompletion dispose_resources(Interpreter& interp, std::uint32_t scope, StmtCompletion completion);
// A throw completion becomes a SuppressedError of `error` over the earlier
// error; any other completion is replaced by `error`.
StmtCompletion chain_disposal_error(Interpreter& interp, StmtCompletion completion, EngineError error);
JsExpected<PendingCompletion> chain_disposal_error(Interpreter& interp, PendingCompletion completion,
                                                   EngineError error);

// The stepper's exit of a list that owns `scope`: synchronous disposal
// unless an asynchronous resource is registered, which pushes an
// AsyncDisposal cursor carrying `completion`.
StepExpected exit_disposal_scope(Interpreter& interp, std::uint32_t frame, std::uint32_t scope,
                                 const PendingCompletion& completion);
// Puts `value` in "%dispres" and pushes the statement that awaits it.
void await_disposal_result(Interpreter& interp, std::uint32_t frame, EnvId env, JsValue value);
// A loop head declared with `using` or `await using`: registers the
// iteration's value in a scope of its own, disposed when the body is done.
// NotEntered: push the body next.
StepExpected bind_using_loop_head(Interpreter& interp, std::uint32_t frame, std::optional<DeclKind> kind,
                                  JsValue value, EnvId env);
// The AsyncDisposal cursor on top: one step, or the pending completion.
StepExpected step_async_disposal(Interpreter& interp, std::uint32_t frame);
StepExpected async_disposal_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending);

// The call of an AsyncDisposeWrapper with the resource as `this`.
JsResult call_async_dispose_wrapper(Interpreter& interp, const AsyncDisposeWrapperFunction& wrapper,
                                    JsValue this_value);

template <class Body>
StmtCompletion with_disposal_scope(Interpreter& interp, Body&& body) {
    const std::uint32_t scope = push_disposal_scope(interp);
    interp.disposal_scopes.push_back(scope);
    StmtCompletion completion = body();
    interp.disposal_scopes.pop_back();
    return dispose_resources(interp, scope, std::move(completion));
}

}  // namespace js
