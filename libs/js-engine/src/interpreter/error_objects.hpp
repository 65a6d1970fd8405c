#pragma once
// Making error objects from arguments: the plain kinds, AggregateError and
// SuppressedError, and the cause option. The error constructors, Promise.any
// and the disposal of resources all make their errors here.
//
// An error's message is its first argument's display text, never its
// ToString: making an error runs no script (a cause getter aside) and
// cannot fail on the message.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// A plain error from (message, options): the given prototype (the kind's
// intrinsic one, or a construction's from its new.target), internal kind
// Error, an own "message" when the first argument is present and not
// undefined, then the cause from a second argument.
JsResult error_from_arguments(Interpreter& interp, std::span<const JsValue> args, std::optional<ObjId> prototype);
// An AggregateError from (errors, message, options) with the given
// prototype: the errors are collected first (an iteration error makes
// nothing), then own "message" (when given), "errors" (a new array of them)
// and "cause" (from options). RangeError "Invalid array length" when the
// errors would not fit an array.
JsResult aggregate_error_from_arguments(Interpreter& interp, std::span<const JsValue> args, ObjId prototype);
// A SuppressedError from (error, suppressed, message) with the given
// prototype: own "message" (when given), "error", "suppressed".
JsResult suppressed_error_from_arguments(Interpreter& interp, std::span<const JsValue> args, ObjId prototype);
// An AggregateError with the intrinsic prototype holding `errors`, as
// Promise.any rejects with it. RangeError "Invalid array length" when the
// errors would not fit an array.
JsExpected<ObjId> aggregate_error_set_errors(Interpreter& interp, std::vector<JsValue> errors,
                                             std::optional<std::string_view> message);
// A SuppressedError with the intrinsic prototype, as the disposal of
// resources raises it: own "message" (when given), "error", "suppressed".
JsExpected<ObjId> make_suppressed_error(Interpreter& interp, JsValue error, JsValue suppressed,
                                        std::optional<std::string_view> message);
// Installs "cause" (w-c) on `error` when `options` is an object that has
// or inherits "cause" (found without traps); the value is read with its
// getter, whose error propagates.
JsExpected<void> install_error_cause(Interpreter& interp, ObjId error, const JsValue& options);

}  // namespace js
