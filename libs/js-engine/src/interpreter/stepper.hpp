#pragma once
// The stepper: runs one StepperFrame until it suspends at a `yield` or an
// `await`, returns, runs off the end of its body, or fails.
//
// Each iteration looks at the top cursor and does one small piece of work,
// charged one step: deliver the resumption value, move an abrupt
// completion one cursor down, run one statement, or take one step of a
// loop, try statement, delegation or disposal. Statements without a
// suspension run whole on the statement executor; only those holding one
// are taken apart here (entered, or lowered first).
//
// Errors: a catchable error raised while the stepper itself evaluates (a
// yield or await operand, a test, a loop head, a binding) becomes a pending
// throw, so the body's own `try` statements see it like any other. Syntax
// and Fatal errors, and the refusals of forms the stepper does not support
// ("yield in ..."), end the run.
//
// Frames are addressed by index: a frame's cursors are only touched by the
// run of that frame, and other frames may be appended meanwhile.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/stepper_records.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

// The result of one run of the stepper.
struct StepOutcome {
    enum class Kind : std::uint8_t { Yield, Return, Completed };

    Kind kind = Kind::Completed;
    // Yield: the operand of the yield or await; Return: the value.
    JsValue value;
};

// The result of one iteration, and of the statement operations.
struct StepResult {
    enum class Kind : std::uint8_t { Completed = 0, Return = 3, Suspend = 4, Continue = 6, NotEntered = 7 };

    Kind kind = Kind::Continue;
    JsValue value;

    static StepResult go_on() { return StepResult{Kind::Continue, {}}; }
    static StepResult not_entered() { return StepResult{Kind::NotEntered, {}}; }
    static StepResult suspend(JsValue value) { return StepResult{Kind::Suspend, std::move(value)}; }
};
using StepExpected = JsExpected<StepResult>;

// Runs the frame. `input` is the value the suspended yield or await
// evaluates to (none on a first run and when a return, a throw or a
// delegated completion was delivered instead).
JsExpected<StepOutcome> stepper_run(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input);

[[noreturn, gnu::cold, gnu::noinline]] void frame_index_refused();

// The frame at `index`; an index the engine never handed out ends the run.
inline StepperFrame& frame_at(Interpreter& interp, std::uint32_t index) {
    if (index >= interp.stepper_frames.size()) [[unlikely]]
        frame_index_refused();
    return interp.stepper_frames[index];
}

// Evaluates an expression of the frame's body as Interpreter::eval_expr
// does, through its flat node when the body has one. With a `refusal`, an
// expression holding a suspension is refused with that text instead (one
// with a flat node holds none).
JsResult stepper_eval(Interpreter& interp, std::uint32_t frame, const Expr& expr, EnvId env,
                      std::string_view refusal = {});
// What evaluates the sub-expressions of syntax the frame's rules take (a
// loop head's target, a catch parameter's pattern): the nodes of the
// frame's flat form, when it runs one.
SubExpressions stepper_sub_expressions(Interpreter& interp, std::uint32_t frame);

// Pushes a list, with a new environment when it declares lexical names and
// a disposal scope when it declares `using` or `await using`. `owned`, when
// not 0, is a record the caller made for this list alone (an iteration's or
// a catch clause's): the list releases it with its own when popped.
JsExpected<void> push_list_cursor(Interpreter& interp, std::uint32_t frame, StmtListRef statements, EnvId env,
                                  EnvId owned = 0);
// A block as push_list_cursor of its body; any other statement as a list of
// that one statement in `env`.
JsExpected<void> push_statement_cursor(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner,
                                       const Stmt& stmt, EnvId env, EnvId owned = 0);
// Pops the top cursor and releases the records it owns.
void pop_cursor(Interpreter& interp, std::uint32_t frame);
// Moves the top list past its current statement.
void advance_list_cursor(Interpreter& interp, std::uint32_t frame);
// Enters the finally phase of the top try statement, saving `completion`,
// and pushes its finalizer.
JsExpected<void> enter_finally(Interpreter& interp, std::uint32_t frame, std::optional<PendingCompletion> completion);
// A statement's completion as the frame's pending one: normal is dropped,
// break, continue, return and throws are stored, Syntax and Fatal errors
// are answered.
StepExpected store_pending_completion(Interpreter& interp, std::uint32_t frame, StmtCompletion completion);
// A new empty resource list; its index.
std::uint32_t push_disposal_scope(Interpreter& interp);

// Conversions between the executor's completions and pending ones.
PendingCompletion pending_from(StmtCompletion completion);
// The label of the result points into `pending`, which must outlive it.
StmtCompletion completion_from(const PendingCompletion& pending);

// Loop, switch and try steps (stepper_loops.cpp).
StepExpected step_loop_cursor(Interpreter& interp, std::uint32_t frame);
StepExpected loop_cursor_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending);

// Statement entry (stepper_entry.cpp): pushes the cursor of a loop or
// switch whose head holds no suspension, NotEntered for anything else.
StepExpected stepper_enter_statement(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner,
                                     const Stmt& stmt, EnvId env, std::vector<std::string> labels);
// Lowers a suspending statement at the top list's position and pushes the
// result as a new list.
StepExpected stepper_lower_statement(Interpreter& interp, std::uint32_t frame, const Stmt& stmt, EnvId env);

// yield* (stepper_delegate.cpp).
StepExpected push_yield_delegate(Interpreter& interp, std::uint32_t frame, const Expr* operand, EnvId env,
                                 DelegateTarget target);
StepExpected step_yield_delegate(Interpreter& interp, std::uint32_t frame);
// A completion reaching the delegation cursor pops it and passes on; a
// rejected value of a wrapped synchronous iterator closes that iterator
// first.
StepExpected yield_delegate_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending);

}  // namespace js
