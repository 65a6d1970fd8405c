#pragma once
// The receiver checks of the Temporal prototype methods and getters: each
// answers a copy of the payload of its this value's record, or throws
// TypeError "receiver is not a Temporal.X" for anything else (a primitive,
// an ordinary object, another builtin, a Temporal object of another kind).
// They read no property, so they run no script.

#include "interpreter/interpreter.hpp"
#include "temporal/int128.hpp"
#include "temporal/temporal_record.hpp"

namespace js {

// The record behind a Temporal object of the given kind; none for any other
// value. An object whose index names no record is an internal fault.
JsExpected<const TemporalRecord*> temporal_record_of(const Interpreter& interp, const JsValue& value,
                                                     TemporalKind kind);

JsExpected<IsoDate> this_plain_date(const Interpreter& interp, const JsValue& this_value);
JsExpected<IsoTime> this_plain_time(const Interpreter& interp, const JsValue& this_value);
JsExpected<IsoDateTime> this_plain_date_time(const Interpreter& interp, const JsValue& this_value);
// The whole date; its day is the reference day.
JsExpected<IsoDate> this_plain_year_month(const Interpreter& interp, const JsValue& this_value);
// The whole date; its year is the reference year.
JsExpected<IsoDate> this_plain_month_day(const Interpreter& interp, const JsValue& this_value);
JsExpected<DurationRecord> this_duration(const Interpreter& interp, const JsValue& this_value);
// The epoch nanoseconds.
JsExpected<Int128> this_instant(const Interpreter& interp, const JsValue& this_value);
JsExpected<ZonedDateTimeRecord> this_zoned_date_time(const Interpreter& interp, const JsValue& this_value);

}  // namespace js
