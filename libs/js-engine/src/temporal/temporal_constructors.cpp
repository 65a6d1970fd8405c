// The eight Temporal constructors: the `new` table and the refusal of a
// plain call.
//
// Each construction converts its arguments left to right and stops at the
// first error; then the calendar argument, then validity, then the
// creator's range check. Nothing is appended to the Temporal table before
// every check has passed. Numbers are narrowed to the stored widths only
// after they were found valid.

#include "temporal/temporal_constructors.hpp"

#include <array>
#include <string>

#include "interpreter/construct.hpp"
#include "temporal/bag_readers.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

namespace {

// An argument that is present and not undefined, as an Integer; else the
// fallback.
JsExpected<double> optional_integer_argument(Interpreter& interp, std::span<const JsValue> args, std::size_t index,
                                             double fallback) {
    if (index >= args.size() || args[index].is_undefined()) return fallback;
    return to_temporal_integer(interp, args[index]);
}

// The calendar argument of the plain constructors: undefined or "iso8601"
// in any ASCII case.
JsExpected<void> check_constructor_calendar(const JsValue& calendar) {
    if (calendar.is_undefined()) return {};
    if (!calendar.is_string()) return type_error("Temporal calendar must be a string");
    if (!is_iso8601_calendar_id(calendar.as_string().view())) return range_error("unknown Temporal calendar");
    return {};
}

// Six time arguments from `first` on: each present and not undefined one
// as an Integer, the others 0.
using TimeFields = std::array<double, 6>;
JsExpected<TimeFields> time_arguments(Interpreter& interp, std::span<const JsValue> args, std::size_t first) {
    TimeFields fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = JS_TRY(optional_integer_argument(interp, args, first + i, 0));
    return fields;
}

// The fields as a time when each lies in its range, else "invalid time".
JsExpected<IsoTime> time_from_fields(const TimeFields& f) {
    constexpr double k_max[] = {23, 59, 59, 999, 999, 999};
    for (std::size_t i = 0; i < f.size(); ++i)
        if (!(f[i] >= 0 && f[i] <= k_max[i])) return invalid_time_error();
    return IsoTime{static_cast<std::int8_t>(f[0]),  static_cast<std::int8_t>(f[1]),
                   static_cast<std::int8_t>(f[2]),  static_cast<std::int16_t>(f[3]),
                   static_cast<std::int16_t>(f[4]), static_cast<std::int16_t>(f[5])};
}

// A date from three numbers narrowed to 32 bits, when it exists.
JsExpected<IsoDate> iso_date_from_numbers(double year, double month, double day) {
    const std::int32_t y = int32_from_double(year);
    const std::int32_t m = int32_from_double(month);
    const std::int32_t d = int32_from_double(day);
    if (!is_valid_iso_date(y, m, d)) return invalid_iso_date_error();
    return IsoDate{y, static_cast<std::int8_t>(m), static_cast<std::int8_t>(d)};
}

// The epoch nanoseconds argument of Instant and ZonedDateTime: a BigInt
// (ToBigInt refuses Numbers) within the instant limits.
JsExpected<Int128> epoch_nanoseconds_argument(Interpreter& interp, std::span<const JsValue> args) {
    const JsValue bigint =
        JS_TRY(interp.to_bigint(args.empty() ? std::nullopt : std::optional<JsValue>(args[0])));
    const std::optional<Int128> ns = BigInt::to_i128(bigint.as_bigint());
    if (!ns || *ns < -k_epoch_ns_limit || *ns > k_epoch_ns_limit) return epoch_nanoseconds_range_error();
    return *ns;
}

JsResult construct_plain_date(Interpreter& interp, std::span<const JsValue> args) {
    const double year = JS_TRY(to_temporal_integer(interp, argument(args, 0)));
    const double month = JS_TRY(to_temporal_integer(interp, argument(args, 1)));
    const double day = JS_TRY(to_temporal_integer(interp, argument(args, 2)));
    if (args.size() > 3) JS_TRY(check_constructor_calendar(args[3]));
    return create_plain_date_object(interp, JS_TRY(iso_date_from_numbers(year, month, day)));
}

JsResult construct_plain_time(Interpreter& interp, std::span<const JsValue> args) {
    const TimeFields fields = JS_TRY(time_arguments(interp, args, 0));
    return create_plain_time_object(interp, JS_TRY(time_from_fields(fields)));
}

JsResult construct_plain_date_time(Interpreter& interp, std::span<const JsValue> args) {
    const double year = JS_TRY(to_temporal_integer(interp, argument(args, 0)));
    const double month = JS_TRY(to_temporal_integer(interp, argument(args, 1)));
    const double day = JS_TRY(to_temporal_integer(interp, argument(args, 2)));
    const TimeFields fields = JS_TRY(time_arguments(interp, args, 3));
    if (args.size() > 9) JS_TRY(check_constructor_calendar(args[9]));
    const IsoDate date = JS_TRY(iso_date_from_numbers(year, month, day));
    const IsoTime time = JS_TRY(time_from_fields(fields));
    return create_plain_date_time_object(interp, IsoDateTime{date, time});
}

// The reference field of a year-month or month-day: looked at only when the
// calendar argument is passed; then the calendar is checked first.
JsExpected<double> reference_argument(Interpreter& interp, std::span<const JsValue> args, double fallback) {
    if (args.size() < 3) return fallback;
    JS_TRY(check_constructor_calendar(args[2]));
    return optional_integer_argument(interp, args, 3, fallback);
}

JsResult construct_plain_year_month(Interpreter& interp, std::span<const JsValue> args) {
    const double year = JS_TRY(to_temporal_integer(interp, argument(args, 0)));
    const double month = JS_TRY(to_temporal_integer(interp, argument(args, 1)));
    const double reference_day = JS_TRY(reference_argument(interp, args, 1));
    return create_plain_year_month_object(interp, JS_TRY(iso_date_from_numbers(year, month, reference_day)));
}

JsResult construct_plain_month_day(Interpreter& interp, std::span<const JsValue> args) {
    const double month = JS_TRY(to_temporal_integer(interp, argument(args, 0)));
    const double day = JS_TRY(to_temporal_integer(interp, argument(args, 1)));
    const double reference_year = JS_TRY(reference_argument(interp, args, 1972));
    return create_plain_month_day_object(interp, JS_TRY(iso_date_from_numbers(reference_year, month, day)));
}

JsResult construct_duration(Interpreter& interp, std::span<const JsValue> args) {
    std::array<double, 10> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i < args.size() && !args[i].is_undefined()) fields[i] = JS_TRY(to_duration_field_integer(interp, args[i]));
    }
    const DurationRecord duration{fields[0], fields[1], fields[2], fields[3], fields[4],
                                  fields[5], fields[6], fields[7], fields[8], fields[9]};
    return create_duration_object(interp, duration);
}

