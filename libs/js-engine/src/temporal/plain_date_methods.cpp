// Temporal.PlainDate's computing natives over the ISO calendar and the
// relative rounding.

#include "temporal/plain_date_methods.hpp"

#include <optional>
#include <string>

#include "temporal/bag_readers.hpp"
#include "temporal/duration_arithmetic.hpp"
#include "temporal/fields.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/nudge.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

namespace {

enum class AddOperation : std::uint8_t { Add, Subtract };

// Shared body of add and subtract. The receiver is checked first, then the duration is converted,
// then the option is read, and the first failure ends the call. This order is visible to scripts
// through their getters.
JsResult add_duration_to_date(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                              AddOperation operation) {
    const IsoDate date = JS_TRY(this_plain_date(interp, this_value));
    DurationRecord duration = JS_TRY(to_temporal_duration(interp, argument(args, 0)));
    // Subtracting is adding the negated duration. The sign is turned before the days are worked
    // out, so both operations share all the steps that follow.
    if (operation == AddOperation::Subtract) duration = negate_duration_record(duration);
    const Overflow overflow = JS_TRY(get_overflow_option(interp, argument(args, 1)));
    // Only whole days of the time fields move a date: 25 hours are a day,
    // 23 hours (or minus one hour) nothing.
    const Int128 whole_days = day_time_nanoseconds(duration) / k_ns_per_day;
    // Years, months and weeks pass through unchanged. The day count comes from the quotient alone,
    // and duration.days is not added to it again.
    const DateDuration moved{duration.years, duration.months, duration.weeks, int128_to_double(whole_days)};
    const std::optional<IsoDate> result = add_iso_date_duration(date, moved, overflow);
    // A none from the date arithmetic becomes a RangeError here and must not be dereferenced
    // below.
    if (!result) return range_error("Temporal.PlainDate arithmetic is outside the representable range");
    return create_plain_date_object(interp, *result);
}

// Shared body of until and since. The difference is measured from the receiver to the argument in
// both cases. `operation` enters twice: in the settings, where it negates the rounding mode for
// since, and in the final conversion to a duration.
JsResult difference_plain_date(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                               DifferenceOperation operation) {
    const IsoDate date = JS_TRY(this_plain_date(interp, this_value));
    const IsoDate other = JS_TRY(to_temporal_date(interp, argument(args, 0), JsValue::undefined()));
    // The options are read and checked even when the dates are equal.
    const DifferenceSettings settings = JS_TRY(get_difference_settings(
        interp, argument(args, 1), operation, UnitGroup::Date, TemporalUnit::Day, TemporalUnit::Day));
    // Equal dates give a zero duration without going through the rounding, whatever units and
    // increment were asked for.
    if (date == other) return create_duration_object(interp, DurationRecord{});
    // Plain dates have no time of day, so the time part of the difference is zero.
    InternalDuration difference{difference_iso_date(date, other, settings.largest_unit), 0};
    // The difference is already in whole days, so smallestUnit "day" with increment 1 leaves
    // nothing to round. A unit such as "week", or an increment of 5 days, takes the rounding path.
    if (settings.smallest_unit != TemporalUnit::Day || settings.rounding_increment != 1) {
        // Rounding receives both dates as well as the difference, since years and months have no
        // fixed length and can only be measured from actual dates.
        const std::optional<InternalDuration> rounded =
            round_date_difference(date, other, difference.date, settings);
        if (!rounded) return range_error("Temporal.PlainDate difference is out of range");
        difference = *rounded;
    }
    // Needs the same `operation` as the settings above. The rounding mode was negated on the
    // understanding that the sign is turned afterwards.
    return create_duration_object(interp,
                                  difference_to_duration_record(difference, TemporalUnit::Day, operation));
}

}  // namespace

// A static function, so the receiver is ignored. The first argument is fully converted before the
// second is looked at, and if both are wrong the error of the first is reported.
JsResult plain_date_compare(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const IsoDate one = JS_TRY(to_temporal_date(interp, argument(args, 0), JsValue::undefined()));
    const IsoDate two = JS_TRY(to_temporal_date(interp, argument(args, 1), JsValue::undefined()));
    return JsValue::number(compare_iso_date(one, two));
}

// The argument is converted like any date argument, so it need not be a PlainDate itself.
// Something that cannot be converted is an error, not false.
JsResult plain_date_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate date = JS_TRY(this_plain_date(interp, this_value));
    const IsoDate other = JS_TRY(to_temporal_date(interp, argument(args, 0), JsValue::undefined()));
    return JsValue::boolean(date == other);
}

JsResult plain_date_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return add_duration_to_date(interp, this_value, args, AddOperation::Add);
}

JsResult plain_date_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return add_duration_to_date(interp, this_value, args, AddOperation::Subtract);
}

// With no options both units default to days, so 2024-01-01 until 2024-03-01 is 60 days, and no
// months appear unless largestUnit asks for them.
JsResult plain_date_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_plain_date(interp, this_value, args, DifferenceOperation::Until);
}

