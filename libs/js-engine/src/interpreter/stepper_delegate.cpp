// yield* on the stepper: a YieldDelegate cursor forwards every next, return
// and throw the outer generator receives to the inner iterator, one step
// per resumption, until the inner iterator reports done.
//
// A generator drives a synchronous iterator. An async generator drives an
// async iterator, awaiting the result of every call it forwards, or, when
// the operand has no @@asyncIterator, a synchronous iterator whose every
// value it awaits (a rejected value closes that iterator, as the async
// wrapper of a synchronous iterator does). Each await is an ordinary
// suspension of the frame; its settled value comes back to the cursor.

#include <utility>

#include "interpreter/generators.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/stepper.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

YieldDelegateCursor& delegate_cursor(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    auto* cursor = f.cursors.empty() ? nullptr : std::get_if<YieldDelegateCursor>(&f.cursors.back());
    if (!cursor) invariant_failure("no delegation cursor on top");
    return *cursor;
}

// `next`, as read, called with exactly one argument.
JsResult call_iterator_next(Interpreter& interp, const JsValue& iterator, const JsValue& next, JsValue argument) {
    if (!next.is_function()) return type_error("iterator.next is not a function");
    std::vector<JsValue> args;
    args.push_back(std::move(argument));
    return interp.call_function(next.as_function(), iterator, std::move(args));
}

// `next` read anew at every step and called with exactly one argument.
JsResult call_iterator_next_with(Interpreter& interp, const JsValue& iterator, JsValue argument) {
    JsValue next = JS_TRY(interp.get_v(iterator, "next"));
    return call_iterator_next(interp, iterator, next, std::move(argument));
}

// An error thrown by a method of the inner iterator is thrown inside the
// outer generator, where its try statements see it; Syntax and Fatal end
// the run.
StepExpected throw_into_outer(Interpreter& interp, std::uint32_t frame, EngineError error) {
    const EngineError::Thrown* thrown = error.thrown_if();
    if (!thrown) return std::unexpected(std::move(error));
    return pop_with(interp, frame, PendingCompletion::thrown(thrown->exception));
}

PendingCompletion no_throw_method() {
    return PendingCompletion::thrown(
        Exception::native(ErrorKind::TypeError, "The iterator does not provide a 'throw' method"));
}

// The delegation's result value reaches its target.
JsExpected<void> deliver_result(Interpreter& interp, std::uint32_t frame, const DelegateTarget& target, EnvId env,
                                JsValue value) {
    switch (target.kind) {
    case DelegateTarget::Kind::Discard: return {};
    case DelegateTarget::Kind::Declare:
        if (target.decl_kind == DeclKind::Var) return interp.assign_identifier(target.name, std::move(value), env);
        interp.envs.initialize_binding(env, target.name, std::move(value));
        return {};
    case DelegateTarget::Kind::Assign: return interp.set_mutable_binding(target.name, std::nullopt, std::move(value), env);
    case DelegateTarget::Kind::Return: frame_at(interp, frame).pending = PendingCompletion::returned(std::move(value)); return {};
    }
    return {};
}

// The inner iterator is done: a forwarded return makes the outer generator
// return its final value; otherwise the value reaches the target and
// execution goes on after the yield* statement.
StepExpected finish(Interpreter& interp, std::uint32_t frame, ResumeKind forwarded, JsValue value) {
    YieldDelegateCursor& cursor = delegate_cursor(interp, frame);
    const EnvId env = cursor.env;
    const DelegateTarget target = cursor.target;
    if (forwarded == ResumeKind::Return) return pop_with(interp, frame, PendingCompletion::returned(std::move(value)));
    pop_cursor(interp, frame);
    JS_TRY(deliver_result(interp, frame, target, env, std::move(value)));
    return StepResult::go_on();
}

// The outer generator yields the inner iterator's value (in a new iterator
// result made by its driver). An async generator hands it on as it is:
// the value was awaited already, or came from an async iterator.
StepExpected yield_inner_value(Interpreter& interp, std::uint32_t frame, JsValue value, bool async) {
    StepperFrame& f = frame_at(interp, frame);
    f.suspended_at_await = false;
    f.yield_unawaited = async;
    return StepResult::suspend(std::move(value));
}

