// The stepper's loop, switch and try cursors: one step each between two
// passes of a body, and the abrupt completions that are special to them
// (catching, finally blocks).
//
// `while` runs every pass in the loop's environment; `for` copies the
// bindings of a `let` head for the next pass as the flat form does
// (next_iteration_env).

#include <type_traits>
#include <utility>
#include <variant>

#include "interpreter/destructuring.hpp"
#include "interpreter/disposal.hpp"
#include "interpreter/flat_expressions.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/loops.hpp"
#include "interpreter/stepper.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

constexpr std::string_view k_loop_test = "yield in a loop test is not yet supported (a later increment)";
constexpr std::string_view k_for_test = "yield in a `for` test is not yet supported (a later increment)";
constexpr std::string_view k_for_update = "yield in a `for` update is not yet supported (a later increment)";

[[noreturn, gnu::cold, gnu::noinline]] void no_cursor_on_top() { invariant_failure("no cursor on top"); }

// Inline: every step of a loop reads its cursor here, often more than once.
inline StatementCursor& top_cursor(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    if (f.cursors.empty()) [[unlikely]]
        no_cursor_on_top();
    return f.cursors.back();
}

StepExpected step_while(Interpreter& interp, std::uint32_t frame) {
    const auto& loop = std::get<WhileLoopCursor>(top_cursor(interp, frame));
    const EnvId env = loop.env;
    const FlatStmt& node = *loop.node;
    JsValue test = JS_TRY(stepper_eval(interp, node.first, env, k_loop_test));
    if (!to_boolean(test)) return pop_with(interp, frame);
    JS_TRY(push_statement_cursor(interp, frame, node.body, env));
    return StepResult::go_on();
}

StepExpected step_for(Interpreter& interp, std::uint32_t frame) {
    auto& loop = std::get<ForLoopCursor>(top_cursor(interp, frame));
    const FlatStmt& node = *loop.node;
    if (loop.update_due) {
        loop.env = next_iteration_env(interp, loop.per_iteration, loop.env);
        if (node.second) JS_TRY(stepper_eval(interp, node.second, loop.env, k_for_update));
        std::get<ForLoopCursor>(top_cursor(interp, frame)).update_due = false;
        return StepResult::go_on();
    }
    const EnvId env = loop.env;
    if (node.first) {
        JsValue value = JS_TRY(stepper_eval(interp, node.first, env, k_for_test));
        if (!to_boolean(value)) return pop_with(interp, frame);
    }
    std::get<ForLoopCursor>(top_cursor(interp, frame)).update_due = true;
    JS_TRY(push_statement_cursor(interp, frame, node.body, env));
    return StepResult::go_on();
}

StepExpected step_for_in(Interpreter& interp, std::uint32_t frame) {
    auto& loop = std::get<ForInLoopCursor>(top_cursor(interp, frame));
    if (loop.next_index >= loop.keys.size()) return pop_with(interp, frame);
    // The keys were fixed at entry: a key deleted since is still visited.
    JsValue key = loop.keys[loop.next_index++];
    const FlatStmt& node = *loop.node;
    const StmtForIn& s = *node.source->as<StmtForIn>();
    const EnvId iteration_env = interp.envs.new_declarative_env(loop.env);
    JS_TRY(bind_loop_head_value(interp, s.kind, s.left, std::move(key), iteration_env,
                                flat_sub_expressions(*node.operands), node.plan));
    JS_TRY(push_statement_cursor(interp, frame, node.body, iteration_env, iteration_env));
    return StepResult::go_on();
}

// Binds one value of a for-of or for-await head in a fresh environment and
// pushes the body (above the iteration's disposal scope for a `using` head).
StepExpected start_iteration(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, JsValue value,
                             EnvId loop_env) {
    const StmtForOf& s = *node.source->as<StmtForOf>();
    const EnvId iteration_env = interp.envs.new_declarative_env(loop_env);
    JS_TRY(bind_loop_head_value(interp, s.kind, s.left, value, iteration_env, flat_sub_expressions(*node.operands),
                                node.plan));
    StepResult using_head = JS_TRY(bind_using_loop_head(interp, frame, s.kind, std::move(value), iteration_env));
    if (using_head.kind != StepResult::Kind::NotEntered) return using_head;
    JS_TRY(push_statement_cursor(interp, frame, node.body, iteration_env, iteration_env));
    return StepResult::go_on();
}

