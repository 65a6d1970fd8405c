#pragma once
// The Temporal string grammar: ISO 8601 dates, times and date-times with
// their bracketed annotations, ISO 8601 durations, UTC offsets and the
// time-zone identifiers this engine supports.
//
// Every entry point reads ASCII bytes in one forward pass with bounded
// look-ahead, never throws and never writes a message: it answers a record
// or no match, and the conversion that called it raises its own RangeError.
// Values the grammar cannot judge (years beyond the Temporal limits,
// duration magnitudes, which zone or calendar a text names) pass through to
// the callers' checks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/int128.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// The shapes a caller accepts, tried in the order it lists them.
enum class IsoStringForm : std::uint8_t {
    // A date, optionally a time, then an optional offset ('Z' refused).
    DateTime = 0,
    // As DateTime, but 'Z' may follow the time and a time-zone annotation
    // is required.
    ZonedDateTime = 1,
    // Date, separator and time, then 'Z' or an offset (required).
    Instant = 2,
    // A time alone (optional leading 'T'), else a DateTime with a time.
    Time = 3,
    // Year and month, else a DateTime.
    YearMonth = 4,
    // Month and day, else a DateTime.
    MonthDay = 5,
};

// What a matching text said. The date fields are checked (month 1..12, day
// within its month, or within 1..31 with February 29 allowed for a bare
// month-day); the year is only as wide as the text allows.
struct IsoParseRecord {
    // The UTC offset after the time, exactly as written; never with 'Z'.
    std::optional<std::string> offset;
    // The time-zone annotation's content, without brackets or '!'.
    std::optional<std::string> time_zone;
    // 'Z' or 'z' followed the time.
    bool utc_designator = false;
    // The value of the first "u-ca" annotation, as written.
    std::optional<std::string> calendar;
    // Absent for a bare time or a bare month-day.
    std::optional<std::int32_t> year;
    std::optional<IsoTime> time;
    // 1 for a bare time.
    std::uint8_t month = 1;
    // 1 for a bare time or a bare year-month.
    std::uint8_t day = 1;
};

// The forms the time-zone conversion tries when a text is no identifier.
inline constexpr IsoStringForm k_time_zone_string_forms[] = {
    IsoStringForm::ZonedDateTime, IsoStringForm::DateTime,  IsoStringForm::Instant,
    IsoStringForm::Time,          IsoStringForm::YearMonth, IsoStringForm::MonthDay,
};

// The first of `forms` that matches the whole text, with its annotations
// checked: a critical annotation other than the first "u-ca" fails, as does
// a repeated "u-ca" when either is critical, and a bare year-month or
// month-day accepts only the ISO 8601 calendar. A failing annotation check
// ends the parse without trying later forms.
std::optional<IsoParseRecord> parse_temporal_iso_string(std::string_view text, std::span<const IsoStringForm> forms);

// An ISO 8601 duration such as "-P1Y2M3W4DT5H6M7.5S" (designators in either
// case, ',' or '.' before a fraction, a fraction only on the last time
// component). Digits are read to the nearest double without a length
// limit; zero fields are +0.
std::optional<DurationRecord> parse_duration_string(std::string_view text);

// A whole text ±HH[[:]MM[[:]SS[.fraction]]] in one separator style, as
// signed nanoseconds.
std::optional<Int128> parse_utc_offset(std::string_view text);

// "UTC" in any case, or ±HH, ±HHMM, ±HH:MM as a fixed offset in minutes
// (so "-00" is a fixed offset of 0, not UTC); none for anything else.
std::optional<TimeZone> parse_time_zone_id(std::string_view text);

}  // namespace js