// Suspends the frame at an await of `value`; the settled value comes back
// to the cursor, a rejection arrives as a pending throw.
StepExpected await_for(Interpreter& interp, std::uint32_t frame, JsValue value, DelegateAwait what,
                       ResumeKind forwarded, bool done) {
    YieldDelegateCursor& cursor = delegate_cursor(interp, frame);
    cursor.awaiting = what;
    cursor.forwarded = forwarded;
    cursor.done = done;
    frame_at(interp, frame).suspended_at_await = true;
    return StepResult::suspend(std::move(value));
}

struct InnerResult {
    bool done = false;
    JsValue value;
};

// `done` then `value`, both read on every step, even when done.
JsExpected<InnerResult> read_inner_result(Interpreter& interp, const JsValue& result) {
    if (!is_object_like(result)) return type_error("iterator result is not an object");
    const bool done = to_boolean(JS_TRY(interp.get_v(result, "done")));
    JsValue value = JS_TRY(interp.get_v(result, "value"));
    return InnerResult{done, std::move(value)};
}

// throw() reached an async iterator without a `throw`: its `return` is
// called and its result awaited, then the TypeError is thrown in the outer
// generator.
StepExpected close_async_then_refuse(Interpreter& interp, std::uint32_t frame, const JsValue& iterator) {
    std::optional<std::uint32_t> method = JS_TRY(get_iterator_method(interp, iterator, "return"));
    if (!method) return pop_with(interp, frame, no_throw_method());
    JsResult closing = interp.call_function(*method, iterator, {});
    if (!closing) return throw_into_outer(interp, frame, std::move(closing).error());
    return await_for(interp, frame, std::move(*closing), DelegateAwait::Closing, ResumeKind::Throw, false);
}

// The await the cursor waited for has settled.
StepExpected step_after_await(Interpreter& interp, std::uint32_t frame) {
    YieldDelegateCursor& cursor = delegate_cursor(interp, frame);
    const DelegateAwait what = std::exchange(cursor.awaiting, DelegateAwait::None);
    std::optional<JsValue> settled = std::exchange(cursor.settled, std::nullopt);
    JsValue value = settled ? std::move(*settled) : JsValue::undefined();
    const ResumeKind forwarded = cursor.forwarded;
    switch (what) {
    case DelegateAwait::Result: {
        InnerResult inner = JS_TRY(read_inner_result(interp, value));
        if (!inner.done) return yield_inner_value(interp, frame, std::move(inner.value), true);
        return finish(interp, frame, forwarded, std::move(inner.value));
    }
    case DelegateAwait::Value:
        if (!cursor.done) return yield_inner_value(interp, frame, std::move(value), true);
        return finish(interp, frame, forwarded, std::move(value));
    case DelegateAwait::Closing:
        if (!is_object_like(value)) return type_error("iterator return result is not an object");
        return pop_with(interp, frame, no_throw_method());
    case DelegateAwait::None: break;
    }
    return Interpreter::internal_error("a delegation step after an await it did not wait for");
}

}  // namespace

StepExpected push_yield_delegate(Interpreter& interp, std::uint32_t frame, const FlatExpr* operand, EnvId env,
                                 DelegateTarget target) {
    JsValue value = JS_TRY(stepper_eval(interp, operand, env));
    YieldDelegateCursor cursor{env, JsValue::undefined(), std::move(target), std::nullopt};
    if (frame_at(interp, frame).requests) {
        AsyncIteratorChoice choice = JS_TRY(get_async_iterator(interp, value));
        cursor.iterator = std::move(choice.iterator);
        cursor.mode = choice.is_sync ? DelegateMode::FromSync : DelegateMode::Async;
    } else {
        cursor.iterator = JS_TRY(interp.get_iterator(value));
    }
    advance_list_cursor(interp, frame);
    return push_cursor(interp, frame, std::move(cursor));
}

