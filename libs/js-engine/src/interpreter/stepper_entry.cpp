// Entering loops and switches whose body suspends, and lowering statements
// whose own expressions do.
//
// A head holding a suspension is lowered, except under a label: labelled
// loops and switches are always entered here, and a suspension in a head
// is refused when the head is evaluated (k_refused_expression).

#include <utility>

#include "interpreter/activation_plan.hpp"
#include "interpreter/disposal.hpp"
#include "interpreter/flat_body.hpp"
#include "interpreter/flat_expressions.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/lowering.hpp"
#include "interpreter/loops.hpp"
#include "interpreter/stepper.hpp"
#include "interpreter/block_declarations.hpp"

namespace js {

namespace {

constexpr std::string_view k_switch_discriminant =
    "yield in a `switch` discriminant is not yet supported (a later increment)";
constexpr std::string_view k_switch_case_test =
    "yield in a `switch` case test is not yet supported (a later increment)";
constexpr std::string_view k_for_initializer = "yield in a `for` initializer is not yet supported (a later increment)";
// The ellipsis is U+2026.
constexpr std::string_view k_for_in_object =
    "yield in a `for\xE2\x80\xA6in` object is not yet supported (a later increment)";
constexpr std::string_view k_for_of_iterable =
    "yield in a `for\xE2\x80\xA6of` iterable is not yet supported (a later increment)";

StepExpected enter_while(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env, bool body_first) {
    advance_list_cursor(interp, frame);
    frame_at(interp, frame).cursors.push_back(WhileLoopCursor{env, &node});
    // do ... while: the first pass runs without a test.
    if (body_first) JS_TRY(push_statement_cursor(interp, frame, node.body, env));
    return StepResult::go_on();
}

StepExpected enter_switch(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env) {
    if (node.first == &k_refused_expression) return syntax_error(std::string(k_switch_discriminant));
    advance_list_cursor(interp, frame);
    JsValue discriminant = JS_TRY(stepper_eval(interp, node.first, env));
    const std::vector<const FlatStmt*>& cases = node.statements;
    const EnvId block_env = interp.envs.new_declarative_env(env);
    JS_TRY(instantiate_planned_block(interp, switch_plan(node.plan, *node.source->as<StmtSwitch>()), block_env));
    const std::optional<std::size_t> start = JS_TRY(select_case(
        cases.size(), [&](std::size_t i) { return node.initialisers[i] != nullptr; },
        [&](std::size_t i) -> JsExpected<bool> {
            JsValue test = JS_TRY(stepper_eval(interp, node.initialisers[i], block_env, k_switch_case_test));
            return JsValue::strict_equals(test, discriminant);
        }));
    if (!start) return StepResult::go_on();
    // The statements of the starting case and every case after it run in
    // one environment (fall-through): one list per case, the starting case
    // on top, sharing the nodes instead of copying the cases into one list.
    // The lowest list owns the disposal scope, so the resources live until
    // the whole switch is left.
    std::optional<std::uint32_t> scope;
    for (std::size_t i = *start; i < cases.size() && !scope; ++i)
        if (cases[i]->scope & block_scope::k_using) scope = push_disposal_scope(interp);
    frame_at(interp, frame).cursors.push_back(SwitchTargetCursor{&node});
    bool owner_pushed = false;
    for (std::size_t i = cases.size(); i-- > *start;) {
        if (cases[i]->statements.empty()) continue;
        StatementListCursor list;
        list.env = block_env;
        // The lowest list is popped last: it owns the switch's record.
        if (!owner_pushed) list.owned_outer = block_env;
        if (!owner_pushed) list.disposal_scope = scope;
        owner_pushed = true;
        list.registration_scope = scope;
        list.statements = cases[i]->statements;
        frame_at(interp, frame).cursors.push_back(std::move(list));
    }
    return StepResult::go_on();
}

StepExpected enter_for(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env) {
    const StmtFor& s = *node.source->as<StmtFor>();
    const auto* declaration = s.init ? s.init->as<ForInitDeclaration>() : nullptr;
    if (node.third == &k_refused_expression) return syntax_error(std::string(k_for_initializer));
    advance_list_cursor(interp, frame);
    const EnvId loop_env = interp.envs.new_declarative_env(env);
    std::optional<std::uint32_t> scope;
    if (s.init) {
        if (declaration && is_using(declaration->kind)) {
            scope = push_disposal_scope(interp);
            interp.disposal_scopes.push_back(*scope);
        }
        JsExpected<void> initialised =
            exec_for_init(interp, *s.init, loop_env, flat_sub_expressions(*node.operands), node.plan);
        if (scope) interp.disposal_scopes.pop_back();
        if (!initialised) {
            // What the head registered before it failed is disposed now.
            if (!scope) return std::unexpected(std::move(initialised).error());
            StmtCompletion disposed =
                dispose_resources(interp, *scope, StmtCompletion::abrupt(std::move(initialised).error()));
            return std::unexpected(std::move(*disposed.error));
        }
    }
    if (scope) {
        // Below the loop: disposes the head's resources once the loop is gone.
        StatementListCursor holder;
        holder.env = loop_env;
        holder.disposal_scope = scope;
        holder.registration_scope = scope;
        frame_at(interp, frame).cursors.push_back(std::move(holder));
    }
    ForLoopCursor loop;
    loop.per_iteration = has_per_iteration_bindings(s);
    loop.env = next_iteration_env(interp, loop.per_iteration, loop_env);
    loop.node = &node;
    return push_cursor(interp, frame, std::move(loop));
}

// A for-in or for-of head's expression, in the head's dead zone when it
// has one, as the loop outside a generator evaluates it.
template <class Loop>
JsResult eval_loop_head(Interpreter& interp, const FlatStmt& node, const Loop& s, EnvId env) {
    return in_head_scope(interp, s.kind, s.left, env, node.plan,
                         [&](EnvId at) { return stepper_eval(interp, node.first, at); });
}

JsExpected<std::vector<JsValue>> for_in_key_values(Interpreter& interp, const JsValue& value) {
    std::vector<JsString> keys;
    if (value.is_string()) {
        const std::size_t length = value.as_string().length();
        keys.reserve(length);
        for (std::size_t index = 0; index < length; ++index) keys.emplace_back(std::to_string(index));
    } else {
        keys = JS_TRY(for_in_key_list(interp, value));
    }
    std::vector<JsValue> values;
    values.reserve(keys.size());
    for (JsString& key : keys) values.push_back(JsValue::string(std::move(key)));
    return values;
}

StepExpected enter_for_in(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env) {
    if (node.first == &k_refused_expression) return syntax_error(std::string(k_for_in_object));
    advance_list_cursor(interp, frame);
    JsValue value = JS_TRY(eval_loop_head(interp, node, *node.source->as<StmtForIn>(), env));
    ForInLoopCursor loop;
    loop.env = env;
    loop.node = &node;
    loop.keys = JS_TRY(for_in_key_values(interp, value));
    return push_cursor(interp, frame, std::move(loop));
}

StepExpected enter_for_of(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env) {
    if (node.first == &k_refused_expression) return syntax_error(std::string(k_for_of_iterable));
    advance_list_cursor(interp, frame);
    JsValue value = JS_TRY(eval_loop_head(interp, node, *node.source->as<StmtForOf>(), env));
    if (node.step == StepKind::ForOf) {
        // Arrays and strings too go through their iterator here.
        ForOfLoopCursor loop{env, &node, JS_TRY(interp.get_iterator(value))};
        return push_cursor(interp, frame, std::move(loop));
    }
    ForAwaitLoopCursor loop;
    AsyncIteratorChoice choice = JS_TRY(get_async_iterator(interp, value));
    loop.iterator = std::move(choice.iterator);
    loop.from_sync = choice.is_sync;
    loop.env = env;
    // Each awaited iterator result waits here between the two phases.
    loop.fares_env = interp.envs.new_declarative_env(env);
    interp.envs.declare_binding(loop.fares_env, "%fares", true, true, JsValue::undefined());
    loop.node = &node;
    return push_cursor(interp, frame, std::move(loop));
}

// The dead-zone record of a for-in/of head that `stmt` is, when it has one.
std::optional<EnvId> lowered_head_dead_zone(Interpreter& interp, const Stmt& stmt, EnvId env,
                                           std::shared_ptr<const BlockPlan>& plan) {
    if (const auto* s = stmt.as<StmtForOf>()) return new_head_dead_zone(interp, s->kind, s->left, env, plan);
    if (const auto* s = stmt.as<StmtForIn>()) return new_head_dead_zone(interp, s->kind, s->left, env, plan);
    return std::nullopt;
}

}  // namespace

StepExpected stepper_enter_statement(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env) {
    switch (node.step) {
    case StepKind::While: return enter_while(interp, frame, node, env, false);
    case StepKind::DoWhile: return enter_while(interp, frame, node, env, true);
    case StepKind::Switch: return enter_switch(interp, frame, node, env);
    case StepKind::For: return enter_for(interp, frame, node, env);
    case StepKind::ForIn: return enter_for_in(interp, frame, node, env);
    case StepKind::ForOf:
    case StepKind::ForAwait: return enter_for_of(interp, frame, node, env);
    default: return Interpreter::internal_error("a statement node the stepper cannot enter");
    }
}

StepExpected stepper_lower_statement(Interpreter& interp, std::uint32_t frame, const FlatStmt& node, EnvId env) {
    // Lowered once, at the first visit: the rewrite depends on the
    // statement alone.
    if (!node.body) {
        std::uint32_t counter = 0;
        std::vector<Stmt> lowered = JS_TRY(lower_statement_for_stepper(*node.source, counter));
        // Every suspension the lowering takes out becomes a temporary. None
        // means the rebuilt statement is the one given, which would come
        // back here on the next step for ever: refuse it instead.
        if (counter == 0) return syntax_error(std::string(k_expression_position));
        const FlatStmt* list = make_lowered_list(*node.owner, std::move(lowered));
        if (!list) return std::unexpected(nesting_refused().error());
        // Written through the shared const form by the one thread that runs it.
        FlatStmt& grown = const_cast<FlatStmt&>(node);
        grown.body = list;
        grown.temporaries = counter;
    }
    for (std::uint32_t k = 0; k < node.temporaries; ++k) {
        if (k < k_spelled_temporaries) [[likely]]
            interp.envs.declare_binding(env, spelled_temp_name(k), true, true, JsValue::undefined());
        else
            interp.envs.declare_binding(env, temp_name(k), true, true, JsValue::undefined());
    }
    StepperFrame& f = frame_at(interp, frame);
    std::optional<std::uint32_t> registration;
    if (!f.cursors.empty())
        if (const auto* list = std::get_if<StatementListCursor>(&f.cursors.back())) registration = list->registration_scope;
    advance_list_cursor(interp, frame);
    const FlatStmtList statements = node.body->statements;
    StatementListCursor cursor;
    cursor.env = env;
    // A `using` declaration rebuilt here registers in the scope of the list
    // that held it, and is disposed when that list ends.
    cursor.registration_scope = registration;
    cursor.statements = statements;
    // A `let`/`const` for-in/of head's expression runs in the head's dead
    // zone: the statements it was lowered into do too, and the loop itself,
    // last, runs where it stood.
    const std::optional<EnvId> dead_zone = lowered_head_dead_zone(interp, *node.source, env, node.plan);
    if (!dead_zone || statements.size() < 2) return push_cursor(interp, frame, std::move(cursor));
    cursor.statements = statements.last(1);
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    StatementListCursor head;
    head.env = *dead_zone;
    head.owned_env = *dead_zone;
    head.registration_scope = registration;
    head.statements = statements.first(statements.size() - 1);
    return push_cursor(interp, frame, std::move(head));
}

}  // namespace js
