// The stepper's run loop: input delivery, pending completions moving down
// the cursor stack, and the statement-list step with its suspension
// statements.

#include "interpreter/stepper.hpp"

#include <algorithm>
#include <utility>

#include "interpreter/activation_plan.hpp"
#include "interpreter/disposal.hpp"
#include "interpreter/flat_body.hpp"
#include "interpreter/block_declarations.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

// Runs a body that can suspend at yield or await by keeping its place in a frame's stack of
// cursors instead of on the native stack. stepper_run charges a step and calls iterate until the
// frame suspends, returns or completes. An iteration first gives any resumption value to the
// suspended statement, then hands a pending completion to the top cursor or, with none pending,
// steps that cursor. Catchable errors become pending completions and move down the stack, while
// refusals and other engine errors leave the loop. Frames are passed by index and looked up again
// after script has run.
constexpr std::string_view k_refusal_prefix = "yield in ";

// Refusals of forms the stepper does not support end the run; every other
// catchable error of the stepper's own evaluation becomes a pending throw.
bool is_refusal(const EngineError& error) {
    const EngineError::Thrown* thrown = error.thrown_if();
    const Exception::Native* native = thrown ? thrown->exception.native_if() : nullptr;
    // Refusals are told apart by their text, so a refusal message handed to stepper_eval has to
    // start with this prefix; otherwise a script's catch clause could take it.
    return native && native->kind == ErrorKind::SyntaxError && native->message.starts_with(k_refusal_prefix);
}

// Null when the stack is empty or another kind of cursor is on top. The pointer refers into the
// cursor stack, so it must not be kept across a push or pop.
StatementListCursor* top_list(StepperFrame& frame) {
    return frame.cursors.empty() ? nullptr : std::get_if<StatementListCursor>(&frame.cursors.back());
}

// The casts are unchecked: this holds just for nodes whose source is an expression statement of
// the form `name = ...`, as the AssignYield, AssignAwait and DelegateAssign steps are.
const NodeName& assigned_name(const FlatStmt& node) {
    return node.source->as<StmtExpression>()->expr->as<ExprAssign>()->target->as<ExprIdentifier>()->name;
}

const StmtVariableDeclaration& declaration_of(const FlatStmt& node) { return *node.source->as<StmtVariableDeclaration>(); }

// Reads the first declarator and takes its target for a plain identifier, so it must not be used
// on a destructuring declaration.
const std::string& declared_name(const FlatStmt& node) {
    return declaration_of(node).declarations[0].target->as<PatternIdentifier>()->name;
}

// Finishes the suspended statement with the resumption value; a
// delegation that awaited takes the settled value itself.
JsExpected<void> deliver_input(Interpreter& interp, std::uint32_t frame, JsValue input) {
    StepperFrame& f = frame_at(interp, frame);
    // The delegate cursor consumes the value on its next step, so no list position moves here.
    if (auto* delegate = f.cursors.empty() ? nullptr : std::get_if<YieldDelegateCursor>(&f.cursors.back());
        delegate && delegate->awaiting != DelegateAwait::None) {
        delegate->settled = std::move(input);
        return {};
    }
    StatementListCursor* list = top_list(f);
    // A value that arrives with no suspended list statement to take it is dropped.
    if (!list || list->position >= list->statements.size()) return {};
    const FlatStmt* at = list->statements[list->position];
    // The list slot keeps its Unmade node even after the real one exists, so the step kind has to
    // be read from the made body.
    const FlatStmt& node = at->step == StepKind::Unmade && at->body ? *at->body : *at;
    const EnvId env = list->env;
    const std::optional<std::uint32_t> scope = list->registration_scope;
    // The suspending step left the position on this statement. It moves before the value is
    // written, so the statement counts as done even if the write fails.
    ++list->position;
    switch (node.step) {
    case StepKind::AssignYield:
    case StepKind::AssignAwait:
        // As the assignment would have written it: a constant or a name
        // still in its dead zone refuses the value.
        return interp.set_mutable_binding(assigned_name(node), std::nullopt, std::move(input), env);
    case StepKind::DeclareYield:
    case StepKind::DeclareAwait: {
        const DeclKind kind = declaration_of(node).kind;
        const std::string& name = declared_name(node);
        // A `var` is written like an ordinary assignment, while a lexical name is initialized,
        // which ends its dead zone: resuming `const x = yield 1` with 5 makes x 5.
        if (kind == DeclKind::Var) return interp.assign_identifier(name, std::move(input), env);
        interp.envs.initialize_binding(env, name, input);
        // Registered after the binding is initialized; `using` asks for synchronous disposal and
        // the other using kind for asynchronous.
        if (scope && is_using(kind))
            JS_TRY(add_disposable_resource(interp, *scope, input,
                                           kind == DeclKind::Using ? DisposalHint::SyncDispose : DisposalHint::AsyncDispose));
        return {};
    }
    case StepKind::ReturnYield:
    // `return yield 1` does not leave at once: the value becomes a pending return, so enclosing
    // finally blocks get their turn first.
    case StepKind::ReturnAwait: frame_at(interp, frame).pending = PendingCompletion::returned(std::move(input)); return {};
    // A bare yield or await has no target, so the value is discarded.
    default: return {};
    }
}