JsResult construct_instant(Interpreter& interp, std::span<const JsValue> args) {
    return create_instant_object(interp, JS_TRY(epoch_nanoseconds_argument(interp, args)));
}

JsResult construct_zoned_date_time(Interpreter& interp, std::span<const JsValue> args) {
    const Int128 epoch_ns = JS_TRY(epoch_nanoseconds_argument(interp, args));
    const TimeZone zone = JS_TRY(to_temporal_time_zone_id(argument(args, 1)));
    if (args.size() > 2) {
        const JsValue& calendar = args[2];
        if (calendar.is_string()) {
            if (!is_iso8601_calendar_id(calendar.as_string().view())) return range_error("unsupported calendar");
        } else if (!calendar.is_undefined()) {
            return type_error("Temporal calendar must be a string");
        }
    }
    return create_zoned_date_time_object(interp, epoch_ns, zone);
}

JsResult construct_value(Interpreter& interp, TemporalType type, std::span<const JsValue> args) {
    switch (type) {
    case TemporalType::PlainDate: return construct_plain_date(interp, args);
    case TemporalType::Duration: return construct_duration(interp, args);
    case TemporalType::PlainTime: return construct_plain_time(interp, args);
    case TemporalType::PlainDateTime: return construct_plain_date_time(interp, args);
    case TemporalType::PlainYearMonth: return construct_plain_year_month(interp, args);
    case TemporalType::PlainMonthDay: return construct_plain_month_day(interp, args);
    case TemporalType::Instant: return construct_instant(interp, args);
    case TemporalType::ZonedDateTime: return construct_zoned_date_time(interp, args);
    }
    return Interpreter::internal_error("unknown Temporal type");
}

std::unexpected<EngineError> requires_new(std::string_view type_name) {
    return type_error("Temporal." + std::string(type_name) + " must be called with new");
}

}  // namespace

JsResult construct_temporal(Interpreter& interp, TemporalType type, std::span<const JsValue> args,
                            std::uint32_t new_target) {
    JsValue made = JS_TRY(construct_value(interp, type, args));
    return set_prototype_from_new_target(interp, std::move(made), new_target,
                                         interp.intrinsics.temporal_prototypes[static_cast<std::size_t>(type)]);
}

JsResult plain_date_constructor(Interpreter&, JsValue, std::span<const JsValue>) { return requires_new("PlainDate"); }
JsResult duration_constructor(Interpreter&, JsValue, std::span<const JsValue>) { return requires_new("Duration"); }
JsResult plain_time_constructor(Interpreter&, JsValue, std::span<const JsValue>) { return requires_new("PlainTime"); }
JsResult plain_date_time_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return requires_new("PlainDateTime");
}
JsResult plain_year_month_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return requires_new("PlainYearMonth");
}
JsResult plain_month_day_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return requires_new("PlainMonthDay");
}
JsResult instant_constructor(Interpreter&, JsValue, std::span<const JsValue>) { return requires_new("Instant"); }
JsResult zoned_date_time_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return requires_new("ZonedDateTime");
}

}  // namespace js
