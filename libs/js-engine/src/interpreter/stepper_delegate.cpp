// yield* on the stepper: a YieldDelegate cursor forwards every next, return
// and throw the outer generator receives to the inner iterator, one step
// per resumption, until the inner iterator reports done. The inner
// iterator is always a synchronous one, also in async generators.

#include <utility>

#include "builtins/iteration.hpp"
#include "interpreter/stepper.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

bool is_object_like(const JsValue& value) { return value.is_object() || value.is_function(); }

YieldDelegateCursor& delegate_cursor(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    auto* cursor = f.cursors.empty() ? nullptr : std::get_if<YieldDelegateCursor>(&f.cursors.back());
    if (!cursor) invariant_failure("no delegation cursor on top");
    return *cursor;
}

// `next` read anew at every step and called with exactly one argument.
JsResult call_iterator_next_with(Interpreter& interp, const JsValue& iterator, JsValue argument) {
    JsValue next = JS_TRY(interp.get_v(iterator, "next"));
    if (!next.is_function()) return type_error("iterator.next is not a function");
    std::vector<JsValue> args;
    args.push_back(std::move(argument));
    return interp.call_function(next.as_function(), iterator, std::move(args));
}

void pop_with(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    StepperFrame& f = frame_at(interp, frame);
    pop_cursor(interp, frame);
    f.pending = std::move(pending);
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

}  // namespace

StepExpected push_yield_delegate(Interpreter& interp, std::uint32_t frame, const Expr* operand, EnvId env,
                                 DelegateTarget target) {
    JsValue value = operand ? JS_TRY(interp.eval_expr(*operand, env)) : JsValue::undefined();
    JsValue iterator = JS_TRY(interp.get_iterator(value));
    advance_list_cursor(interp, frame);
    frame_at(interp, frame).cursors.push_back(YieldDelegateCursor{env, std::move(iterator), std::move(target), std::nullopt});
    return StepResult::go_on();
}

StepExpected step_yield_delegate(Interpreter& interp, std::uint32_t frame) {
    YieldDelegateCursor& cursor = delegate_cursor(interp, frame);
    std::optional<ResumeCompletion> received = std::exchange(cursor.received, std::nullopt);
    const ResumeKind kind = received ? received->kind : ResumeKind::Next;
    JsValue sent = received ? std::move(received->value) : JsValue::undefined();
    const JsValue iterator = cursor.iterator;
    const EnvId env = cursor.env;
    const DelegateTarget target = cursor.target;

    JsResult result = JsValue::undefined();
    if (kind == ResumeKind::Next) {
        result = call_iterator_next_with(interp, iterator, std::move(sent));
    } else {
        const bool is_throw = kind == ResumeKind::Throw;
        std::optional<std::uint32_t> method = JS_TRY(get_iterator_method(interp, iterator, is_throw ? "throw" : "return"));
        if (!method && is_throw) {
            // The protocol is broken: give the iterator its chance to clean
            // up, then fail inside the outer generator.
            JS_TRY(iterator_close_normal(interp, iterator));
            pop_with(interp, frame,
                     PendingCompletion::thrown(
                         Exception::native(ErrorKind::TypeError, "The iterator does not provide a 'throw' method")));
            return StepResult::go_on();
        }
        if (!method) {
            pop_with(interp, frame, PendingCompletion::returned(std::move(sent)));
            return StepResult::go_on();
        }
        std::vector<JsValue> args;
        args.push_back(std::move(sent));
        result = interp.call_function(*method, iterator, std::move(args));
    }
    if (!result) {
        if (!result.error().thrown_if()) return std::unexpected(std::move(result).error());
        pop_with(interp, frame, PendingCompletion::thrown(result.error().thrown_if()->exception));
        return StepResult::go_on();
    }
    if (!is_object_like(*result)) return type_error("iterator result is not an object");
    const bool done = to_boolean(JS_TRY(interp.get_v(*result, "done")));
    JsValue value = JS_TRY(interp.get_v(*result, "value"));
    if (!done) {
        frame_at(interp, frame).suspended_at_await = false;
        return StepResult::suspend(std::move(value));
    }
    pop_cursor(interp, frame);
    if (kind == ResumeKind::Return) {
        frame_at(interp, frame).pending = PendingCompletion::returned(std::move(value));
        return StepResult::go_on();
    }
    JS_TRY(deliver_result(interp, frame, target, env, std::move(value)));
    return StepResult::go_on();
}

}  // namespace js