StepExpected suspend_with(Interpreter& interp, std::uint32_t frame, JsValue value, bool at_await) {
    // stepper_run reports both kinds of suspension as Yield; this flag is what tells an await from
    // a yield.
    frame_at(interp, frame).suspended_at_await = at_await;
    return StepResult::suspend(std::move(value));
}

DelegateTarget delegate_target(const FlatStmt& node) {
    switch (node.step) {
    case StepKind::DelegateAssign: return {DelegateTarget::Kind::Assign, assigned_name(node).str(), DeclKind::Var};
    case StepKind::DelegateDeclare:
        return {DelegateTarget::Kind::Declare, declared_name(node), declaration_of(node).kind};
    // No name is written for a return, and Var here and in the Assign case just fills the field.
    case StepKind::DelegateReturn: return {DelegateTarget::Kind::Return, {}, DeclKind::Var};
    default: return {};
    }
}

// The statement at the top list's position holds a suspension.
StepExpected step_suspension_statement(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env) {
    switch (node.step) {
    case StepKind::Yield:
    case StepKind::AssignYield:
    case StepKind::DeclareYield:
    case StepKind::ReturnYield: {
        // The position stays on this statement while it is suspended, because deliver_input finds
        // the target there and moves on itself.
        JsValue value = JS_TRY(stepper_eval(interp, node.first, env));
        return suspend_with(interp, frame, std::move(value), false);
    }
    case StepKind::Await:
    case StepKind::AssignAwait:
    case StepKind::DeclareAwait:
    case StepKind::ReturnAwait: {
        JsValue value = JS_TRY(stepper_eval(interp, node.first, env));
        return suspend_with(interp, frame, std::move(value), true);
    }
    case StepKind::DelegateDiscard:
    case StepKind::DelegateAssign:
    case StepKind::DelegateDeclare:
    case StepKind::DelegateReturn: return push_yield_delegate(interp, frame, node.first, env, delegate_target(node));
    case StepKind::Block:
        // Advance comes before the push because advance_list_cursor moves whichever list is on
        // top; in the other order it would skip the inner block's first statement.
        advance_list_cursor(interp, frame);
        JS_TRY(push_list_cursor(interp, frame, node, env));
        return StepResult::go_on();
    case StepKind::If: {
        advance_list_cursor(interp, frame);
        JsValue test = JS_TRY(stepper_eval(interp, node.first, env));
        // When the test is false and there is no else branch, nothing is pushed and the list
        // simply continues.
        if (to_boolean(test)) {
            JS_TRY(push_statement_cursor(interp, frame, node.body, env));
        } else if (node.other) {
            JS_TRY(push_statement_cursor(interp, frame, node.other, env));
        }
        return StepResult::go_on();
    }
    case StepKind::Try: {
        advance_list_cursor(interp, frame);
        TryStatementCursor cursor;
        cursor.env = env;
        cursor.node = &node;
        // The try cursor goes beneath its block's list, so a completion that leaves the block
        // meets the try cursor next.
        frame_at(interp, frame).cursors.push_back(std::move(cursor));
        JS_TRY(push_list_cursor(interp, frame, *node.body, env));
        return StepResult::go_on();
    }
    case StepKind::Labelled: {
        advance_list_cursor(interp, frame);
        StatementListCursor cursor;
        cursor.env = env;
        // The list is a view of the node's own body slot, so the node must outlive the cursor. Its
        // labels let pending_at_list stop a `break` that names them.
        cursor.statements = FlatStmtList(&node.body, 1);
        cursor.labels = node.labels;
        return push_cursor(interp, frame, std::move(cursor));
    }
    case StepKind::Lowered: return stepper_lower_statement(interp, frame, node, env);
    // Dispatches again on the made node, whose step is the real one; a failure to make it goes out
    // as an error.
    case StepKind::Unmade: return step_suspension_statement(interp, frame, *JS_TRY(made_node(node)), env);
    default: return stepper_enter_statement(interp, frame, node, env);
    }
}

