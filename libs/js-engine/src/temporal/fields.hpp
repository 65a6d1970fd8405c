#pragma once
// Calendar fields and property bags: the field codes and lists the bag
// reader walks, the record it fills, and the steps of reading a bag that
// need no object: converting a Number once ToNumber has run, reconciling
// month with monthCode, judging a "calendar" text, and turning a time-zone
// text into a zone.
//
// The readers that get properties and call ToNumber or ToString live with
// the natives and finish with these, so the texts of their errors are
// decided here.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "js/engine_error.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// How the bag reader converts a field's value.
enum class FieldConversion : std::uint8_t { Integer, PositiveInteger, Text };

// X(enumerator, property name, conversion), in code order.
#define VARN_TEMPORAL_FIELDS(X)                            \
    X(Year, "year", Integer)                               \
    X(Month, "month", PositiveInteger)                     \
    X(MonthCode, "monthCode", Text)                        \
    X(Day, "day", PositiveInteger)                         \
    X(Hour, "hour", Integer)                               \
    X(Minute, "minute", Integer)                           \
    X(Second, "second", Integer)                           \
    X(Millisecond, "millisecond", Integer)                 \
    X(Microsecond, "microsecond", Integer)                 \
    X(Nanosecond, "nanosecond", Integer)

enum class TemporalFieldCode : std::uint8_t {
#define VARN_TEMPORAL_FIELD_ENUM(name, property, conversion) name,
    VARN_TEMPORAL_FIELDS(VARN_TEMPORAL_FIELD_ENUM)
#undef VARN_TEMPORAL_FIELD_ENUM
};

struct TemporalFieldInfo {
    std::string_view property;
    FieldConversion conversion;
};

inline constexpr std::array k_temporal_fields = {
#define VARN_TEMPORAL_FIELD_INFO(name, property, conversion) \
    TemporalFieldInfo{property, FieldConversion::conversion},
    VARN_TEMPORAL_FIELDS(VARN_TEMPORAL_FIELD_INFO)
#undef VARN_TEMPORAL_FIELD_INFO
};

constexpr const TemporalFieldInfo& field_info(TemporalFieldCode code) {
    return k_temporal_fields[static_cast<std::size_t>(code)];
}

// The lists a bag is read with; the order of each is the order of the
// reads, which scripts can observe (alphabetical by property name).
inline constexpr TemporalFieldCode DATE_FIELDS[] = {
    TemporalFieldCode::Day, TemporalFieldCode::Month, TemporalFieldCode::MonthCode, TemporalFieldCode::Year};
inline constexpr TemporalFieldCode DATE_TIME_FIELDS[] = {
    TemporalFieldCode::Day,        TemporalFieldCode::Hour,   TemporalFieldCode::Microsecond,
    TemporalFieldCode::Millisecond, TemporalFieldCode::Minute, TemporalFieldCode::Month,
    TemporalFieldCode::MonthCode,  TemporalFieldCode::Nanosecond, TemporalFieldCode::Second,
    TemporalFieldCode::Year};
inline constexpr TemporalFieldCode YEAR_MONTH_FIELDS[] = {
    TemporalFieldCode::Month, TemporalFieldCode::MonthCode, TemporalFieldCode::Year};

// What a bag held: a field is present exactly when its code was listed and
// the property was not undefined; numbers are integral.
struct TemporalFields {
    std::optional<double> year;
    std::optional<double> month;
    std::optional<double> day;
    std::optional<double> hour;
    std::optional<double> minute;
    std::optional<double> second;
    std::optional<double> millisecond;
    std::optional<double> microsecond;
    std::optional<double> nanosecond;
    std::optional<std::string> month_code;
};

// The bag's monthCode, viewed; none when absent.
inline std::optional<std::string_view> month_code_of(const TemporalFields& fields) {
    if (!fields.month_code) return std::nullopt;
    return std::string_view(*fields.month_code);
}

// The numeric slot of a field code; none for monthCode.
std::optional<double>* numeric_field(TemporalFields& fields, TemporalFieldCode code);

// A field value narrowed to 32 bits: truncated toward zero, saturating at
// the bounds, NaN as 0. Years, months and days are narrowed this way before
// any validity test sees them.
std::int32_t int32_from_double(double value);

// The conversions after ToNumber. Integer: not finite → RangeError "Temporal
// value must be a finite integer", else truncated (−0.5 gives −0).
JsExpected<double> temporal_integer_from_number(double value);
// As Integer, then ≤ 0 (−0 included) → RangeError "Temporal field must be a
// positive integer".
JsExpected<double> positive_temporal_field_from_number(double value);
// A finite integral value, −0 as +0; anything else → RangeError
// "Temporal.Duration field must be an integer".
JsExpected<double> duration_field_integer_from_number(double value);
// A listed field's value after ToNumber, converted by its kind (not for
// monthCode, which is text).
JsExpected<double> convert_field_number(TemporalFieldCode code, double value);

// The month a bag names: monthCode (M01..M12) checked against month when
// both are given; month alone as a saturated 32-bit integer, unchecked.
// Errors: RangeError "invalid monthCode", "invalid monthCode for the ISO
// 8601 calendar", "month does not match monthCode"; TypeError "missing
// required Temporal field: month or monthCode".
JsExpected<std::int32_t> resolve_month_and_month_code(std::optional<double> month,
                                                      std::optional<std::string_view> month_code);

// A bag's "calendar" given as a string: "iso8601" in any ASCII case, else
// RangeError "unsupported calendar".
JsExpected<void> check_bag_calendar_text(std::string_view text);
// A bag's "calendar" that is neither undefined nor a string.
std::unexpected<EngineError> bag_calendar_type_error();

// RangeError "unsupported or invalid Temporal time zone (only "UTC" and
// numeric offsets are supported)".
std::unexpected<EngineError> unsupported_time_zone_error();
// TypeError "Temporal time zone must be a string".
std::unexpected<EngineError> time_zone_type_error();

// The ZonedDateTime constructor's zone text: an identifier only.
JsExpected<TimeZone> time_zone_from_id_text(std::string_view text);

// Every other zone text: an identifier, else an ISO string whose zone
// annotation, 'Z' or offset (±HH[[:]MM], no seconds) names the zone, in
// that order of precedence.
JsExpected<TimeZone> time_zone_from_text(std::string_view text);

}  // namespace js