StepExpected step_for_of(Interpreter& interp, std::uint32_t frame) {
    auto& loop = std::get<ForOfLoopCursor>(top_cursor(interp, frame));
    const JsValue iterator = loop.iterator;
    JsExpected<std::optional<JsValue>> item = iterator_next(interp, iterator);
    // The iterator's own failure leaves it open.
    if (!item) {
        if (!item.error().thrown_if()) return std::unexpected(std::move(item).error());
        return pop_with(interp, frame, PendingCompletion::thrown(item.error().thrown_if()->exception));
    }
    if (!*item) return pop_with(interp, frame);
    const auto& current = std::get<ForOfLoopCursor>(top_cursor(interp, frame));
    return start_iteration(interp, frame, *current.node, std::move(**item), current.env);
}

// Waits in "%fares" for `value` to settle: `phase` (1, or 2 when closing)
// takes it from there.
void await_into_fares(Interpreter& interp, std::uint32_t frame, EnvId env, JsValue value, std::uint8_t phase = 1) {
    interp.envs.declare_binding(env, "%fares", true, true, std::move(value));
    std::get<ForAwaitLoopCursor>(top_cursor(interp, frame)).phase = phase;
    StatementListCursor awaiting;
    awaiting.env = env;
    awaiting.statements = awaited_binding_statement(AwaitedBinding::Fares);
    frame_at(interp, frame).cursors.push_back(std::move(awaiting));
}

// One result of a synchronous iterator: {done, value}, both read (value
// even when done), as the async wrapper of a synchronous iterator does.
struct SyncStep {
    bool done = false;
    JsValue value;
};

JsExpected<SyncStep> sync_iterator_step(Interpreter& interp, const JsValue& iterator) {
    JsValue next = JS_TRY(interp.get_v(iterator, "next"));
    if (!next.is_function()) return type_error("iterator.next is not a function");
    JsValue result = JS_TRY(interp.call_function(next.as_function(), iterator, {}));
    if (!is_object_like(result)) return type_error("iterator result is not an object");
    const bool done = to_boolean(JS_TRY(interp.get_v(result, "done")));
    JsValue value = JS_TRY(interp.get_v(result, "value"));
    return SyncStep{done, std::move(value)};
}

// A for-await over a synchronous iterator: each value is awaited before
// the body sees it. The iterator's own failures leave it open.
StepExpected step_for_await_sync(Interpreter& interp, std::uint32_t frame) {
    auto& loop = std::get<ForAwaitLoopCursor>(top_cursor(interp, frame));
    const EnvId env = loop.env;
    const EnvId fares_env = loop.fares_env;
    if (loop.phase == 0) {
        JsExpected<SyncStep> step = sync_iterator_step(interp, loop.iterator);
        if (!step) {
            pop_cursor(interp, frame);
            return std::unexpected(std::move(step).error());
        }
        std::get<ForAwaitLoopCursor>(top_cursor(interp, frame)).sync_done = step->done;
        await_into_fares(interp, frame, fares_env, std::move(step->value));
        return StepResult::go_on();
    }
    if (loop.sync_done) return pop_with(interp, frame);
    BindingResult fares = interp.envs.get(fares_env, "%fares");
    JsValue value = fares.kind == BindingResult::Kind::Found ? fares.value : JsValue::undefined();
    loop.phase = 0;
    return start_iteration(interp, frame, *loop.node, std::move(value), env);
}

// Ends the loop with a failure of its iterator's own protocol (`next`,
// the result, `done`, `value`): the iterator is left open.
StepExpected fail_open(Interpreter& interp, std::uint32_t frame, EngineError error) {
    pop_cursor(interp, frame);
    return std::unexpected(std::move(error));
}

