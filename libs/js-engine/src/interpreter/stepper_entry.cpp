// Entering loops and switches whose body suspends, and lowering statements
// whose own expressions do.
//
// A head holding a suspension is lowered, except under a label: labelled
// statements are always entered here, and a suspension in a head that is
// evaluated at entry is refused.

#include <utility>

#include "interpreter/disposal.hpp"
#include "interpreter/flat_body.hpp"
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

StepExpected enter_while(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner, const Expr& test,
                         const Stmt& body, EnvId env, std::vector<std::string> labels, bool body_first) {
    advance_list_cursor(interp, frame);
    WhileLoopCursor loop;
    loop.env = env;
    loop.owner = owner;
    loop.test = &test;
    loop.body = &body;
    loop.labels = std::move(labels);
    frame_at(interp, frame).cursors.push_back(std::move(loop));
    // do ... while: the first pass runs without a test.
    if (body_first) JS_TRY(push_statement_cursor(interp, frame, owner, body, env));
    return StepResult::go_on();
}

StepExpected enter_switch(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner, const StmtSwitch& s,
                          EnvId env, std::vector<std::string> labels) {
    if (expr_contains_yield_or_await(*s.discriminant)) return syntax_error(std::string(k_switch_discriminant));
    advance_list_cursor(interp, frame);
    JsValue discriminant = JS_TRY(stepper_eval(interp, frame, *s.discriminant, env));
    const EnvId block_env = interp.envs.new_declarative_env(env);
    for (const SwitchCase& c : s.cases) JS_TRY(interp.instantiate_block_declarations(c.body, block_env));
    const std::optional<std::size_t> start = JS_TRY(select_case(
        s.cases.size(), [&](std::size_t i) { return s.cases[i].test != nullptr; },
        [&](std::size_t i) -> JsExpected<bool> {
            const Expr& test = *s.cases[i].test;
            if (expr_contains_yield_or_await(test)) return syntax_error(std::string(k_switch_case_test));
            return JsValue::strict_equals(JS_TRY(stepper_eval(interp, frame, test, block_env)), discriminant);
        }));
    if (!start) return StepResult::go_on();
    // The statements of the starting case and every case after it run in
    // one environment (fall-through): one list per case, the starting case
    // on top, sharing the tree instead of copying the cases into one list.
    // The lowest list owns the disposal scope, so the resources live until
    // the whole switch is left.
    std::optional<std::uint32_t> scope;
    for (std::size_t i = *start; i < s.cases.size() && !scope; ++i)
        if (declares_using(s.cases[i].body)) scope = push_disposal_scope(interp);
    frame_at(interp, frame).cursors.push_back(SwitchTargetCursor{std::move(labels)});
    bool owner_pushed = false;
    for (std::size_t i = s.cases.size(); i-- > *start;) {
        if (s.cases[i].body.empty()) continue;
        StatementListCursor list;
        list.env = block_env;
        // The lowest list is popped last: it owns the switch's record.
        if (!owner_pushed) list.owned_outer = block_env;
        if (!owner_pushed) list.disposal_scope = scope;
        owner_pushed = true;
        list.registration_scope = scope;
        list.statements = StmtListRef::within(owner, s.cases[i].body);
        frame_at(interp, frame).cursors.push_back(std::move(list));
    }
    return StepResult::go_on();
}

