// Temporal.PlainMonthDay's computing natives.

#include "temporal/plain_month_day_methods.hpp"

#include <optional>
#include <string_view>

#include "temporal/bag_readers.hpp"
#include "temporal/fields.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/plain_date_methods.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

namespace {

// A leap year: every month-day, February 29 included, exists in it.
constexpr std::int32_t k_reference_year = 1972;

}  // namespace

// The natives work on a full ISO date whose month and day carry the meaning. One merges given
// fields into the receiver, tests the day against a year and stores the outcome under the
// reference year; one compares two such dates; one takes a year from an object to make a full
// date. Each checks its receiver first and leaves at the first failing step.
JsResult plain_month_day_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate month_day = JS_TRY(this_plain_month_day(interp, this_value));
    const JsValue like = argument(args, 0);
    JS_TRY(check_with_argument(interp, like));
    const TemporalFields fields = JS_TRY(prepare_temporal_fields(interp, like, DATE_FIELDS));
    if (!fields.year && !fields.month && !fields.month_code && !fields.day)
        return type_error("with() requires at least one of year, month, monthCode, or day");
    const Overflow overflow = JS_TRY(get_overflow_option(interp, argument(args, 1)));
    const std::int32_t day = fields.day ? int32_from_double(*fields.day) : month_day.day;
    const std::int32_t month = fields.month || fields.month_code
                                   ? JS_TRY(resolve_month_and_month_code(fields.month, month_code_of(fields)))
                                   : month_day.month;
    // A given year only decides whether February 29 exists; the receiver's
    // reference year takes no part.
    const std::int32_t year = fields.year ? int32_from_double(*fields.year) : k_reference_year;
    // With year 2023 given, February 29 is constrained to February 28 or refused under reject.
    // Without a year it stays, since 1972 has that day.
    const std::optional<IsoDate> result = regulate_iso_date(year, month, day, overflow);
    if (!result) return invalid_iso_date_error();
    // The year used for the test is dropped here, so a given year is not kept in the result.
    return create_plain_month_day_object(interp, IsoDate{k_reference_year, result->month, result->day});
}

JsResult plain_month_day_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate month_day = JS_TRY(this_plain_month_day(interp, this_value));
    const IsoDate other = JS_TRY(to_temporal_month_day(interp, argument(args, 0), JsValue::undefined()));
    return JsValue::boolean(month_day == other);
}

// Only the year property is read from the argument, and no options are taken. The overflow is
// fixed to constrain, so February 29 with year 2023 gives 2023-02-28 instead of an error.
JsResult plain_month_day_to_plain_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate month_day = JS_TRY(this_plain_month_day(interp, this_value));
    const JsValue item = argument(args, 0);
    if (!item.is_object()) return type_error("toPlainDate() requires an object with a year");
    const JsValue year = JS_TRY(interp.get_v(item, "year"));
    // Tested before the conversion so that an absent year is a TypeError about the missing field.
    if (year.is_undefined()) return type_error("missing required Temporal field: year");
    // Zero and negative years are years like any other.
    const double number = JS_TRY(to_temporal_integer(interp, year));
    const std::optional<IsoDate> date =
        regulate_iso_date(int32_from_double(number), month_day.month, month_day.day, Overflow::Constrain);
    if (!date) return invalid_iso_date_error();
    return create_plain_date_object(interp, *date);
}

}  // namespace js
