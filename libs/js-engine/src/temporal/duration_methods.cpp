// Temporal.Duration's computing natives over the exact duration arithmetic
// and the relative rounding.

#include "temporal/duration_methods.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "temporal/bag_readers.hpp"
#include "temporal/duration_arithmetic.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/nudge.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

namespace {

// The fields of a duration-like bag, in the order they are read
// (alphabetical).
constexpr std::pair<std::string_view, double DurationRecord::*> k_fields_in_read_order[] = {
    {"days", &DurationRecord::days},
    {"hours", &DurationRecord::hours},
    {"microseconds", &DurationRecord::microseconds},
    {"milliseconds", &DurationRecord::milliseconds},
    {"minutes", &DurationRecord::minutes},
    {"months", &DurationRecord::months},
    {"nanoseconds", &DurationRecord::nanoseconds},
    {"seconds", &DurationRecord::seconds},
    {"weeks", &DurationRecord::weeks},
    {"years", &DurationRecord::years},
};

// Weeks count as calendar units here beside years and months, so compare and total ask for a
// relativeTo even when a duration holds nothing but weeks. A −0 field equals 0 and does not count.
bool has_calendar_fields(const DurationRecord& d) { return d.years != 0 || d.months != 0 || d.weeks != 0; }

// Equality of the written fields, not of the length: 60 minutes and 1 hour differ here, and
// compare goes on to weigh them in nanoseconds.
bool same_fields(const DurationRecord& a, const DurationRecord& b) {
    return a.years == b.years && a.months == b.months && a.weeks == b.weeks && a.days == b.days &&
           a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds &&
           a.milliseconds == b.milliseconds && a.microseconds == b.microseconds && a.nanoseconds == b.nanoseconds;
}

enum class AddOperation : std::uint8_t { Add, Subtract };

// Shared by add and subtract. Both operands are folded into nanosecond counts, added, and spread
// again up to the larger of their two leading units: 1 h 30 min + 45 min is 135 minutes, and with
// hour as the largest unit that becomes 2 h 15 min.
JsResult add_durations(Interpreter& interp, const JsValue& this_value, const JsValue& other_value,
                       AddOperation operation) {
    const DurationRecord one = JS_TRY(this_duration(interp, this_value));
    DurationRecord two = JS_TRY(to_temporal_duration(interp, other_value));
    // Negating a field never turns zero into non-zero or back, so the choice of the largest unit
    // below is the same for both operations.
    if (operation == AddOperation::Subtract) two = negate_duration_record(two);
    // The largest unit comes from the operands, not from the sum: 23 h +
    // 2 h stay 25 h while 1 day + 2 h stay 1 day 2 h.
    const TemporalUnit largest = larger_unit(default_largest_unit(one), default_largest_unit(two));
    // Once this test has passed, years, months and weeks are zero in both operands. The nanosecond
    // counts below therefore hold the whole durations, and no date part is lost by leaving it out
    // of the sum.
    if (is_calendar_unit(largest))
        return range_error("Temporal.Duration add/subtract: years, months, or weeks require a relativeTo");
    const std::optional<InternalDuration> first = time_duration_from_fields(one);
    const std::optional<InternalDuration> second = time_duration_from_fields(two);
    if (!first || !second) return range_error("Temporal.Duration is out of range");
    // Both operands are already within MAX_TIME_DURATION, far below the 128-bit range, so it is
    // the limit test that refuses a sum, such as that of two durations close to 2^53 seconds each.
    const std::optional<Int128> sum = checked_add(first->time, second->time);
    if (!sum || !within_time_duration_limit(*sum)) return range_error("Temporal.Duration sum is out of range");
    // The date part starts out empty, so when the largest unit is day the days in the result come
    // from the sum alone.
    return create_duration_object(interp, balance_time_duration(DateDuration{}, *sum, largest));
}

// What round() was asked for, after its argument was read.
struct RoundRequest {
    // Empty when no smallestUnit was given; duration_round then works with nanosecond.
    std::optional<TemporalUnit> smallest;
    // Present means anything but undefined; "auto" is present without a
    // unit.
    bool largest_present = false;
    // Empty both for a missing largestUnit and for "auto". The two lead to the same default unit,
    // but only "auto" satisfies the rule that round() must be told at least one unit.
    std::optional<TemporalUnit> largest;
    std::optional<IsoDate> relative_to;
    // This and the mode below are what the plain string argument gets: round("hour") rounds to
    // single hours with HalfExpand.
    std::int64_t increment = 1;
    RoundingMode mode = RoundingMode::HalfExpand;
};

// largestUnit, relativeTo, roundingIncrement, roundingMode, smallestUnit:
// each read and converted before the next is read.
JsExpected<RoundRequest> read_round_options(Interpreter& interp, const JsValue& options) {
    RoundRequest request;
    // The property is handled here step by step because the request must record that "auto" was
    // given, which the unit alone could not show.
    const JsValue largest = JS_TRY(interp.get_v(options, "largestUnit"));
    if (!largest.is_undefined()) {
        request.largest_present = true;
        const JsString text = JS_TRY(interp.to_string(largest));
        if (text.view() != "auto") {
            request.largest = temporal_unit_from_name(text.view());
            if (!request.largest) return range_error("invalid largestUnit");
        }
    }
    request.relative_to = JS_TRY(get_relative_to_option(interp, options));
    request.increment = JS_TRY(get_rounding_increment_option(interp, options));
    request.mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::HalfExpand));
    // A missing smallestUnit is not an error yet, since largestUnit alone is enough. The pair is
    // judged in duration_round, once all the options have been read.
    request.smallest =
        JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", AutoAllowed::No, UnitGroup::Any));
    return request;
}

