// Temporal.PlainYearMonth's computing natives: months are moved and
// measured from the first day of the month.

#include "temporal/plain_year_month_methods.hpp"

#include <optional>
#include <string_view>

#include "temporal/bag_readers.hpp"
#include "temporal/duration_arithmetic.hpp"
#include "temporal/fields.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/nudge.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/plain_date_methods.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

namespace {

// The natives hold a year-month as a full ISO date and do their month arithmetic on the first day,
// which exists in every month, so no day has to be clamped on the way. Add and subtract share one
// helper that negates the duration for subtract; until and since share another that measures from
// the receiver to the argument. Comparison and equality use the whole stored date, its day
// included. Each native ends at its first failing step, so the statement order decides which error
// a script gets.
IsoDate first_of_month(IsoDate date) { return IsoDate{date.year, date.month, 1}; }

enum class AddOperation : std::uint8_t { Add, Subtract };

// Moves the first of the month by years and months only: 2024-11 plus three months goes from
// 2024-11-01 to 2025-02-01 and gives 2025-02. The overflow option is read before the duration's
// units are judged, so a bad option is reported ahead of an unsupported unit.
JsResult add_duration_to_year_month(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                                    AddOperation operation) {
    const IsoDate year_month = JS_TRY(this_plain_year_month(interp, this_value));
    DurationRecord duration = JS_TRY(to_temporal_duration(interp, argument(args, 0)));
    if (operation == AddOperation::Subtract) duration = negate_duration_record(duration);
    // Read and validated although the first of a month exists in every
    // month, so it never changes the result.
    const Overflow overflow = JS_TRY(get_overflow_option(interp, argument(args, 1)));
    // A nonzero week, day or time field is refused even when it would add up to a whole month.
    // Zero passes, and so does a negative zero, which compares equal to 0.
    for (double field : {duration.weeks, duration.days, duration.hours, duration.minutes, duration.seconds,
                         duration.milliseconds, duration.microseconds, duration.nanoseconds})
        if (field != 0) return range_error("Temporal.PlainYearMonth arithmetic only supports years and months");
    const std::optional<IsoDate> result = add_iso_date_duration(
        first_of_month(year_month), DateDuration{duration.years, duration.months, 0, 0}, overflow);
    if (!result) return range_error("Temporal.PlainYearMonth arithmetic is out of range");
    return create_plain_year_month_object(interp, first_of_month(*result));
}

// Takes the whole months between two first days, then rounds them if asked. From 2023-11 to
// 2025-01 is 1 year 2 months with the default largest unit, or 14 months when the largest unit is
// month.
JsResult difference_plain_year_month(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                                     DifferenceOperation operation) {
    const IsoDate year_month = JS_TRY(this_plain_year_month(interp, this_value));
    const IsoDate other = JS_TRY(to_temporal_year_month(interp, argument(args, 0), JsValue::undefined()));
    const DifferenceSettings settings = JS_TRY(get_difference_settings(
        interp, argument(args, 1), operation, UnitGroup::Date, TemporalUnit::Month, TemporalUnit::Year));
    // Only date units reach here, so week or smaller means week or day.
    if (settings.smallest_unit >= TemporalUnit::Week || settings.largest_unit >= TemporalUnit::Week)
        return range_error("week and day units are not allowed for a PlainYearMonth difference");
    // Stands after the settings are read, so bad options fail even for equal operands. Equality
    // here includes the stored day; operands that differ only in it take the long way, and their
    // first days coincide.
    if (year_month == other) return create_duration_object(interp, DurationRecord{});
    const IsoDate start = first_of_month(year_month);
    const IsoDate end = first_of_month(other);
    const DateDuration whole = difference_iso_date(start, end, settings.largest_unit);
    // Between two first days there is no remainder below a month, so setting weeks and days to
    // zero loses nothing.
    InternalDuration difference{DateDuration{whole.years, whole.months, 0, 0}, 0};
    if (!is_valid_date_duration(difference.date))
        return range_error("Temporal.PlainYearMonth difference is out of range");
    // The difference is already in whole months, so month with increment 1 needs no rounding.
    // Anything coarser does: 1 year 2 months truncated to years is 1 year.
    if (settings.smallest_unit != TemporalUnit::Month || settings.rounding_increment != 1) {
        const std::optional<InternalDuration> rounded = round_date_difference(start, end, difference.date, settings);
        if (!rounded) return range_error("Temporal.PlainYearMonth difference is out of range");
        difference = *rounded;
    }
    // The difference still runs from receiver to argument, so the operation goes along for the
    // sign of since.
    return create_duration_object(interp, difference_to_duration_record(difference, TemporalUnit::Day, operation));
}

}  // namespace