StepExpected step_for_await(Interpreter& interp, std::uint32_t frame) {
    auto& loop = std::get<ForAwaitLoopCursor>(top_cursor(interp, frame));
    if (loop.from_sync) return step_for_await_sync(interp, frame);
    const EnvId env = loop.env;
    const EnvId fares_env = loop.fares_env;
    const JsValue iterator = loop.iterator;
    BindingResult fares = loop.phase == 0 ? BindingResult{} : interp.envs.get(fares_env, "%fares");
    const bool result_is_object = fares.kind == BindingResult::Kind::Found && is_object_like(fares.value);
    if (loop.phase == 2) {
        // The iterator is closed; a result that is not an object fails
        // the loop unless a throw left it.
        PendingCompletion end = std::move(loop.closing);
        if (!end.is_thrown() && !result_is_object)
            return fail_open(interp, frame, type_error("iterator result is not an object").error());
        return pop_with(interp, frame, std::move(end));
    }
    if (loop.phase == 0) {
        JsResult next = interp.get_v(iterator, "next");
        if (!next) return fail_open(interp, frame, std::move(next).error());
        if (!next->is_function())
            return fail_open(interp, frame, type_error("iterator.next is not a function").error());
        JsResult result = interp.call_function(next->as_function(), iterator, {});
        if (!result) return fail_open(interp, frame, std::move(result).error());
        await_into_fares(interp, frame, fares_env, std::move(*result));
        return StepResult::go_on();
    }
    if (!result_is_object) return fail_open(interp, frame, type_error("iterator result is not an object").error());
    JsResult done = interp.get_v(fares.value, "done");
    if (!done) return fail_open(interp, frame, std::move(done).error());
    if (to_boolean(*done)) return pop_with(interp, frame);
    JsResult value = interp.get_v(fares.value, "value");
    if (!value) return fail_open(interp, frame, std::move(value).error());
    auto& current = std::get<ForAwaitLoopCursor>(top_cursor(interp, frame));
    current.phase = 0;
    // A failure to bind the value closes the iterator, as the body's does.
    return start_iteration(interp, frame, *current.node, std::move(*value), env);
}

// The loop is left with `end` (none: a break that ends it): the iterator's
// `return`, when it has one, is called and its result awaited (phase 2)
// before `end` goes on. A throw that left the body wins over every failure
// of the closing.
StepExpected close_async_iterator(Interpreter& interp, std::uint32_t frame, PendingCompletion end) {
    const auto& loop = std::get<ForAwaitLoopCursor>(top_cursor(interp, frame));
    const JsValue iterator = loop.iterator;
    const EnvId fares_env = loop.fares_env;
    JsExpected<std::optional<JsValue>> result = [&]() -> JsExpected<std::optional<JsValue>> {
        JsValue method = JS_TRY(interp.get_v(iterator, "return"));
        if (method.is_nullish()) return std::nullopt;
        if (!method.is_function()) return type_error("iterator.return is not a function");
        return JS_TRY(interp.call_function(method.as_function(), iterator, {}));
    }();
    if (!result) {
        if (!result.error().thrown_if()) return std::unexpected(std::move(result).error());
        if (end.is_thrown()) return pop_with(interp, frame, std::move(end));
        return pop_with(interp, frame, PendingCompletion::thrown(result.error().thrown_if()->exception));
    }
    if (!*result) return pop_with(interp, frame, std::move(end));
    std::get<ForAwaitLoopCursor>(top_cursor(interp, frame)).closing = std::move(end);
    await_into_fares(interp, frame, fares_env, std::move(**result), 2);
    return StepResult::go_on();
}

// A completion reaching a for-await over an asynchronous iterator. While
// the loop awaits `next`, the iterator is left open (a rejected result);
// while it awaits `return`, the closing failed: a throw that left the body
// still wins. Otherwise a continue aimed at the loop keeps it open and
// everything else closes it.
StepExpected for_await_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    auto& loop = std::get<ForAwaitLoopCursor>(top_cursor(interp, frame));
    if (loop.phase == 1) return pop_with(interp, frame, std::move(pending));
    if (loop.phase == 2) {
        PendingCompletion end = std::move(loop.closing);
        return pop_with(interp, frame, end.is_thrown() ? std::move(end) : std::move(pending));
    }
    const LoopStep step = loop_step(pending.kind, pending.written_label(), loop.node->labels);
    if (step == LoopStep::Next) return StepResult::go_on();
    return close_async_iterator(interp, frame, step == LoopStep::End ? PendingCompletion::none() : std::move(pending));
}

// A completion leaving a for-of loop, or a for-await over a synchronous
// iterator, closes the iterator as the loop outside a generator does; a
// continue aimed at the loop keeps it open. A for-await whose iterator
// said done while its last value was awaited (and rejected) leaves it as it
// is. The labels are read before the cursor goes.
StepExpected close_on_exit(Interpreter& interp, std::uint32_t frame, PendingCompletion pending, JsValue iterator,
                           FlatLabels labels, bool closes = true) {
    const LoopStep step = closes ? loop_step(pending.kind, pending.written_label(), labels) : LoopStep::Leave;
    if (step == LoopStep::Next) return StepResult::go_on();
    pop_cursor(interp, frame);
    StmtCompletion end = step == LoopStep::End ? StmtCompletion::normal() : completion_from(pending);
    if (closes) end = close_iterator_and_end(interp, iterator, std::move(end));
    return store_pending_completion(interp, frame, std::move(end));
}

