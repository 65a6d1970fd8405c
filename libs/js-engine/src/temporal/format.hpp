#pragma once
// Temporal text output: the ISO 8601 / RFC 9557 texts of every Temporal
// type, written from records and options already resolved into values.
//
// The builders cannot fail and allocate only the text they answer. Nothing
// is rounded except by the Instant and ZonedDateTime writers, which round
// the epoch nanoseconds first; every other extra fraction digit is cut.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/int128.hpp"
#include "temporal/options.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// A fractionalSecondDigits choice: auto, or exactly `count` digits.
struct FractionDigits {
    std::optional<std::uint8_t> count;  // 0..9; none: auto

    static constexpr FractionDigits automatic() { return {}; }
    static constexpr FractionDigits exactly(std::uint8_t n) { return {n}; }
    friend bool operator==(const FractionDigits&, const FractionDigits&) = default;
};

// How the seconds of a time are written.
struct SecondsPrecision {
    enum class Kind : std::uint8_t {
        // Seconds always; a fraction only when not zero, trailing zeros cut.
        Auto,
        // No seconds at all.
        Minute,
        // Seconds always and exactly `digits` fraction digits, cut.
        Digits,
    };
    Kind kind = Kind::Auto;
    std::uint8_t digits = 0;

    static constexpr SecondsPrecision automatic() { return {}; }
    static constexpr SecondsPrecision minute() { return {Kind::Minute, 0}; }
    static constexpr SecondsPrecision exactly(std::uint8_t n) { return {Kind::Digits, n}; }
    static constexpr SecondsPrecision from(FractionDigits fraction) {
        return fraction.count ? exactly(*fraction.count) : automatic();
    }
    friend bool operator==(const SecondsPrecision&, const SecondsPrecision&) = default;
};

// YYYY-MM-DD (±YYYYYY outside 0..9999), then the annotation.
std::string format_iso_date(IsoDate date, std::string_view annotation);

// Of a fraction in nanoseconds (0..999,999,999): auto writes '.' and the
// digits without trailing zeros (nothing for 0); a count writes '.' and the
// first `count` of the nine digits (nothing for 0 digits).
std::string format_fraction_digits(std::int32_t fraction_ns, FractionDigits digits);

// HH:MM, then :SS and the fraction unless the precision is minute.
std::string format_time_string(std::int64_t hour, std::int64_t minute, std::int64_t second, std::int32_t fraction_ns,
                               SecondsPrecision precision);
std::string format_time_string(const IsoTime& time, SecondsPrecision precision);

// ±HH:MM of an offset in minutes ('+' for zero).
std::string format_offset_string(std::int32_t offset_minutes);

// ±HH:MM, or ±HH:MM:SS[.fraction] when the offset has seconds or less.
std::string format_offset_getter(Int128 offset_ns);

// Date 'T' time (auto or exact digits), then the annotation.
std::string format_plain_date_time_string(const IsoDateTime& date_time, FractionDigits digits,
                                          std::string_view annotation);

// YYYY-MM; with an annotation also the reference day, then the annotation.
std::string format_year_month_string(IsoDate date, std::string_view annotation);

// MM-DD; with an annotation the whole date with its reference year, then
// the annotation.
std::string format_month_day_string(IsoDate date, std::string_view annotation);

// Date 'T' time 'Z'.
std::string format_instant_utc_string(const IsoDateTime& date_time, SecondsPrecision precision);

// Date 'T' time, the zone's offset when shown, the zone in brackets ('!'
// when critical) when shown, then the annotation. A UTC zone shows +00:00
// and "UTC"; a fixed one its offset both times.
std::string format_zoned_date_time_string(const IsoDateTime& local, SecondsPrecision precision, TimeZone zone,
                                          ShowOffset offset, ShowTimeZoneName zone_name,
                                          std::string_view annotation);

// The ISO 8601 duration: sign, then P, the date fields, and T with the
// time fields; sub-second fields are folded into the seconds, which appear
// when digits are fixed, when they are not zero, or when every other field
// is zero (so PT0S). Fields must be integral and within the Duration
// limits, as every stored Duration is.
std::string format_duration_string(const DurationRecord& duration, FractionDigits digits);

// The digits Duration's toString uses once its options are read: a
// smallestUnit of nanosecond(s) fixes nine digits. Errors: "smallestUnit
// must be a sub-minute unit for Temporal.Duration.toString" (hours,
// minutes), "rounded Temporal.Duration.toString (smallestUnit) is not yet
// implemented" (seconds to microseconds), "invalid smallestUnit" (any other
// text).
std::expected<FractionDigits, std::string_view> duration_to_string_digits(
    FractionDigits digits, std::optional<std::string_view> smallest_unit);

// The precision, rounding unit and increment of Instant and ZonedDateTime
// toString.
struct ToStringRounding {
    SecondsPrecision precision;
    TemporalUnit unit = TemporalUnit::Nanosecond;
    std::int64_t increment = 1;
    friend bool operator==(const ToStringRounding&, const ToStringRounding&) = default;
};

// From smallestUnit when given (minute .. nanosecond), else from the
// fraction digits. None for a larger unit, which the callers refuse with
// their own texts.
std::optional<ToStringRounding> to_string_rounding(std::optional<TemporalUnit> smallest_unit,
                                                   FractionDigits digits);

// Instant toString after its options: the epoch nanoseconds rounded, then
// written in UTC with 'Z', or at the zone's wall clock with its offset and
// no zone name when a zone was given. No range test follows the rounding.
std::string format_instant(Int128 epoch_ns, const ToStringRounding& rounding, RoundingMode mode,
                           std::optional<TimeZone> zone);

// ZonedDateTime toString after its options.
std::string format_zoned_date_time(const ZonedDateTimeRecord& zoned, const ToStringRounding& rounding,
                                   RoundingMode mode, ShowCalendar calendar, ShowOffset offset,
                                   ShowTimeZoneName zone_name);

}  // namespace js