// A string is shorthand for an options object with only smallestUnit. A wrong type of argument is
// a TypeError, an unknown unit name a RangeError.
JsExpected<RoundRequest> read_round_argument(Interpreter& interp, const JsValue& round_to) {
    if (round_to.is_undefined()) return type_error("round() requires a smallestUnit or options");
    if (round_to.is_string()) {
        RoundRequest request;
        request.smallest = temporal_unit_from_name(round_to.as_string().view());
        if (!request.smallest) return range_error("invalid smallestUnit");
        return request;
    }
    if (round_to.is_object()) return read_round_options(interp, round_to);
    return type_error("round() argument must be a string or an options object");
}

// A calendar or day unit takes an increment only when it is also the
// largest unit; a time unit one that divides its maximum and stays below
// it.
JsExpected<void> check_round_increment(std::int64_t increment, TemporalUnit smallest, TemporalUnit largest) {
    // An increment of 2 with smallest week passes when the largest unit is week too, and fails
    // when it is month.
    if (is_date_unit(smallest)) {
        if (increment > 1 && largest != smallest)
            return range_error("a calendar smallestUnit forbids a roundingIncrement > 1");
        return {};
    }
    const std::optional<std::int64_t> maximum = maximum_rounding_increment(smallest);
    // With a maximum of 60, an increment of 15 passes (60 % 15 is 0), while 7 fails (60 % 7 is 4)
    // and 60 itself fails as not below the maximum. The increment is the divisor here, so it must
    // not be 0.
    if (maximum && (increment >= *maximum || *maximum % increment != 0))
        return range_error("roundingIncrement must evenly divide and be below the smallestUnit maximum");
    return {};
}

}  // namespace

// The second macro argument is pasted as a member access, so each entry of the header's list must
// name a field of DurationRecord. The receiver check comes with the expansion and cannot be
// forgotten for a new getter.
#define VARN_DURATION_GETTER_DEFINITION(native, field)                                       \
    JsResult native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {      \
        return JsValue::number(JS_TRY(this_duration(interp, this_value)).field);             \
    }
VARN_DURATION_FIELD_GETTERS(VARN_DURATION_GETTER_DEFINITION)
#undef VARN_DURATION_GETTER_DEFINITION

JsResult duration_sign(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // A valid record has no mixed signs, so the first non-zero field speaks for the whole
    // duration.
    return JsValue::number(duration_record_sign(JS_TRY(this_duration(interp, this_value))));
}

JsResult duration_blank(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // Sign 0 means that no field is non-zero, so a record with −0 fields is blank too.
    return JsValue::boolean(duration_record_sign(JS_TRY(this_duration(interp, this_value))) == 0);
}

