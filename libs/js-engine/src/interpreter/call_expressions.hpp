#pragma once
// Member and call expressions: whole chains with their optional links,
// method calls with their `this`, `super` property reads and super method
// calls, and the super(...) call of a derived class constructor.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "interpreter/sub_expressions.hpp"

namespace js {

// The key of a member expression's property: a name, or a computed value
// (a Symbol stays a symbol, anything else goes through ToString). A private
// name is refused with SyntaxError "private class elements are not yet
// supported": private members are read through private_get.
JsExpected<PropertyKey> eval_member_key(Interpreter& interp, const MemberProp& property, EnvId env,
                                        const SubExpressions& sub);
// The key a computed member's evaluated `key` names: a Symbol stays a
// symbol, anything else goes through ToString.
JsExpected<PropertyKey> member_key_of(Interpreter& interp, const JsValue& key);

// `base[key]` of a computed member whose key is evaluated and not yet
// converted: an array index is read as a number, a symbol as itself.
JsResult read_computed_member(Interpreter& interp, const JsValue& base, const JsValue& key);

// TypeError "<callee> is not a function (got <type>)" of a call whose
// callee `callee` evaluated to `value` ("super.<key> is not a function"
// for a named `super` method).
JsResult not_a_function(Interpreter& interp, const Expr& callee, const JsValue& value);

// super[key] from `env`: read from the home object's prototype with the
// current `this` as the receiver of getters.
JsResult super_get(Interpreter& interp, std::string_view key, EnvId env);

// The Reference of a `super.key` or `super[key]` target from `env`:
// SyntaxError "'super' keyword unexpected here" outside a method.
JsExpected<Reference> super_reference(Interpreter& interp, std::string key, EnvId env);
// GetValue and PutValue of such a reference. A write runs a setter found
// from the prototype with `this` as its receiver, and otherwise gives
// `this` the property; in strict code a refused write is a TypeError.
JsResult super_reference_get(Interpreter& interp, const Reference::Super& reference);
JsExpected<void> super_reference_put(Interpreter& interp, const Reference::Super& reference, JsValue value,
                                     bool strict);

// super(...) once its arguments are evaluated: the parent class builds (or
// initialises) the instance, which becomes `this`, then the class's
// instance elements are installed on it.
JsResult super_construct(Interpreter& interp, std::vector<JsValue> args, EnvId env);

// The method and `this` of a call `super.key(...)`; the call refuses a
// method that is no function once its arguments have run, with
// not_a_super_method.
struct SuperMethod {
    JsValue function;
    JsValue this_value;
};
JsExpected<SuperMethod> super_method(Interpreter& interp, const JsString& key, EnvId env);
// TypeError "super.<key> is not a function".
JsResult not_a_super_method(const JsString& key);

// Whether `env` lies inside a `with` body, where a call by a name takes the
// object that holds the name as its `this`. Every call by a name asks.
inline bool in_with_body(const Interpreter& interp, EnvId env) {
    return interp.envs.contains(env) && interp.envs.records[env].within_object_env;
}
// The callee of a call by `name` inside a `with` body, with the step its
// node would take, and in `this_value` the call's `this`: the object of the
// `with` that holds the name, left as it is when a record without one does.
JsResult with_callee(Interpreter& interp, const ExprIdentifier& name, EnvId env, JsValue& this_value);

// How a callee is named in "... is not a function": an identifier's name
// (not a lowering temporary's), a named member's property name, else
// "expression".
std::string expr_display_name(const Expr& expr);

}  // namespace js
