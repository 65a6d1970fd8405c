#pragma once
// Conversions of a script value to the payload of a plain Temporal type or
// a Duration, over three roads: a Temporal object of the wanted (or a
// related) kind, a property bag (any other object, read through its
// getters), or a string parsed by the Temporal grammar. Anything else is a
// TypeError. The answer is a payload; callers make objects with the
// creators, which check the ranges they own.
//
// Every road of the five plain conversions reads the overflow option once,
// also where its value is unused; a string that does not parse never has
// its options read. The order of the reads is observable and follows each
// function's contract.
//
// Also here: the `from` statics whose whole behaviour is one conversion
// followed by the creator.

#include <span>

#include "interpreter/interpreter.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// PlainDate or PlainDateTime (its date); bag (calendar, day, month,
// monthCode, year, then the options); a DateTime string. The date lies
// within the Temporal limits.
JsExpected<IsoDate> to_temporal_date(Interpreter& interp, const JsValue& item, const JsValue& options);
// PlainTime or PlainDateTime (its time); bag (hour, microsecond,
// millisecond, minute, nanosecond, second, then the options); a Time string.
JsExpected<IsoTime> to_temporal_time(Interpreter& interp, const JsValue& item, const JsValue& options);
// PlainDate (at midnight) or PlainDateTime; bag of date and time fields; a
// DateTime string. No range check: the creator makes it.
JsExpected<IsoDateTime> to_temporal_date_time(Interpreter& interp, const JsValue& item, const JsValue& options);
// PlainYearMonth (its reference day kept); bag (month, monthCode, year); a
// YearMonth string. Strings and bags give reference day 1.
JsExpected<IsoDate> to_temporal_year_month(Interpreter& interp, const JsValue& item, const JsValue& options);
// PlainMonthDay (its reference year kept); bag (day, month, monthCode,
// year: a given year only decides the month's length); a MonthDay string.
// Strings and bags give reference year 1972.
JsExpected<IsoDate> to_temporal_month_day(Interpreter& interp, const JsValue& item, const JsValue& options);
// Duration (a copy; any other Temporal object is refused); bag of the ten
// plural fields in alphabetical order; an ISO 8601 duration string. The
// record is a valid duration.
JsExpected<DurationRecord> to_temporal_duration(Interpreter& interp, const JsValue& item);

// The `from` statics: the conversion of (item, options), then a new object.
JsResult plain_date_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_month_day_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