JsExpected<std::optional<IsoDate>> get_relative_to_option(Interpreter& interp, const JsValue& options) {
    // This is how compare gets through without options: it passes undefined on, and no property is
    // read.
    if (!is_options_object(options)) return std::optional<IsoDate>();
    const JsValue value = JS_TRY(interp.get_v(options, "relativeTo"));
    if (value.is_undefined()) return std::optional<IsoDate>();
    // A Temporal object is recognised by its internal record, so for the kinds answered in the
    // switch no property of the value is read.
    if (const std::optional<TemporalRecord> record = temporal_record_of(interp, value)) {
        switch (record->kind()) {
        case TemporalKind::PlainDate: return std::optional<IsoDate>(record->as<IsoDate>());
        // The time of day is dropped; the callers work from a date alone.
        case TemporalKind::PlainDateTime: return std::optional<IsoDate>(record->as<IsoDateTime>().date);
        case TemporalKind::ZonedDateTime: return range_error("a ZonedDateTime relativeTo is not yet supported");
        // The remaining kinds leave the switch and go to to_temporal_date below, like any ordinary
        // value.
        default: break;
        }
    }
    return std::optional<IsoDate>(JS_TRY(to_temporal_date(interp, value, JsValue::undefined())));
}

// Both durations are converted and the options read before any answer is given, so an invalid
// relativeTo throws even when the two durations are equal.
JsResult duration_compare(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const DurationRecord one = JS_TRY(to_temporal_duration(interp, argument(args, 0)));
    const DurationRecord two = JS_TRY(to_temporal_duration(interp, argument(args, 1)));
    // Undefined options would become a fresh empty object with nothing to
    // read; skipping the object changes nothing a script can see.
    JsValue options = argument(args, 2);
    if (!options.is_undefined()) options = JS_TRY(get_options_object(interp, options));
    const std::optional<IsoDate> relative_to = JS_TRY(get_relative_to_option(interp, options));
    // Lets equal durations with calendar units compare without a relativeTo: 1 month against 1
    // month is 0 whatever the month.
    if (same_fields(one, two)) return JsValue::number(0);
    const std::optional<InternalDuration> first = time_duration_from_fields(one);
    const std::optional<InternalDuration> second = time_duration_from_fields(two);
    if (!first || !second) return range_error("Temporal.Duration.compare is out of range");
    // Without years, months and weeks the nanosecond counts are the full lengths, so 1 day equals
    // 24 hours, and a given relativeTo plays no part. Both counts are within MAX_TIME_DURATION, so
    // the subtraction cannot overflow.
    if (!has_calendar_fields(one) && !has_calendar_fields(two))
        return JsValue::number(sign_of(first->time - second->time));
    if (!relative_to)
        return range_error("comparing a Temporal.Duration with calendar units requires a relativeTo");
    // The order can depend on the date: 1 month against 30 days is longer from 1 January (31 days)
    // and shorter from 1 February (28 or 29 days).
    const std::optional<int> order = compare_durations_from_date(*first, *second, *relative_to);
    if (!order) return range_error("Temporal.Duration.compare is out of range");
    return JsValue::number(*order);
}

// Works on a copy of the receiver's record and overwrites only the fields the argument supplies.
// The signs are not compared here: setting hours to −1 on a duration of 1 day gives a mixed
// record, which the creator refuses.
JsResult duration_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    DurationRecord duration = JS_TRY(this_duration(interp, this_value));
    const JsValue like = argument(args, 0);
    if (!like.is_object()) return type_error("with() requires a duration-like object");
    bool any = false;
    for (const auto& [name, field] : k_fields_in_read_order) {
        // The same flag goes into every call, so after the loop it tells whether at least one
        // field was found. An empty value leaves the receiver's field as it was.
        const std::optional<double> value = JS_TRY(to_duration_field(interp, like, name, any));
        if (value) duration.*field = *value;
    }
    if (!any) return type_error("with() requires at least one recognized duration field");
    return create_duration_object(interp, duration);
}

JsResult duration_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return add_durations(interp, this_value, argument(args, 0), AddOperation::Add);
}

JsResult duration_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return add_durations(interp, this_value, argument(args, 0), AddOperation::Subtract);
}

JsResult duration_negated(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return create_duration_object(interp, negate_duration_record(JS_TRY(this_duration(interp, this_value))));
}

// A valid duration stays valid: the limits are the same on both sides of zero, and afterwards no
// field is negative. fabs also turns −0 into 0.
JsResult duration_abs(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    DurationRecord d = JS_TRY(this_duration(interp, this_value));
    for (double* field : {&d.years, &d.months, &d.weeks, &d.days, &d.hours, &d.minutes, &d.seconds,
                          &d.milliseconds, &d.microseconds, &d.nanoseconds})
        *field = std::fabs(*field);
    return create_duration_object(interp, d);
}

