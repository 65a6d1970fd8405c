// Temporal.PlainTime: comparison, wrap-around arithmetic, differences,
// rounding and field replacement.
//
// Every prototype method checks its receiver before it looks at an
// argument. Options are read after the arguments were converted, and a
// failing step ends the method before any later read.

#include "temporal/plain_time.hpp"

#include <optional>
#include <string>

#include "temporal/bag_readers.hpp"
#include "temporal/duration_arithmetic.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"
#include "temporal/time_arithmetic.hpp"

namespace js {

namespace {

// The natives treat a time of day as a count of nanoseconds since midnight for arithmetic,
// differences and comparison, and as six separate fields for replacement and equality. The
// receiver is unwrapped first, arguments and options are converted next, and a creator wraps the
// result. Add and subtract share one helper, until and since another, with the second of each pair
// made by negating a duration record. The increment check is also used by PlainDateTime's
// rounding.
enum class DurationOperation : std::uint8_t { Add, Subtract };

// The time parts of add and subtract; years to days never matter.
JsResult plain_time_add_duration(Interpreter& interp, const JsValue& this_value, const JsValue& duration_like,
                                 DurationOperation operation) {
    const IsoTime time = JS_TRY(this_plain_time(interp, this_value));
    DurationRecord duration = JS_TRY(to_temporal_duration(interp, duration_like));
    if (operation == DurationOperation::Subtract) duration = negate_duration_record(duration);
    // Hours down to nanoseconds are summed into one total, and only the time of the sum is kept:
    // 23:00 plus two hours is 25 hours, which leaves 01:00 and drops the carried day.
    return create_plain_time_object(interp, add_nanoseconds_to_time(time, time_fields_to_nanoseconds(duration)).time);
}

// Subtracts two counts of nanoseconds since midnight, so the result stays within a day either way.
// From 09:00 to 10:30 is 5,400,000,000,000 nanoseconds: until gives 1 hour 30 minutes, and since
// gives the same fields negated.
JsResult difference_plain_time(Interpreter& interp, const JsValue& this_value, const JsValue& other_like,
                               const JsValue& options, DifferenceOperation operation) {
    const IsoTime time = JS_TRY(this_plain_time(interp, this_value));
    const IsoTime other = JS_TRY(to_temporal_time(interp, other_like, JsValue::undefined()));
    // Date units are outside the group accepted here. Without options the result is exact and is
    // balanced up to hours.
    const DifferenceSettings settings = JS_TRY(get_difference_settings(
        interp, options, operation, UnitGroup::Time, TemporalUnit::Nanosecond, TemporalUnit::Hour));
    // The same direction for both operations; since negates the fields.
    const Int128 difference = nanoseconds_since_midnight(other) - nanoseconds_since_midnight(time);
    // The total is rounded before it is split into fields, so a carry can reach a larger unit: 59
    // minutes 40 seconds to the nearest minute is 60 minutes, which balances to 1 hour.
    const std::optional<TimeDuration> rounded = round_time_duration_to_increment(
        difference, settings.rounding_increment, settings.smallest_unit, settings.rounding_mode);
    if (!rounded) return range_error("Temporal.PlainTime difference is out of range");
    DurationRecord duration = balance_time_duration(DateDuration{}, *rounded, settings.largest_unit);
    if (operation == DifferenceOperation::Since) duration = negate_duration_record(duration);
    return create_duration_object(interp, duration);
}

}  // namespace

JsExpected<void> check_time_rounding_increment(TemporalUnit unit, std::int64_t increment) {
    const std::optional<std::int64_t> maximum = maximum_rounding_increment(unit);
    // The order of the tests matters: the first keeps an empty maximum from being read, and the
    // second keeps a zero increment from reaching the remainder. For hours the maximum is 24, so 6
    // and 12 pass while 5 and 24 fail.
    if (!maximum || increment < 1 || increment >= *maximum || *maximum % increment != 0)
        return range_error("roundingIncrement must evenly divide the unit maximum");
    return {};
}

JsResult plain_time_compare(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const IsoTime one = JS_TRY(to_temporal_time(interp, argument(args, 0), JsValue::undefined()));
    const IsoTime two = JS_TRY(to_temporal_time(interp, argument(args, 1), JsValue::undefined()));
    // Counting from midnight puts all six fields into one number, so a single subtraction orders
    // the times and its sign is the answer.
    return JsValue::number(sign_of(nanoseconds_since_midnight(one) - nanoseconds_since_midnight(two)));
}

JsResult plain_time_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return plain_time_add_duration(interp, this_value, argument(args, 0), DurationOperation::Add);
}