// The block, handler or finalizer of a try statement ended with
// `completion` (none: normally).
StepExpected finish_try_phase(Interpreter& interp, std::uint32_t frame, PendingCompletion completion) {
    auto& cursor = std::get<TryStatementCursor>(top_cursor(interp, frame));
    const FlatStmt& node = *cursor.node;
    if (cursor.phase == TryPhase::Block && node.other && catches(completion)) {
        const EnvId catch_env = interp.envs.new_declarative_env(cursor.env);
        const Pattern* param = node.source->as<StmtTry>()->handler_param.get();
        // The phase moves first: an error of binding the parameter is then
        // a completion of the catch clause, not caught again.
        cursor.phase = TryPhase::Catch;
        if (param) {
            JsValue value = JS_TRY(interp.thrown_value(EngineError::thrown(std::move(*completion.exception))));
            JS_TRY(bind_catch_pattern(interp, *param, std::move(value), catch_env,
                                      flat_sub_expressions(*node.operands)));
        }
        JS_TRY(push_list_cursor(interp, frame, *node.other, catch_env, catch_env));
        return StepResult::go_on();
    }
    if (cursor.phase != TryPhase::Finally && node.last) {
        JS_TRY(enter_finally(interp, frame, completion.is_none() ? std::nullopt : std::optional(std::move(completion))));
        return StepResult::go_on();
    }
    if (cursor.phase == TryPhase::Finally)
        completion = after_finally(std::move(cursor.saved).value_or(PendingCompletion::none()), std::move(completion));
    return pop_with(interp, frame, std::move(completion));
}

}  // namespace

StepExpected step_loop_cursor(Interpreter& interp, std::uint32_t frame) {
    StatementCursor& top = top_cursor(interp, frame);
    if (std::holds_alternative<WhileLoopCursor>(top)) return step_while(interp, frame);
    if (std::holds_alternative<ForLoopCursor>(top)) return step_for(interp, frame);
    if (std::holds_alternative<SwitchTargetCursor>(top)) return pop_with(interp, frame);
    if (std::holds_alternative<TryStatementCursor>(top)) return finish_try_phase(interp, frame, PendingCompletion::none());
    if (std::holds_alternative<ForInLoopCursor>(top)) return step_for_in(interp, frame);
    if (std::holds_alternative<ForOfLoopCursor>(top)) return step_for_of(interp, frame);
    if (std::holds_alternative<ForAwaitLoopCursor>(top)) return step_for_await(interp, frame);
    return Interpreter::internal_error("a cursor kind without a step of its own");
}

StepExpected loop_cursor_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    StatementCursor& top = top_cursor(interp, frame);
    if (std::holds_alternative<TryStatementCursor>(top)) return finish_try_phase(interp, frame, std::move(pending));
    if (auto* loop = std::get_if<ForOfLoopCursor>(&top))
        return close_on_exit(interp, frame, std::move(pending), loop->iterator, loop->node->labels);
    if (auto* loop = std::get_if<ForAwaitLoopCursor>(&top)) {
        if (!loop->from_sync) return for_await_pending(interp, frame, std::move(pending));
        return close_on_exit(interp, frame, std::move(pending), loop->iterator, loop->node->labels,
                             !(loop->phase == 1 && loop->sync_done));
    }
    // A loop without an iterator to close, or a switch.
    LoopStep step = LoopStep::Leave;
    std::visit(
        [&](const auto& cursor) {
            if constexpr (std::is_same_v<std::decay_t<decltype(cursor)>, SwitchTargetCursor>)
                step = ends_switch(pending.kind, pending.written_label(), cursor.node->labels) ? LoopStep::End : step;
            else if constexpr (requires { cursor.node; })
                step = loop_step(pending.kind, pending.written_label(), cursor.node->labels);
        },
        top);
    if (step == LoopStep::Next) return StepResult::go_on();
    return pop_with(interp, frame, step == LoopStep::Leave ? std::move(pending) : PendingCompletion::none());
}

}  // namespace js
