#pragma once
// Assignment: the evaluated form of an assignment target (a Reference) and
// the plain, compound and logical assignment expressions. An object or
// array literal on the left of `=` destructures (destructuring.hpp).

#include <utility>

#include "interpreter/interpreter.hpp"
#include "interpreter/operators.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

// The Reference of an identifier or member target. The base and a computed
// key are evaluated now, the key is not yet converted; `a?.b` is taken as
// `a.b`. Anything else is SyntaxError "invalid assignment target".
JsExpected<Reference> eval_assignment_target(Interpreter& interp, const Expr& target, EnvId env,
                                             const SubExpressions& sub);

// Whether `expr` is a function or class expression without a name of its
// own, which takes the name of the binding it is stored in.
bool is_anonymous_definition(const Expr& expr);

// The targets an assignment reads and writes: an identifier and a named
// member straight from their nodes, anything else through its Reference.
// Each reads and writes as get_value and put_value would for the Reference
// the target makes (put_value checks the environment first, and takes its
// strictness from it), without making one.
struct IdentifierTarget {
    const ExprIdentifier& node;
    // The memo of a global name's slot (the site's node's).
    GlobalSlotMemo& memo;
    JsResult get(Interpreter& interp, EnvId env) { return interp.read_identifier(node, env, &memo); }
    JsExpected<void> put(Interpreter& interp, JsValue value, EnvId env) {
        JS_TRY(interp.check_env(env));
        return interp.write_identifier(node, std::move(value), env, &memo);
    }
};

struct NamedMemberTarget {
    JsValue base;
    const MemberPropNamed& node;
    // The site's cache (its node's).
    MemberSite& site;
    JsResult get(Interpreter& interp, EnvId) { return interp.get_member(base, node, site); }
    JsExpected<void> put(Interpreter& interp, JsValue value, EnvId env) {
        JS_TRY(interp.check_env(env));
        const bool strict = interp.envs.records[env].strict;
        return interp.put_member(base, node, std::move(value), strict, site);
    }
};

struct ReferenceTarget {
    Reference reference;
    JsResult get(Interpreter& interp, EnvId env) { return interp.get_value(reference, env); }
    JsExpected<void> put(Interpreter& interp, JsValue value, EnvId env) {
        return interp.put_value(reference, std::move(value), env);
    }
};

// The assignment `assign` into `target`, its value evaluated by
// `value_of()` when the operator calls for it.
template <class Target, class ValueOf>
JsResult assign_to(Interpreter& interp, const ExprAssign& assign, Target& target, EnvId env, ValueOf&& value_of) {
    switch (assign.op) {
    case AssignOp::Assign: {
        JsValue value = JS_TRY(value_of());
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
        JsValue value = JS_TRY(value_of());
        JS_TRY(target.put(interp, value, env));
        return value;
    }
    default: {
        JsValue old_value = JS_TRY(target.get(interp, env));
        JsValue operand = JS_TRY(value_of());
        JsValue result = JS_TRY(apply_arithmetic_operator(interp, assign.op, old_value, operand));
        JS_TRY(target.put(interp, result, env));
        return result;
    }
    }
}

}  // namespace js
