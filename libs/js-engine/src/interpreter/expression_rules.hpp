#pragma once
// Rules of expression kinds with little logic of their own, past the
// evaluation of their operands: shared by the flat form and the stepper.

#include <cstdint>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// A BigInt literal's value, made anew at each evaluation: RangeError
// "BigInt literal is too large" past the engine's BigInt limit.
JsResult eval_bigint_literal(const ExprBigInt& literal);
// A new RegExp object over the pattern the parse compiled.
JsResult eval_regexp_literal(Interpreter& interp, const ExprRegExp& literal);
// `new.target` from `env` (undefined outside a construction).
JsResult eval_new_target(Interpreter& interp, EnvId env);
// `#name in object` once the name resolved to `id` and the object is in.
JsResult private_in_value(Interpreter& interp, std::uint32_t id, const JsValue& object);
// A spread argument: appends what iterating `iterable` yields to an
// argument list, held to the limit of an array's length.
JsExpected<void> append_spread_argument(Interpreter& interp, const JsValue& iterable, std::vector<JsValue>& values);
// The SyntaxError of a kind evaluated where it has no value of its own
// (a spread, `super`, `yield`, `await`).
JsResult misplaced_expression(ExprKind kind);

}  // namespace js
