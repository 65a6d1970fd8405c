// Entering loops and switches whose body suspends, and lowering statements
// whose own expressions do.
//
// A head holding a suspension is lowered, except under a label: labelled
// statements are always entered here, and a suspension in a head that is
// evaluated at entry is refused.

#include <utility>

#include "interpreter/lowering.hpp"
#include "interpreter/stepper.hpp"

namespace js {

namespace {

constexpr std::string_view k_switch_discriminant =
    "yield in a `switch` discriminant is not yet supported (a later increment)";
constexpr std::string_view k_switch_case_test =
    "yield in a `switch` case test is not yet supported (a later increment)";

bool declares_using(std::span<const Stmt> statements) {
    for (const Stmt& stmt : statements) {
        const auto* declaration = stmt.as<StmtVariableDeclaration>();
        if (declaration && (declaration->kind == DeclKind::Using || declaration->kind == DeclKind::AwaitUsing))
            return true;
    }
    return false;
}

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
    JsValue discriminant = JS_TRY(interp.eval_expr(*s.discriminant, env));
    const EnvId block_env = interp.envs.new_declarative_env(env);
    for (const SwitchCase& c : s.cases) JS_TRY(interp.instantiate_block_declarations(c.body, block_env));
    std::optional<std::size_t> start;
    for (std::size_t i = 0; i < s.cases.size() && !start; ++i) {
        const SwitchCase& c = s.cases[i];
        if (!c.test) continue;
        if (expr_contains_yield_or_await(*c.test)) return syntax_error(std::string(k_switch_case_test));
        JsValue test = JS_TRY(interp.eval_expr(*c.test, block_env));
        if (JsValue::strict_equals(test, discriminant)) start = i;
    }
    for (std::size_t i = 0; i < s.cases.size() && !start; ++i)
        if (!s.cases[i].test) start = i;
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
        if (!owner_pushed) list.disposal_scope = scope;
        owner_pushed = true;
        list.registration_scope = scope;
        list.statements = StmtListRef::within(owner, s.cases[i].body);
        frame_at(interp, frame).cursors.push_back(std::move(list));
    }
    return StepResult::go_on();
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
    case StmtKind::For:
    case StmtKind::ForIn:
    case StmtKind::ForOf: return Interpreter::internal_error("stepping this loop kind is not built in this engine");
    default: return StepResult::not_entered();
    }
}

StepExpected stepper_lower_statement(Interpreter& interp, std::uint32_t frame, const Stmt& stmt, EnvId env) {
    std::uint32_t counter = 0;
    std::vector<Stmt> lowered = JS_TRY(lower_statement_for_stepper(stmt, counter));
    for (std::uint32_t k = 0; k < counter; ++k) interp.envs.declare_binding(env, temp_name(k), true, true, JsValue::undefined());
    StepperFrame& f = frame_at(interp, frame);
    std::optional<std::uint32_t> registration;
    if (!f.cursors.empty())
        if (const auto* list = std::get_if<StatementListCursor>(&f.cursors.back())) registration = list->registration_scope;
    advance_list_cursor(interp, frame);
    StatementListCursor cursor;
    cursor.env = env;
    // A `using` declaration rebuilt here registers in the scope of the list
    // that held it, and is disposed when that list ends.
    cursor.registration_scope = registration;
    cursor.statements = StmtListRef::own(std::move(lowered));
    frame_at(interp, frame).cursors.push_back(std::move(cursor));
    return StepResult::go_on();
}

}  // namespace js
