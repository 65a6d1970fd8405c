#pragma once
// Assignment: the evaluated form of an assignment target (a Reference) and
// the plain, compound and logical assignment expressions. An object or
// array literal on the left of `=` destructures (destructuring.hpp).

#include "interpreter/interpreter.hpp"

namespace js {

// The Reference of an identifier or member target. The base and a computed
// key are evaluated now, the key is not yet converted; `a?.b` is taken as
// `a.b`. Anything else is SyntaxError "invalid assignment target".
JsExpected<Reference> eval_assignment_target(Interpreter& interp, const Expr& target, EnvId env);

// Evaluates an assignment expression; its value is the value stored (or,
// for a short-circuited logical assignment, the value read).
JsResult eval_assignment(Interpreter& interp, const ExprAssign& assign, EnvId env);

// Whether `expr` is a function or class expression without a name of its
// own, which takes the name of the binding it is stored in.
bool is_anonymous_definition(const Expr& expr);

}  // namespace js
