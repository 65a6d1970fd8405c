#pragma once
// Date: the constructor called as a function, its statics and the methods
// of Date.prototype. Construction is done by the interpreter's construct
// operation, which recognises the constructor by its slot.
//
// The engine has no time zone: local time is UTC, so each local method is
// served by the same native as its UTC twin and the offset is always 0.
// The clock is the interpreter's clock_ms, which stays at the epoch.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// The constructor and its statics.
JsResult date_call(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_now(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_utc(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_parse(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Date.prototype: one native per behaviour; a UTC twin or locale variant
// is registered over the same native.
JsResult date_get_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_to_iso_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_full_year(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_month(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_day(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_hours(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_minutes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_seconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_get_timezone_offset(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_to_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_to_date_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_to_time_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_to_utc_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_set_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_set_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_set_seconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_set_minutes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_set_hours(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_set_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_set_month(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_set_full_year(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult date_to_primitive(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The 43 methods of %Date.prototype% (made in the set-up before this call),
// its [Symbol.toPrimitive] and "constructor"; the Date constructor with
// "prototype" (--c) and the statics now, UTC and parse; fills the
// constructor slot and declares the global binding "Date".
void init_date(Interpreter& interp);

}  // namespace js
