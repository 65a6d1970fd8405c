// ZonedDateTime arithmetic, differences and rounding.

#include "temporal/zoned_date_time_arithmetic.hpp"

#include <optional>

#include "temporal/duration_arithmetic.hpp"
#include "temporal/exact_time_conversions.hpp"
#include "temporal/exact_time_difference.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/nudge.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/round_argument.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"
#include "temporal/time_zone.hpp"

namespace js {

namespace {

std::unexpected<EngineError> duration_out_of_range_error() { return range_error("duration is out of range"); }
std::unexpected<EngineError> add_result_range_error() { return range_error("result is outside the supported range"); }
std::unexpected<EngineError> zoned_date_time_difference_range_error() {
    return range_error("Temporal.ZonedDateTime difference is out of range");
}

enum class DurationSign : std::uint8_t { AsGiven, Negated };

// Add and subtract share this body. The duration is split in two: years to days move the local
// date, then hours and smaller units are added to the exact time that results. The order matters:
// 31 January 23:00 plus 1 month 2 hours, constrained in a common year, goes to 28 February 23:00
// and then to 1 March 01:00.
JsResult zoned_date_time_add_duration(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                                      DurationSign sign) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    DurationRecord duration = JS_TRY(to_temporal_duration(interp, argument(args, 0)));
    // Negating the whole record lets subtraction use the same steps: taking away 1 month is adding
    // −1 month, with the date part still applied before the time part.
    if (sign == DurationSign::Negated) duration = negate_duration_record(duration);
    const Overflow overflow = JS_TRY(get_overflow_option(interp, argument(args, 1)));

    // Days belong to the date part here, so they move the wall-clock date along with the larger
    // units.
    const DateDuration date_part{duration.years, duration.months, duration.weeks, duration.days};
    if (!is_valid_date_duration(date_part)) return duration_out_of_range_error();
    DurationRecord time_fields = duration;
    // The date fields are cleared in a copy so that the days already held in date_part cannot be
    // counted again as time.
    time_fields.years = time_fields.months = time_fields.weeks = time_fields.days = 0;
    const std::optional<InternalDuration> time_part = time_duration_from_fields(time_fields);
    if (!time_part) return duration_out_of_range_error();

    Int128 intermediate = zoned.epoch_ns;
    // With no date part the local calendar is skipped and the time is added straight to the
    // receiver's exact time.
    if (date_part != DateDuration{}) {
        // Calendar units move the local date; the local time of day stays.
        const IsoDateTime local = local_date_time(zoned);
        const std::optional<IsoDate> moved = add_iso_date_duration(local.date, date_part, overflow);
        if (!moved) return add_result_range_error();
        // The halfway point must itself lie within the limits. A date step that leaves them fails
        // here, even if a time part of the opposite sign would have brought the result back.
        intermediate =
            JS_TRY(zoned_date_time_range_error(exact_time_of_local(IsoDateTime{*moved, local.time}, zoned.time_zone)));
    }
    // Saturation keeps an extreme sum at an end of the 128-bit range, where the range test refuses
    // it; a wrapped sum could land among valid times.
    const Int128 result = JS_TRY(zoned_date_time_range_error(saturating_add(intermediate, time_part->time)));
    return create_zoned_date_time_object(interp, result, zoned.time_zone);
}

// Until and since share this body, which measures from the receiver to the other value. The
// largest unit picks the path: time units compare exact times, while days and larger compare local
// date-times.
JsResult difference_zoned_date_time(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                                    DifferenceOperation operation) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    const ZonedDateTimeRecord other =
        JS_TRY(to_temporal_zoned_date_time(interp, argument(args, 0), JsValue::undefined()));
    // The operands are converted before the options are read, so a bad other value is reported
    // ahead of a bad option.
    const DifferenceSettings settings = JS_TRY(get_difference_settings(
        interp, argument(args, 1), operation, UnitGroup::Any, TemporalUnit::Nanosecond, TemporalUnit::Hour));

