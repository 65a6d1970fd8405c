#pragma once
// The stepper: runs one StepperFrame until it suspends at a `yield` or an
// `await`, returns, runs off the end of its body, or fails.
//
// Each iteration looks at the top cursor and does one small piece of work,
// charged one step: deliver the resumption value, move an abrupt
// completion one cursor down, run one statement, or take one step of a
// loop, try statement, delegation or disposal. The cursors walk the nodes
// of the body's flat form (StepperIndexer): statements without a
// suspension run whole through their node; those holding one are taken
// apart here by the kind their node was given (entered, or lowered
// first).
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

#include "interpreter/flat_body.hpp"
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

// Evaluates an expression node as the flat form runs it (none: undefined).
// k_refused_expression is refused with `refusal`.
JsResult stepper_eval(Interpreter& interp, const FlatExpr* node, EnvId env, std::string_view refusal = {});
// `node` itself, or for a node the native stack was too short to make
// (StepKind::Unmade) the node made now.
JsExpected<const FlatStmt*> made_node(const FlatStmt& node);

// Pushes a list node (StepKind::Block or List), with a new environment when
// it declares lexical names and a disposal scope when it declares `using`
// or `await using`. `owned`, when not 0, is a record the caller made for
// this list alone (an iteration's or a catch clause's): the list releases
// it with its own when popped.
JsExpected<void> push_list_cursor(Interpreter& interp, std::uint32_t frame, const FlatStmt& list, EnvId env,
                                  EnvId owned = 0);
// A branch or loop body: a block as push_list_cursor, any other statement
// as a list of that one statement in `env`. `slot` is where the node's
// parent holds it, which the one-statement list points at.
JsExpected<void> push_statement_cursor(Interpreter& interp, std::uint32_t frame, const FlatStmt* const& slot,
                                       EnvId env, EnvId owned = 0);
// The one statement `%name = await %name`, for the internal bindings
// "%fares" and "%dispres": a for-await's result, a disposal's promise.
enum class AwaitedBinding : std::uint8_t { Fares, Dispres };
FlatStmtList awaited_binding_statement(AwaitedBinding binding);
// Pops the top cursor and releases the records it owns.
void pop_cursor(Interpreter& interp, std::uint32_t frame);
// Pops the top cursor; the run goes on with the one below, `pending`
// (when given) moving on to it.
inline StepResult pop_with(Interpreter& interp, std::uint32_t frame,
                           PendingCompletion pending = PendingCompletion::none()) {
    pop_cursor(interp, frame);
    frame_at(interp, frame).pending = std::move(pending);
    return StepResult::go_on();
}
// Pushes `cursor` on top; the run goes on with it.
template <class Cursor>
StepResult push_cursor(Interpreter& interp, std::uint32_t frame, Cursor cursor) {
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    return StepResult::go_on();
}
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
// switch node whose head holds no suspension.
StepExpected stepper_enter_statement(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env);
// Lowers the suspending statement of a StepKind::Lowered node at the top
// list's position and pushes the result as a new list.
StepExpected stepper_lower_statement(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env);

// yield* (stepper_delegate.cpp).
StepExpected push_yield_delegate(Interpreter& interp, std::uint32_t frame, const FlatExpr* operand, EnvId env,
                                 DelegateTarget target);
StepExpected step_yield_delegate(Interpreter& interp, std::uint32_t frame);
// A completion reaching the delegation cursor pops it and passes on; a
// rejected value of a wrapped synchronous iterator closes that iterator
// first.
StepExpected yield_delegate_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending);

}  // namespace js