// Pops exhausted lists that own no disposal scope, then steps the top.
StepExpected step_top(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    while (true) {
        // No cursor is left and nothing is pending: the body ran off its end.
        if (f.cursors.empty()) return StepResult{StepResult::Kind::Completed, {}};
        StatementListCursor* list = top_list(f);
        if (!list) break;
        if (list->position < list->statements.size()) break;
        // Copied before the pop destroys the list. Disposal starts once the cursor is gone, with
        // no completion to carry on afterwards.
        const std::optional<std::uint32_t> scope = list->disposal_scope;
        pop_cursor(interp, frame);
        if (scope) return exit_disposal_scope(interp, frame, *scope, PendingCompletion::none());
    }
    StatementCursor& top = f.cursors.back();
    if (std::holds_alternative<YieldDelegateCursor>(top)) return step_yield_delegate(interp, frame);
    if (std::holds_alternative<AsyncDisposalCursor>(top)) return step_async_disposal(interp, frame);
    StatementListCursor* list = top_list(f);
    // Whatever remains is stepped there, the try cursor included.
    if (!list) return step_loop_cursor(interp, frame);

    const FlatStmt& node = *list->statements[list->position];
    const EnvId env = list->env;
    if (node.step != StepKind::Whole) return step_suspension_statement(interp, frame, node, env);
    const std::optional<std::uint32_t> scope = list->registration_scope;
    // A `using` inside the statement registers with this list's scope. The entry is taken off
    // straight after the run, so it does not stay on the shared stack across a suspension.
    if (scope) interp.disposal_scopes.push_back(*scope);
    StmtCompletion completion = run_flat_statement_node(interp, node, env);
    if (scope) interp.disposal_scopes.pop_back();
    // The position moves whatever the outcome was; a completion that is not normal is then stored
    // for the next iteration.
    advance_list_cursor(interp, frame);
    return store_pending_completion(interp, frame, std::move(completion));
}

// The top cursor must be a list. Its scope and labels are read before the pop, since `list`
// dangles afterwards.
StepExpected pending_at_list(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    StepperFrame& f = frame_at(interp, frame);
    StatementListCursor& list = std::get<StatementListCursor>(f.cursors.back());
    const std::optional<std::uint32_t> scope = list.disposal_scope;
    const bool is_target = ends_labelled(pending.kind, pending.written_label(), list.labels);
    pop_cursor(interp, frame);
    // The jump has arrived: after `break a` in a list labelled a, the cursor below continues as if
    // the statement had ended normally. Disposal, if there is any, still runs.
    if (is_target) pending = PendingCompletion::none();
    if (scope) return exit_disposal_scope(interp, frame, *scope, pending);
    frame_at(interp, frame).pending = std::move(pending);
    return StepResult::go_on();
}