    DurationRecord duration;
    if (is_time_unit(settings.largest_unit)) {
        // Exact time: the zones need not agree.
        const std::optional<DurationRecord> difference =
            difference_exact_time(zoned.epoch_ns, other.epoch_ns, settings);
        if (!difference) return zoned_date_time_difference_range_error();
        duration = *difference;
    } else {
        // Calendar units are counted on the wall clock, which means the same
        // only within one zone.
        if (!(zoned.time_zone == other.time_zone))
            return range_error(
                "a calendar-unit difference requires both Temporal.ZonedDateTimes in the same time zone");
        // Both sides are read on the receiver's clock; the check above has made that the other's
        // clock too. Years, months and days then follow the dates a user sees rather than UTC
        // dates.
        const std::optional<InternalDuration> difference = difference_plain_date_time_with_rounding(
            local_date_time(zoned), local_date_time(other.epoch_ns, zoned.time_zone), settings.largest_unit,
            settings.rounding_increment, settings.smallest_unit, settings.rounding_mode);
        if (!difference) return zoned_date_time_difference_range_error();
        // The difference arrives as a date part and a time part; balancing puts them into one
        // duration record with nothing above the largest unit asked for.
        duration = balance_time_duration(difference->date, difference->time, settings.largest_unit);
    }
    // Since is the same measurement with its sign turned: for a receiver at 10:00 and another
    // value at 12:00, until gives 2 hours and since gives −2 hours.
    return create_duration_object(interp,
                                  operation == DifferenceOperation::Since ? negate_duration_record(duration) : duration);
}

}  // namespace

JsResult zoned_date_time_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return zoned_date_time_add_duration(interp, this_value, args, DurationSign::AsGiven);
}

JsResult zoned_date_time_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return zoned_date_time_add_duration(interp, this_value, args, DurationSign::Negated);
}

JsResult zoned_date_time_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_zoned_date_time(interp, this_value, args, DifferenceOperation::Until);
}

JsResult zoned_date_time_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_zoned_date_time(interp, this_value, args, DifferenceOperation::Since);
}

JsResult zoned_date_time_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    const RoundArgument round = JS_TRY(get_round_argument(interp, argument(args, 0)));
    // Weeks, months and years are refused first, and days get their own branch, so the lookup of a
    // maximum below is reached with time units alone.
    if (is_calendar_unit(round.smallest_unit)) return range_error("smallestUnit must be a time unit or day");
    if (round.smallest_unit == TemporalUnit::Day) {
        if (round.increment != 1) return range_error("a day rounding increment must be 1");
    } else {
        // The optional is read without a test, which relies on the branches above leaving a time
        // unit.
        const std::int64_t maximum = *maximum_rounding_increment(round.smallest_unit);
        // The increment must be below the maximum and divide it. With 60 for minutes, 15 passes, 7
        // fails because it leaves 4 over, and 60 fails as not being below it.
        if (round.increment >= maximum || maximum % round.increment != 0)
            return range_error("roundingIncrement must evenly divide the unit maximum");
    }
    // Rounding to 1 nanosecond changes nothing, so the wall-clock round trip is skipped, but a new
    // object is still returned.
    if (round.smallest_unit == TemporalUnit::Nanosecond && round.increment == 1)
        return create_zoned_date_time_object(interp, zoned.epoch_ns, zoned.time_zone);
    // Rounded on the wall clock, so a day rounds to a local midnight.
    const IsoDateTime rounded =
        round_iso_date_time(local_date_time(zoned), round.increment, round.smallest_unit, round.mode);
    // The range is tested after rounding, which can push a time near the limits past them. At
    // +02:00, 23:00 UTC is 01:00 local, and rounding down to a day gives local midnight, that is
    // 22:00 UTC.
    const Int128 epoch_ns = JS_TRY(zoned_date_time_range_error(exact_time_of_local(rounded, zoned.time_zone)));
    return create_zoned_date_time_object(interp, epoch_ns, zoned.time_zone);
}

}  // namespace js
