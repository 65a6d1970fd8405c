// Assignment targets and assignment expressions.

#include "interpreter/assignment.hpp"

#include <utility>

#include "interpreter/destructuring.hpp"
#include "interpreter/operators.hpp"

namespace js {

bool is_anonymous_definition(const Expr& expr) {
    if (const auto* function = expr.as<ExprFunction>()) return !function->name;
    if (const auto* klass = expr.as<ExprClass>()) return !klass->name;
    return false;
}

JsExpected<Reference> eval_assignment_target(Interpreter& interp, const Expr& target, EnvId env) {
    if (const auto* identifier = target.as<ExprIdentifier>()) return Reference::identifier(*identifier);
    const auto* member = target.as<ExprMember>();
    if (!member) return syntax_error("invalid assignment target");
    // `super.x` fails here: the evaluator refuses a bare `super`.
    JsValue base = JS_TRY(interp.eval_expr(*member->object, env));
    if (const auto* named = member->property.as<MemberPropNamed>())
        return Reference::named(std::move(base), *named);
    if (const auto* computed = member->property.as<MemberPropComputed>()) {
        JsValue key = JS_TRY(interp.eval_expr(*computed->expr, env));
        return Reference::computed(std::move(base), std::move(key));
    }
    return Reference::private_name(std::move(base), member->property.as<MemberPropPrivate>()->name);
}

namespace {

// The targets an assignment reads and writes: an identifier and a named
// member straight from their nodes, anything else through its Reference.
// Each reads and writes as get_value and put_value would for the Reference
// the target makes (put_value checks the environment first, and takes its
// strictness from it), without making one.
struct IdentifierTarget {
    const ExprIdentifier& node;
    JsResult get(Interpreter& interp, EnvId env) { return interp.read_identifier(node, env); }
    JsExpected<void> put(Interpreter& interp, JsValue value, EnvId env) {
        JS_TRY(interp.check_env(env));
        return interp.write_identifier(node, std::move(value), env);
    }
};

struct NamedMemberTarget {
    JsValue base;
    const MemberPropNamed& node;
    JsResult get(Interpreter& interp, EnvId) { return interp.get_member(base, node); }
    JsExpected<void> put(Interpreter& interp, JsValue value, EnvId env) {
        JS_TRY(interp.check_env(env));
        return interp.put_member(base, node, std::move(value), interp.envs.records[env].strict);
    }
};

struct ReferenceTarget {
    Reference reference;
    JsResult get(Interpreter& interp, EnvId env) { return interp.get_value(reference, env); }
    JsExpected<void> put(Interpreter& interp, JsValue value, EnvId env) {
        return interp.put_value(reference, std::move(value), env);
    }
};

template <class Target>
JsResult assign_to(Interpreter& interp, const ExprAssign& assign, Target& target, EnvId env) {
    switch (assign.op) {
    case AssignOp::Assign: {
        JsValue value = JS_TRY(interp.eval_expr(*assign.value, env));
        const auto* identifier = assign.target->as<ExprIdentifier>();
        if (assign.name_anonymous && identifier && is_anonymous_definition(*assign.value))
            interp.set_function_name(value, identifier->name);
        JS_TRY(target.put(interp, value, env));
        return value;
    }
    case AssignOp::And:
    case AssignOp::Or:
    case AssignOp::Nullish: {
        JsValue current = JS_TRY(target.get(interp, env));
        bool keep = false;
        if (assign.op == AssignOp::And) keep = !to_boolean(current);
        if (assign.op == AssignOp::Or) keep = to_boolean(current);
        if (assign.op == AssignOp::Nullish) keep = !current.is_nullish();
        // Short-circuited: the value is not evaluated and nothing is written.
        if (keep) return current;
        JsValue value = JS_TRY(interp.eval_expr(*assign.value, env));
        JS_TRY(target.put(interp, value, env));
        return value;
    }
    default: {
        JsValue old_value = JS_TRY(target.get(interp, env));
        JsValue operand = JS_TRY(interp.eval_expr(*assign.value, env));
        JsValue result = JS_TRY(apply_arithmetic_operator(interp, assign.op, old_value, operand));
        JS_TRY(target.put(interp, result, env));
        return result;
    }
    }
}

}  // namespace

JsResult eval_assignment(Interpreter& interp, const ExprAssign& assign, EnvId env) {
    if (assign.op == AssignOp::Assign && (assign.target->is<ExprObject>() || assign.target->is<ExprArray>())) {
        JsValue value = JS_TRY(interp.eval_expr(*assign.value, env));
        JS_TRY(assign_pattern(interp, *assign.target, value, env));
        return value;
    }
    if (const auto* identifier = assign.target->as<ExprIdentifier>()) {
        IdentifierTarget target{*identifier};
        return assign_to(interp, assign, target, env);
    }
    if (const auto* member = assign.target->as<ExprMember>()) {
        if (const auto* named = member->property.as<MemberPropNamed>()) {
            // As eval_assignment_target: the base first.
            NamedMemberTarget target{JS_TRY(interp.eval_expr(*member->object, env)), *named};
            return assign_to(interp, assign, target, env);
        }
    }
    ReferenceTarget target{JS_TRY(eval_assignment_target(interp, *assign.target, env))};
    return assign_to(interp, assign, target, env);
}

}  // namespace js