StepExpected handle_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    // The numbers are positions in the StatementCursor variant: 0 is the statement list, 6 the
    // yield delegate and 9 the asynchronous disposal. Reordering the variant's alternatives means
    // changing them here. The stack must not be empty.
    switch (frame_at(interp, frame).cursors.back().index()) {
    case 0: return pending_at_list(interp, frame, std::move(pending));
    case 6: return yield_delegate_pending(interp, frame, std::move(pending));
    case 9: return async_disposal_pending(interp, frame, std::move(pending));
    default: return loop_cursor_pending(interp, frame, std::move(pending));
    }
}

// One iteration after the step charge.
StepExpected iterate(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input) {
    // Turns a catchable error into a pending throw, so the frame's own try statements can see it.
    // Successes, refusals and errors that are not thrown values pass through unchanged.
    auto route = [&](StepExpected result) -> StepExpected {
        if (result || !result.error().thrown_if() || is_refusal(result.error())) return result;
        frame_at(interp, frame).pending = PendingCompletion::thrown(result.error().thrown_if()->exception);
        return StepResult::go_on();
    };
    if (input) {
        JsExpected<void> delivered = deliver_input(interp, frame, std::move(*input));
        if (!delivered) return route(std::unexpected(std::move(delivered).error()));
    }
    StepperFrame& f = frame_at(interp, frame);
    // Taken out and cleared first, so whatever the cursor stores while handling it counts as a new
    // completion.
    PendingCompletion pending = std::exchange(f.pending, PendingCompletion::none());
    if (pending.is_none()) return route(step_top(interp, frame));
    if (!f.cursors.empty()) return route(handle_pending(interp, frame, std::move(pending)));
    switch (pending.kind) {
    case PendingCompletion::Kind::Return: return StepResult{StepResult::Kind::Return, std::move(pending.value)};
    // Not sent through `route`: with no cursor left to catch it, the error would become pending
    // again on every iteration. It goes to the caller instead.
    case PendingCompletion::Kind::Abrupt: return std::unexpected(EngineError::thrown(std::move(*pending.exception)));
    default: return StepResult{StepResult::Kind::Completed, {}};
    }
}

// Installs the frame's private-name scope for the run and puts the
// caller's back on every way out.
class PrivateScopeSwap {
public:
    PrivateScopeSwap(Interpreter& interp, std::optional<PrivateScopeId> scope)
        : m_interp(interp), m_saved(std::exchange(interp.private_scope, scope)) {}
    ~PrivateScopeSwap() { m_interp.private_scope = m_saved; }
    PrivateScopeSwap(const PrivateScopeSwap&) = delete;
    PrivateScopeSwap& operator=(const PrivateScopeSwap&) = delete;

private:
    Interpreter& m_interp;
    std::optional<PrivateScopeId> m_saved;
};

}  // namespace

void frame_index_refused() { invariant_failure("frame index outside the frame table"); }

JsResult stepper_eval(Interpreter& interp, const FlatExpr* node, EnvId env, std::string_view refusal) {
    // `yield;` has no operand and yields undefined.
    if (!node) return JsValue::undefined();
    // The refused expression is a marker recognized by its address, not something to evaluate.
    if (node == &k_refused_expression) [[unlikely]]
        return syntax_error(std::string(refusal));
    return run_flat_expression(interp, *node, env);
}

JsExpected<const FlatStmt*> made_node(const FlatStmt& node) {
    if (node.step != StepKind::Unmade) return &node;
    if (!node.body) {
        // Made through the shared const form by the one thread that runs it.
        const FlatStmt* made = make_unmade_statement(*node.owner, *node.source, node.scope != 0);
        if (!made) return std::unexpected(nesting_refused().error());
        // `body` caches the made statement, so this happens once per node. `step` stays Unmade,
        // which is why users of the node check for that step and then go to `body`.
        const_cast<FlatStmt&>(node).body = made;
    }
    return node.body;
}

