#pragma once
// Function.prototype, the Function constructor and the global eval.
//
// The engine compiles no source text at run time: eval, Function and the
// generator, async and async-generator function constructors share one
// native, refuse_dynamic_code, which throws before it looks at anything it
// was given.

#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"

namespace js {

inline constexpr std::string_view k_dynamic_code_refusal =
    "dynamic code generation (eval / Function) is denied by the security policy (C2)";

JsResult function_prototype_call(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult function_prototype_apply(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult function_prototype_bind(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult function_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// %ThrowTypeError%: the getter and setter of "caller" and "arguments".
JsResult throw_type_error(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// eval, Function and the function-family constructors.
JsResult refuse_dynamic_code(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The members of %Function.prototype% up to "arguments" ("constructor"
// comes with Function).
void init_function_prototype(Interpreter& interp);
// The global eval: a native that is not a constructor.
void init_eval(Interpreter& interp);
// Function: a native linked with %Function.prototype%; the end of the
// set-up makes it a constructor.
void init_function_constructor(Interpreter& interp);

}  // namespace js
