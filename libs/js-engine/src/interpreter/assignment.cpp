// Assignment targets and assignment expressions.

#include "interpreter/assignment.hpp"

#include <string>
#include <utility>

#include "interpreter/call_expressions.hpp"
#include "interpreter/classes.hpp"


namespace js {

// Turns the left side of an assignment into a Reference that is read or written later, and tells
// whether the right side is a function or class without a name of its own. Operands go through the
// caller's `sub`, the object before a computed key, and the first failure ends the evaluation.
// `assign_to` relies on the name test to decide whether a stored function takes the identifier's
// name.
bool is_anonymous_definition(const Expr& expr) {
    if (const auto* function = expr.as<ExprFunction>()) return !function->name;
    if (const auto* klass = expr.as<ExprClass>()) return !klass->name;
    return false;
}

JsExpected<Reference> eval_assignment_target(Interpreter& interp, const Expr& target, EnvId env,
                                             const SubExpressions& sub) {
    // Nothing is looked up yet: the Reference holds the node alone, and the environment comes in
    // when it is read or written.
    if (const auto* identifier = target.as<ExprIdentifier>()) return Reference::identifier(*identifier);
    const auto* member = target.as<ExprMember>();
    if (!member) return syntax_error("invalid assignment target");
    if (member->object->is<ExprSuper>()) {
        std::string key;
        if (const auto* named = member->property.as<MemberPropNamed>()) {
            key = named->name;
        } else if (const auto* computed = member->property.as<MemberPropComputed>()) {
            // A super Reference keeps its key as text, so the key is converted here, unlike the
            // raw key an ordinary computed member keeps below.
            JsValue value = JS_TRY(sub(interp, *computed->expr, env));
            key = JS_TRY(interp.to_string(value)).str();
        } else {
            return private_elements_refused();
        }
        return super_reference(interp, std::move(key), env);
    }
    JsValue base = JS_TRY(sub(interp, *member->object, env));
    if (const auto* named = member->property.as<MemberPropNamed>())
        return Reference::named(std::move(base), *named);
    if (const auto* computed = member->property.as<MemberPropComputed>()) {
        JsValue key = JS_TRY(sub(interp, *computed->expr, env));
        return Reference::computed(std::move(base), std::move(key));
    }
    // Named and computed are ruled out above, so the unchecked dereference relies on private being
    // the only kind left.
    return Reference::private_name(std::move(base), member->property.as<MemberPropPrivate>()->name);
}

}  // namespace js
