#pragma once
// ZonedDateTime arithmetic: add and subtract, since and until, round.
//
// Zones are UTC or fixed offsets, so every day lasts 24 hours: calendar
// units are counted on the local date-time and time units on the exact
// time, and no disambiguation is ever needed. Each native checks its
// receiver first and appends a record only after every check passed.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult zoned_date_time_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
