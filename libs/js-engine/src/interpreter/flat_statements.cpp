// The flat form's rules for jumps, `with`, class declarations, labels
// around other statements, declarations with patterns or resources,
// statements run in a disposal scope and a for loop's declared head (see
// flat_statements.hpp). Their operands are flat nodes; what lies past the
// dispatch is the shared services (bindings, destructuring, disposal).

#include "interpreter/flat_statements.hpp"

#include <utility>

#include "interpreter/activation_plan.hpp"
#include "interpreter/assignment.hpp"
#include "interpreter/classes.hpp"
#include "interpreter/destructuring.hpp"
#include "interpreter/disposal.hpp"
#include "interpreter/flat_expressions.hpp"
#include "interpreter/loops.hpp"

namespace js {

namespace {

JsResult no_operand(Interpreter&, const void*, const Expr&, EnvId) {
    return Interpreter::internal_error("a sub-expression without its node");
}

// The sub-expressions a holder keeps nodes for; without one, a rule meets
// none.
SubExpressions operands_of(const FlatExpr* holder) {
    return holder ? flat_sub_expressions(*holder) : SubExpressions(&no_operand, nullptr);
}

// A declarator's initialiser, named after a plain target when it is an
// anonymous function or class.
JsResult declarator_value(Interpreter& interp, const Declarator& declarator, const FlatExpr* init,
                          const PatternIdentifier* identifier, EnvId env) {
    if (!declarator.init) return JsValue::undefined();
    JsValue value = JS_TRY(run_flat_expression(interp, *init, env));
    if (identifier && is_anonymous_definition(*declarator.init)) interp.set_function_name(value, identifier->name);
    return value;
}

// As bind_declarations, each initialiser from its node, each name found
// through its memo in `own_slots` (one per declarator).
JsExpected<void> bind_flat_declarators(Interpreter& interp, DeclKind kind, std::span<const Declarator> declarators,
                                       std::span<const FlatExpr* const> initialisers, const FlatExpr* operands,
                                       OwnSlotMemo* own_slots, EnvId env) {
    if (kind == DeclKind::Using || kind == DeclKind::AwaitUsing) {
        // As bind_using_declarations: the parser admits only plain names.
        const DisposalHint hint = kind == DeclKind::Using ? DisposalHint::SyncDispose : DisposalHint::AsyncDispose;
        for (std::size_t i = 0; i < declarators.size(); ++i) {
            const Declarator& declarator = declarators[i];
            const auto* identifier = declarator.target ? declarator.target->as<PatternIdentifier>() : nullptr;
            if (!identifier) return Interpreter::internal_error("a using declarator that is not a name");
            JsValue value = JS_TRY(declarator_value(interp, declarator, initialisers[i], identifier, env));
            interp.envs.initialize_binding(env, identifier->name, value, own_slots[i]);
            if (!interp.disposal_scopes.empty())
                JS_TRY(add_disposable_resource(interp, interp.disposal_scopes.back(), value, hint));
        }
        return {};
    }
    const BindingInit init = binding_init_for(kind);
    for (std::size_t i = 0; i < declarators.size(); ++i) {
        const Declarator& declarator = declarators[i];
        if (!declarator.target) return Interpreter::internal_error("a declarator without a target");
        const auto* identifier = declarator.target->as<PatternIdentifier>();
        if (identifier && kind == DeclKind::Var && !declarator.init) continue;
        JsValue value = JS_TRY(declarator_value(interp, declarator, initialisers[i], identifier, env));
        if (identifier && init == BindingInit::Initialize) {
            interp.envs.initialize_binding(env, identifier->name, std::move(value), own_slots[i]);
            continue;
        }
        JS_TRY(bind_pattern(interp, *declarator.target, std::move(value), init, env, operands_of(operands)));
    }
    return {};
}

}  // namespace

StmtCompletion flat_nothing_stmt(Interpreter&, const FlatStmt&, EnvId) { return StmtCompletion::normal(); }

StmtCompletion flat_break_stmt(Interpreter&, const FlatStmt& node, EnvId) {
    return jump_completion(StmtCompletion::Kind::Break, node.source->as<StmtBreak>()->label);
}

StmtCompletion flat_continue_stmt(Interpreter&, const FlatStmt& node, EnvId) {
    return jump_completion(StmtCompletion::Kind::Continue, node.source->as<StmtContinue>()->label);
}

StmtCompletion flat_with_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    JsValue value = JS_TRY_COMPLETION(run_flat_expression(interp, *node.first, env));
    JsValue object = JS_TRY_COMPLETION(interp.to_object(value));
    const EnvId with_env = interp.envs.new_object_env(env, std::move(object));
    const EnvReleaseGuard release(interp.envs, with_env);
    return run_flat_statement_node(interp, *node.body, with_env);
}

StmtCompletion flat_class_declaration_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtClassDeclaration& declaration = *node.source->as<StmtClassDeclaration>();
    // The maker gives every class declaration its holder of operands.
    if (!node.operands)
        return StmtCompletion::abrupt(Interpreter::internal_error("a class without its operands").error());
    const ClassCode& code = flat_class_code(*node.operands, declaration);
    JsValue constructor =
        JS_TRY_COMPLETION(make_class(interp, declaration, code, env, flat_sub_expressions(*node.operands)));
    interp.envs.initialize_binding(env, declaration.name ? std::string_view(*declaration.name) : std::string_view(),
                                   std::move(constructor), node.own_slots[0]);
    return StmtCompletion::normal();
}

// The statement runs with a step of its own; a break to one of the labels
// ends it normally (no continue can name a statement that is no loop).
StmtCompletion flat_labelled_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    StmtCompletion completion = run_flat_statement_node(interp, *node.body, env);
    if (ends_labelled(completion.kind, completion.label, node.labels)) return StmtCompletion::normal();
    return completion;
}

StmtCompletion flat_pattern_declaration_stmt(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtVariableDeclaration& declaration = *node.source->as<StmtVariableDeclaration>();
    JS_TRY_COMPLETION(bind_flat_declarators(interp, declaration.kind, declaration.declarations, node.initialisers,
                                            node.operands, node.own_slots.get(), env));
    return StmtCompletion::normal();
}

StmtCompletion flat_for_await_stmt(Interpreter&, const FlatStmt&, EnvId) {
    return StmtCompletion::abrupt(Interpreter::internal_error("for await outside an async body").error());
}

JsExpected<void> run_flat_for_declaration(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const ForInitDeclaration& declaration = *node.source->as<StmtFor>()->init->as<ForInitDeclaration>();
    if (declaration.kind != DeclKind::Var) {
        // The loop's record is new: laid out from the head's plan at once.
        const BlockPlan& plan = declarators_plan(node.plan, declaration.kind, declaration.declarations);
        if (!lay_out_lexical(interp, plan, env))
            JS_TRY(interp.create_var_bindings(declaration.kind, declaration.declarations, env));
    }
    return bind_flat_declarators(interp, declaration.kind, declaration.declarations, node.initialisers, node.operands,
                                 node.own_slots.get(), env);
}

StmtCompletion run_flat_statements_disposing(Interpreter& interp, std::span<const FlatStmt* const> statements,
                                             EnvId env) {
    return with_disposal_scope(interp, [&] { return run_flat_statements(interp, statements, env); });
}

}  // namespace js
