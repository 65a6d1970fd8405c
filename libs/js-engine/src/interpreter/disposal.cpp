// Disposal scopes: registration, synchronous disposal, error chaining, and
// the stepper's asynchronous disposal cursor.

#include "interpreter/disposal.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "interpreter/assignment.hpp"
#include "interpreter/error_objects.hpp"
#include "interpreter/promise.hpp"
#include "interpreter/protocol_method.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

// Runs the disposers of resource scopes and merges what they throw into one completion. Each scope
// is a list in a shared table on the interpreter: registration appends to it, and disposal takes
// the whole list and works from its end. A list with synchronous entries alone is finished in one
// loop. Once an entry has the asynchronous hint, the list moves into a cursor on the frame, which
// is stepped until its count reaches zero, with an awaiting statement pushed above it whenever a
// result has to settle. A thrown await returns through the pending path, which chains the error
// and resumes with the next entry.
constexpr std::string_view k_dispres = "%dispres";

std::vector<DisposableResource>& disposal_list(Interpreter& interp, std::uint32_t scope) {
    if (scope >= interp.disposal_lists.size()) invariant_failure("disposal scope outside its table");
    return interp.disposal_lists[scope];
}

// Empties the scope before any method runs, so disposing it again finds nothing, and an entry
// registered while the methods run lands in the emptied list and not in the one being walked.
std::vector<DisposableResource> take_list(Interpreter& interp, std::uint32_t scope) {
    std::vector<DisposableResource> taken = std::move(disposal_list(interp, scope));
    disposal_list(interp, scope).clear();
    return taken;
}

// The wrapper is a function record of its own, with a fresh object behind it, so a resource can
// hold it like any other method. The inner method is kept by its index and runs in
// call_async_dispose_wrapper.
JsExpected<std::uint32_t> make_async_dispose_wrapper(Interpreter& interp, std::uint32_t method) {
    ObjId object = interp.objects.alloc_object(interp.intrinsics.function_prototype);
    return interp.functions.push_back(FunctionRecord{AsyncDisposeWrapperFunction{method, object}});
}

// The cursor must be the topmost one of the frame; with anything pushed above it this is an
// invariant failure. Don't keep the reference across a push or pop of cursors.
AsyncDisposalCursor& disposal_cursor(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    auto* cursor = f.cursors.empty() ? nullptr : std::get_if<AsyncDisposalCursor>(&f.cursors.back());
    if (!cursor) invariant_failure("no disposal cursor on top");
    return *cursor;
}

}  // namespace

JsExpected<void> add_disposable_resource(Interpreter& interp, std::uint32_t scope, const JsValue& value,
                                         DisposalHint hint) {
    // Called for its range check alone, so that a bad scope fails even when a nullish value
    // registers nothing.
    disposal_list(interp, scope);
    if (value.is_nullish()) {
        // The entry has nothing to call, but its hint still makes exit_disposal_scope choose the
        // asynchronous path, so `await using x = null` costs one await.
        if (hint == DisposalHint::AsyncDispose)
            disposal_list(interp, scope).push_back({JsValue::undefined(), JsValue::undefined(), hint});
        return {};
    }
    if (!value.is_object() && !value.is_function()) return type_error("a disposable resource must be an object");
    std::optional<std::uint32_t> method;
    if (hint == DisposalHint::AsyncDispose) {
        method = JS_TRY(get_protocol_method(interp, value, WellKnownSymbol::AsyncDispose));
        if (!method) {
            std::optional<std::uint32_t> sync = JS_TRY(get_protocol_method(interp, value, WellKnownSymbol::Dispose));
            if (sync) method = JS_TRY(make_async_dispose_wrapper(interp, *sync));
        }
    } else {
        method = JS_TRY(get_protocol_method(interp, value, WellKnownSymbol::Dispose));
    }
    if (!method) return type_error("value is not disposable: no [Symbol.dispose] method");
    // The list is looked up again here, not kept from the check above: finding the method can run
    // a getter, and a scope added meanwhile could move the table.
    disposal_list(interp, scope).push_back({value, JsValue::function(*method), hint});
    return {};
}

