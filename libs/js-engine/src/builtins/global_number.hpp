#pragma once
// The text and number algorithms of the global parseInt, parseFloat, isNaN
// and isFinite (also behind Number.parseInt and Number.parseFloat). None of
// them runs user code or fails: arguments become numbers without
// ToPrimitive, and unusable text gives NaN.

#include <optional>
#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "js/value.hpp"

namespace js {

// The natives; parseInt and parseFloat also run Number.parseInt and
// Number.parseFloat, which are function objects of their own.
JsResult parse_int_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult parse_float_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult is_nan_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult is_finite_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Makes parseInt (length 2), parseFloat, isNaN and isFinite (length 1) and
// declares a global binding for each, in that order.
void init_global_number_functions(Interpreter& interp);

// The set-up's step of global functions: the four above, then the four URI
// functions (uri.hpp).
void init_global_functions(Interpreter& interp);

// The number value of an argument without calling user code (the same
// conversion serves every Math function): absent (nullptr), undefined,
// objects, functions, symbols and BigInts give NaN; null +0; true 1, false
// +0; a number itself; a string its StringToNumber value.
double plain_number_value(const JsValue* value);

// parseInt over `text` (the argument's display text). `radix` is the
// plain number value of the second argument, or nullopt when fewer than
// two arguments were passed. The digits' value is rounded once to the
// nearest double (ties to even), whatever their number and radix.
double parse_int(std::string_view text, std::optional<double> radix);

// parseFloat over `text`: the longest decimal prefix after leading white
// space, correctly rounded; "Infinity" with an optional sign; else NaN.
double parse_float(std::string_view text);

}  // namespace js