// The stored day takes part, so two values with the same year and month can still be ordered by
// it.
JsResult plain_year_month_compare(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const IsoDate one = JS_TRY(to_temporal_year_month(interp, argument(args, 0), JsValue::undefined()));
    const IsoDate two = JS_TRY(to_temporal_year_month(interp, argument(args, 1), JsValue::undefined()));
    return JsValue::number(compare_iso_date(one, two));
}

// At least one of the three fields must be given; the options are read after that test. A missing
// year or month comes from the receiver.
JsResult plain_year_month_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate year_month = JS_TRY(this_plain_year_month(interp, this_value));
    const JsValue like = argument(args, 0);
    JS_TRY(check_with_argument(interp, like));
    const TemporalFields fields = JS_TRY(prepare_temporal_fields(interp, like, YEAR_MONTH_FIELDS));
    if (!fields.year && !fields.month && !fields.month_code)
        return type_error("with() requires at least one of year, month, or monthCode");
    const Overflow overflow = JS_TRY(get_overflow_option(interp, argument(args, 1)));
    const std::int32_t year = fields.year ? int32_from_double(*fields.year) : year_month.year;
    const std::int32_t month = fields.month || fields.month_code
                                   ? JS_TRY(resolve_month_and_month_code(fields.month, month_code_of(fields)))
                                   : year_month.month;
    // Day 1 fits every month, so only the month or the year can be at fault: 2024-05 with month 13
    // is 2024-12 when constrained and fails when rejecting.
    const std::optional<IsoDate> result = regulate_iso_date(year, month, 1, overflow);
    if (!result) return invalid_iso_date_error();
    return create_plain_year_month_object(interp, *result);
}

JsResult plain_year_month_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return add_duration_to_year_month(interp, this_value, args, AddOperation::Add);
}

JsResult plain_year_month_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return add_duration_to_year_month(interp, this_value, args, AddOperation::Subtract);
}

JsResult plain_year_month_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_plain_year_month(interp, this_value, args, DifferenceOperation::Until);
}

JsResult plain_year_month_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_plain_year_month(interp, this_value, args, DifferenceOperation::Since);
}

// Two values of the same year and month are unequal if their stored days differ.
JsResult plain_year_month_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate year_month = JS_TRY(this_plain_year_month(interp, this_value));
    const IsoDate other = JS_TRY(to_temporal_year_month(interp, argument(args, 0), JsValue::undefined()));
    return JsValue::boolean(year_month == other);
}

// Only the day property is read, and no options are taken. For 2023-02, day 31 gives 2023-02-28.
JsResult plain_year_month_to_plain_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate year_month = JS_TRY(this_plain_year_month(interp, this_value));
    const JsValue item = argument(args, 0);
    if (!item.is_object()) return type_error("toPlainDate() requires an object with a day");
    const JsValue day = JS_TRY(interp.get_v(item, "day"));
    if (day.is_undefined()) return type_error("missing required Temporal field: day");
    // A day of zero or less is refused at this step, so constraining works only downward from too
    // large a day.
    const double number = JS_TRY(to_positive_temporal_field(interp, day));
    // Constrained: a day past the month's end is its last day.
    const std::optional<IsoDate> date =
        regulate_iso_date(year_month.year, year_month.month, int32_from_double(number), Overflow::Constrain);
    if (!date) return invalid_iso_date_error();
    return create_plain_date_object(interp, *date);
}

}  // namespace js