StepExpected enter_for(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner, const StmtFor& s, EnvId env,
                       std::vector<std::string> labels) {
    const auto* declaration = s.init ? s.init->as<ForInitDeclaration>() : nullptr;
    bool suspends = false;
    if (declaration) {
        for (const Declarator& d : declaration->declarations) suspends = suspends || (d.init && expr_contains_yield_or_await(*d.init));
    } else if (s.init) {
        suspends = expr_contains_yield_or_await(*s.init->as<ForInitExpression>()->expr);
    }
    if (suspends) return syntax_error(std::string(k_for_initializer));
    advance_list_cursor(interp, frame);
    const EnvId loop_env = interp.envs.new_declarative_env(env);
    std::optional<std::uint32_t> scope;
    if (s.init) {
        if (declaration && is_using(declaration->kind)) {
            scope = push_disposal_scope(interp);
            interp.disposal_scopes.push_back(*scope);
        }
        JsExpected<void> initialised =
            exec_for_init(interp, *s.init, loop_env, stepper_sub_expressions(interp, frame));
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
    loop.owner = owner;
    loop.test = s.test.get();
    loop.update = s.update.get();
    loop.body = s.body.get();
    loop.labels = std::move(labels);
    frame_at(interp, frame).cursors.push_back(std::move(loop));
    return StepResult::go_on();
}

// A for-in or for-of head's expression, in the head's dead zone when it
// has one, as the loop outside a generator evaluates it.
JsResult eval_loop_head(Interpreter& interp, std::uint32_t frame, std::optional<DeclKind> kind, const ForTarget& left,
                        const Expr& right, EnvId env) {
    return in_head_scope(interp, kind, left, env, [&](EnvId at) { return stepper_eval(interp, frame, right, at); });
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

StepExpected enter_for_in(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner, const StmtForIn& s,
                          EnvId env, std::vector<std::string> labels) {
    if (expr_contains_yield_or_await(*s.right)) return syntax_error(std::string(k_for_in_object));
    advance_list_cursor(interp, frame);
    JsValue value = JS_TRY(eval_loop_head(interp, frame, s.kind, s.left, *s.right, env));
    ForInLoopCursor loop;
    loop.kind = s.kind;
    loop.env = env;
    loop.owner = owner;
    loop.body = s.body.get();
    loop.target = &s.left;
    loop.keys = JS_TRY(for_in_key_values(interp, value));
    loop.labels = std::move(labels);
    frame_at(interp, frame).cursors.push_back(std::move(loop));
    return StepResult::go_on();
}

StepExpected enter_for_of(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner, const StmtForOf& s,
                          EnvId env, std::vector<std::string> labels) {
    if (expr_contains_yield_or_await(*s.right)) return syntax_error(std::string(k_for_of_iterable));
    advance_list_cursor(interp, frame);
    JsValue value = JS_TRY(eval_loop_head(interp, frame, s.kind, s.left, *s.right, env));
    if (!s.is_await) {
        // Arrays and strings too go through their iterator here.
        ForOfLoopCursor loop;
        loop.kind = s.kind;
        loop.env = env;
        loop.owner = owner;
        loop.body = s.body.get();
        loop.target = &s.left;
        loop.iterator = JS_TRY(interp.get_iterator(value));
        loop.labels = std::move(labels);
        frame_at(interp, frame).cursors.push_back(std::move(loop));
        return StepResult::go_on();
    }
    ForAwaitLoopCursor loop;
    AsyncIteratorChoice choice = JS_TRY(get_async_iterator(interp, value));
    loop.iterator = std::move(choice.iterator);
    loop.from_sync = choice.is_sync;
    loop.kind = s.kind;
    loop.env = env;
    // Each awaited iterator result waits here between the two phases.
    loop.fares_env = interp.envs.new_declarative_env(env);
    interp.envs.declare_binding(loop.fares_env, "%fares", true, true, JsValue::undefined());
    loop.owner = owner;
    loop.body = s.body.get();
    loop.target = &s.left;
    loop.labels = std::move(labels);
    frame_at(interp, frame).cursors.push_back(std::move(loop));
    return StepResult::go_on();
}

// The dead-zone record of a for-in/of head that `stmt` is, when it has one.
std::optional<EnvId> lowered_head_dead_zone(Interpreter& interp, const Stmt& stmt, EnvId env) {
    if (const auto* s = stmt.as<StmtForOf>()) return new_head_dead_zone(interp, s->kind, s->left, env);
    if (const auto* s = stmt.as<StmtForIn>()) return new_head_dead_zone(interp, s->kind, s->left, env);
    return std::nullopt;
}

}  // namespace

StepExpected stepper_enter_statement(Interpreter& interp, std::uint32_t frame, const NodeOwner& owner,
                                     const Stmt& stmt, EnvId env, std::vector<std::string> labels) {
    switch (stmt.kind()) {
    case StmtKind::While: {
        const StmtWhile& s = *stmt.as<StmtWhile>();
        return enter_while(interp, frame, owner, *s.test, *s.body, env, std::move(labels), false);
    }
    case StmtKind::DoWhile: {
        const StmtDoWhile& s = *stmt.as<StmtDoWhile>();
        return enter_while(interp, frame, owner, *s.test, *s.body, env, std::move(labels), true);
    }
    case StmtKind::Switch: return enter_switch(interp, frame, owner, *stmt.as<StmtSwitch>(), env, std::move(labels));
    case StmtKind::For: return enter_for(interp, frame, owner, *stmt.as<StmtFor>(), env, std::move(labels));
    case StmtKind::ForIn: return enter_for_in(interp, frame, owner, *stmt.as<StmtForIn>(), env, std::move(labels));
    case StmtKind::ForOf: return enter_for_of(interp, frame, owner, *stmt.as<StmtForOf>(), env, std::move(labels));
    default: return StepResult::not_entered();
    }
}

StepExpected stepper_lower_statement(Interpreter& interp, std::uint32_t frame, const Stmt& stmt, EnvId env) {
    // A statement of a body with a flat form is lowered once, at its first
    // visit; the rewrite depends on the statement alone.
    const FlatBody* flat = frame_at(interp, frame).flat.get();
    std::shared_ptr<const LoweredStatement> lowering = flat ? known_lowering(*flat, stmt) : nullptr;
    if (!lowering) {
        std::uint32_t counter = 0;
        std::vector<Stmt> lowered = JS_TRY(lower_statement_for_stepper(stmt, counter));
        // Every suspension the lowering takes out becomes a temporary. None
        // means the rebuilt statement is the one given, which would come
        // back here on the next step for ever: refuse it instead.
        if (counter == 0) return syntax_error(std::string(k_expression_position));
        lowering = std::make_shared<const LoweredStatement>(LoweredStatement{std::move(lowered), counter});
        if (flat) remember_lowering(*flat, stmt, lowering);
    }
    for (std::uint32_t k = 0; k < lowering->temporaries; ++k)
        interp.envs.declare_binding(env, temp_name(k), true, true, JsValue::undefined());
    StepperFrame& f = frame_at(interp, frame);
    std::optional<std::uint32_t> registration;
    if (!f.cursors.empty())
        if (const auto* list = std::get_if<StatementListCursor>(&f.cursors.back())) registration = list->registration_scope;
    advance_list_cursor(interp, frame);
    const std::vector<Stmt>& statements = lowering->statements;
    StatementListCursor cursor;
    cursor.env = env;
    // A `using` declaration rebuilt here registers in the scope of the list
    // that held it, and is disposed when that list ends.
    cursor.registration_scope = registration;
    cursor.statements = StmtListRef{lowering, statements.data(), statements.size()};
    // A `let`/`const` for-in/of head's expression runs in the head's dead
    // zone: the statements it was lowered into do too, and the loop itself,
    // last, runs where it stood.
    const std::optional<EnvId> dead_zone = lowered_head_dead_zone(interp, stmt, env);
    if (!dead_zone || statements.size() < 2) {
        frame_at(interp, frame).cursors.push_back(std::move(cursor));
        return StepResult::go_on();
    }
    cursor.statements = StmtListRef{lowering, &statements.back(), 1};
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    StatementListCursor head;
    head.env = *dead_zone;
    head.owned_env = *dead_zone;
    head.registration_scope = registration;
    head.statements = StmtListRef{lowering, statements.data(), statements.size() - 1};
    frame_at(interp, frame).cursors.push_back(std::move(head));
    return StepResult::go_on();
}

}  // namespace js
