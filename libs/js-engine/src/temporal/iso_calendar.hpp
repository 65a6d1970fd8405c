#pragma once
// ISO 8601 calendar arithmetic: dates, epoch days and epoch nanoseconds,
// weekdays and weeks, validity and the Temporal limits, regulation of
// out-of-range fields, adding a date duration, differences of dates and
// date-times, rounding a time of day, and totals of a nanosecond duration.
//
// The calendar is the proleptic Gregorian one with astronomical years. All
// functions are pure and never throw: a failure is an empty optional and
// the calling native chooses the message. Days and years are 64-bit
// integers, nanoseconds checked 128-bit ones; the only floating-point steps
// are the year estimate, the DateDuration fields and the totals.

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/int128.hpp"
#include "temporal/options.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

inline constexpr std::int64_t k_ns_per_day = 86'400'000'000'000;
inline constexpr std::int64_t k_ns_per_hour = 3'600'000'000'000;
inline constexpr std::int64_t k_ns_per_minute = 60'000'000'000;
inline constexpr std::int64_t k_ns_per_second = 1'000'000'000;

// Plain date-times lie strictly within the instant limit widened by a day.
inline constexpr Int128 k_date_time_ns_limit = k_epoch_ns_limit + k_ns_per_day;
inline constexpr std::int64_t k_epoch_days_limit = 100'000'001;
// Bound on the epoch day that adding a date duration may reach.
inline constexpr std::int64_t k_add_epoch_days_limit = 150'000'000;

// Integral double fields.
struct DateDuration {
    double years = 0;
    double months = 0;
    double weeks = 0;
    double days = 0;
    friend bool operator==(const DateDuration&, const DateDuration&) = default;
};

// A date part and exact nanoseconds in which a day is 24 hours.
struct InternalDuration {
    DateDuration date;
    Int128 time = 0;
    friend bool operator==(const InternalDuration&, const InternalDuration&) = default;
};

// A rounded time of day and the days it carried over.
struct BalancedTime {
    std::int64_t days = 0;
    IsoTime time;
    friend bool operator==(const BalancedTime&, const BalancedTime&) = default;
};

struct IsoWeek {
    std::uint8_t week = 1;
    std::int32_t year = 0;
    friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};

bool is_iso_leap_year(std::int64_t year);

// Days since 1970-01-01; months beyond 1..12 carry into the year first and
// the day is not validated. Saturates far outside any valid date.
std::int64_t iso_date_to_epoch_days(std::int64_t year, std::int64_t month, std::int64_t day);
inline std::int64_t iso_date_to_epoch_days(IsoDate date) {
    return iso_date_to_epoch_days(date.year, date.month, date.day);
}

// The date of an epoch day. Callers keep the day within the limits; beyond
// the 32-bit years it answers the first or last date of those years.
IsoDate epoch_days_to_iso_date(std::int64_t days);

Int128 iso_date_time_to_epoch_ns(const IsoDateTime& date_time);
// The wall clock at an instant, shifted by the offset when one is given.
IsoDateTime epoch_ns_to_iso_date_time(Int128 epoch_ns, std::optional<std::int32_t> offset_minutes);
inline IsoDateTime epoch_ns_to_utc_date_time(Int128 epoch_ns) {
    return epoch_ns_to_iso_date_time(epoch_ns, std::nullopt);
}

// 1 (Monday) .. 7 (Sunday).
int iso_day_of_week(IsoDate date);
// 1 .. 366.
int iso_day_of_year(IsoDate date);
// Weeks begin on Monday; week 1 holds the year's first Thursday.
IsoWeek iso_week_of_year(IsoDate date);
// 28 .. 31 for a month 1..12.
int iso_days_in_month(std::int32_t year, std::uint8_t month);
bool is_valid_iso_date(std::int32_t year, std::int32_t month, std::int32_t day);

// Year, then month, then day: −1, 0 or +1.
int compare_iso_date(IsoDate one, IsoDate two);
int compare_iso_date_time(const IsoDateTime& one, const IsoDateTime& two);

bool iso_date_time_within_limits(const IsoDateTime& date_time);
// A date alone is tested at 12:00.
bool iso_date_within_limits(IsoDate date);

// Out-of-range fields: reject answers none, constrain clamps each field.
std::optional<IsoTime> regulate_time(std::int64_t hour, std::int64_t minute, std::int64_t second,
                                     std::int64_t millisecond, std::int64_t microsecond, std::int64_t nanosecond,
                                     Overflow overflow);
std::optional<IsoDate> regulate_iso_date(std::int32_t year, std::int32_t month, std::int32_t day, Overflow overflow);

// The date `days` later (earlier when negative).
IsoDate balance_iso_date(IsoDate date, std::int64_t days);

// The date moved by years and months (day regulated by `overflow`), then by
// weeks and days; none when a field is not a finite number within ±2^63, on
// any overflow, or outside the limits.
std::optional<IsoDate> add_iso_date_duration(IsoDate date, const DateDuration& duration, Overflow overflow);

// Whether the base moved by years, months, then days (the day constrained
// into the month before the days are added) passes the target in the
// direction of `sign` (+1 or −1).
bool iso_date_surpasses(int sign, IsoDate base, IsoDate target, std::int64_t years, std::int64_t months,
                        std::int64_t days);

// The duration from one to two with the largest unit year, month, week or
// day. Years, months and days are the largest counts that do not pass the
// target (as iso_date_surpasses decides), found from a closed-form estimate
// and a correction of at most a step or two, so the cost does not grow with
// the span.
DateDuration difference_iso_date(IsoDate one, IsoDate two, TemporalUnit largest);

// The duration from one to two with any largest unit; below a day the days
// are folded into the time part.
InternalDuration difference_iso_date_time(const IsoDateTime& one, const IsoDateTime& two, TemporalUnit largest);

// The time rounded to `increment` (at least 1) of `unit` (day .. nanosecond),
// with the days it carries.
BalancedTime round_time(IsoTime time, std::int64_t increment, TemporalUnit unit, RoundingMode mode);
IsoDateTime round_iso_date_time(const IsoDateTime& date_time, std::int64_t increment, TemporalUnit unit,
                                RoundingMode mode);

// Hours .. nanoseconds carried upward into a time of day and whole days
// (floor division, so every field lands in its range).
BalancedTime balance_time(Int128 hour, Int128 minute, Int128 second, Int128 millisecond, Int128 microsecond,
                          Int128 nanosecond);

// ns as a count of `unit` (day .. nanosecond): whole units, then the rest as
// a fraction of one.
double total_time_duration(Int128 ns, TemporalUnit unit);

enum class MonthCodeKind : std::uint8_t { Normal, Leap, Invalid };
struct MonthCode {
    std::uint8_t month = 0;
    MonthCodeKind kind = MonthCodeKind::Invalid;
    friend bool operator==(const MonthCode&, const MonthCode&) = default;
};
// "M05" (normal), "M05L" (leap); M00 and every other form invalid. Months
// above 12 are answered as read; callers refuse what the ISO calendar lacks.
MonthCode parse_month_code(std::string_view text);

// "iso8601" in any ASCII case.
bool is_iso8601_calendar_id(std::string_view text);

}  // namespace js
