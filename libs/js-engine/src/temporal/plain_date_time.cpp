// Temporal.PlainDateTime: comparison, arithmetic carried into the date,
// differences rounded relative to the receiver, rounding, field
// replacement and the conversions to the other types.
//
// Every prototype method checks its receiver before it looks at an
// argument; a failing step ends the method before any later read.

#include "temporal/plain_date_time.hpp"

#include <optional>
#include <string>

#include "temporal/bag_readers.hpp"
#include "temporal/duration_arithmetic.hpp"
#include "temporal/fields.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/nudge.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/plain_time.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"
#include "temporal/time_arithmetic.hpp"

namespace js {

namespace {

// Each native here unwraps its receiver into plain date and time fields, converts its arguments,
// computes on those values, and ends in a creator that makes a new object or in a Number or
// Boolean. Add and subtract share one helper and until and since another; in both pairs the second
// operation is the first with its duration record negated. JS_TRY leaves the native at the first
// failure, so the order of the statements is the order in which a script sees property reads and
// errors. No state is kept between calls.
enum class DurationOperation : std::uint8_t { Add, Subtract };

// Subtracting adds the negated record, so both directions share one addition and one range check.
// Whole days spill from the time into the date: 2024-01-31T23:00 plus two hours is
// 2024-02-01T01:00. The overflow option is read after the duration is converted, so a bad duration
// is reported before the options are touched.
JsResult plain_date_time_add_duration(Interpreter& interp, const JsValue& this_value, const JsValue& duration_like,
                                      const JsValue& options, DurationOperation operation) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    DurationRecord duration = JS_TRY(to_temporal_duration(interp, duration_like));
    if (operation == DurationOperation::Subtract) duration = negate_duration_record(duration);
    const Overflow overflow = JS_TRY(get_overflow_option(interp, options));
    // An empty result means the sum left the representable range; it becomes a RangeError here,
    // before the creator is reached.
    const std::optional<IsoDateTime> moved = add_iso_date_time_duration(date_time, duration, overflow);
    if (!moved) return range_error("Temporal.PlainDateTime arithmetic is outside the representable range");
    return create_plain_date_time_object(interp, *moved);
}

// Both operations measure from the receiver to the argument, and since turns the sign at the very
// end. From 2024-01-01T00:00 to 2024-01-02T12:00, until gives 1 day 12 hours with the default
// units and since gives minus 1 day minus 12 hours.
JsResult difference_plain_date_time(Interpreter& interp, const JsValue& this_value, const JsValue& other_like,
                                    const JsValue& options, DifferenceOperation operation) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    const IsoDateTime other = JS_TRY(to_temporal_date_time(interp, other_like, JsValue::undefined()));
    // Date and time units are both accepted. The fallbacks are nanosecond for the smallest unit
    // and day for the largest, so a call without options is exact and counts no months or years.
    const DifferenceSettings settings = JS_TRY(get_difference_settings(
        interp, options, operation, UnitGroup::Any, TemporalUnit::Nanosecond, TemporalUnit::Day));
    // The receiver is passed first because months and years have no fixed length: rounding to them
    // needs a start date to count from.
    const std::optional<InternalDuration> difference =
        difference_plain_date_time_with_rounding(date_time, other, settings.largest_unit, settings.rounding_increment,
                                                 settings.smallest_unit, settings.rounding_mode);
    if (!difference) return range_error("Temporal.PlainDateTime difference is out of range");
    // The difference holds a date part and a single time total; this spreads the total over the
    // separate duration fields, bounded by the largest unit.
    DurationRecord duration = balance_time_duration(difference->date, difference->time, settings.largest_unit);
    if (operation == DifferenceOperation::Since) duration = negate_duration_record(duration);
    return create_duration_object(interp, duration);
}

// Tests whether a field was given, not its value: the fields are optionals, so an hour of 0 counts
// as present. The with() method uses this to refuse an object that names no date or time field.
bool any_field_present(const TemporalFields& f) {
    return f.year || f.month || f.month_code || f.day || f.hour || f.minute || f.second || f.millisecond ||
           f.microsecond || f.nanosecond;
}

}  // namespace

// The receiver is ignored, as compare is called on the constructor. The arguments are converted
// left to right, so a failure in the first hides one in the second.
JsResult plain_date_time_compare(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const IsoDateTime one = JS_TRY(to_temporal_date_time(interp, argument(args, 0), JsValue::undefined()));
    const IsoDateTime two = JS_TRY(to_temporal_date_time(interp, argument(args, 1), JsValue::undefined()));
    return JsValue::number(compare_iso_date_time(one, two));
}

JsResult plain_date_time_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return plain_date_time_add_duration(interp, this_value, argument(args, 0), argument(args, 1),
                                        DurationOperation::Add);
}

JsResult plain_date_time_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return plain_date_time_add_duration(interp, this_value, argument(args, 0), argument(args, 1),
                                        DurationOperation::Subtract);
}

JsResult plain_date_time_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_plain_date_time(interp, this_value, argument(args, 0), argument(args, 1),
                                      DifferenceOperation::Until);
}

JsResult plain_date_time_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_plain_date_time(interp, this_value, argument(args, 0), argument(args, 1),
                                      DifferenceOperation::Since);
}

