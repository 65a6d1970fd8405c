#pragma once
// Temporal option values: the enumerations that carry option choices through
// the engine, their name tables, and the parts of the option readers that
// need no object (matching a converted text or number, and resolving the
// since/until settings). The readers that get properties from an options
// object live with the natives and use these.
//
// Option texts are matched exactly and case-sensitively. Functions that can
// fail in several ways answer the exact RangeError message as their error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace js {

// X(enumerator, singular name, plural name, nanoseconds; 0 for the units
// without a fixed length). In order of size, larger first.
#define VARN_TEMPORAL_UNITS(X)                                   \
    X(Year, "year", "years", 0)                                  \
    X(Month, "month", "months", 0)                               \
    X(Week, "week", "weeks", 0)                                  \
    X(Day, "day", "days", 86'400'000'000'000)                    \
    X(Hour, "hour", "hours", 3'600'000'000'000)                  \
    X(Minute, "minute", "minutes", 60'000'000'000)               \
    X(Second, "second", "seconds", 1'000'000'000)                \
    X(Millisecond, "millisecond", "milliseconds", 1'000'000)     \
    X(Microsecond, "microsecond", "microseconds", 1'000)         \
    X(Nanosecond, "nanosecond", "nanoseconds", 1)

enum class TemporalUnit : std::uint8_t {
#define VARN_TEMPORAL_UNIT_ENUM(name, singular, plural, ns) name,
    VARN_TEMPORAL_UNITS(VARN_TEMPORAL_UNIT_ENUM)
#undef VARN_TEMPORAL_UNIT_ENUM
};

struct TemporalUnitInfo {
    std::string_view singular;
    std::string_view plural;
    std::int64_t nanoseconds;
};

inline constexpr std::array k_temporal_units = {
#define VARN_TEMPORAL_UNIT_INFO(name, singular, plural, ns) TemporalUnitInfo{singular, plural, ns},
    VARN_TEMPORAL_UNITS(VARN_TEMPORAL_UNIT_INFO)
#undef VARN_TEMPORAL_UNIT_INFO
};
inline constexpr std::size_t k_temporal_unit_count = k_temporal_units.size();

constexpr const TemporalUnitInfo& unit_info(TemporalUnit unit) {
    return k_temporal_units[static_cast<std::size_t>(unit)];
}
constexpr std::string_view temporal_unit_name(TemporalUnit unit) { return unit_info(unit).singular; }
// Nanoseconds in one unit; 0 for year, month and week.
constexpr std::int64_t unit_length_ns(TemporalUnit unit) { return unit_info(unit).nanoseconds; }
constexpr bool is_date_unit(TemporalUnit unit) { return unit <= TemporalUnit::Day; }
// Year, month or week: no fixed length.
constexpr bool is_calendar_unit(TemporalUnit unit) { return unit <= TemporalUnit::Week; }
constexpr bool is_time_unit(TemporalUnit unit) { return unit >= TemporalUnit::Hour; }
// The larger of two units (the smaller value).
constexpr TemporalUnit larger_unit(TemporalUnit a, TemporalUnit b) { return a < b ? a : b; }

// The unit whose singular or plural name is `text`; none otherwise.
std::optional<TemporalUnit> temporal_unit_from_name(std::string_view text);

// The units an option may name.
enum class UnitGroup : std::uint8_t { Date, Time, Any };
constexpr bool unit_in_group(TemporalUnit unit, UnitGroup group) {
    switch (group) {
    case UnitGroup::Date: return is_date_unit(unit);
    case UnitGroup::Time: return is_time_unit(unit);
    case UnitGroup::Any: return true;
    }
    return false;
}

enum class AutoAllowed : std::uint8_t { No, Yes };

// A unit option after ToString of a present value: none stands for "auto".
// Errors: "'auto' is not a valid unit for this option", "invalid Temporal
// unit", "Temporal unit is not allowed for this operation".
std::expected<std::optional<TemporalUnit>, std::string_view> unit_option_from_text(std::string_view text,
                                                                                   AutoAllowed auto_allowed,
                                                                                   UnitGroup group);

#define VARN_ROUNDING_MODES(X)   \
    X(Ceil, "ceil")              \
    X(Floor, "floor")            \
    X(Expand, "expand")          \
    X(Trunc, "trunc")            \
    X(HalfCeil, "halfCeil")      \
    X(HalfFloor, "halfFloor")    \
    X(HalfExpand, "halfExpand")  \
    X(HalfTrunc, "halfTrunc")    \
    X(HalfEven, "halfEven")

enum class RoundingMode : std::uint8_t {
#define VARN_ROUNDING_MODE_ENUM(name, text) name,
    VARN_ROUNDING_MODES(VARN_ROUNDING_MODE_ENUM)
#undef VARN_ROUNDING_MODE_ENUM
};

inline constexpr std::array k_rounding_mode_names = {
#define VARN_ROUNDING_MODE_NAME(name, text) std::string_view(text),
    VARN_ROUNDING_MODES(VARN_ROUNDING_MODE_NAME)
#undef VARN_ROUNDING_MODE_NAME
};
inline constexpr std::size_t k_rounding_mode_count = k_rounding_mode_names.size();

constexpr std::string_view rounding_mode_name(RoundingMode mode) {
    return k_rounding_mode_names[static_cast<std::size_t>(mode)];
}
std::optional<RoundingMode> parse_rounding_mode(std::string_view text);
// The mode `since` uses for a mode given to it: ceil and floor swap, and so
// do halfCeil and halfFloor.
RoundingMode negate_rounding_mode(RoundingMode mode);

enum class Overflow : std::uint8_t { Constrain = 0, Reject = 1 };
std::optional<Overflow> parse_overflow(std::string_view text);

// Validated and otherwise unused.
enum class Disambiguation : std::uint8_t { Compatible, Earlier, Later, Reject };
std::optional<Disambiguation> parse_disambiguation(std::string_view text);

enum class OffsetOption : std::uint8_t { Prefer = 0, Use = 1, Ignore = 2, Reject = 3 };
std::optional<OffsetOption> parse_offset_option(std::string_view text);

// calendarName, resolved at once into the annotation toString appends.
enum class ShowCalendar : std::uint8_t { Auto, Always, Never, Critical };
std::optional<ShowCalendar> parse_show_calendar(std::string_view text);
// "", "[u-ca=iso8601]" or "[!u-ca=iso8601]".
std::string_view calendar_annotation(ShowCalendar show);

// timeZoneName as its two flags.
struct ShowTimeZoneName {
    bool show = true;
    bool critical = false;
    friend bool operator==(const ShowTimeZoneName&, const ShowTimeZoneName&) = default;
};
std::optional<ShowTimeZoneName> parse_show_time_zone_name(std::string_view text);

// The offset display option of ZonedDateTime's toString.
enum class ShowOffset : std::uint8_t { Auto, Never };
std::optional<ShowOffset> parse_show_offset(std::string_view text);

// roundingIncrement after ToNumber: floor of a value within 1..1e9, tested
// before flooring (NaN and infinities fail).
std::optional<std::int64_t> rounding_increment_from_number(double value);

// fractionalSecondDigits given as a Number: floor of the value when 0..9.
std::optional<std::uint8_t> fractional_second_digits_from_number(double value);

// Messages of the option readers, shared with the natives.
inline constexpr std::string_view k_options_type_message = "options must be an object or undefined";
inline constexpr std::string_view k_invalid_overflow_message = "invalid overflow option";
inline constexpr std::string_view k_invalid_rounding_mode_message = "invalid roundingMode";
inline constexpr std::string_view k_rounding_increment_range_message = "roundingIncrement must be between 1 and 1e9";
inline constexpr std::string_view k_fractional_digits_range_message = "fractionalSecondDigits must be between 0 and 9";
inline constexpr std::string_view k_fractional_digits_text_message =
    "fractionalSecondDigits must be 'auto' or an integer 0-9";
inline constexpr std::string_view k_invalid_disambiguation_message = "invalid disambiguation option";
inline constexpr std::string_view k_invalid_offset_message = "invalid offset option";
inline constexpr std::string_view k_invalid_calendar_name_message = "invalid calendarName option";
inline constexpr std::string_view k_invalid_time_zone_name_message = "invalid timeZoneName option";
inline constexpr std::string_view k_invalid_offset_display_message = "invalid offset display option";

enum class DifferenceOperation : std::uint8_t { Since, Until };

struct DifferenceSettings {
    TemporalUnit largest_unit = TemporalUnit::Day;
    TemporalUnit smallest_unit = TemporalUnit::Nanosecond;
    RoundingMode rounding_mode = RoundingMode::Trunc;
    std::int64_t rounding_increment = 1;
    friend bool operator==(const DifferenceSettings&, const DifferenceSettings&) = default;
};

// What get_difference_settings read, in its order: largestUnit (none:
// auto), roundingIncrement, roundingMode, smallestUnit (none: absent).
struct DifferenceOptions {
    std::optional<TemporalUnit> largest_unit;
    std::int64_t rounding_increment = 1;
    RoundingMode rounding_mode = RoundingMode::Trunc;
    std::optional<TemporalUnit> smallest_unit;
};

// The settings of a since/until call from the options already read: the
// mode negated for since, the caller's defaults filled in, then the unit
// order and the increment checked. Errors: "largestUnit cannot be smaller
// than smallestUnit", "roundingIncrement must evenly divide and be below the
// smallestUnit maximum".
std::expected<DifferenceSettings, std::string_view> resolve_difference_settings(const DifferenceOptions& read,
                                                                                DifferenceOperation operation,
                                                                                TemporalUnit fallback_smallest,
                                                                                TemporalUnit default_largest);

// The bound an increment must divide and stay below for a time unit (24
// for hours, 60 for minutes and seconds, 1000 below); none for the date
// units, which take any increment.
std::optional<std::int64_t> maximum_rounding_increment(TemporalUnit unit);

}  // namespace js
