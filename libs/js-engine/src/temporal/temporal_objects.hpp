#pragma once
// Temporal objects: the interpreter's Temporal table seen from a value, the
// receiver checks of the prototype natives, and the creators that append a
// record and make the object pointing to it.
//
// A Temporal object is an ordinary object whose kind holds the index of its
// record in `Interpreter::temporal_table`. Recognising one reads the slot
// only, never a property, so no script runs. The creators are the only
// writers of the table: each checks its payload first, so a refused value
// leaves the table and the object store as they were.

#include <cstdint>
#include <optional>

#include "interpreter/interpreter.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// The slot order of the intrinsics for a record kind.
TemporalType temporal_type_of(TemporalKind kind);

// The record of a Temporal object (a copy); none for any other value,
// functions included.
std::optional<TemporalRecord> temporal_record_of(const Interpreter& interp, const JsValue& value);
// Its kind; none for a value that is no Temporal object.
std::optional<TemporalKind> temporal_kind_of(const Interpreter& interp, const JsValue& value);

// Receiver checks: the payload of `this` when it is a Temporal object of
// the named kind, else TypeError "receiver is not a Temporal.<Type>".
JsExpected<IsoDate> this_plain_date(const Interpreter& interp, const JsValue& this_value);
JsExpected<IsoTime> this_plain_time(const Interpreter& interp, const JsValue& this_value);
JsExpected<IsoDateTime> this_plain_date_time(const Interpreter& interp, const JsValue& this_value);
JsExpected<IsoDate> this_plain_year_month(const Interpreter& interp, const JsValue& this_value);
JsExpected<IsoDate> this_plain_month_day(const Interpreter& interp, const JsValue& this_value);
JsExpected<DurationRecord> this_duration(const Interpreter& interp, const JsValue& this_value);
JsExpected<Int128> this_instant(const Interpreter& interp, const JsValue& this_value);
JsExpected<ZonedDateTimeRecord> this_zoned_date_time(const Interpreter& interp, const JsValue& this_value);

// The date unchanged when it lies within the Temporal limits at 12:00,
// else RangeError "date is outside the representable Temporal range".
JsExpected<IsoDate> check_iso_date_within_limits(IsoDate date);

// Whether a year-month lies within −271821-04 ..= 275760-09.
bool iso_year_month_within_limits(std::int64_t year, std::int64_t month);

// Creators. Each performs its check (RangeError texts below), charges the
// object against the run's object limit, appends the record and answers a
// new object whose prototype is the intrinsic one of its kind.
//   plain date:       "date is outside the representable Temporal range"
//   plain date-time:  "date-time is outside the representable Temporal range"
//   year-month:       "year-month is outside the representable Temporal range"
//   month-day:        "month-day is outside the representable Temporal range"
//   duration:         "invalid Temporal.Duration"
// The time, instant and zoned date-time creators check nothing: their
// callers have checked the fields or the epoch nanoseconds.
JsResult create_plain_date_object(Interpreter& interp, IsoDate date);
JsResult create_plain_time_object(Interpreter& interp, IsoTime time);
JsResult create_plain_date_time_object(Interpreter& interp, const IsoDateTime& date_time);
JsResult create_plain_year_month_object(Interpreter& interp, IsoDate date);
JsResult create_plain_month_day_object(Interpreter& interp, IsoDate date);
JsResult create_duration_object(Interpreter& interp, const DurationRecord& duration);
JsResult create_instant_object(Interpreter& interp, Int128 epoch_ns);
JsResult create_zoned_date_time_object(Interpreter& interp, Int128 epoch_ns, TimeZone time_zone);

}  // namespace js
