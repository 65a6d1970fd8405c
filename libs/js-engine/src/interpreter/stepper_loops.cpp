// The stepper's loop, switch and try cursors: one step each between two
// passes of a body, and the abrupt completions that are special to them
// (catching, finally blocks).
//
// `while` and `for (;;)` run every pass in the loop's one environment: there
// is no copy of the bindings per iteration.

#include <utility>

#include "interpreter/lowering.hpp"
#include "interpreter/stepper.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

constexpr std::string_view k_loop_test = "yield in a loop test is not yet supported (a later increment)";
constexpr std::string_view k_for_test = "yield in a `for` test is not yet supported (a later increment)";
constexpr std::string_view k_for_update = "yield in a `for` update is not yet supported (a later increment)";

StatementCursor& top_cursor(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    if (f.cursors.empty()) invariant_failure("no cursor on top");
    return f.cursors.back();
}

void pop(Interpreter& interp, std::uint32_t frame) { frame_at(interp, frame).cursors.pop_back(); }

StepExpected step_while(Interpreter& interp, std::uint32_t frame) {
    auto& loop = std::get<WhileLoopCursor>(top_cursor(interp, frame));
    if (expr_contains_yield_or_await(*loop.test)) return syntax_error(std::string(k_loop_test));
    const EnvId env = loop.env;
    const NodeOwner owner = loop.owner;
    const Stmt& body = *loop.body;
    JsValue test = JS_TRY(interp.eval_expr(*loop.test, env));
    if (!to_boolean(test)) {
        pop(interp, frame);
        return StepResult::go_on();
    }
    JS_TRY(push_statement_cursor(interp, frame, owner, body, env));
    return StepResult::go_on();
}

StepExpected step_for(Interpreter& interp, std::uint32_t frame) {
    auto& loop = std::get<ForLoopCursor>(top_cursor(interp, frame));
    const EnvId env = loop.env;
    if (loop.update_due) {
        const Expr* update = loop.update;
        if (update && expr_contains_yield_or_await(*update)) return syntax_error(std::string(k_for_update));
        if (update) JS_TRY(interp.eval_expr(*update, env));
        std::get<ForLoopCursor>(top_cursor(interp, frame)).update_due = false;
        return StepResult::go_on();
    }
    const Expr* test = loop.test;
    const NodeOwner owner = loop.owner;
    const Stmt& body = *loop.body;
    if (test && expr_contains_yield_or_await(*test)) return syntax_error(std::string(k_for_test));
    if (test) {
        JsValue value = JS_TRY(interp.eval_expr(*test, env));
        if (!to_boolean(value)) {
            pop(interp, frame);
            return StepResult::go_on();
        }
    }
    std::get<ForLoopCursor>(top_cursor(interp, frame)).update_due = true;
    JS_TRY(push_statement_cursor(interp, frame, owner, body, env));
    return StepResult::go_on();
}

StepExpected step_try(Interpreter& interp, std::uint32_t frame) {
    auto& cursor = std::get<TryStatementCursor>(top_cursor(interp, frame));
    if (cursor.saved) {
        PendingCompletion saved = std::move(*cursor.saved);
        pop(interp, frame);
        frame_at(interp, frame).pending = std::move(saved);
        return StepResult::go_on();
    }
    if (cursor.phase != TryPhase::Finally && cursor.finalizer) {
        JS_TRY(enter_finally(interp, frame, std::nullopt));
        return StepResult::go_on();
    }
    pop(interp, frame);
    return StepResult::go_on();
}

StepExpected try_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    auto& cursor = std::get<TryStatementCursor>(top_cursor(interp, frame));
    if (cursor.phase == TryPhase::Block && pending.is_throw() && cursor.handler) {
        const EnvId catch_env = interp.envs.new_declarative_env(cursor.env);
        const Pattern* param = cursor.param;
        StmtListRef handler = StmtListRef::within(cursor.owner, *cursor.handler);
        // The phase moves first: an error of binding the parameter is then
        // a completion of the catch clause, not caught again.
        cursor.phase = TryPhase::Catch;
        if (param) {
            JsValue value = JS_TRY(interp.thrown_value(EngineError::thrown(std::move(*pending.exception))));
            JS_TRY(interp.bind_catch_parameter(*param, std::move(value), catch_env));
        }
        JS_TRY(push_list_cursor(interp, frame, std::move(handler), catch_env));
        return StepResult::go_on();
    }
    if (cursor.phase != TryPhase::Finally && cursor.finalizer) {
        JS_TRY(enter_finally(interp, frame, std::move(pending)));
        return StepResult::go_on();
    }
    // Without a finalizer, or from inside one: a completion raised in a
    // finally block replaces the one that entered it.
    pop(interp, frame);
    frame_at(interp, frame).pending = std::move(pending);
    return StepResult::go_on();
}

}  // namespace

StepExpected step_loop_cursor(Interpreter& interp, std::uint32_t frame) {
    StatementCursor& top = top_cursor(interp, frame);
    if (std::holds_alternative<WhileLoopCursor>(top)) return step_while(interp, frame);
    if (std::holds_alternative<ForLoopCursor>(top)) return step_for(interp, frame);
    if (std::holds_alternative<SwitchTargetCursor>(top)) {
        pop(interp, frame);
        return StepResult::go_on();
    }
    if (std::holds_alternative<TryStatementCursor>(top)) return step_try(interp, frame);
    return Interpreter::internal_error("a cursor kind without a step of its own");
}

StepExpected loop_cursor_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    StatementCursor& top = top_cursor(interp, frame);
    if (std::holds_alternative<TryStatementCursor>(top)) return try_pending(interp, frame, std::move(pending));
    return Interpreter::internal_error("a cursor kind without completion handling of its own");
}

}  // namespace js
