#pragma once
// Temporal.ZonedDateTime: an exact time in a zone (UTC or a fixed offset),
// seen through the ISO 8601 calendar. Its statics, its 28 getters and the
// prototype methods that read, replace fields of or convert it; the
// arithmetic, differences and rounding are in zoned_date_time_arithmetic.
//
// Every prototype native checks its receiver before it looks at any
// argument, and appends a record only after every check passed. The
// calendar getters answer for the local date-time what the PlainDateTime
// getter of the same name answers.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult zoned_date_time_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// X(native, field) per getter of a local date or time field; the era
// native also serves eraYear.
#define VARN_ZONED_DATE_TIME_DATE_GETTERS(X)              \
    X(zoned_date_time_calendar_id, CalendarId)            \
    X(zoned_date_time_era, Era)                           \
    X(zoned_date_time_year, Year)                         \
    X(zoned_date_time_month, Month)                       \
    X(zoned_date_time_month_code, MonthCode)              \
    X(zoned_date_time_day, Day)                           \
    X(zoned_date_time_day_of_week, DayOfWeek)             \
    X(zoned_date_time_day_of_year, DayOfYear)             \
    X(zoned_date_time_week_of_year, WeekOfYear)           \
    X(zoned_date_time_year_of_week, YearOfWeek)           \
    X(zoned_date_time_days_in_week, DaysInWeek)           \
    X(zoned_date_time_days_in_month, DaysInMonth)         \
    X(zoned_date_time_days_in_year, DaysInYear)           \
    X(zoned_date_time_months_in_year, MonthsInYear)       \
    X(zoned_date_time_in_leap_year, InLeapYear)

#define VARN_ZONED_DATE_TIME_TIME_GETTERS(X)              \
    X(zoned_date_time_hour, Hour)                         \
    X(zoned_date_time_minute, Minute)                     \
    X(zoned_date_time_second, Second)                     \
    X(zoned_date_time_millisecond, Millisecond)           \
    X(zoned_date_time_microsecond, Microsecond)           \
    X(zoned_date_time_nanosecond, Nanosecond)

#define VARN_DECLARE_ZONED_DATE_TIME_GETTER(native, field) \
    JsResult native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
VARN_ZONED_DATE_TIME_DATE_GETTERS(VARN_DECLARE_ZONED_DATE_TIME_GETTER)
VARN_ZONED_DATE_TIME_TIME_GETTERS(VARN_DECLARE_ZONED_DATE_TIME_GETTER)
#undef VARN_DECLARE_ZONED_DATE_TIME_GETTER

// "UTC" or the zone's ±HH:MM.
JsResult zoned_date_time_time_zone_id(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_epoch_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_epoch_nanoseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Always 24: a fixed zone has no transitions.
JsResult zoned_date_time_hours_in_day(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_offset_nanoseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_offset(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult zoned_date_time_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_with_plain_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_with_time_zone(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_with_calendar(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_start_of_day(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Validates the direction, then null: fixed zones have no transitions.
JsResult zoned_date_time_get_time_zone_transition(Interpreter& interp, JsValue this_value,
                                                  std::span<const JsValue> args);
JsResult zoned_date_time_to_instant(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_to_plain_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_to_plain_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_to_plain_date_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
