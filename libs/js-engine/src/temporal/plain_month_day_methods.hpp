#pragma once
// The computing natives of Temporal.PlainMonthDay: with, equals and
// toPlainDate.
//
// A month-day keeps a whole date whose year is its reference year: with
// always makes reference year 1972 (a leap year, so February 29 exists),
// and equals counts the reference year.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult plain_month_day_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_month_day_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_month_day_to_plain_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