JsExpected<void> bind_using_declarations(Interpreter& interp, DeclKind kind, std::span<const Declarator> declarators,
                                         EnvId env, const SubExpressions& sub) {
    const DisposalHint hint = kind == DeclKind::Using ? DisposalHint::SyncDispose : DisposalHint::AsyncDispose;
    for (const Declarator& declarator : declarators) {
        // The parser admits only plain names here.
        const auto* identifier = declarator.target ? declarator.target->as<PatternIdentifier>() : nullptr;
        if (!identifier) return Interpreter::internal_error("a using declarator that is not a name");
        JsValue value;
        if (declarator.init) {
            // If this throws at the second declarator, the first is already registered and stays
            // in the scope, to be disposed when the scope ends.
            value = JS_TRY(sub(interp, *declarator.init, env));
            if (is_anonymous_definition(*declarator.init)) interp.set_function_name(value, identifier->name);
        }
        // The name is bound before registration, so it holds its value even when the value turns
        // out not to be disposable and the next step throws.
        interp.envs.initialize_binding(env, identifier->name, value);
        if (!interp.disposal_scopes.empty()) JS_TRY(add_disposable_resource(interp, interp.disposal_scopes.back(), value, hint));
    }
    return {};
}

JsExpected<void> dispose_stack_defer(Interpreter& interp, std::uint32_t scope, JsValue callback, DisposalHint hint) {
    if (!callback.is_function()) return type_error("dispose method is not a function");
    // With undefined as the resource value, the callback is later called with an undefined `this`
    // and no arguments, like a dispose method without an owner.
    disposal_list(interp, scope).push_back({JsValue::undefined(), std::move(callback), hint});
    return {};
}

namespace {

// The thrown object of a SuppressedError of `error` over `suppressed`.
JsExpected<EngineError> suppressed_throw(Interpreter& interp, const EngineError& error, const EngineError& suppressed) {
    JsValue error_value = JS_TRY(interp.thrown_value(error));
    JsValue suppressed_value = JS_TRY(interp.thrown_value(suppressed));
    ObjId object = JS_TRY(make_suppressed_error(interp, std::move(error_value), std::move(suppressed_value), std::nullopt));
    return throw_value(JsValue::object(object)).error();
}

}  // namespace

// If building the SuppressedError fails, the error of that failure becomes the completion in place
// of both others.
StmtCompletion chain_disposal_error(Interpreter& interp, StmtCompletion completion, EngineError error) {
    if (!completion.is_abrupt() || !completion.error->thrown_if()) return StmtCompletion::abrupt(std::move(error));
    JsExpected<EngineError> chained = suppressed_throw(interp, error, *completion.error);
    return StmtCompletion::abrupt(chained ? std::move(*chained) : std::move(chained).error());
}

// The cursor's form of the chaining. An error that is not a throw goes out as the failed result
// and so leaves the stepper, while a throw stays inside the completion. The last dereference holds
// because suppressed_throw succeeds only with a thrown error.
JsExpected<PendingCompletion> chain_disposal_error(Interpreter& interp, PendingCompletion completion,
                                                   EngineError error) {
    const EngineError::Thrown* thrown = error.thrown_if();
    if (!thrown) return std::unexpected(std::move(error));
    if (!completion.is_thrown()) return PendingCompletion::thrown(thrown->exception);
    EngineError chained = JS_TRY(suppressed_throw(interp, error, EngineError::thrown(*completion.exception)));
    return PendingCompletion::thrown(chained.thrown_if()->exception);
}

// Example: a then b are registered and the body threw E0. b runs first and throws E1, giving
// SuppressedError(E1 over E0); a then throws E2, giving SuppressedError(E2 over that). A
// completion that already carries an error other than a throw is returned at once, with no method
// called.
StmtCompletion dispose_resources(Interpreter& interp, std::uint32_t scope, StmtCompletion completion) {
    if (completion.is_abrupt() && !completion.error->thrown_if()) return completion;
    // The resources taken are held only here while their methods run.
    const CollectionHold hold(interp);
    std::vector<DisposableResource> resources = take_list(interp, scope);
    for (auto it = resources.rbegin(); it != resources.rend(); ++it) {
        if (!it->method.is_function()) continue;
        JsResult disposed = interp.call_function(it->method.as_function(), it->value, {});
        if (disposed) continue;
        if (!disposed.error().thrown_if()) return StmtCompletion::abrupt(std::move(disposed).error());
        completion = chain_disposal_error(interp, std::move(completion), std::move(disposed).error());
    }
    return completion;
}

