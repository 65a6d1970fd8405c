#pragma once
// Temporal.Instant: an exact point on the time line held as epoch
// nanoseconds. Its statics, its two getters and its prototype methods
// other than the text ones.
//
// Every prototype native checks its receiver before it looks at any
// argument; arguments are then converted left to right and options after
// the value they qualify. No record is appended before every check passed.

#include <span>

#include "interpreter/interpreter.hpp"
#include "runtime/int128.hpp"

namespace js {

// The getter values shared with ZonedDateTime: milliseconds floored toward
// negative infinity as a Number, and the exact nanoseconds as a BigInt.
JsValue epoch_milliseconds_value(Int128 epoch_ns);
JsValue epoch_nanoseconds_value(Int128 epoch_ns);

JsResult instant_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_from_epoch_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_from_epoch_nanoseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult instant_epoch_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_epoch_nanoseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult instant_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_to_zoned_date_time_iso(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
