#pragma once
// The nine error kinds: Error and its prototype, the six plain kinds, and
// SuppressedError; Error.isError, the stack accessor and
// Error.prototype.toString. The error objects themselves are made by
// interpreter/error_objects.hpp.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// Called as a function, the seven plain kinds (Error, TypeError,
// RangeError, ReferenceError, SyntaxError, URIError, EvalError) answer
// error_from_arguments with their intrinsic prototype.
template <ErrorKind Kind>
JsResult error_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult aggregate_error_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult suppressed_error_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult error_is_error(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult error_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult error_prototype_stack_get(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult error_prototype_stack_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The error prototypes and constructors, in the order of their bindings:
// Error, TypeError, RangeError, ReferenceError, SyntaxError, URIError,
// EvalError, AggregateError, SuppressedError. Construction of the last two
// is registered with construct, so that their objects take new.target's
// prototype (a subclass keeps its own) rather than the intrinsic one.
void init_errors(Interpreter& interp);

}  // namespace js