StepExpected exit_disposal_scope(Interpreter& interp, std::uint32_t frame, std::uint32_t scope,
                                 const PendingCompletion& completion) {
    const std::vector<DisposableResource>& list = disposal_list(interp, scope);
    const bool any_async = std::any_of(list.begin(), list.end(), [](const DisposableResource& r) {
        return r.hint == DisposalHint::AsyncDispose;
    });
    if (!any_async) return store_pending_completion(interp, frame, dispose_resources(interp, scope, completion_from(completion)));
    std::vector<DisposableResource> resources = take_list(interp, scope);
    const std::optional<EnvId> frame_env = frame_at(interp, frame).env;
    // A scope of its own for "%dispres" keeps the awaited value out of the environment that script
    // sees, and the cursor keeps it for all its awaits.
    EnvId env = interp.envs.new_declarative_env(frame_env.value_or(interp.global_env));
    interp.envs.declare_binding(env, k_dispres, true, true, JsValue::undefined());
    AsyncDisposalCursor cursor;
    cursor.env = env;
    // Taken before the move below empties the vector.
    cursor.remaining = resources.size();
    cursor.completion = completion;
    cursor.resources = std::move(resources);
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    return StepResult::go_on();
}

void await_disposal_result(Interpreter& interp, std::uint32_t frame, EnvId env, JsValue value) {
    // Declared anew for each await, so the statement pushed below reads this result and not the
    // previous one.
    interp.envs.declare_binding(env, k_dispres, true, true, std::move(value));
    StatementListCursor cursor;
    cursor.env = env;
    cursor.statements = awaited_binding_statement(AwaitedBinding::Dispres);
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
}

StepExpected bind_using_loop_head(Interpreter& interp, std::uint32_t frame, std::optional<DeclKind> kind,
                                  JsValue value, EnvId env) {
    if (kind != DeclKind::Using && kind != DeclKind::AwaitUsing) return StepResult::not_entered();
    std::uint32_t scope = push_disposal_scope(interp);
    const DisposalHint hint = kind == DeclKind::Using ? DisposalHint::SyncDispose : DisposalHint::AsyncDispose;
    JsExpected<void> added = add_disposable_resource(interp, scope, value, hint);
    if (!added) {
        if (!added.error().thrown_if()) return std::unexpected(std::move(added).error());
        // Neither the holder nor the body is pushed: the throw becomes the frame's pending
        // completion and the iteration never starts.
        frame_at(interp, frame).pending = PendingCompletion::thrown(added.error().thrown_if()->exception);
        return StepResult::go_on();
    }
    // The holder has no statements. It lies beneath the body and owns the scope, so the scope is
    // left when the body is done and control comes back to the holder.
    StatementListCursor holder;
    holder.env = env;
    holder.disposal_scope = scope;
    holder.registration_scope = scope;
    frame_at(interp, frame).cursors.push_back(std::move(holder));
    return StepResult::not_entered();
}

