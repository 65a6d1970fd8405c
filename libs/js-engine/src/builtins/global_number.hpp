#pragma once
// The text and number algorithms of the global parseInt, parseFloat, isNaN
// and isFinite (also behind Number.parseInt and Number.parseFloat). None of
// them runs user code or fails: arguments become numbers without
// ToPrimitive, and unusable text gives NaN.

#include <optional>
#include <string_view>

#include "js/value.hpp"

namespace js {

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