JsExpected<StepOutcome> stepper_run(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input) {
    PrivateScopeSwap swap(interp, frame_at(interp, frame).private_scope);
    std::optional<JsValue> slot = std::move(input);
    while (true) {
        // The input belongs to the first iteration alone. The exchange matters because an optional
        // that was merely moved from still counts as holding a value, and would be delivered
        // again.
        std::optional<JsValue> taken = std::exchange(slot, std::nullopt);
        // Charged outside iterate, so a spent budget leaves the loop directly and does not become
        // a pending throw.
        JS_TRY(interp.charge_step());
        StepResult result = JS_TRY(iterate(interp, frame, std::move(taken)));
        switch (result.kind) {
        case StepResult::Kind::Continue:
        case StepResult::Kind::NotEntered: continue;
        case StepResult::Kind::Suspend: return StepOutcome{StepOutcome::Kind::Yield, std::move(result.value)};
        case StepResult::Kind::Return: return StepOutcome{StepOutcome::Kind::Return, std::move(result.value)};
        case StepResult::Kind::Completed: return StepOutcome{StepOutcome::Kind::Completed, {}};
        }
    }
}

JsExpected<void> push_list_cursor(Interpreter& interp, std::uint32_t frame, const FlatStmt& list, EnvId env,
                                  EnvId owned) {
    const std::span<const FlatStmt* const> statements = list.statements;
    EnvId list_env = env;
    if (list.scope & block_scope::k_lexical) {
        // The indexer planned every lexical list as it made it.
        if (!list.plan) [[unlikely]]
            return interp.internal_error("a lexical block without its plan");
        list_env = interp.envs.new_declarative_env(env);
        JS_TRY(instantiate_planned_block(interp, *list.plan, list_env));
    }
    std::optional<std::uint32_t> scope;
    if (list.scope & block_scope::k_using) scope = push_disposal_scope(interp);
    StatementListCursor cursor;
    cursor.env = list_env;
    // Zero stays in owned_env when the list shares its caller's environment, and pop_cursor then
    // releases nothing. `owned` is an environment the caller made that is to go away with this
    // list.
    if (list_env != env) cursor.owned_env = list_env;
    cursor.owned_outer = owned;
    cursor.disposal_scope = scope;
    cursor.registration_scope = scope;
    cursor.statements = statements;
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    return {};
}

// `slot` is taken by reference because the cursor keeps its address: it must be a field of a node
// that outlives the cursor, not a local pointer or a temporary.
JsExpected<void> push_statement_cursor(Interpreter& interp, std::uint32_t frame, const FlatStmt* const& slot,
                                       EnvId env, EnvId owned) {
    const FlatStmt* const* body = &slot;
    if (slot->step == StepKind::Unmade) {
        JS_TRY(made_node(*slot));
        body = &slot->body;
    }
    // A block becomes the pushed list itself; any other statement is wrapped as a list of one, in
    // the environment given.
    if ((*body)->step == StepKind::Block) return push_list_cursor(interp, frame, **body, env, owned);
    StatementListCursor cursor;
    cursor.env = env;
    cursor.owned_outer = owned;
    cursor.statements = FlatStmtList(body, 1);
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    return {};
}

namespace {

Stmt awaited_binding_syntax(std::string_view name) {
    ExprAssign assign;
    assign.op = AssignOp::Assign;
    assign.target = Expr(ExprIdentifier{std::string(name), std::nullopt, {}});
    assign.value = Expr(ExprAwait{Box<Expr>(Expr(ExprIdentifier{std::string(name), std::nullopt, {}})), {}});
    return Stmt(StmtExpression{Box<Expr>(Expr(std::move(assign)))});
}

JsResult read_awaited_binding(Interpreter& interp, const FlatExpr& node, EnvId env) {
    return interp.read_identifier(*node.source->as<ExprIdentifier>(), env);
}

// `%name = await %name`, made once: its operand reads the binding by name
// as an unresolved identifier is read.
struct AwaitedBindingStatement {
    // The members point at each other: `node` at `syntax` and `operand`, `list` at `node`. A
    // copied or moved object would still point into the old one, so it has to stay where it was
    // built.
    explicit AwaitedBindingStatement(std::string_view name) : syntax(awaited_binding_syntax(name)) {
        operand.rule = &read_awaited_binding;
        operand.source = syntax.as<StmtExpression>()->expr->as<ExprAssign>()->value->as<ExprAwait>()->argument.get();
        node.step = StepKind::AssignAwait;
        node.source = &syntax;
        node.first = &operand;
        list = &node;
    }
    Stmt syntax;
    FlatExpr operand;
    FlatStmt node;
    const FlatStmt* list = nullptr;
};

}  // namespace