// `remaining` is both the count and the position: the next entry is resources[remaining - 1].
// Example: [sync a, null async n] starts at 2; n sets needs_await and leaves 1; a first causes one
// await of undefined, then the next step calls a and leaves 0, and the cursor is popped. Had an
// earlier result been awaited, has_awaited would make that extra await unnecessary.
StepExpected step_async_disposal(Interpreter& interp, std::uint32_t frame) {
    AsyncDisposalCursor& cursor = disposal_cursor(interp, frame);
    // Back from the await of a method's result. The entry is counted off only now, so a rejection,
    // which arrives in async_disposal_pending instead, counts it off there and not twice.
    if (cursor.awaiting_result) {
        cursor.has_awaited = true;
        cursor.awaiting_result = false;
        --cursor.remaining;
        return StepResult::go_on();
    }
    if (cursor.remaining == 0) {
        if (cursor.needs_await && !cursor.has_awaited) {
            cursor.needs_await = false;
            await_disposal_result(interp, frame, cursor.env, JsValue::undefined());
            return StepResult::go_on();
        }
        // Moved out before the pop destroys the cursor. An empty completion leaves the frame's
        // pending one untouched.
        PendingCompletion carried = std::move(cursor.completion);
        pop_cursor(interp, frame);
        if (!carried.is_none()) frame_at(interp, frame).pending = std::move(carried);
        return StepResult::go_on();
    }
    const DisposableResource& resource = cursor.resources[cursor.remaining - 1];
    // A synchronous method must not run in the same turn as a method-less `await using` entry
    // passed before it, so the owed await comes first. The entry is not counted off, and the next
    // step meets it again.
    if (resource.hint == DisposalHint::SyncDispose && cursor.needs_await && !cursor.has_awaited) {
        cursor.needs_await = false;
        await_disposal_result(interp, frame, cursor.env, JsValue::undefined());
        return StepResult::go_on();
    }
    if (!resource.method.is_function()) {
        cursor.needs_await = true;
        --cursor.remaining;
        return StepResult::go_on();
    }
    // Copied out because the call below may run script, after which nothing is read through
    // `resource`.
    const DisposalHint hint = resource.hint;
    const EnvId env = cursor.env;
    JsResult disposed = interp.call_function(resource.method.as_function(), resource.value, {});
    // The call may have run script; the frame's cursor stack is this
    // frame's own and unchanged, but fetch the cursor again all the same.
    AsyncDisposalCursor& after = disposal_cursor(interp, frame);
    if (!disposed) {
        if (!disposed.error().thrown_if()) return std::unexpected(std::move(disposed).error());
        after.completion = JS_TRY(chain_disposal_error(interp, std::move(after.completion), std::move(disposed).error()));
        --disposal_cursor(interp, frame).remaining;
        return StepResult::go_on();
    }
    if (hint == DisposalHint::AsyncDispose) {
        // Set before the push: afterwards the awaiting statement is on top and disposal_cursor
        // would fail.
        after.awaiting_result = true;
        await_disposal_result(interp, frame, env, std::move(*disposed));
    } else {
        --after.remaining;
    }
    return StepResult::go_on();
}

// Takes a completion that reaches the cursor from above, such as a rejected await. A throw is
// chained and disposal goes on with the next entry; any other kind removes the cursor and becomes
// the frame's pending completion.
StepExpected async_disposal_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    if (!pending.is_thrown()) {
        pop_cursor(interp, frame);
        frame_at(interp, frame).pending = std::move(pending);
        return StepResult::go_on();
    }
    AsyncDisposalCursor& cursor = disposal_cursor(interp, frame);
    cursor.completion = JS_TRY(
        chain_disposal_error(interp, std::move(cursor.completion), EngineError::thrown(std::move(*pending.exception))));
    AsyncDisposalCursor& after = disposal_cursor(interp, frame);
    after.has_awaited = true;
    after.awaiting_result = false;
    // The await at the end of the list is made with nothing remaining, and the count must not drop
    // below zero.
    if (after.remaining > 0) --after.remaining;
    return StepResult::go_on();
}

// What the synchronous method returns is discarded: the promise resolves with undefined, so a
// promise returned by [Symbol.dispose] is not waited for. A throw becomes a rejection; an error of
// another kind is passed on with the promise unsettled.
JsResult call_async_dispose_wrapper(Interpreter& interp, const AsyncDisposeWrapperFunction& wrapper,
                                    JsValue this_value) {
    PromiseCapability capability = JS_TRY(new_promise(interp));
    JsResult called = interp.call_function(wrapper.method, std::move(this_value), {});
    std::vector<JsValue> args;
    std::uint32_t settle = capability.resolve;
    if (called) {
        args.push_back(JsValue::undefined());
    } else {
        if (!called.error().thrown_if()) return std::unexpected(std::move(called).error());
        args.push_back(JS_TRY(interp.thrown_value(called.error())));
        settle = capability.reject;
    }
    JS_TRY(interp.call_function(settle, JsValue::undefined(), std::move(args)));
    return capability.promise;
}

}  // namespace js