JsResult plain_time_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return plain_time_add_duration(interp, this_value, argument(args, 0), DurationOperation::Subtract);
}

JsResult plain_time_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_plain_time(interp, this_value, argument(args, 0), argument(args, 1), DifferenceOperation::Until);
}

JsResult plain_time_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_plain_time(interp, this_value, argument(args, 0), argument(args, 1), DifferenceOperation::Since);
}

JsResult plain_time_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoTime time = JS_TRY(this_plain_time(interp, this_value));
    const RoundArgument round = JS_TRY(get_round_argument(interp, argument(args, 0)));
    // Tested before the increment, so day or a larger unit is reported as a bad unit and not as a
    // bad increment.
    if (!is_time_unit(round.smallest_unit)) return range_error("smallestUnit must be a time unit");
    JS_TRY(check_time_rounding_increment(round.smallest_unit, round.increment));
    // A time rounded up past the end of the day is midnight: the carried
    // day has nowhere to go.
    return create_plain_time_object(interp, round_time(time, round.increment, round.smallest_unit, round.mode).time);
}

// Fields that are given replace the receiver's and the rest are kept. Nothing is regulated until
// all the fields and then the overflow option have been read.
JsResult plain_time_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoTime time = JS_TRY(this_plain_time(interp, this_value));
    const JsValue time_like = argument(args, 0);
    JS_TRY(check_with_argument(interp, time_like));
    // Shared by the six reads below to record whether at least one field was present, so that a
    // field given as 0 still counts.
    bool any = false;
    // The fields are read in alphabetical order, not by size. Getters on the object can observe
    // this order, so rearranging the reads would change what a script sees.
    const std::optional<double> hour = JS_TRY(to_temporal_field_integer(interp, time_like, "hour", any));
    const std::optional<double> microsecond = JS_TRY(to_temporal_field_integer(interp, time_like, "microsecond", any));
    const std::optional<double> millisecond = JS_TRY(to_temporal_field_integer(interp, time_like, "millisecond", any));
    const std::optional<double> minute = JS_TRY(to_temporal_field_integer(interp, time_like, "minute", any));
    const std::optional<double> nanosecond = JS_TRY(to_temporal_field_integer(interp, time_like, "nanosecond", any));
    const std::optional<double> second = JS_TRY(to_temporal_field_integer(interp, time_like, "second", any));
    if (!any) return type_error("with() requires at least one recognized time field");
    const Overflow overflow = JS_TRY(get_overflow_option(interp, argument(args, 1)));
    const auto merged = [](const std::optional<double>& given, std::int64_t own) {
        return given ? int64_from_double(*given) : own;
    };
    // Each field is limited by itself and nothing carries: 10:20 with minute 75 is 10:59 when
    // constrained and fails when rejecting.
    const std::optional<IsoTime> regulated =
        regulate_time(merged(hour, time.hour), merged(minute, time.minute), merged(second, time.second),
                      merged(millisecond, time.millisecond), merged(microsecond, time.microsecond),
                      merged(nanosecond, time.nanosecond), overflow);
    if (!regulated) return invalid_time_error();
    return create_plain_time_object(interp, *regulated);
}

// The argument is converted before the comparison, so a string for the same time is equal, down to
// the nanosecond.
JsResult plain_time_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoTime time = JS_TRY(this_plain_time(interp, this_value));
    const IsoTime other = JS_TRY(to_temporal_time(interp, argument(args, 0), JsValue::undefined()));
    return JsValue::boolean(time == other);
}

}  // namespace js