JsResult plain_date_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_plain_date(interp, this_value, args, DifferenceOperation::Since);
}

// Builds a new date from the fields given and takes the rest from the receiver, which stays
// unchanged. The argument's fields are read before the options.
JsResult plain_date_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate date = JS_TRY(this_plain_date(interp, this_value));
    const JsValue like = argument(args, 0);
    // Comes before the field reads, so an unsuitable argument is refused without running its field
    // getters.
    JS_TRY(check_with_argument(interp, like));
    const TemporalFields fields = JS_TRY(prepare_temporal_fields(interp, like, DATE_FIELDS));
    // An object with no known field, such as one with a misspelled name, would otherwise quietly
    // give back an equal date.
    if (!fields.year && !fields.month && !fields.month_code && !fields.day)
        return type_error("with() requires at least one recognized field");
    // The option is read before the month is resolved, so a bad overflow value is reported ahead
    // of a month and monthCode that disagree.
    const Overflow overflow = JS_TRY(get_overflow_option(interp, argument(args, 1)));
    // Tests whether the field is present, not its value, so a given 0 is used as year 0 and does
    // not fall back to the receiver's year.
    const std::int32_t year = fields.year ? int32_from_double(*fields.year) : date.year;
    const std::int32_t day = fields.day ? int32_from_double(*fields.day) : date.day;
    // A given month or monthCode replaces the month; the receiver's month
    // takes no part in resolving them.
    const std::int32_t month = fields.month || fields.month_code
                                   ? JS_TRY(resolve_month_and_month_code(fields.month, month_code_of(fields)))
                                   : date.month;
    // The combined fields may not form a real date. From 2024-01-31, month 2 asks for February 31:
    // constrain gives 2024-02-29, reject gives the error below.
    const std::optional<IsoDate> result = regulate_iso_date(year, month, day, overflow);
    if (!result) return invalid_iso_date_error();
    return create_plain_date_object(interp, *result);
}

JsResult plain_date_with_calendar(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate date = JS_TRY(this_plain_date(interp, this_value));
    const JsValue calendar = argument(args, 0);
    // The calendar is not converted to a string: a value of another type is a TypeError, and a
    // string naming another calendar is a RangeError.
    if (!calendar.is_string()) return type_error("calendar must be a string");
    if (!is_iso8601_calendar_id(calendar.as_string().view())) return range_error("unknown Temporal calendar");
    // ISO 8601 is the only calendar accepted, so the new object holds the same date.
    return create_plain_date_object(interp, date);
}

JsResult plain_date_to_plain_date_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate date = JS_TRY(this_plain_date(interp, this_value));
    const JsValue time_like = argument(args, 0);
    // A missing time means midnight. Only undefined counts as missing, and anything else must
    // convert to a time.
    const IsoTime time =
        time_like.is_undefined() ? IsoTime{} : JS_TRY(to_temporal_time(interp, time_like, JsValue::undefined()));
    return create_plain_date_time_object(interp, IsoDateTime{date, time});
}

// Accepts either a time zone directly or an object with timeZone and an optional plainTime. The
// zone is converted before the time, so a bad zone is reported first.
JsResult plain_date_to_zoned_date_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate date = JS_TRY(this_plain_date(interp, this_value));
    const JsValue item = argument(args, 0);
    TimeZone zone;
    JsValue time_like = JsValue::undefined();
    if (item.is_object()) {
        const JsValue zone_like = JS_TRY(interp.get_v(item, "timeZone"));
        // In this case plainTime is not read, and the time stays at midnight even if the object
        // has such a property.
        if (zone_like.is_undefined()) {
            // The argument itself names the zone: a ZonedDateTime gives its
            // own, any other object is refused.
            zone = JS_TRY(to_temporal_time_zone(interp, item));
        } else {
            zone = JS_TRY(to_temporal_time_zone(interp, zone_like));
            // Read only after the zone has been converted, so its getter does not run when the
            // zone is invalid.
            time_like = JS_TRY(interp.get_v(item, "plainTime"));
        }
    } else {
        zone = JS_TRY(to_temporal_time_zone(interp, item));
    }
    const IsoTime time =
        time_like.is_undefined() ? IsoTime{} : JS_TRY(to_temporal_time(interp, time_like, JsValue::undefined()));
    // Takes the wall clock as if it were UTC. The zone is accounted for in the next step.
    Int128 epoch_ns = iso_date_time_to_epoch_ns(IsoDateTime{date, time});
    // A wall clock ahead of UTC names an earlier instant.
    if (zone.kind == TimeZoneKind::FixedOffset) epoch_ns -= Int128{zone.offset_minutes} * k_ns_per_minute;
    // The range is checked after the offset is applied, because the shift can carry a date near
    // either limit across it.
    return create_zoned_date_time_object(interp, JS_TRY(zoned_date_time_range_error(epoch_ns)), zone);
}

}  // namespace js
