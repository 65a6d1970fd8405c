#pragma once
// Number formatting beyond the plain decimal text of number_to_string: text
// in another radix and the fixed, exponential and precision forms of
// Number.prototype. Digits of the three forms are the exact binary value
// of the double rounded at the last requested digit, a tie going to the
// larger magnitude.
//
// The functions that take an argument already converted by
// ToIntegerOrInfinity check its range and answer the RangeError with its
// exact text; the caller has done the this-value check and, for
// toExponential and toPrecision, must not convert the argument at all when
// the number is NaN or infinite (those answer number_to_string first).

#include <optional>
#include <string>

#include "js/engine_error.hpp"

namespace js {

// Number.prototype.toString with a radix argument: RangeError "toString()
// radix must be an integer between 2 and 36" outside 2..36 (infinities
// included), number_to_string for 10, else number_to_string_radix.
JsExpected<std::string> number_to_string_with_radix(double x, double radix);

// Digits of x in `radix` (2 to 36, not 10): the integer part by repeated
// fmod and division of doubles, then the fewest fraction digits that read
// back as x (the closest of them), worked out exactly; a non-zero fraction
// never writes as zeros alone.
std::string number_to_string_radix(double x, int radix);

// Number.prototype.toFixed: RangeError "toFixed() digits argument must be
// between 0 and 100"; "NaN"; number_to_string from 1e21 up; else plain
// decimal with exactly that many fraction digits.
JsExpected<std::string> number_to_fixed(double x, double fraction_digits);

// Number.prototype.toExponential: the shortest round-trip digits without an
// argument, else RangeError "toExponential() argument must be between 0 and
// 100" or exactly that many fraction digits ("1.5e+3", "0e+0").
JsExpected<std::string> number_to_exponential(double x, std::optional<double> fraction_digits);

// Number.prototype.toPrecision with an argument: RangeError "toPrecision()
// argument must be between 1 and 100", else that many significant digits,
// in exponential form when the rounded exponent is below −6 or at least
// the precision.
JsExpected<std::string> number_to_precision(double x, double precision);

}  // namespace js
