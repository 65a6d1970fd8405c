#pragma once
// The computing natives of Temporal.PlainTime: compare, and the prototype
// methods add, subtract, until, since, round, with and equals. A time of day
// never carries a day: add and subtract wrap around midnight, and a
// difference never does (23:00 until 01:00 is −22 hours).
//
// Also here: the two argument steps PlainDateTime shares with PlainTime,
// the reading of a round() argument and the checks of a with() argument.

#include <cstdint>
#include <span>

#include "interpreter/interpreter.hpp"
#include "temporal/round_argument.hpp"
#include "temporal/options.hpp"

namespace js {

// The increment of a time unit divides the unit's maximum and stays below
// it, else RangeError "roundingIncrement must evenly divide the unit
// maximum". Only for hour .. nanosecond.
JsExpected<void> check_time_rounding_increment(TemporalUnit unit, std::int64_t increment);


JsResult plain_time_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