// After the units are settled there are two roads. With a relativeTo the duration is rounded on
// the calendar from that date; without one it is rounded as a plain nanosecond count with 24-hour
// days.
JsResult duration_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const DurationRecord duration = JS_TRY(this_duration(interp, this_value));
    const RoundRequest request = JS_TRY(read_round_argument(interp, argument(args, 0)));
    const TemporalUnit smallest = request.smallest.value_or(TemporalUnit::Nanosecond);
    const TemporalUnit existing = default_largest_unit(duration);
    // The default keeps the duration's own leading unit unless smallestUnit is larger. 90 minutes
    // rounded to seconds stay 90 minutes, while 45 minutes rounded to hours get hour as the
    // largest unit.
    const TemporalUnit largest = request.largest.value_or(larger_unit(existing, smallest));
    if (!request.smallest && !request.largest_present)
        return range_error("round() requires a smallestUnit or largestUnit");
    // Units are ordered from year down to nanosecond, so a greater value is a smaller unit.
    if (largest > smallest) return range_error("largestUnit cannot be smaller than smallestUnit");
    JS_TRY(check_round_increment(request.increment, smallest, largest));

    if (request.relative_to) {
        const std::optional<InternalDuration> internal = time_duration_from_fields(duration);
        std::optional<DurationRecord> rounded;
        // A duration that cannot be folded leaves the result empty, so it ends in the same
        // RangeError as a failed rounding.
        if (internal)
            rounded = round_duration_from_date(*internal, *request.relative_to, largest, request.increment, smallest,
                                               request.mode);
        if (!rounded) return range_error("rounded Temporal.Duration is out of range");
        return create_duration_object(interp, *rounded);
    }
    // The first test covers calendar fields already in the duration, the second a request such as
    // 14 days in weeks. smallestUnit needs no test of its own: largest is never below it, so a
    // calendar smallest implies a calendar largest.
    if (is_calendar_unit(existing) || is_calendar_unit(largest))
        return range_error("rounding a calendar unit requires a relativeTo");
    const std::optional<InternalDuration> internal = time_duration_from_fields(duration);
    std::optional<DurationRecord> rounded;
    if (internal)
        rounded = round_time_duration_to_fields(internal->time, request.increment, smallest, largest, request.mode);
    if (!rounded) return range_error("rounded Temporal.Duration is out of range");
    return create_duration_object(interp, *rounded);
}

// Answers a number, not a duration, and may be fractional: 90 minutes in hours is 1.5.
JsResult duration_total(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const DurationRecord duration = JS_TRY(this_duration(interp, this_value));
    const JsValue total_of = argument(args, 0);
    std::optional<IsoDate> relative_to;
    std::optional<TemporalUnit> unit;
    if (total_of.is_undefined()) return type_error("total() requires a unit or options");
    if (total_of.is_string()) {
        unit = temporal_unit_from_name(total_of.as_string().view());
        if (!unit) return range_error("invalid unit");
    } else if (total_of.is_object()) {
        relative_to = JS_TRY(get_relative_to_option(interp, total_of));
        unit = JS_TRY(get_temporal_unit_option(interp, total_of, "unit", AutoAllowed::No, UnitGroup::Any));
        // Unlike round, there is no unit to fall back on, so a missing one is an error.
        if (!unit) return range_error("total() requires a unit");
    } else {
        return type_error("total() argument must be a string or an options object");
    }

    // Every path that reaches this line has set the unit, so it can be dereferenced here and
    // below.
    if (!relative_to && (has_calendar_fields(duration) || is_calendar_unit(*unit)))
        return range_error("totalling a calendar unit requires a relativeTo");
    const std::optional<InternalDuration> internal = time_duration_from_fields(duration);
    if (!internal) return range_error("Temporal.Duration total is out of range");
    if (!relative_to) return JsValue::number(total_time_duration(internal->time, *unit));
    const std::optional<double> total = total_duration_from_date(*internal, *relative_to, *unit);
    if (!total) return range_error("Temporal.Duration total is out of range");
    return JsValue::number(*total);
}

}  // namespace js
