#pragma once
// The unary operators (`-`, `+`, `!`, `~`, `typeof`, `void`, `delete`) and
// the prefix and postfix `++` and `--`.
//
// `typeof` of a name that resolves nowhere answers "undefined" instead of
// failing, and `delete` works on the unevaluated operand: `delete x` of a
// declared name answers true and deletes nothing unless a `with` object
// holds the name.

#include "interpreter/interpreter.hpp"

namespace js {

JsResult eval_unary(Interpreter& interp, UnaryOp op, const Expr& operand, EnvId env);
// `op value` of an operand already evaluated, for every operator but
// `typeof` and `delete` (which look at the operand unevaluated).
JsResult apply_unary(Interpreter& interp, UnaryOp op, JsValue value);
JsResult eval_update(Interpreter& interp, UpdateOp op, bool prefix, const Expr& argument, EnvId env);

}  // namespace js
