#pragma once
// The argument of the `round` methods of the time-bearing types: a unit
// name, or an options object holding roundingIncrement, roundingMode and
// smallestUnit (read in that order). Each caller then checks the unit and
// increment against its own limits.

#include <cstdint>

#include "interpreter/interpreter.hpp"
#include "temporal/options.hpp"

namespace js {

struct RoundArgument {
    TemporalUnit smallest_unit = TemporalUnit::Nanosecond;
    std::int64_t increment = 1;
    RoundingMode mode = RoundingMode::HalfExpand;
};

// A string is the smallest unit with increment 1 and halfExpand; an object
// is read as options (halfExpand when no mode is given). Errors: TypeError
// "round() requires a smallestUnit or options" (missing or undefined),
// "round() argument must be a string or an options object" (any other
// kind, a function included); RangeError "round() requires a smallestUnit"
// (an object without it), "invalid smallestUnit" (no unit name, "auto"
// included), and those of the option readers.
JsExpected<RoundArgument> get_round_argument(Interpreter& interp, const JsValue& argument);

}  // namespace js
