// The loop statements. Every body statement charges a step, so an endless
// loop ends with the step limit.

#include "interpreter/loops.hpp"

#include <utility>
#include <vector>

#include "interpreter/activation_plan.hpp"
#include "interpreter/deferred_iterator.hpp"
#include "interpreter/destructuring.hpp"
#include "interpreter/disposal.hpp"
#include "interpreter/flat_expressions.hpp"
#include "interpreter/for_in_keys.hpp"
#include "interpreter/iteration.hpp"
#include "interpreter/block_declarations.hpp"

namespace js {

namespace {

using Labels = std::span<const std::string* const>;

// The value of a for-in or for-of head's expression.
JsResult eval_head_expression(Interpreter& interp, const FlatStmt& node, std::optional<DeclKind> kind,
                              const ForTarget& left, EnvId env) {
    return in_head_scope(interp, kind, left, env, node.plan,
                         [&](EnvId at) { return run_flat_expression(interp, *node.first, at); });
}

// One for-in or for-of iteration: a fresh environment below the loop's,
// the head bound in it (its operands run by `operands`), then the body.
StmtCompletion run_iteration(Interpreter& interp, const FlatStmt& node, std::optional<DeclKind> kind,
                             const ForTarget& left, const SubExpressions& operands, JsValue value, EnvId env) {
    const EnvId iteration_env = interp.envs.new_declarative_env(env);
    const EnvReleaseGuard release(interp.envs, iteration_env);
    if (!is_using(kind)) {
        JS_TRY_COMPLETION(bind_loop_head_value(interp, kind, left, std::move(value), iteration_env, operands, node.plan));
        return run_flat_statement_node(interp, *node.body, iteration_env);
    }
    // Each iteration's resource is disposed before the next value is taken.
    return with_disposal_scope(interp, [&]() -> StmtCompletion {
        JS_TRY_COMPLETION(bind_loop_head_value(interp, kind, left, value, iteration_env, operands, node.plan));
        const DisposalHint hint = kind == DeclKind::Using ? DisposalHint::SyncDispose : DisposalHint::AsyncDispose;
        JS_TRY_COMPLETION(add_disposable_resource(interp, interp.disposal_scopes.back(), value, hint));
        return run_flat_statement_node(interp, *node.body, iteration_env);
    });
}

}  // namespace

std::optional<EnvId> new_head_dead_zone(Interpreter& interp, std::optional<DeclKind> kind, const ForTarget& left,
                                        EnvId env, std::shared_ptr<const BlockPlan>& plan) {
    const auto* pattern = left.as<ForTargetPattern>();
    if (!pattern || (kind != DeclKind::Let && kind != DeclKind::Const)) return std::nullopt;
    const EnvId tdz_env = interp.envs.new_declarative_env(env);
    // Laid out from the head's plan, every name an uninitialised mutable
    // binding, as declaring them one by one makes them.
    if (!interp.envs.lay_out(tdz_env, pattern_plan(plan, *kind, *pattern->pattern).layout)) {
        for (std::string_view name : bound_names(*pattern->pattern))
            interp.envs.declare_binding(tdz_env, name, true, false, JsValue::undefined());
    }
    return tdz_env;
}

JsExpected<std::vector<JsString>> for_in_key_list(Interpreter& interp, const JsValue& value) {
    if (interp.proxy_id_of(value)) return for_in_keys_proxy(interp, value);
    if (value.is_object()) return for_in_keys(interp, value.as_object());
    // A function's keys are those of the object holding its own properties
    // (F.x = 1, a class's static fields) and of its prototype chain.
    if (value.is_function()) return for_in_keys(interp, JS_TRY(interp.function_object(value.as_function())));
    // Primitives enumerate nothing.
    return std::vector<JsString>();
}

StmtCompletion exec_for_in(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtForIn& loop = *node.source->as<StmtForIn>();
    const Labels labels = node.labels;
    const SubExpressions operands = flat_sub_expressions(*node.operands);
    JsValue value = JS_TRY_COMPLETION(eval_head_expression(interp, node, loop.kind, loop.left, env));
    auto iterate = [&](JsValue key) {
        return after_loop_body(run_iteration(interp, node, loop.kind, loop.left, operands, std::move(key), env), labels);
    };
    if (value.is_string()) {
        // A string's keys are its code-point indices; made one at a time, so
        // a long string costs no key list.
        const std::size_t length = value.as_string().length();
        for (std::size_t index = 0; index < length; ++index)
            if (std::optional<StmtCompletion> end = iterate(JsValue::string(std::to_string(index)))) return *end;
        return StmtCompletion::normal();
    }
    std::vector<JsString> keys = JS_TRY_COMPLETION(for_in_key_list(interp, value));
    for (JsString& key : keys)
        if (std::optional<StmtCompletion> end = iterate(JsValue::string(std::move(key)))) return *end;
    return StmtCompletion::normal();
}

StmtCompletion close_iterator_and_end(Interpreter& interp, const JsValue& iterator, StmtCompletion end) {
    if (end.is_abrupt())
        return StmtCompletion::abrupt(iterator_close_after_error(interp, iterator, std::move(*end.error)));
    JsResult closed = iterator_close(interp, iterator, JsValue::undefined());
    if (!closed) return StmtCompletion::abrupt(std::move(closed).error());
    return end;
}

StmtCompletion exec_for_of(Interpreter& interp, const FlatStmt& node, EnvId env) {
    const StmtForOf& loop = *node.source->as<StmtForOf>();
    const Labels labels = node.labels;
    const SubExpressions operands = flat_sub_expressions(*node.operands);
    JsValue value = JS_TRY_COMPLETION(eval_head_expression(interp, node, loop.kind, loop.left, env));
    auto iterate = [&](JsValue item) {
        return after_loop_body(run_iteration(interp, node, loop.kind, loop.left, operands, std::move(item), env), labels);
    };

    if (value.is_string()) {
        const JsString text = value.as_string();
        for (std::size_t index = 0; index < text.length(); ++index)
            if (std::optional<StmtCompletion> end = iterate(JsValue::string(JsString::from_code_point(text.at(index)))))
                return *end;
        return StmtCompletion::normal();
    }
    JsValue iterator;
    if (value.is_object() && interp.objects.record(value.as_object()).elements) {
        // The array's own iteration, unless a script replaced its @@iterator
        // or the array iterator's `next`, which are then run as written.
        const std::uint32_t method = JS_TRY_COMPLETION(interp.iterator_method_of(value));
        if (realm_array_iteration_in_place(interp, method, value)) {
            const ObjId array = value.as_object();
            // The length is read again before every iteration: the body, or
            // a getter, may change it.
            for (std::uint64_t index = 0;; ++index) {
                std::optional<JsValue> item = JS_TRY_COMPLETION(array_iteration_value(interp, array, index));
                if (!item) return StmtCompletion::normal();
                std::optional<StmtCompletion> end = iterate(std::move(*item));
                if (!end) continue;
                // Leaving early closes the iterator, when a script gave it a
                // "return" to call.
                if (array_iterator_closes_without_script(interp)) return *end;
                return close_iterator_and_end(interp, make_array_iterator_at(interp, array, index + 1), std::move(*end));
            }
        }
        iterator = JS_TRY_COMPLETION(interp.call_iterator_method(value, method));
    } else {
        iterator = JS_TRY_COMPLETION(interp.get_iterator(value));
    }
    for (;;) {
        // An error of `next` itself leaves the iterator open.
        std::optional<JsValue> item = JS_TRY_COMPLETION(iterator_next(interp, iterator));
        if (!item) return StmtCompletion::normal();
        if (std::optional<StmtCompletion> end = iterate(std::move(*item)))
            return close_iterator_and_end(interp, iterator, std::move(*end));
    }
}

std::optional<StmtCompletion> after_loop_body(StmtCompletion body, std::span<const std::string* const> labels) {
    switch (loop_step(body.kind, body.label, labels)) {
    case LoopStep::Next: return std::nullopt;
    case LoopStep::End: return StmtCompletion::normal();
    case LoopStep::Leave: break;
    }
    return body;
}

bool is_loop(const Stmt& stmt) {
    switch (stmt.kind()) {
    case StmtKind::While:
    case StmtKind::DoWhile:
    case StmtKind::For:
    case StmtKind::ForIn:
    case StmtKind::ForOf: return true;
    default: return false;
    }
}

JsExpected<void> exec_for_init(Interpreter& interp, const ForInit& init, EnvId env, const SubExpressions& sub,
                               std::shared_ptr<const BlockPlan>& plan) {
    if (const auto* expression = init.as<ForInitExpression>()) {
        JS_TRY(sub(interp, *expression->expr, env));
        return {};
    }
    const ForInitDeclaration& declaration = *init.as<ForInitDeclaration>();
    if (declaration.kind != DeclKind::Var) {
        // The loop's record is new: laid out from the head's plan at once.
        if (!lay_out_lexical(interp, declarators_plan(plan, declaration.kind, declaration.declarations), env))
            JS_TRY(interp.create_var_bindings(declaration.kind, declaration.declarations, env));
    }
    return bind_declarations(interp, declaration.kind, declaration.declarations, env, sub);
}

bool has_per_iteration_bindings(const StmtFor& loop) {
    if (!loop.init) return false;
    const auto* declaration = loop.init->as<ForInitDeclaration>();
    // A constant cannot change, so one record for every iteration is
    // already what copies would give.
    return declaration && declaration->kind == DeclKind::Let;
}

JsExpected<void> bind_loop_head_value(Interpreter& interp, std::optional<DeclKind> kind, const ForTarget& target,
                                      JsValue value, EnvId env, const SubExpressions& sub,
                                      std::shared_ptr<const BlockPlan>& plan) {
    if (const auto* expression = target.as<ForTargetExpression>()) {
        const Expr& expr = *expression->expr;
        if (expr.is<ExprObject>() || expr.is<ExprArray>()) return assign_pattern(interp, expr, std::move(value), env, sub);
        if (const auto* identifier = expr.as<ExprIdentifier>()) return interp.write_identifier(*identifier, std::move(value), env);
        return assign_to_target(interp, expr, std::move(value), env, sub);
    }
    const ForTargetPattern& head = *target.as<ForTargetPattern>();
    const Pattern& pattern = *head.pattern;
    if (!kind) {
        // A head without a declaration holds a pattern only for a plain name.
        if (const auto* identifier = pattern.as<PatternIdentifier>())
            return interp.set_mutable_binding(identifier->name, std::nullopt, std::move(value), env);
        return {};
    }
    if (*kind == DeclKind::Var) return bind_pattern(interp, pattern, std::move(value), BindingInit::Assign, env, sub);
    // Each iteration's record is new: laid out from the head's plan at once.
    if (!lay_out_lexical(interp, pattern_plan(plan, *kind, pattern), env)) {
        for (std::string_view name : bound_names(pattern))
            interp.envs.declare_binding(env, name, *kind == DeclKind::Let, false, JsValue::undefined());
    }
    return bind_pattern(interp, pattern, std::move(value), BindingInit::Initialize, env, sub);
}

}  // namespace js
