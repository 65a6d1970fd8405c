#pragma once
// The nine error kinds: Error and its prototype, the six plain kinds, and
// SuppressedError; Error.isError, the stack accessor and
// Error.prototype.toString.
//
// An error's message is its first argument's display text, never its
// ToString: making an error runs no script (a cause getter aside) and
// cannot fail on the message.

#include <optional>
#include <span>
#include <string_view>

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

// A plain error from (message, options): the given prototype (the kind's
// intrinsic one, or a construction's from its new.target), internal kind
// Error, an own "message" when the first argument is present and not
// undefined, then the cause from a second argument.
JsResult error_from_arguments(Interpreter& interp, std::span<const JsValue> args, ObjId prototype);
// An AggregateError from (errors, message, options) with the given
// prototype: the errors are collected first (an iteration error makes
// nothing), then own "message" (when given), "errors" (a new array of them)
// and "cause" (from options).
JsResult aggregate_error_from_arguments(Interpreter& interp, std::span<const JsValue> args, ObjId prototype);
// An AggregateError with the intrinsic prototype holding `errors`, as
// Promise.any rejects with it. RangeError "Invalid array length" when the
// errors would not fit an array.
JsExpected<ObjId> aggregate_error_set_errors(Interpreter& interp, std::vector<JsValue> errors,
                                             std::optional<std::string_view> message);
// A SuppressedError from (error, suppressed, message) with the given
// prototype: own "message" (when given), "error", "suppressed".
JsResult suppressed_error_from_arguments(Interpreter& interp, std::span<const JsValue> args, ObjId prototype);
// A SuppressedError with the intrinsic prototype, as the disposal of
// resources raises it.
JsExpected<ObjId> make_suppressed_error(Interpreter& interp, JsValue error, JsValue suppressed,
                                        std::optional<std::string_view> message);
// Installs "cause" (w-c) on `error` when `options` is an object that has
// or inherits "cause" (found without traps); the value is read with its
// getter, whose error propagates.
JsExpected<void> install_error_cause(Interpreter& interp, ObjId error, const JsValue& options);

// The error prototypes and constructors, in the order of their bindings:
// Error, TypeError, RangeError, ReferenceError, SyntaxError, URIError,
// EvalError, AggregateError, SuppressedError.
void init_errors(Interpreter& interp);

}  // namespace js
