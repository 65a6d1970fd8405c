#pragma once
// The computing natives of Temporal.PlainDateTime: compare, and the
// prototype methods add, subtract, until, since, round, with,
// withPlainTime, withCalendar, equals, toPlainDate, toPlainTime and
// toZonedDateTime. Unlike a PlainTime, time arithmetic carries whole days
// into the date.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult plain_date_time_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_with_plain_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_with_calendar(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_to_plain_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_to_plain_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_to_zoned_date_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
