// Calendar fields and property bags: the object-free steps.

#include "temporal/fields.hpp"

#include <algorithm>
#include <cmath>

#include "temporal/grammar.hpp"
#include "runtime/int128.hpp"
#include "temporal/iso_calendar.hpp"

namespace js {

// The pointer aims into `fields` itself, so it must not outlive that record. MonthCode yields null
// because its value is text, and a caller has to rule that code out before writing through the
// result.
std::optional<double>* numeric_field(TemporalFields& fields, TemporalFieldCode code) {
    switch (code) {
    case TemporalFieldCode::Year: return &fields.year;
    case TemporalFieldCode::Month: return &fields.month;
    case TemporalFieldCode::MonthCode: return nullptr;
    case TemporalFieldCode::Day: return &fields.day;
    case TemporalFieldCode::Hour: return &fields.hour;
    case TemporalFieldCode::Minute: return &fields.minute;
    case TemporalFieldCode::Second: return &fields.second;
    case TemporalFieldCode::Millisecond: return &fields.millisecond;
    case TemporalFieldCode::Microsecond: return &fields.microsecond;
    case TemporalFieldCode::Nanosecond: return &fields.nanosecond;
    }
    return nullptr;
}

// Clamping happens in 64 bits, before the narrowing cast, so 3e9 becomes 2147483647 instead of
// wrapping to a negative number.
std::int32_t int32_from_double(double value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(int64_from_double(value), INT32_MIN, INT32_MAX));
}

// Only finiteness is tested here. A huge value such as 1e300 passes, and int32_from_double
// saturates it later where 32 bits are needed.
JsExpected<double> temporal_integer_from_number(double value) {
    if (!std::isfinite(value)) return range_error("Temporal value must be a finite integer");
    return std::trunc(value);
}

JsExpected<double> positive_temporal_field_from_number(double value) {
    const double integer = JS_TRY(temporal_integer_from_number(value));
    // The test sees the truncated value, so 0.9 has become 0 and fails, while 1.9 passes as 1.
    if (integer <= 0) return range_error("Temporal field must be a positive integer");
    return integer;
}

JsExpected<double> duration_field_integer_from_number(double value) {
    // Unlike the bag fields, a duration field is not truncated: 1.5 is an error. The finiteness
    // test is needed as well, because an infinity equals its own truncation.
    if (!std::isfinite(value) || std::trunc(value) != value)
        return range_error("Temporal.Duration field must be an integer");
    // The comparison also holds for −0, which is how the sign of zero gets dropped.
    return value == 0 ? 0.0 : value;
}

// Day 0 is refused here while hour 0 passes. Upper limits are not looked at, so hour 99 comes
// through unchanged.
JsExpected<double> convert_field_number(TemporalFieldCode code, double value) {
    if (field_info(code).conversion == FieldConversion::PositiveInteger)
        return positive_temporal_field_from_number(value);
    return temporal_integer_from_number(value);
}

JsExpected<std::int32_t> resolve_month_and_month_code(std::optional<double> month,
                                                      std::optional<std::string_view> month_code) {
    if (month_code) {
        const MonthCode code = parse_month_code(*month_code);
        if (code.kind == MonthCodeKind::Invalid) return invalid_month_code_error();
        // Codes that parse but that this calendar lacks, such as a leap month or M13, get a
        // different message from malformed ones.
        if (code.kind == MonthCodeKind::Leap || code.month > 12)
            return range_error("invalid monthCode for the ISO 8601 calendar");
        // With both given, the code decides and month is only cross-checked: M03 with month 2
        // fails.
        if (month && int64_from_double(*month) != code.month) return range_error("month does not match monthCode");
        return std::int32_t{code.month};
    }
    if (!month) return type_error("missing required Temporal field: month or monthCode");
    return int32_from_double(*month);
}

JsExpected<void> check_bag_calendar_text(std::string_view text) {
    if (!is_iso8601_calendar_id(text)) return range_error("unsupported calendar");
    return {};
}

std::unexpected<EngineError> bag_calendar_type_error() { return type_error("calendar must be a string"); }

std::unexpected<EngineError> unsupported_time_zone_error() {
    return range_error("unsupported or invalid Temporal time zone (only \"UTC\" and numeric offsets are supported)");
}

std::unexpected<EngineError> time_zone_type_error() { return type_error("Temporal time zone must be a string"); }

JsExpected<TimeZone> time_zone_from_id_text(std::string_view text) {
    if (const std::optional<TimeZone> zone = parse_time_zone_id(text)) return *zone;
    return unsupported_time_zone_error();
}

JsExpected<TimeZone> time_zone_from_text(std::string_view text) {
    if (const std::optional<TimeZone> zone = parse_time_zone_id(text)) return *zone;
    const std::optional<IsoParseRecord> record = parse_temporal_iso_string(text, k_time_zone_string_forms);
    if (!record) return unsupported_time_zone_error();
    // Once an annotation exists its result is final. If it is no identifier the error is returned,
    // without falling back to 'Z' or the offset.
    if (record->time_zone) return time_zone_from_id_text(*record->time_zone);
    if (record->utc_designator) return TimeZone{TimeZoneKind::Utc, 0};
    if (record->offset) return time_zone_from_id_text(*record->offset);
    return unsupported_time_zone_error();
}

}  // namespace js
