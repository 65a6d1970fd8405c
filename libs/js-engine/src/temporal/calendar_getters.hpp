#pragma once
// The calendar and clock field getters of the plain Temporal types: one
// family of natives that check their receiver, read its record and answer
// a field computed by the ISO calendar. They take no arguments, run no
// script and change nothing.
//
// A type answers only its own fields: a year-month never shows its
// reference day, a month-day never its reference year.

#include <span>

#include "interpreter/interpreter.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// The fields a date answers.
enum class DateField : std::uint8_t {
    CalendarId,    // always "iso8601"
    Era,           // always undefined (also eraYear)
    Year,
    Month,         // 1..12
    MonthCode,     // "M01" .. "M12"
    Day,
    DayOfWeek,     // 1 (Monday) .. 7
    DayOfYear,     // 1 .. 366
    WeekOfYear,    // 1 .. 53
    YearOfWeek,    // the year the week belongs to
    DaysInWeek,    // always 7
    DaysInMonth,
    DaysInYear,    // 365 or 366
    MonthsInYear,  // always 12
    InLeapYear,    // a Boolean
};

enum class TimeField : std::uint8_t { Hour, Minute, Second, Millisecond, Microsecond, Nanosecond };

// The script value of one field; the ZonedDateTime getters answer through
// these as well.
JsValue iso_date_field(IsoDate date, DateField field);
JsValue iso_time_field(const IsoTime& time, TimeField field);

// X(native, field) per getter native, in the order the prototypes define
// them. The era native also serves eraYear.
#define VARN_PLAIN_DATE_GETTERS(X)                 \
    X(plain_date_calendar_id, CalendarId)          \
    X(plain_date_era, Era)                         \
    X(plain_date_year, Year)                       \
    X(plain_date_month, Month)                     \
    X(plain_date_month_code, MonthCode)            \
    X(plain_date_day, Day)                         \
    X(plain_date_day_of_week, DayOfWeek)           \
    X(plain_date_day_of_year, DayOfYear)           \
    X(plain_date_week_of_year, WeekOfYear)         \
    X(plain_date_year_of_week, YearOfWeek)         \
    X(plain_date_days_in_week, DaysInWeek)         \
    X(plain_date_days_in_month, DaysInMonth)       \
    X(plain_date_days_in_year, DaysInYear)         \
    X(plain_date_months_in_year, MonthsInYear)     \
    X(plain_date_in_leap_year, InLeapYear)

#define VARN_PLAIN_DATE_TIME_DATE_GETTERS(X)            \
    X(plain_date_time_calendar_id, CalendarId)          \
    X(plain_date_time_era, Era)                         \
    X(plain_date_time_year, Year)                       \
    X(plain_date_time_month, Month)                     \
    X(plain_date_time_month_code, MonthCode)            \
    X(plain_date_time_day, Day)                         \
    X(plain_date_time_day_of_week, DayOfWeek)           \
    X(plain_date_time_day_of_year, DayOfYear)           \
    X(plain_date_time_week_of_year, WeekOfYear)         \
    X(plain_date_time_year_of_week, YearOfWeek)         \
    X(plain_date_time_days_in_week, DaysInWeek)         \
    X(plain_date_time_days_in_month, DaysInMonth)       \
    X(plain_date_time_days_in_year, DaysInYear)         \
    X(plain_date_time_months_in_year, MonthsInYear)     \
    X(plain_date_time_in_leap_year, InLeapYear)

#define VARN_PLAIN_DATE_TIME_TIME_GETTERS(X)            \
    X(plain_date_time_hour, Hour)                       \
    X(plain_date_time_minute, Minute)                   \
    X(plain_date_time_second, Second)                   \
    X(plain_date_time_millisecond, Millisecond)         \
    X(plain_date_time_microsecond, Microsecond)         \
    X(plain_date_time_nanosecond, Nanosecond)

#define VARN_PLAIN_YEAR_MONTH_GETTERS(X)                \
    X(plain_year_month_calendar_id, CalendarId)         \
    X(plain_year_month_era, Era)                        \
    X(plain_year_month_year, Year)                      \
    X(plain_year_month_month, Month)                    \
    X(plain_year_month_month_code, MonthCode)           \
    X(plain_year_month_days_in_month, DaysInMonth)      \
    X(plain_year_month_days_in_year, DaysInYear)        \
    X(plain_year_month_months_in_year, MonthsInYear)    \
    X(plain_year_month_in_leap_year, InLeapYear)

#define VARN_PLAIN_MONTH_DAY_GETTERS(X)                 \
    X(plain_month_day_calendar_id, CalendarId)          \
    X(plain_month_day_month_code, MonthCode)            \
    X(plain_month_day_day, Day)

#define VARN_PLAIN_TIME_GETTERS(X)                      \
    X(plain_time_hour, Hour)                            \
    X(plain_time_minute, Minute)                        \
    X(plain_time_second, Second)                        \
    X(plain_time_millisecond, Millisecond)              \
    X(plain_time_microsecond, Microsecond)              \
    X(plain_time_nanosecond, Nanosecond)

#define VARN_DECLARE_TEMPORAL_GETTER(native, field) \
    JsResult native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
VARN_PLAIN_DATE_GETTERS(VARN_DECLARE_TEMPORAL_GETTER)
VARN_PLAIN_DATE_TIME_DATE_GETTERS(VARN_DECLARE_TEMPORAL_GETTER)
VARN_PLAIN_DATE_TIME_TIME_GETTERS(VARN_DECLARE_TEMPORAL_GETTER)
VARN_PLAIN_YEAR_MONTH_GETTERS(VARN_DECLARE_TEMPORAL_GETTER)
VARN_PLAIN_MONTH_DAY_GETTERS(VARN_DECLARE_TEMPORAL_GETTER)
VARN_PLAIN_TIME_GETTERS(VARN_DECLARE_TEMPORAL_GETTER)
#undef VARN_DECLARE_TEMPORAL_GETTER

}  // namespace js
