#pragma once
// Number: the constructor called as a function, its constants and tests,
// and the methods of Number.prototype. Construction (new Number, a class
// extending Number) is done by the interpreter's construct operation, which
// recognises the constructor by its intrinsic slot; the formatting
// algorithms live in runtime/number_format.

#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"

namespace js {

// Number(value): +0 without an argument, else ToNumber of it.
JsResult number_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Tests of the first argument that never convert it.
JsResult number_is_integer_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult number_is_nan_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult number_is_finite_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult number_is_safe_integer_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Number.prototype methods.
JsResult number_to_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult number_to_fixed_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult number_to_precision_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult number_to_exponential_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult number_to_locale_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult number_value_of_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The number of a Number primitive or of a Number wrapper object; anything
// else is TypeError "Number.prototype.{method} called on a non-number
// value".
JsExpected<double> this_number_value(const Interpreter& interp, const JsValue& value, std::string_view method);

// %Number.prototype%: a Number wrapper holding +0 with the six methods;
// fills its intrinsic slot. Runs in the realm's run of prototypes.
void init_number_prototype(Interpreter& interp);

// The Number constructor: its slot, "prototype" (--c) and
// %Number.prototype%.constructor when that prototype exists, the eight
// constants, the four tests, Number.parseInt and Number.parseFloat, then
// the global binding "Number".
void init_number(Interpreter& interp);

}  // namespace js
