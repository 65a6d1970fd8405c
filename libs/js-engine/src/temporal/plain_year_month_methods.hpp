#pragma once
// The computing natives of Temporal.PlainYearMonth: compare, and with, add,
// subtract, until, since, equals and toPlainDate.
//
// A year-month keeps a whole date whose day is its reference day: with,
// add and subtract always make reference day 1, and equals and compare
// count the reference day. Arithmetic moves only years and months.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult plain_year_month_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_to_plain_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