StepExpected step_yield_delegate(Interpreter& interp, std::uint32_t frame) {
    YieldDelegateCursor& cursor = delegate_cursor(interp, frame);
    if (cursor.awaiting != DelegateAwait::None) return step_after_await(interp, frame);
    std::optional<ResumeCompletion> received = std::exchange(cursor.received, std::nullopt);
    const ResumeKind kind = received ? received->kind : ResumeKind::Next;
    JsValue sent = received ? std::move(received->value) : JsValue::undefined();
    const JsValue iterator = cursor.iterator;
    const DelegateMode mode = cursor.mode;

    JsResult result = JsValue::undefined();
    if (kind == ResumeKind::Next && mode == DelegateMode::Sync) {
        // An inner generator of the realm is resumed without its result
        // object; the reads of "done" and "value" are charged as made.
        JsResult next = interp.get_v(iterator, "next");
        if (!next) return throw_into_outer(interp, frame, std::move(next).error());
        if (auto resumed = resume_generator_in_place(interp, iterator, *next, sent)) {
            if (!*resumed) return throw_into_outer(interp, frame, std::move(*resumed).error());
            JS_TRY(interp.charge_step());
            JS_TRY(interp.charge_step());
            if (!(*resumed)->done) return yield_inner_value(interp, frame, std::move((*resumed)->value), false);
            return finish(interp, frame, kind, std::move((*resumed)->value));
        }
        result = call_iterator_next(interp, iterator, *next, std::move(sent));
    } else if (kind == ResumeKind::Next) {
        result = call_iterator_next_with(interp, iterator, std::move(sent));
    } else {
        const bool is_throw = kind == ResumeKind::Throw;
        std::optional<std::uint32_t> method = JS_TRY(get_iterator_method(interp, iterator, is_throw ? "throw" : "return"));
        if (!method && is_throw) {
            // The protocol is broken: give the iterator its chance to clean
            // up, then fail inside the outer generator.
            if (mode == DelegateMode::Async) return close_async_then_refuse(interp, frame, iterator);
            JS_TRY(iterator_close_normal(interp, iterator));
            return pop_with(interp, frame, no_throw_method());
        }
        if (!method) return pop_with(interp, frame, PendingCompletion::returned(std::move(sent)));
        std::vector<JsValue> args;
        args.push_back(std::move(sent));
        result = interp.call_function(*method, iterator, std::move(args));
    }
    if (!result) return throw_into_outer(interp, frame, std::move(result).error());
    switch (mode) {
    case DelegateMode::Async:
        return await_for(interp, frame, std::move(*result), DelegateAwait::Result, kind, false);
    case DelegateMode::FromSync: {
        InnerResult inner = JS_TRY(read_inner_result(interp, *result));
        return await_for(interp, frame, std::move(inner.value), DelegateAwait::Value, kind, inner.done);
    }
    case DelegateMode::Sync: break;
    }
    InnerResult inner = JS_TRY(read_inner_result(interp, *result));
    if (!inner.done) return yield_inner_value(interp, frame, std::move(inner.value), false);
    return finish(interp, frame, kind, std::move(inner.value));
}

StepExpected yield_delegate_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    YieldDelegateCursor& cursor = delegate_cursor(interp, frame);
    // A rejected value of a synchronous iterator closes it, unless the
    // result said done or it came from a forwarded return.
    const bool close = pending.is_thrown() && cursor.mode == DelegateMode::FromSync &&
                       cursor.awaiting == DelegateAwait::Value && !cursor.done &&
                       cursor.forwarded != ResumeKind::Return;
    const JsValue iterator = cursor.iterator;
    pop_cursor(interp, frame);
    if (close) {
        JsResult closed = iterator_close(interp, iterator, std::unexpected(EngineError::thrown(*pending.exception)));
        if (!closed && !closed.error().thrown_if()) return std::unexpected(std::move(closed).error());
    }
    frame_at(interp, frame).pending = std::move(pending);
    return StepResult::go_on();
}

}  // namespace js
