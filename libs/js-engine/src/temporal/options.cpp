// Temporal option values: name tables and the object-free parts of the
// option readers.

#include "temporal/options.hpp"

#include <cmath>

namespace js {

namespace {

// The index of `text` in `names`, or none.
template <std::size_t N>
std::optional<std::size_t> find_name(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (names[i] == text) return i;
    return std::nullopt;
}

// The position in the table becomes the enumerator value, so `names` must list its texts in the
// declaration order of Enum. Reordering one without the other still compiles but maps texts to the
// wrong choice. For example, "later" is found at index 2 of k_disambiguation_names and becomes
// Disambiguation::Later.
template <class Enum, std::size_t N>
std::optional<Enum> enum_from_name(const std::array<std::string_view, N>& names, std::string_view text) {
    std::optional<std::size_t> index = find_name(names, text);
    if (!index) return std::nullopt;
    return static_cast<Enum>(*index);
}

// These four tables are kept by hand beside enums declared in options.hpp. A new enumerator needs
// its text at the same position here.
constexpr std::array<std::string_view, 2> k_overflow_names = {"constrain", "reject"};
constexpr std::array<std::string_view, 4> k_disambiguation_names = {"compatible", "earlier", "later", "reject"};
constexpr std::array<std::string_view, 4> k_offset_names = {"prefer", "use", "ignore", "reject"};
constexpr std::array<std::string_view, 4> k_show_calendar_names = {"auto", "always", "never", "critical"};

}  // namespace

// The loop index can be cast to the enum because the table and TemporalUnit are expanded from the
// same list. "hour" and "hours" both match entry 4 and give Hour.
std::optional<TemporalUnit> temporal_unit_from_name(std::string_view text) {
    for (std::size_t i = 0; i < k_temporal_unit_count; ++i)
        if (k_temporal_units[i].singular == text || k_temporal_units[i].plural == text)
            return static_cast<TemporalUnit>(i);
    return std::nullopt;
}

std::expected<std::optional<TemporalUnit>, std::string_view> unit_option_from_text(std::string_view text,
                                                                                   AutoAllowed auto_allowed,
                                                                                   UnitGroup group) {
    // "auto" is not in the unit table, so it is handled first. Otherwise a disallowed "auto" would
    // be reported as an invalid unit instead of with its own message.
    if (text == "auto") {
        if (auto_allowed == AutoAllowed::Yes) return std::optional<TemporalUnit>();
        return std::unexpected(std::string_view("'auto' is not a valid unit for this option"));
    }
    std::optional<TemporalUnit> unit = temporal_unit_from_name(text);
    if (!unit) return std::unexpected(std::string_view("invalid Temporal unit"));
    // A known unit outside the group gets a different message from an unknown one: "hour" with
    // UnitGroup::Date fails here, "hours " with a trailing space fails above.
    if (!unit_in_group(*unit, group))
        return std::unexpected(std::string_view("Temporal unit is not allowed for this operation"));
    return unit;
}

// The name table and the enum come from one macro list, so their order cannot drift apart.
std::optional<RoundingMode> parse_rounding_mode(std::string_view text) {
    return enum_from_name<RoundingMode>(k_rounding_mode_names, text);
}

// Lets a caller round the opposite of the value it wants and flip the sign afterwards. For a
// wanted -1.5 with ceil the answer is -1. Rounding 1.5 with floor gives 1, which flips to the same
// -1.
RoundingMode negate_rounding_mode(RoundingMode mode) {
    switch (mode) {
    case RoundingMode::Ceil: return RoundingMode::Floor;
    case RoundingMode::Floor: return RoundingMode::Ceil;
    case RoundingMode::HalfCeil: return RoundingMode::HalfFloor;
    case RoundingMode::HalfFloor: return RoundingMode::HalfCeil;
    // Expand, Trunc, HalfExpand, HalfTrunc and HalfEven treat both signs alike, so flipping the
    // sign before or after rounding gives the same result.
    default: return mode;
    }
}

std::optional<Overflow> parse_overflow(std::string_view text) {
    return enum_from_name<Overflow>(k_overflow_names, text);
}

std::optional<Disambiguation> parse_disambiguation(std::string_view text) {
    return enum_from_name<Disambiguation>(k_disambiguation_names, text);
}

std::optional<OffsetOption> parse_offset_option(std::string_view text) {
    return enum_from_name<OffsetOption>(k_offset_names, text);
}

std::optional<ShowCalendar> parse_show_calendar(std::string_view text) {
    return enum_from_name<ShowCalendar>(k_show_calendar_names, text);
}

// The returned views refer to string literals and stay valid for the whole run. Auto and Never
// both give no annotation.
std::string_view calendar_annotation(ShowCalendar show) {
    switch (show) {
    case ShowCalendar::Always: return "[u-ca=iso8601]";
    case ShowCalendar::Critical: return "[!u-ca=iso8601]";
    case ShowCalendar::Auto:
    case ShowCalendar::Never: break;
    }
    return "";
}

// "always" is not among the texts, unlike for calendarName, and gives none, which the reader turns
// into a RangeError.
std::optional<ShowTimeZoneName> parse_show_time_zone_name(std::string_view text) {
    if (text == "auto") return ShowTimeZoneName{true, false};
    if (text == "never") return ShowTimeZoneName{false, false};
    if (text == "critical") return ShowTimeZoneName{true, true};
    return std::nullopt;
}

std::optional<ShowOffset> parse_show_offset(std::string_view text) {
    if (text == "auto") return ShowOffset::Auto;
    if (text == "never") return ShowOffset::Never;
    return std::nullopt;
}

std::optional<std::int64_t> rounding_increment_from_number(double value) {
    // NaN fails both comparisons.
    if (!(value >= 1 && value <= 1e9)) return std::nullopt;
    // The bound tested above keeps the value at 1e9 or less, so the cast cannot overflow. Because
    // the test comes before the floor, 0.9 and 1000000000.5 are both refused, and 1.9 gives 1.
    return static_cast<std::int64_t>(std::floor(value));
}

std::optional<std::uint8_t> fractional_second_digits_from_number(double value) {
    // Floors before the test, the reverse of rounding_increment_from_number. So 9.9 is accepted as
    // 9, while -0.5 becomes -1 and is refused. NaN stays NaN and fails the test.
    const double digits = std::floor(value);
    if (!(digits >= 0 && digits <= 9)) return std::nullopt;
    return static_cast<std::uint8_t>(digits);
}

// Each bound is the number of units that make one of the next larger unit, such as 24 hours in a
// day.
std::optional<std::int64_t> maximum_rounding_increment(TemporalUnit unit) {
    switch (unit) {
    case TemporalUnit::Hour: return 24;
    case TemporalUnit::Minute:
    case TemporalUnit::Second: return 60;
    case TemporalUnit::Millisecond:
    case TemporalUnit::Microsecond:
    case TemporalUnit::Nanosecond: return 1000;
    default: return std::nullopt;
    }
}

std::expected<DifferenceSettings, std::string_view> resolve_difference_settings(const DifferenceOptions& read,
                                                                                DifferenceOperation operation,
                                                                                TemporalUnit fallback_smallest,
                                                                                TemporalUnit default_largest) {
    DifferenceSettings settings;
    // Since gets the opposite mode because its result is the difference with the sign turned
    // round.
    settings.rounding_mode =
        operation == DifferenceOperation::Since ? negate_rounding_mode(read.rounding_mode) : read.rounding_mode;
    // Must be settled before the largest unit, whose default depends on it.
    settings.smallest_unit = read.smallest_unit.value_or(fallback_smallest);
    // The default grows with the smallest unit. With default_largest Day and smallestUnit "month",
    // the largest unit becomes Month, so an absent or "auto" largestUnit cannot fail the check
    // below.
    settings.largest_unit = read.largest_unit.value_or(larger_unit(default_largest, settings.smallest_unit));
    // Larger units have smaller enum values, so greater means a shorter unit. An explicit
    // largestUnit "day" (3) with smallestUnit "month" (1) is refused.
    if (settings.largest_unit > settings.smallest_unit)
        return std::unexpected(std::string_view("largestUnit cannot be smaller than smallestUnit"));
    settings.rounding_increment = read.rounding_increment;
    if (std::optional<std::int64_t> maximum = maximum_rounding_increment(settings.smallest_unit)) {
        // The test for values below 1 comes first and keeps zero out of the remainder. For
        // minutes, 15 passes since 60 % 15 is 0, 7 fails as it leaves 4, and 60 fails because the
        // bound itself is excluded.
        if (settings.rounding_increment < 1 || settings.rounding_increment >= *maximum ||
            *maximum % settings.rounding_increment != 0)
            return std::unexpected(
                std::string_view("roundingIncrement must evenly divide and be below the smallestUnit maximum"));
    }
    return settings;
}

}  // namespace js
