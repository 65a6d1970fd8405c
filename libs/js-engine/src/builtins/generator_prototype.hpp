#pragma once
// The next (interpreter/generators.hpp), return and throw natives of %GeneratorPrototype% and
// %AsyncGeneratorPrototype%: thin callers of the generator protocol.

#include <span>

#include "interpreter/generators.hpp"
#include "interpreter/interpreter.hpp"

namespace js {

JsResult generator_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult generator_prototype_throw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult async_generator_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_generator_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_generator_prototype_throw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Defines next, return and throw (length 1, w-c) on the two prototypes,
// which the set-up made before this step.
void init_generator_prototypes(Interpreter& interp);

}  // namespace js
