#pragma once
// The next, return and throw natives of %GeneratorPrototype% and
// %AsyncGeneratorPrototype%: thin callers of the generator protocol. The
// iterator step of the realm set-up installs them.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult generator_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult generator_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult generator_prototype_throw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult async_generator_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_generator_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_generator_prototype_throw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
