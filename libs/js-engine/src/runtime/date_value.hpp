#pragma once
// Date time values: the milliseconds-since-the-epoch Number a Date object
// holds, the day and time arithmetic on it, the strict ISO text that
// Date.parse accepts, and the texts the Date methods write.
//
// Local time is UTC: there is no time-zone offset anywhere. Everything is
// computed in doubles with a fixed evaluation order (each formula is written
// left to right, one operation at a time, and the engine is compiled
// without floating-point contraction), so results match the reference day
// arithmetic to the last bit. NaN is the invalid date and flows through
// every field operation.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace js {

// NaN or, once clipped, an integral value within ±8.64e15 and never −0.
using DateValue = double;

inline constexpr double k_ms_per_day = 86'400'000.0;
inline constexpr double k_ms_per_hour = 3'600'000.0;
inline constexpr double k_ms_per_minute = 60'000.0;
inline constexpr double k_ms_per_second = 1'000.0;
// The largest magnitude of a time value: 10^8 days.
inline constexpr double k_max_time_value = 8.64e15;

// x − floor(x ÷ n) × n: never negative for a positive n.
double date_mod(double x, double n);

double date_day(double t);
double time_within_day(double t);
double day_from_year(double y);
double time_from_year(double y);
double year_from_time(double t);
// Leap-year test of a year number (NaN answers false).
bool is_date_leap_year(double y);
// 1 when the year of t is a leap year, else 0 (NaN for NaN).
double time_in_leap_year(double t);
// 0 .. 11.
double month_from_time(double t);
// 1 .. 31.
double date_from_time(double t);
// 0 (Sunday) .. 6.
double week_day(double t);
double hour_from_time(double t);
double min_from_time(double t);
double sec_from_time(double t);
double ms_from_time(double t);

// Days since the epoch of the (truncated) year, month (any integer, carried
// into the year) and date, or NaN when an argument is not finite. No range
// test: TimeClip rejects what lies beyond.
double make_day(double year, double month, double date);
double make_time(double hour, double minute, double second, double millisecond);
double make_date(double day, double time);
// NaN for a non-finite t or one beyond ±8.64e15; otherwise trunc(t) as +0
// rather than −0.
double time_clip(double t);

// Date.UTC and the Date constructor with two or more arguments, after the
// caller converted each given argument to a Number in order: year, month,
// day, hours, minutes, seconds, milliseconds (at most seven are used). No
// arguments give NaN; years 0 to 99 mean 1900 to 1999. Not clipped.
double date_from_numbers(std::span<const double> numbers);

// The strict ISO date-time text (date-only and offset-less forms are UTC);
// NaN for any text outside it. Never fails.
double parse_date_iso_string(std::string_view text);

// 1970-01-01T00:00:00.000Z; none when t is not finite.
std::optional<std::string> format_date_iso_string(double t);
// Thu, 01 Jan 1970 00:00:00 GMT
std::string date_to_utc_string(double t);
// Thu Jan 01 1970 (t must be finite)
std::string date_to_date_string(double t);
// 00:00:00 GMT+0000 (Coordinated Universal Time)
std::string time_to_string(double t);
// The date text, a space, the time text.
std::string date_to_string(double t);
std::string_view invalid_date_string();

}  // namespace js
