// What function records and stepper frames hold, for the collector's
// marking: one function per record type, each reporting every field that
// names an object, a function, an environment record or a value.
//
// Indices into the interpreter's side tables (promise records, resolved
// flags, combinators, capability executors, stepper frames, disposal lists)
// are reported as records: a record lives while something names it.

#include <variant>

#include "interpreter/collector.hpp"
#include "interpreter/function_record.hpp"
#include "interpreter/promise_records.hpp"
#include "interpreter/stepper_records.hpp"
#include "runtime/tracer.hpp"

namespace js {

namespace {

// --- Promise records ----------------------------------------------------------

void trace(const PromiseCapability& capability, Tracer& tracer) { trace_capability(capability, tracer); }

// --- Function kinds -------------------------------------------------------------

// Instance fields' keys are texts, symbols or private names and their
// initialisers are syntax: none is collected.
void trace(const ClassElements& elements, Tracer& tracer) {
    // Private methods are the only part walked: each element is handed to the tracer, while the
    // name it is filed under needs no marking.
    for (const auto& [name, element] : elements.private_methods) tracer.element(element);
}

// Skipped: code and pending_name hold nothing collected.
void trace(const FunctionRecord::ScriptFunction& function, Tracer& tracer) {
    // Only some functions carry class elements, so the pointer is tested first. The elements are
    // stored with the function and are not a record of their own, so they have to be walked from
    // here.
    if (function.class_elements) trace(*function.class_elements, tracer);
    // Reporting the innermost scope is enough: when that record is traced it reports its parent,
    // so the whole chain of enclosing private names stays alive.
    tracer.record(SideTable::PrivateScopes, function.private_scope);
    tracer.object(function.home_object);
    tracer.function(function.parent_constructor);
    tracer.env(function.env);
    // Each function kind in this file also reports its `object`, besides the fields special to
    // that kind. A new kind that has one must do the same.
    tracer.object(function.object);
}

void trace(const FunctionRecord::Builtin& builtin, Tracer& tracer) { tracer.object(builtin.object); }

void trace(const FunctionRecord::BoundFunction& bound, Tracer& tracer) {
    tracer.values(bound.bound_args);
    tracer.value(bound.bound_this);
    // Only the id of the target is reported, without descending into it. For a bound function
    // whose target is itself bound, the outer record names the middle one, and the middle one
    // names the innermost when its own record is traced.
    tracer.function(bound.target);
    tracer.object(bound.object);
}

void trace(const FunctionRecord::ValueThunk& thunk, Tracer& tracer) {
    tracer.value(thunk.value);
    tracer.object(thunk.object);
}

void trace(const FunctionRecord::CallableProxy& proxy, Tracer& tracer) {
    tracer.object(proxy.proxy);
    tracer.object(proxy.object);
}

void trace(const FunctionRecord::ProxyRevoker& revoker, Tracer& tracer) {
    // This is a strong reference: as long as the revoker is reachable, the proxy it would revoke
    // is kept too.
    tracer.object(revoker.proxy);
    tracer.object(revoker.object);
}

void trace(const PromiseResolvingFunction& function, Tracer& tracer) {
    tracer.object(function.promise);
    // The flag is named by index, so resolving functions that share an index share one flag
    // record, and it lives until the last of them is gone. The flag itself leads to nothing
    // further.
    tracer.record(SideTable::ResolvedFlags, function.flag);
    tracer.object(function.object);
}

// Skipped: `element` is a position in the combinator's values.
void trace(const CombinatorElementFunction& function, Tracer& tracer) {
    // The combinator record holds the collected values and the result capability, so one surviving
    // element function keeps both alive.
    tracer.record(SideTable::Combinators, function.combinator);
    tracer.record(SideTable::CombinatorFlags, function.flag);
    tracer.object(function.object);
}

void trace(const CapabilityExecutorFunction& function, Tracer& tracer) {
    // The resolve and reject values sit in the side table record, not in this function, and are
    // marked when that record is traced.
    tracer.record(SideTable::CapabilityExecutors, function.slot);
    tracer.object(function.object);
}

void trace(const FinallyHandlerFunction& function, Tracer& tracer) {
    tracer.function(function.on_finally);
    tracer.function(function.constructor);
    tracer.object(function.object);
}

void trace(const AsyncDisposeWrapperFunction& function, Tracer& tracer) {
    tracer.function(function.method);
    tracer.object(function.object);
}

// --- Stepper records ------------------------------------------------------------

void trace(const Exception& exception, Tracer& tracer) {
    // The visitor needs a case for each alternative, so the one with nothing to report still gets
    // an empty lambda. Only a thrown script value can lead to collected records.
    std::visit(Overloaded{
                   [&](const Exception::Value& thrown) { tracer.value(thrown.value); },
                   [&](const Exception::Native&) {},
               },
               exception.payload);
}

// Skipped: `label` is text.
void trace(const PendingCompletion& completion, Tracer& tracer) {
    // The exception is optional, but the value is reported whether or not there is one, so no
    // completion kind has to be told apart here.
    if (completion.exception) trace(*completion.exception, tracer);
    tracer.value(completion.value);
}

void trace(const ResumeCompletion& completion, Tracer& tracer) { tracer.value(completion.value); }

void trace(const AsyncGeneratorRequest& request, Tracer& tracer) {
    trace(request.completion, tracer);
    // A queued request owns its capability, which may be the only thing naming the promise that
    // the request will settle.
    trace(request.capability, tracer);
}

void trace(const DisposableResource& resource, Tracer& tracer) { trace_disposable_resource(resource, tracer); }

// Skipped: the nodes and labels belong to the frame's flat form.
void trace(const StatementListCursor& cursor, Tracer& tracer) {
    tracer.record(SideTable::DisposalLists, cursor.disposal_scope);
    tracer.record(SideTable::DisposalLists, cursor.registration_scope);
    // The three environment fields are reported separately, without comparing them, so marking
    // does not depend on which of them name the same record.
    tracer.env(cursor.env);
    tracer.env(cursor.owned_env);
    tracer.env(cursor.owned_outer);
}

void trace(const WhileLoopCursor& cursor, Tracer& tracer) { tracer.env(cursor.env); }

void trace(const ForLoopCursor& cursor, Tracer& tracer) { tracer.env(cursor.env); }

void trace(const ForInLoopCursor& cursor, Tracer& tracer) {
    tracer.env(cursor.env);
    // The keys are held in the cursor itself, so the ones not yet visited survive a collection
    // that happens between two iterations.
    tracer.values(cursor.keys);
}

// Skipped: its node belongs to the frame's flat form.
void trace(const SwitchTargetCursor&, Tracer&) {}

void trace(const TryStatementCursor& cursor, Tracer& tracer) {
    tracer.env(cursor.env);
    // A saved completion is present only part of the time. While it waits here, the cursor may be
    // the only holder of the value inside it.
    if (cursor.saved) trace(*cursor.saved, tracer);
}

// Skipped: `target` is a binding name and a declaration kind.
void trace(const YieldDelegateCursor& cursor, Tracer& tracer) {
    tracer.env(cursor.env);
    tracer.value(cursor.iterator);
    // Unlike `settled`, which is always reported, `received` may be empty and must be tested
    // before it is read.
    if (cursor.received) trace(*cursor.received, tracer);
    tracer.value(cursor.settled);
}

void trace(const ForOfLoopCursor& cursor, Tracer& tracer) {
    tracer.env(cursor.env);
    tracer.value(cursor.iterator);
}

void trace(const ForAwaitLoopCursor& cursor, Tracer& tracer) {
    tracer.env(cursor.env);
    tracer.env(cursor.fares_env);
    tracer.value(cursor.iterator);
    trace(cursor.closing, tracer);
}

void trace(const AsyncDisposalCursor& cursor, Tracer& tracer) {
    tracer.env(cursor.env);
    trace(cursor.completion, tracer);
    // These resources are held in the cursor itself and not through a DisposalLists index, so each
    // one has to be traced here.
    for (const DisposableResource& resource : cursor.resources) trace(resource, tracer);
}

void trace(const StatementCursor& cursor, Tracer& tracer) {
    // Each cursor type is listed instead of using a generic lambda, so a new alternative has to be
    // given its own case. The overloads called here must be declared above this function, since
    // plain calls see only earlier declarations.
    std::visit(Overloaded{
                   [&](const StatementListCursor& c) { trace(c, tracer); },
                   [&](const WhileLoopCursor& c) { trace(c, tracer); },
                   [&](const ForLoopCursor& c) { trace(c, tracer); },
                   [&](const ForInLoopCursor& c) { trace(c, tracer); },
                   [&](const SwitchTargetCursor& c) { trace(c, tracer); },
                   [&](const TryStatementCursor& c) { trace(c, tracer); },
                   [&](const YieldDelegateCursor& c) { trace(c, tracer); },
                   [&](const ForOfLoopCursor& c) { trace(c, tracer); },
                   [&](const ForAwaitLoopCursor& c) { trace(c, tracer); },
                   [&](const AsyncDisposalCursor& c) { trace(c, tracer); },
               },
               cursor);
}

}  // namespace

void trace_capability(const PromiseCapability& capability, Tracer& tracer) {
    const auto& [promise, resolve, reject] = capability;
    // The promise is stored as a value, while resolve and reject are function ids, so they go
    // through different tracer calls.
    tracer.value(promise);
    tracer.function(resolve);
    tracer.function(reject);
}

void trace_disposable_resource(const DisposableResource& resource, Tracer& tracer) {
    // The binding names every field, so adding one to the record breaks the build here until
    // someone decides whether to trace it. `hint` is bound for that reason alone and is not
    // reported, hence the attribute.
    [[maybe_unused]] const auto& [value, method, hint] = resource;
    tracer.value(value);
    tracer.value(method);
}

void trace_function_record(const FunctionRecord& record, Tracer& tracer) {
    // The payload decides which overload runs. The overloads descend only into parts stored inside
    // the record; whatever is named by an id goes to the tracer.
    std::visit(Overloaded{
                   [&](const FunctionRecord::ScriptFunction& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::Builtin& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::BoundFunction& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::PromiseResolving& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::CombinatorElement& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::CapabilityExecutor& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::FinallyHandler& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::ValueThunk& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::CallableProxy& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::ProxyRevoker& kind) { trace(kind, tracer); },
                   [&](const FunctionRecord::AsyncDisposeWrapper& kind) { trace(kind, tracer); },
               },
               record.payload);
}

// Skipped: `code` and `flat` are code.
void trace_stepper_frame(const StepperFrame& frame, Tracer& tracer) {
    // The interpreter's roots cover only the scope of the code running now, so a suspended frame
    // has to report its own.
    tracer.record(SideTable::PrivateScopes, frame.private_scope);
    // A frame can hold several cursors at once, for example for a loop nested in a try statement,
    // and each may name environments and values that the others do not.
    for (const StatementCursor& cursor : frame.cursors) trace(cursor, tracer);
    // The request queue is optional. The loop alone depends on this test; the fields after it are
    // reported for every frame.
    if (frame.requests)
        for (const AsyncGeneratorRequest& request : *frame.requests) trace(request, tracer);
    tracer.object(frame.promise);
    tracer.env(frame.env);
    trace(frame.pending, tracer);
    tracer.function(frame.function_index);
}

}  // namespace js
