#pragma once
// Temporal.Now: the interpreter's clock as an Instant, a ZonedDateTime and
// plain values in a given zone. The clock is Interpreter::clock_epoch_ns,
// which stays at the epoch, so every function is a pure function of its
// zone argument; the host's clock is never read. The system zone is UTC.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult now_instant(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult now_time_zone_id(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// These four take an optional zone: missing or undefined means UTC.
JsResult now_zoned_date_time_iso(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult now_plain_date_time_iso(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult now_plain_date_iso(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult now_plain_time_iso(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