// Releases the environments a list owned but does not run its disposal scope; callers read that
// scope before the pop and exit it themselves.
void pop_cursor(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    if (f.cursors.empty()) return;
    // Read in place: moving the cursor out first would cost a variant move.
    EnvId owned_env = 0;
    EnvId owned_outer = 0;
    if (const auto* list = std::get_if<StatementListCursor>(&f.cursors.back())) {
        owned_env = list->owned_env;
        owned_outer = list->owned_outer;
    }
    f.cursors.pop_back();
    // The list's own record first: it may sit below the outer one.
    if (owned_env != 0) interp.envs.release(owned_env);
    if (owned_outer != 0) interp.envs.release(owned_outer);
}

void advance_list_cursor(Interpreter& interp, std::uint32_t frame) {
    if (StatementListCursor* list = top_list(frame_at(interp, frame))) ++list->position;
}

JsExpected<void> enter_finally(Interpreter& interp, std::uint32_t frame, std::optional<PendingCompletion> completion) {
    StepperFrame& f = frame_at(interp, frame);
    auto* cursor = f.cursors.empty() ? nullptr : std::get_if<TryStatementCursor>(&f.cursors.back());
    if (!cursor) return {};
    // Set even when there is no finally block, so the cursor's next step knows that the try and
    // catch parts are over.
    cursor->phase = TryPhase::Finally;
    // Kept so that it can go on after the finally block; without an argument the saved completion
    // stays as it was.
    if (completion) cursor->saved = std::move(*completion);
    if (!cursor->node->last) return {};
    return push_list_cursor(interp, frame, *cursor->node->last, cursor->env);
}

FlatStmtList awaited_binding_statement(AwaitedBinding binding) {
    // Built on the first call and shared from then on, so the views returned here stay valid for
    // any cursor that holds them.
    static const AwaitedBindingStatement fares("%fares");
    static const AwaitedBindingStatement dispres("%dispres");
    return FlatStmtList(binding == AwaitedBinding::Fares ? &fares.list : &dispres.list, 1);
}

StepExpected store_pending_completion(Interpreter& interp, std::uint32_t frame, StmtCompletion completion) {
    if (completion.is_normal()) return StepResult::go_on();
    // An engine error that is not a thrown value ends the run at once, without passing the frame's
    // catch or finally blocks.
    if (completion.is_abrupt() && !completion.error->thrown_if()) return std::unexpected(std::move(*completion.error));
    frame_at(interp, frame).pending = pending_from(std::move(completion));
    return StepResult::go_on();
}

std::uint32_t push_disposal_scope(Interpreter& interp) {
    return interp.disposal_lists.add({});
}

PendingCompletion pending_from(StmtCompletion completion) {
    PendingCompletion pending;
    pending.kind = completion.kind;
    switch (completion.kind) {
    case CompletionKind::Normal: break;
    case CompletionKind::Break:
    // Emplaced: an optional string moved into the record trips g++ 12's
    // -Wmaybe-uninitialized.
    case CompletionKind::Continue:
        if (completion.label) pending.label.emplace(*completion.label);
        break;
    case CompletionKind::Return: pending.value = std::move(completion.value); break;
    case CompletionKind::Abrupt: {
        const EngineError::Thrown* thrown = completion.error->thrown_if();
        // store_pending_completion filters these errors out before calling; any other caller has
        // to do so too.
        if (!thrown) invariant_failure("an engine error that cannot wait as a pending completion");
        pending.exception = thrown->exception;
        break;
    }
    }
    return pending;
}

// The way back from pending_from. Value, label and exception are copied, so the pending record
// stays usable.
StmtCompletion completion_from(const PendingCompletion& pending) {
    if (pending.is_thrown()) return StmtCompletion::abrupt(EngineError::thrown(*pending.exception));
    StmtCompletion completion;
    completion.kind = pending.kind;
    completion.value = pending.value;
    completion.label = pending.written_label();
    return completion;
}

}  // namespace js
