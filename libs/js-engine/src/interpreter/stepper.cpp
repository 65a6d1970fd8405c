// The stepper's run loop: input delivery, pending completions moving down
// the cursor stack, and the statement-list step with its suspension
// statements.

#include "interpreter/stepper.hpp"

#include <algorithm>
#include <utility>

#include "interpreter/disposal.hpp"
#include "interpreter/flat_body.hpp"
#include "interpreter/lowering.hpp"
#include "interpreter/block_declarations.hpp"
#include "runtime/invariant.hpp"

namespace js {

namespace {

constexpr std::string_view k_refusal_prefix = "yield in ";

// Refusals of forms the stepper does not support end the run; every other
// catchable error of the stepper's own evaluation becomes a pending throw.
bool is_refusal(const EngineError& error) {
    const EngineError::Thrown* thrown = error.thrown_if();
    const Exception::Native* native = thrown ? thrown->exception.native_if() : nullptr;
    return native && native->kind == ErrorKind::SyntaxError && native->message.starts_with(k_refusal_prefix);
}

// The operand of a yield or await that the stepper may evaluate itself:
// absent, or free of suspensions.
bool qualifies(const Box<Expr>& operand) { return !operand || !expr_contains_yield_or_await(*operand); }

const ExprYield* plain_yield(const Expr* expr) {
    const auto* yield = expr ? expr->as<ExprYield>() : nullptr;
    return yield && !yield->delegate && qualifies(yield->argument) ? yield : nullptr;
}

const ExprYield* delegating_yield(const Expr* expr) {
    const auto* yield = expr ? expr->as<ExprYield>() : nullptr;
    return yield && yield->delegate && qualifies(yield->argument) ? yield : nullptr;
}

// `x = yield v` or `x = await v` with a plain identifier target.
struct AssignSuspension {
    const NodeName* name = nullptr;
    const Expr* operand = nullptr;
    bool is_await = false;
};

std::optional<AssignSuspension> assign_yield_or_await(const Expr* expr) {
    const auto* assign = expr ? expr->as<ExprAssign>() : nullptr;
    if (!assign || assign->op != AssignOp::Assign) return std::nullopt;
    const auto* target = assign->target->as<ExprIdentifier>();
    if (!target) return std::nullopt;
    if (const ExprYield* yield = plain_yield(assign->value.get())) return AssignSuspension{&target->name, yield->argument.get(), false};
    if (const auto* await = assign->value->as<ExprAwait>(); await && qualifies(await->argument))
        return AssignSuspension{&target->name, await->argument.get(), true};
    return std::nullopt;
}

std::optional<std::pair<const NodeName*, const Expr*>> assign_yield_delegate(const Expr* expr) {
    const auto* assign = expr ? expr->as<ExprAssign>() : nullptr;
    if (!assign || assign->op != AssignOp::Assign) return std::nullopt;
    const auto* target = assign->target->as<ExprIdentifier>();
    const ExprYield* yield = delegating_yield(assign->value.get());
    if (!target || !yield) return std::nullopt;
    return std::pair{&target->name, yield->argument.get()};
}

// One identifier declarator initialised by a yield (delegating or not, as
// asked) with a qualifying operand.
const std::string* single_identifier(const StmtVariableDeclaration& declaration, bool delegate,
                                     const Expr*& operand) {
    if (declaration.declarations.size() != 1) return nullptr;
    const Declarator& declarator = declaration.declarations[0];
    const auto* identifier = declarator.target ? declarator.target->as<PatternIdentifier>() : nullptr;
    const ExprYield* yield =
        delegate ? delegating_yield(declarator.init.get()) : plain_yield(declarator.init.get());
    if (!identifier || !yield) return nullptr;
    operand = yield->argument.get();
    return &identifier->name;
}

StatementListCursor* top_list(StepperFrame& frame) {
    return frame.cursors.empty() ? nullptr : std::get_if<StatementListCursor>(&frame.cursors.back());
}

JsResult eval_operand(Interpreter& interp, std::uint32_t frame, const Expr* operand, EnvId env) {
    if (!operand) return JsValue::undefined();
    return stepper_eval(interp, frame, *operand, env);
}

// Finishes the suspended statement with the resumption value; a
// delegation that awaited takes the settled value itself.
JsExpected<void> deliver_input(Interpreter& interp, std::uint32_t frame, JsValue input) {
    StepperFrame& f = frame_at(interp, frame);
    if (auto* delegate = f.cursors.empty() ? nullptr : std::get_if<YieldDelegateCursor>(&f.cursors.back());
        delegate && delegate->awaiting != DelegateAwait::None) {
        delegate->settled = std::move(input);
        return {};
    }
    StatementListCursor* list = top_list(f);
    if (!list || list->position >= list->statements.size) return {};
    const Stmt& stmt = list->statements.span()[list->position];
    const EnvId env = list->env;
    const std::optional<std::uint32_t> scope = list->registration_scope;
    ++list->position;
    if (const auto* expression = stmt.as<StmtExpression>()) {
        if (std::optional<AssignSuspension> assign = assign_yield_or_await(expression->expr.get())) {
            // As the assignment would have written it: a constant or a name
            // still in its dead zone refuses the value.
            JsExpected<void> written = interp.set_mutable_binding(*assign->name, std::nullopt, std::move(input), env);
            if (!written) return std::unexpected(std::move(written).error());
        }
        return {};
    }
    if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
        const Expr* operand = nullptr;
        const std::string* name = single_identifier(*declaration, false, operand);
        if (!name) return {};
        if (declaration->kind == DeclKind::Var) return interp.assign_identifier(*name, std::move(input), env);
        interp.envs.initialize_binding(env, *name, input);
        if (scope && (declaration->kind == DeclKind::Using || declaration->kind == DeclKind::AwaitUsing)) {
            const DisposalHint hint =
                declaration->kind == DeclKind::Using ? DisposalHint::SyncDispose : DisposalHint::AsyncDispose;
            JS_TRY(add_disposable_resource(interp, *scope, input, hint));
        }
        return {};
    }
    if (const auto* ret = stmt.as<StmtReturn>(); ret && plain_yield(ret->argument.get()))
        frame_at(interp, frame).pending = PendingCompletion::returned(std::move(input));
    return {};
}

StepExpected suspend_with(Interpreter& interp, std::uint32_t frame, JsValue value, bool at_await) {
    frame_at(interp, frame).suspended_at_await = at_await;
    return StepResult::suspend(std::move(value));
}

// The statement at the top list's position holds a suspension.
StepExpected step_suspension_statement(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner,
                                       const Stmt& stmt, EnvId env) {
    switch (stmt.kind()) {
    case StmtKind::Expression: {
        const Expr* expr = stmt.as<StmtExpression>()->expr.get();
        if (const ExprYield* yield = plain_yield(expr)) {
            JsValue value = JS_TRY(eval_operand(interp, frame, yield->argument.get(), env));
            return suspend_with(interp, frame, std::move(value), false);
        }
        if (std::optional<AssignSuspension> assign = assign_yield_or_await(expr)) {
            JsValue value = JS_TRY(eval_operand(interp, frame, assign->operand, env));
            return suspend_with(interp, frame, std::move(value), assign->is_await);
        }
        if (const ExprYield* yield = delegating_yield(expr))
            return push_yield_delegate(interp, frame, yield->argument.get(), env, DelegateTarget{});
        if (auto delegate = assign_yield_delegate(expr)) {
            DelegateTarget target{DelegateTarget::Kind::Assign, delegate->first->str(), DeclKind::Var};
            return push_yield_delegate(interp, frame, delegate->second, env, std::move(target));
        }
        return stepper_lower_statement(interp, frame, stmt, env);
    }
    case StmtKind::VariableDeclaration: {
        const StmtVariableDeclaration& declaration = *stmt.as<StmtVariableDeclaration>();
        const Expr* operand = nullptr;
        if (single_identifier(declaration, false, operand)) {
            JsValue value = JS_TRY(eval_operand(interp, frame, operand, env));
            return suspend_with(interp, frame, std::move(value), false);
        }
        if (const std::string* name = single_identifier(declaration, true, operand)) {
            DelegateTarget target{DelegateTarget::Kind::Declare, *name, declaration.kind};
            return push_yield_delegate(interp, frame, operand, env, std::move(target));
        }
        return stepper_lower_statement(interp, frame, stmt, env);
    }
    case StmtKind::Return: {
        const Expr* argument = stmt.as<StmtReturn>()->argument.get();
        if (const ExprYield* yield = plain_yield(argument)) {
            JsValue value = JS_TRY(eval_operand(interp, frame, yield->argument.get(), env));
            return suspend_with(interp, frame, std::move(value), false);
        }
        if (const ExprYield* yield = delegating_yield(argument))
            return push_yield_delegate(interp, frame, yield->argument.get(), env,
                                       DelegateTarget{DelegateTarget::Kind::Return, {}, DeclKind::Var});
        return stepper_lower_statement(interp, frame, stmt, env);
    }
    case StmtKind::Block:
        advance_list_cursor(interp, frame);
        JS_TRY(push_list_cursor(interp, frame, StmtListRef::within(owner, stmt.as<StmtBlock>()->body), env));
        return StepResult::go_on();
    case StmtKind::If: {
        const StmtIf& s = *stmt.as<StmtIf>();
        if (expr_contains_yield_or_await(*s.test)) return stepper_lower_statement(interp, frame, stmt, env);
        advance_list_cursor(interp, frame);
        JsValue test = JS_TRY(stepper_eval(interp, frame, *s.test, env));
        if (to_boolean(test)) {
            JS_TRY(push_statement_cursor(interp, frame, owner, *s.consequent, env));
        } else if (s.alternate) {
            JS_TRY(push_statement_cursor(interp, frame, owner, *s.alternate, env));
        }
        return StepResult::go_on();
    }
    case StmtKind::Try: {
        const StmtTry& s = *stmt.as<StmtTry>();
        advance_list_cursor(interp, frame);
        TryStatementCursor cursor;
        cursor.env = env;
        cursor.owner = owner;
        cursor.param = s.handler_param.get();
        cursor.handler = s.handler ? &*s.handler : nullptr;
        cursor.finalizer = s.finalizer ? &*s.finalizer : nullptr;
        frame_at(interp, frame).cursors.push_back(std::move(cursor));
        JS_TRY(push_list_cursor(interp, frame, StmtListRef::within(owner, s.block), env));
        return StepResult::go_on();
    }
    case StmtKind::Labelled: {
        std::vector<std::string> labels;
        const Stmt* body = &stmt;
        while (const auto* labelled = body->as<StmtLabelled>()) {
            labels.push_back(labelled->label);
            body = labelled->body.get();
        }
        StepResult entered = JS_TRY(stepper_enter_statement(interp, frame, owner, *body, env, labels));
        if (entered.kind != StepResult::Kind::NotEntered) return entered;
        advance_list_cursor(interp, frame);
        StatementListCursor cursor;
        cursor.env = env;
        cursor.statements = StmtListRef::within(owner, std::span<const Stmt>(body, 1));
        cursor.labels = std::move(labels);
        frame_at(interp, frame).cursors.push_back(std::move(cursor));
        return StepResult::go_on();
    }
    case StmtKind::While:
        if (expr_contains_yield_or_await(*stmt.as<StmtWhile>()->test)) return stepper_lower_statement(interp, frame, stmt, env);
        return stepper_enter_statement(interp, frame, owner, stmt, env, {});
    case StmtKind::DoWhile:
        if (expr_contains_yield_or_await(*stmt.as<StmtDoWhile>()->test))
            return stepper_lower_statement(interp, frame, stmt, env);
        return stepper_enter_statement(interp, frame, owner, stmt, env, {});
    case StmtKind::For: {
        const StmtFor& s = *stmt.as<StmtFor>();
        bool head = (s.test && expr_contains_yield_or_await(*s.test)) ||
                    (s.update && expr_contains_yield_or_await(*s.update));
        if (s.init) {
            if (const auto* declaration = s.init->as<ForInitDeclaration>()) {
                for (const Declarator& d : declaration->declarations)
                    head = head || (d.init && expr_contains_yield_or_await(*d.init));
            } else {
                head = head || expr_contains_yield_or_await(*s.init->as<ForInitExpression>()->expr);
            }
        }
        if (head) return stepper_lower_statement(interp, frame, stmt, env);
        return stepper_enter_statement(interp, frame, owner, stmt, env, {});
    }
    case StmtKind::ForOf:
        if (expr_contains_yield_or_await(*stmt.as<StmtForOf>()->right)) return stepper_lower_statement(interp, frame, stmt, env);
        return stepper_enter_statement(interp, frame, owner, stmt, env, {});
    case StmtKind::ForIn:
        if (expr_contains_yield_or_await(*stmt.as<StmtForIn>()->right)) return stepper_lower_statement(interp, frame, stmt, env);
        return stepper_enter_statement(interp, frame, owner, stmt, env, {});
    case StmtKind::Switch: {
        const StmtSwitch& s = *stmt.as<StmtSwitch>();
        const bool head = expr_contains_yield_or_await(*s.discriminant) ||
                          std::any_of(s.cases.begin(), s.cases.end(), [](const SwitchCase& c) {
                              return c.test && expr_contains_yield_or_await(*c.test);
                          });
        if (head) return stepper_lower_statement(interp, frame, stmt, env);
        return stepper_enter_statement(interp, frame, owner, stmt, env, {});
    }
    default: return stepper_lower_statement(interp, frame, stmt, env);
    }
}

// Pops exhausted lists that own no disposal scope, then steps the top.
StepExpected step_top(Interpreter& interp, std::uint32_t frame) {
    StepperFrame& f = frame_at(interp, frame);
    while (true) {
        if (f.cursors.empty()) return StepResult{StepResult::Kind::Completed, {}};
        StatementListCursor* list = top_list(f);
        if (!list) break;
        if (list->position < list->statements.size) break;
        const std::optional<std::uint32_t> scope = list->disposal_scope;
        pop_cursor(interp, frame);
        if (scope) return exit_disposal_scope(interp, frame, *scope, PendingCompletion::none());
    }
    StatementCursor& top = f.cursors.back();
    if (std::holds_alternative<YieldDelegateCursor>(top)) return step_yield_delegate(interp, frame);
    if (std::holds_alternative<AsyncDisposalCursor>(top)) return step_async_disposal(interp, frame);
    StatementListCursor* list = top_list(f);
    if (!list) return step_loop_cursor(interp, frame);

    const NodeOwner owner = list->statements.owner;
    const Stmt& stmt = list->statements.span()[list->position];
    const EnvId env = list->env;
    // A statement of the body itself is found in the flat form; a lowered
    // one is looked at again.
    const FlatStmt* node = f.flat ? f.flat->statement_node(stmt) : nullptr;
    if (node == &k_suspending_statement ||
        (!node && (stmt_contains_yield_or_await(stmt) || stmt_contains_await_using(stmt))))
        return step_suspension_statement(interp, frame, owner, stmt, env);
    // One the form has no node for yet (the native stack ran short as it
    // was made) gets it now.
    if (!node && f.flat) node = &indexed_statement_node(*f.flat, stmt);

    const std::optional<std::uint32_t> scope = list->registration_scope;
    if (scope) interp.disposal_scopes.push_back(*scope);
    StmtCompletion completion = node ? run_flat_statement_node(interp, *node, env) : interp.exec_stmt(stmt, env);
    if (scope) interp.disposal_scopes.pop_back();
    advance_list_cursor(interp, frame);
    return store_pending_completion(interp, frame, std::move(completion));
}

StepExpected pending_at_list(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    StepperFrame& f = frame_at(interp, frame);
    StatementListCursor& list = std::get<StatementListCursor>(f.cursors.back());
    const std::optional<std::uint32_t> scope = list.disposal_scope;
    const bool is_target = ends_labelled(pending.kind, pending.written_label(), list.labels);
    pop_cursor(interp, frame);
    if (is_target) pending = PendingCompletion::none();
    if (scope) return exit_disposal_scope(interp, frame, *scope, pending);
    frame_at(interp, frame).pending = std::move(pending);
    return StepResult::go_on();
}

StepExpected handle_pending(Interpreter& interp, std::uint32_t frame, PendingCompletion pending) {
    switch (frame_at(interp, frame).cursors.back().index()) {
    case 0: return pending_at_list(interp, frame, std::move(pending));
    case 6: return yield_delegate_pending(interp, frame, std::move(pending));
    case 9: return async_disposal_pending(interp, frame, std::move(pending));
    default: return loop_cursor_pending(interp, frame, std::move(pending));
    }
}

// One iteration after the step charge.
StepExpected iterate(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input) {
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
    PendingCompletion pending = std::exchange(f.pending, PendingCompletion::none());
    if (pending.is_none()) return route(step_top(interp, frame));
    if (!f.cursors.empty()) return route(handle_pending(interp, frame, std::move(pending)));
    switch (pending.kind) {
    case PendingCompletion::Kind::Return: return StepResult{StepResult::Kind::Return, std::move(pending.value)};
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

JsResult stepper_eval(Interpreter& interp, std::uint32_t frame, const Expr& expr, EnvId env,
                      std::string_view refusal) {
    const FlatBody* flat = frame_at(interp, frame).flat.get();
    if (const FlatExpr* node = flat ? flat->expression_node(expr) : nullptr) return run_flat_expression(interp, *node, env);
    if (!refusal.empty() && expr_contains_yield_or_await(expr)) return syntax_error(std::string(refusal));
    if (flat) return run_flat_expression(interp, indexed_expression_node(*flat, expr), env);
    return interp.eval_expr(expr, env);
}

SubExpressions stepper_sub_expressions(Interpreter& interp, std::uint32_t frame) {
    const FlatBody* flat = frame_at(interp, frame).flat.get();
    return flat ? indexed_sub_expressions(*flat) : SubExpressions();
}

JsExpected<StepOutcome> stepper_run(Interpreter& interp, std::uint32_t frame, std::optional<JsValue> input) {
    PrivateScopeSwap swap(interp, frame_at(interp, frame).private_scope);
    std::optional<JsValue> slot = std::move(input);
    while (true) {
        std::optional<JsValue> taken = std::exchange(slot, std::nullopt);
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

JsExpected<void> push_list_cursor(Interpreter& interp, std::uint32_t frame, StmtListRef statements, EnvId env,
                                  EnvId owned) {
    EnvId list_env = env;
    if (declares_lexically(statements.span())) {
        list_env = interp.envs.new_declarative_env(env);
        JS_TRY(interp.instantiate_block_declarations(statements.span(), list_env));
    }
    std::optional<std::uint32_t> scope;
    if (declares_using(statements.span())) scope = push_disposal_scope(interp);
    StatementListCursor cursor;
    cursor.env = list_env;
    if (list_env != env) cursor.owned_env = list_env;
    cursor.owned_outer = owned;
    cursor.disposal_scope = scope;
    cursor.registration_scope = scope;
    cursor.statements = std::move(statements);
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    return {};
}

JsExpected<void> push_statement_cursor(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner,
                                       const Stmt& stmt, EnvId env, EnvId owned) {
    if (const auto* block = stmt.as<StmtBlock>())
        return push_list_cursor(interp, frame, StmtListRef::within(owner, block->body), env, owned);
    StatementListCursor cursor;
    cursor.env = env;
    cursor.owned_outer = owned;
    cursor.statements = StmtListRef::within(owner, std::span<const Stmt>(&stmt, 1));
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    return {};
}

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
    cursor->phase = TryPhase::Finally;
    if (completion) cursor->saved = std::move(*completion);
    if (!cursor->finalizer) return {};
    StmtListRef finalizer = StmtListRef::within(cursor->owner, *cursor->finalizer);
    return push_list_cursor(interp, frame, std::move(finalizer), cursor->env);
}

StepExpected store_pending_completion(Interpreter& interp, std::uint32_t frame, StmtCompletion completion) {
    if (completion.is_normal()) return StepResult::go_on();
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
        if (!thrown) invariant_failure("an engine error that cannot wait as a pending completion");
        pending.exception = thrown->exception;
        break;
    }
    }
    return pending;
}

StmtCompletion completion_from(const PendingCompletion& pending) {
    if (pending.is_thrown()) return StmtCompletion::abrupt(EngineError::thrown(*pending.exception));
    StmtCompletion completion;
    completion.kind = pending.kind;
    completion.value = pending.value;
    completion.label = pending.written_label();
    return completion;
}

}  // namespace js