// The unit is checked first, then the increment, and only then is anything rounded. Rounding
// carries into the date: 2024-12-31T23:45 to the nearest hour is 2025-01-01T00:00.
JsResult plain_date_time_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    const RoundArgument round = JS_TRY(get_round_argument(interp, argument(args, 0)));
    if (is_calendar_unit(round.smallest_unit)) return range_error("smallestUnit must be a time unit or day");
    if (round.smallest_unit == TemporalUnit::Day) {
        // Day needs its own rule because the shared increment check covers only hour to
        // nanosecond.
        if (round.increment != 1) return range_error("a day rounding increment must be 1");
    } else {
        // For minutes, 15 passes since it divides 60, 7 fails since it does not, and 60 fails
        // since the increment must stay below the maximum.
        JS_TRY(check_time_rounding_increment(round.smallest_unit, round.increment));
    }
    // Rounding to one nanosecond changes nothing, so the fields are reused, yet the caller still
    // gets a new object. This stands after the checks so that it cannot skip their errors.
    if (round.smallest_unit == TemporalUnit::Nanosecond && round.increment == 1)
        return create_plain_date_time_object(interp, date_time);
    // The creator refuses a day carried past the last representable date.
    return create_plain_date_time_object(
        interp, round_iso_date_time(date_time, round.increment, round.smallest_unit, round.mode));
}

// Fields that are given replace the receiver's, the others are kept, and the merged date and time
// are then regulated under one overflow setting. The options are read only once the fields are
// known to hold something usable.
JsResult plain_date_time_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    const JsValue date_time_like = argument(args, 0);
    JS_TRY(check_with_argument(interp, date_time_like));
    const TemporalFields f = JS_TRY(prepare_temporal_fields(interp, date_time_like, DATE_TIME_FIELDS));
    if (!any_field_present(f)) return type_error("with() requires at least one recognized field");
    const Overflow overflow = JS_TRY(get_overflow_option(interp, argument(args, 1)));

    const std::int32_t year = f.year ? int32_from_double(*f.year) : date_time.date.year;
    const std::int32_t day = f.day ? int32_from_double(*f.day) : date_time.date.day;
    std::int32_t month = date_time.date.month;
    // Either field alone is enough to replace the month. Both go to the resolver together, so it
    // can compare them when both are given. The string view borrows from f, which lives until the
    // method returns.
    if (f.month || f.month_code) {
        const std::optional<std::string_view> month_code =
            f.month_code ? std::optional<std::string_view>(*f.month_code) : std::nullopt;
        month = JS_TRY(resolve_month_and_month_code(f.month, month_code));
    }
    // Regulated after merging, so the day is judged against the new year and month: 2024-01-31
    // with month 2 becomes 2024-02-29 when constrained and fails when rejecting.
    const std::optional<IsoDate> date = regulate_iso_date(year, month, day, overflow);
    if (!date) return invalid_iso_date_error();

    const IsoTime& own = date_time.time;
    const auto merged = [](const std::optional<double>& given, std::int64_t receiver) {
        return given ? int64_from_double(*given) : receiver;
    };
    // The time is regulated apart from the date and never carries into it: a constrained hour of
    // 25 becomes 23 on the same day.
    const std::optional<IsoTime> time =
        regulate_time(merged(f.hour, own.hour), merged(f.minute, own.minute), merged(f.second, own.second),
                      merged(f.millisecond, own.millisecond), merged(f.microsecond, own.microsecond),
                      merged(f.nanosecond, own.nanosecond), overflow);
    if (!time) return invalid_time_error();
    return create_plain_date_time_object(interp, IsoDateTime{*date, *time});
}

JsResult plain_date_time_with_plain_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    const JsValue time_like = argument(args, 0);
    IsoTime time;  // midnight
    // Only undefined selects midnight; null goes through the conversion like other values.
    if (!time_like.is_undefined()) time = JS_TRY(to_temporal_time(interp, time_like, JsValue::undefined()));
    return create_plain_date_time_object(interp, IsoDateTime{date_time.date, time});
}

// The argument is not coerced: a non-string is a TypeError, an unknown identifier a RangeError.
// With the ISO calendar as the only one accepted, the new object has the receiver's date and time.
JsResult plain_date_time_with_calendar(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    const JsValue calendar = argument(args, 0);
    if (!calendar.is_string()) return type_error("calendar must be a string");
    // Only the bare identifier: no date-time text carrying an annotation.
    if (!is_iso8601_calendar_id(calendar.as_string().view())) return range_error("unknown Temporal calendar");
    return create_plain_date_time_object(interp, date_time);
}

// The argument is converted first, so a string that denotes the same date and time is equal to the
// receiver.
JsResult plain_date_time_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    const IsoDateTime other = JS_TRY(to_temporal_date_time(interp, argument(args, 0), JsValue::undefined()));
    return JsValue::boolean(date_time == other);
}

JsResult plain_date_time_to_plain_date(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_plain_date_object(interp, JS_TRY(this_plain_date_time(interp, this_value)).date);
}

JsResult plain_date_time_to_plain_time(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_plain_time_object(interp, JS_TRY(this_plain_date_time(interp, this_value)).time);
}

// The receiver is read as UTC and then shifted by the zone's offset: 12:00 at +02:00 has
// offset_minutes 120, so two hours are taken off and the instant is 10:00 UTC. A negative offset
// moves it later, and UTC leaves it alone.
JsResult plain_date_time_to_zoned_date_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    const TimeZone time_zone = JS_TRY(to_temporal_time_zone(interp, argument(args, 0)));
    // Validated only: in UTC or a fixed offset every wall-clock time has
    // exactly one instant, so there is nothing to disambiguate.
    JS_TRY(get_disambiguation_option(interp, argument(args, 1)));
    Int128 epoch_ns = iso_date_time_to_epoch_ns(date_time);
    if (time_zone.kind == TimeZoneKind::FixedOffset) epoch_ns -= Int128{time_zone.offset_minutes} * k_ns_per_minute;
    // Checked after the shift, because the offset can move a date-time near the limit across it in
    // either direction.
    JS_TRY(zoned_date_time_range_error(epoch_ns));
    return create_zoned_date_time_object(interp, epoch_ns, time_zone);
}

}  // namespace js
