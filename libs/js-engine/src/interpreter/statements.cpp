// The statement executor: one rule per statement kind, reporting how control
// leaves each statement as a StmtCompletion. Blocks get an environment only
// when they declare lexical names; `switch`, `try`, labels and `with` are
// here, loops and destructuring in their own files. A construct whose
// machinery is not part of the engine yet ends the run with an internal
// error.
//
// Code runs through the flat form (flat_body.hpp), which has a node for
// every statement kind. What reaches this executor: the runs of the test
// that holds the flat form to it (Interpreter::flat_bodies off), a
// statement met with the native stack short while nodes were being made,
// and one the stepper found no node for.

#include <algorithm>
#include <utility>

#include "interpreter/activation_plan.hpp"
#include "interpreter/classes.hpp"
#include "interpreter/destructuring.hpp"
#include "interpreter/disposal.hpp"
#include "interpreter/interpreter.hpp"
#include "interpreter/loops.hpp"
#include "interpreter/block_declarations.hpp"

namespace js {

namespace {

// Each statement kind has a rule that evaluates it in a given environment and returns a
// StmtCompletion; nested statements come back through exec_stmt, apart from loops and switches
// under a label, which are entered directly. A completion that is not normal ends the list it
// arose in and travels outward until a construct takes it: a label or switch its jumps, a catch
// clause a thrown error, a finally block possibly the whole result. Where a construct makes its
// own environment, a guard releases it on the way out, and block-level names are declared there
// before the first statement runs.
bool is_lexical(DeclKind kind) { return kind != DeclKind::Var; }

// What a block's statements declare, as block_scope flags. A `using`
// declaration is lexical too, so k_using never comes without k_lexical.
std::uint8_t block_scope_of(std::span<const Stmt> statements) {
    std::uint8_t scope = 0;
    // `{ f(); }` gives 0, `{ let a; }` gives k_lexical, and `{ using r = x; }` gives both flags.
    if (declares_lexically(statements)) scope |= block_scope::k_lexical;
    if (declares_using(statements)) scope |= block_scope::k_using;
    return scope;
}

// A block's statements in the environment and disposal scope its `scope`
// flags call for: a record only when it declares lexically.
// A block statement's record is laid out from its plan (`plan_of`, the
// block's node, keys it in the run's tree memos), not declared name by name.
StmtCompletion run_block(Interpreter& interp, std::span<const Stmt> statements, std::uint8_t scope, EnvId env,
                         const StmtBlock* plan_of = nullptr) {
    // This early return does not look at k_using, which is sound because that flag comes with
    // k_lexical.
    if (!(scope & block_scope::k_lexical)) return interp.run_statement_list(statements, env);
    EnvId block_env = interp.envs.new_declarative_env(env);
    // The guard stands before the declarations are made, so a declaration that fails still
    // releases the record.
    const EnvReleaseGuard release(interp.envs, block_env);
    if (plan_of)
        JS_TRY_COMPLETION(instantiate_planned_block(
            interp, block_plan(interp.tree_memos.plan(plan_of), statements), block_env));
    else
        JS_TRY_COMPLETION(interp.instantiate_block_declarations(statements, block_env));
    // Disposal finishes inside this call, before `release` lets go of block_env, so the block's
    // bindings still exist while its resources are disposed.
    if (scope & block_scope::k_using)
        return with_disposal_scope(interp, [&] { return interp.run_statement_list(statements, block_env); });
    return interp.run_statement_list(statements, block_env);
}

}  // namespace

// The bare rule: it charges no step and passes no safe point. exec_stmt does both before it comes
// here, and any new caller has to do the same or the statement runs uncounted.
[[gnu::always_inline]] inline StmtCompletion Interpreter::exec_stmt_rule(const Stmt& stmt, EnvId env) {
    switch (stmt.kind()) {
    case StmtKind::Expression: {
        const StmtExpression& statement = *stmt.as<StmtExpression>();
        if (!statement.expr) return StmtCompletion::normal();
        return StmtCompletion::normal(JS_TRY_COMPLETION(eval_expr(*statement.expr, env)));
    }
    case StmtKind::Empty:
    // A block's functions were bound by instantiate_block_declarations before its first statement
    // ran, so nothing is left to do when control reaches the declaration.
    case StmtKind::FunctionDeclaration: return StmtCompletion::normal();
    case StmtKind::VariableDeclaration: return exec_variable_declaration(*stmt.as<StmtVariableDeclaration>(), env);
    case StmtKind::Return: {
        const StmtReturn& statement = *stmt.as<StmtReturn>();
        StmtCompletion completion;
        completion.kind = StmtCompletion::Kind::Return;
        // If the argument fails, its error leaves as an abrupt completion and the Return prepared
        // above is dropped.
        if (statement.argument) completion.value = JS_TRY_COMPLETION(eval_expr(*statement.argument, env));
        return completion;
    }
    case StmtKind::Block: {
        const StmtBlock& block = *stmt.as<StmtBlock>();
        return run_block(*this, block.body, block_scope_of(block.body), env, &block);
    }
    case StmtKind::If: {
        const StmtIf& statement = *stmt.as<StmtIf>();
        JsValue test = JS_TRY_COMPLETION(eval_expr(*statement.test, env));
        if (to_boolean(test)) return exec_stmt(*statement.consequent, env);
        if (statement.alternate) return exec_stmt(*statement.alternate, env);
        return StmtCompletion::normal();
    }
    case StmtKind::While:
    case StmtKind::DoWhile:
    case StmtKind::For:
    case StmtKind::ForIn:
    // The empty label list means no `continue` with a label can name this loop; a labelled one is
    // entered from exec_labelled with its labels.
    case StmtKind::ForOf: return exec_loop(*this, stmt, {}, env);
    case StmtKind::With: {
        const StmtWith& statement = *stmt.as<StmtWith>();
        JsValue value = JS_TRY_COMPLETION(eval_expr(*statement.object, env));
        // Null and undefined have no object form, so `with (null)` throws here, before an
        // environment exists.
        JsValue object = JS_TRY_COMPLETION(to_object(value));
        EnvId with_env = envs.new_object_env(env, std::move(object));
        const EnvReleaseGuard release(envs, with_env);
        return exec_stmt(*statement.body, with_env);
    }
    case StmtKind::Break: return jump_completion(StmtCompletion::Kind::Break, stmt.as<StmtBreak>()->label);
    case StmtKind::Continue: return jump_completion(StmtCompletion::Kind::Continue, stmt.as<StmtContinue>()->label);
    case StmtKind::Try: return exec_try(*stmt.as<StmtTry>(), env);
    case StmtKind::Throw: {
        JsValue value = JS_TRY_COMPLETION(eval_expr(*stmt.as<StmtThrow>()->argument, env));
        return StmtCompletion::abrupt(throw_value(std::move(value)).error());
    }
    case StmtKind::Switch: return exec_switch(*stmt.as<StmtSwitch>(), {}, env);
    case StmtKind::Labelled: return exec_labelled(*stmt.as<StmtLabelled>(), env);
    case StmtKind::ClassDeclaration: {
        const StmtClassDeclaration& declaration = *stmt.as<StmtClassDeclaration>();
        // The class is built before its binding is initialized, so code that runs during the build
        // and reads that outer binding finds it still in its dead zone.
        JsValue constructor = JS_TRY_COMPLETION(make_class(*this, declaration, env));
        envs.initialize_binding(env, declaration.name ? std::string_view(*declaration.name) : std::string_view(),
                                std::move(constructor));
        return StmtCompletion::normal();
    }
    }
    return StmtCompletion::abrupt(internal_error("unknown statement kind").error());
}

StmtCompletion Interpreter::exec_stmt(const Stmt& stmt, EnvId env) {
    // With flat bodies on, walking the tree is the exception, and this counts how often it
    // happens.
    if (flat_bodies) [[unlikely]]
        ++tree_walk_entries;
    // Charged before the rule runs, so a spent step budget stops the statement before it has any
    // effect.
    JS_TRY_COMPLETION(charge_step());
    statement_safe_point();
    return exec_stmt_rule(stmt, env);
}


StmtCompletion Interpreter::run_statement_list(std::span<const Stmt> statements, EnvId env) {
    JsValue value;
    for (const Stmt& stmt : statements) {
        StmtCompletion completion = exec_stmt(stmt, env);
        // A jump, return or error leaves with its own value and label; the remaining statements
        // are skipped and the value gathered so far is dropped.
        if (!completion.is_normal()) return completion;
        value = std::move(completion.value);
    }
    return StmtCompletion::normal(std::move(value));
}

// For a list whose environment the caller has already made and filled: unlike exec_block, this
// adds at most a disposal scope and declares nothing.
StmtCompletion Interpreter::exec_block_statements(std::span<const Stmt> statements, EnvId env) {
    if (declares_using(statements))
        return with_disposal_scope(*this, [&] { return run_statement_list(statements, env); });
    return run_statement_list(statements, env);
}

std::uint8_t Interpreter::statements_scope(std::span<const Stmt> statements) { return block_scope_of(statements); }

StmtCompletion Interpreter::exec_block(std::span<const Stmt> statements, EnvId env) {
    // No block node is passed on, so there is no plan to key and the names are declared one by
    // one.
    return run_block(*this, statements, block_scope_of(statements), env);
}

// Looks at the list's own statements and not into nested ones, whose names belong to their own
// blocks. In `{ f(); let a = 1; function f() {} }`, f is declared before the call runs, while `a`
// gets a binding that its declaration fills later.
JsExpected<void> Interpreter::instantiate_block_declarations(std::span<const Stmt> statements, EnvId env) {
    for (const Stmt& stmt : statements) {
        if (const auto* declaration = stmt.as<StmtVariableDeclaration>()) {
            // `var` names are skipped because they do not belong to the block.
            if (is_lexical(declaration->kind))
                JS_TRY(create_var_bindings(declaration->kind, declaration->declarations, env));
        } else if (const auto* function = stmt.as<StmtFunctionDeclaration>()) {
            JS_TRY(declare_function(*function, env));
        } else if (const auto* klass = stmt.as<StmtClassDeclaration>()) {
            // The ClassDeclaration rule fills this binding later. A class without a name goes
            // under the empty string in both places, so the two must agree.
            envs.declare_binding(env, klass->name.value_or(std::string()), true, false, JsValue::undefined());
        }
    }
    return {};
}

StmtCompletion Interpreter::exec_variable_declaration(const StmtVariableDeclaration& declaration, EnvId env) {
    JS_TRY_COMPLETION(bind_declarations(*this, declaration.kind, declaration.declarations, env));
    return StmtCompletion::normal();
}

StmtCompletion Interpreter::exec_labelled(const StmtLabelled& labelled, EnvId env) {
    // For `a: b: for (...)` this collects a and b and leaves the loop as body, so `continue a`
    // reaches the loop itself. The pointers refer to strings in the syntax tree, which has to
    // outlive the call.
    std::vector<const std::string*> labels{&labelled.label};
    const Stmt* body = labelled.body.get();
    while (const auto* nested = body->as<StmtLabelled>()) {
        labels.push_back(&nested->label);
        body = nested->body.get();
    }
    StmtCompletion completion;
    // Switches and loops are entered directly because exec_stmt has no way to hand them the
    // labels.
    if (const auto* statement = body->as<StmtSwitch>()) {
        completion = exec_switch(*statement, labels, env);
    } else if (is_loop(*body)) {
        completion = exec_loop(*this, *body, labels, env);
    } else {
        completion = exec_stmt(*body, env);
    }
    // A jump aimed at one of the collected labels stops here: `a: { break a; }` completes
    // normally.
    if (ends_labelled(completion.kind, completion.label, labels)) return StmtCompletion::normal();
    return completion;
}

StmtCompletion Interpreter::exec_switch(const StmtSwitch& statement, std::span<const std::string* const> labels,
                                        EnvId env) {
    // Evaluated in the outer environment, so the discriminant cannot see names the cases declare.
    JsValue discriminant = JS_TRY_COMPLETION(eval_expr(*statement.discriminant, env));
    EnvId block_env = envs.new_declarative_env(env);
    const EnvReleaseGuard release(envs, block_env);
    // All clauses share one environment and are declared before any test runs. A `let` in a clause
    // that is not selected is therefore visible in the others, but uninitialized.
    for (const SwitchCase& c : statement.cases) JS_TRY_COMPLETION(instantiate_block_declarations(c.body, block_env));

    const std::size_t count = statement.cases.size();
    // A clause without a test is the default. Tests run in block_env and compare strictly, so
    // `switch (1)` does not select `case "1"`.
    const std::optional<std::size_t> start = JS_TRY_COMPLETION(select_case(
        count, [&](std::size_t i) { return statement.cases[i].test != nullptr; },
        [&](std::size_t i) -> JsExpected<bool> {
            return JsValue::strict_equals(JS_TRY(eval_expr(*statement.cases[i].test, block_env)), discriminant);
        }));
    if (!start) return StmtCompletion::normal();

    // Execution falls through from the selected clause: with start 1 and count 3, clause 1 runs
    // and then clause 2, unless something such as a `break` ends the run first.
    auto run_cases = [&] {
        return run_cases_from(
            *start, count, [&](std::size_t i) { return run_statement_list(statement.cases[i].body, block_env); },
            labels);
    };
    // One `using` in any clause puts the whole run of clauses under a single disposal scope, so
    // resources stay open across a fall-through.
    const bool declares_resources = std::any_of(statement.cases.begin(), statement.cases.end(), [](const SwitchCase& c) {
        return declares_using(c.body);
    });
    if (declares_resources) return with_disposal_scope(*this, run_cases);
    return run_cases();
}

StmtCompletion Interpreter::exec_try(const StmtTry& statement, EnvId env) {
    StmtCompletion result = exec_block(statement.block, env);
    // The handler's result replaces the block's, so an error or return from the catch clause is
    // what the finally block then finds. Completions that catches() turns down skip the handler.
    if (statement.handler && catches(result))
        result = run_catch_clause(statement.handler_param.get(), *statement.handler, *result.error, env);
    if (!statement.finalizer) return result;
    // The finally block runs in the outer environment, without the catch parameter. In `try {
    // return 1; } finally { return 2; }` the second return wins.
    return after_finally(std::move(result), exec_block(*statement.finalizer, env));
}

StmtCompletion Interpreter::run_catch_clause(const Pattern* param, std::span<const Stmt> body,
                                             const EngineError& error, EnvId env) {
    // This environment holds just the parameter; exec_block may nest another for the names the
    // body declares. A clause written `catch { }` has a null param and binds nothing.
    EnvId catch_env = envs.new_declarative_env(env);
    const EnvReleaseGuard release(envs, catch_env);
    if (param) {
        JsValue value = JS_TRY_COMPLETION(thrown_value(error));
        JS_TRY_COMPLETION(bind_catch_parameter(*param, std::move(value), catch_env));
    }
    return exec_block(body, catch_env);
}

JsExpected<void> Interpreter::bind_catch_parameter(const Pattern& param, JsValue value, EnvId env) {
    return bind_catch_pattern(*this, param, std::move(value), env);
}

}  // namespace js
