#pragma once
// The computing natives of Temporal.PlainDate: compare, and with, add,
// subtract, until, since, equals, withCalendar, toPlainDateTime and
// toZonedDateTime.
//
// Every prototype native checks its receiver before it reads an argument,
// then reads and converts its arguments in a fixed order, options after the
// fields. A result is a new object made by a creator, or a Boolean or a
// Number; nothing is appended to the Temporal table before every check has
// passed.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult plain_date_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_with_calendar(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_to_plain_date_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_to_zoned_date_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
