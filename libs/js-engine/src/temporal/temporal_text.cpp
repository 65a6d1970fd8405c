// The text natives of the eight Temporal types over the text builders.

#include "temporal/temporal_text.hpp"

#include <optional>
#include <string>

#include "temporal/bag_readers.hpp"
#include "temporal/format.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

namespace {

// Wraps a finished text as a JS string value; each toString and toJSON below returns through it.
JsValue text_value(const std::string& text) { return JsValue::string(std::string_view(text)); }

// "smallestUnit" of the plain types' toString, which does not round: any
// value but undefined is refused, valid unit or not.
JsExpected<void> refuse_smallest_unit(Interpreter& interp, const JsValue& options, const char* message) {
    // With no options object there is no property to read, so the call succeeds. This lets callers
    // pass an omitted options argument straight in.
    if (!is_options_object(options)) return {};
    // The read can run a script getter, so a throw there is passed on before the refusal is
    // considered. The value is only compared with undefined and never converted to a string: null
    // is refused too, and an object's own toString is not called.
    const JsValue unit = JS_TRY(interp.get_v(options, "smallestUnit"));
    if (!unit.is_undefined()) return range_error(message);
    return {};
}

// Instant and ZonedDateTime round to at most minutes.
JsExpected<ToStringRounding> exact_time_rounding(std::optional<TemporalUnit> smallest_unit, FractionDigits digits,
                                                 const char* hour_message) {
    // An empty result means the unit cannot be used for this text. The caller supplies the message
    // because Instant and ZonedDateTime name themselves in it. Called with no smallest unit, the
    // rounding follows from the digits alone.
    const std::optional<ToStringRounding> rounding = to_string_rounding(smallest_unit, digits);
    if (!rounding) return range_error(hour_message);
    return *rounding;
}

// Shared by the toJSON of Instant and ZonedDateTime, which take no options. Epoch values are whole
// nanoseconds, so a step of 1 nanosecond leaves them unchanged and the Trunc passed beside it has
// nothing to cut.
constexpr ToStringRounding k_exact_rounding{SecondsPrecision::automatic(), TemporalUnit::Nanosecond, 1};

}  // namespace

// --- PlainDate -----------------------------------------------------------------

JsResult plain_date_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDate date = JS_TRY(this_plain_date(interp, this_value));
    // The argument goes to the calendar reader as it came, without a separate options check here;
    // a failure in the reader ends the call before any text is built.
    const ShowCalendar calendar = JS_TRY(get_calendar_name_option(interp, argument(args, 0)));
    return text_value(format_iso_date(date, calendar_annotation(calendar)));
}

// Ignores its arguments, so no options getter can run and the annotation is fixed instead of
// coming from calendar_annotation.
JsResult plain_date_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return text_value(format_iso_date(JS_TRY(this_plain_date(interp, this_value)), ""));
}

// The receiver is not looked at, so a call on a foreign value gives the same TypeError. Relational
// operators such as a < b ask for valueOf before toString; throwing here stops them from falling
// through to the text. A template literal asks for toString first and still works.
JsResult plain_date_value_of(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Temporal.PlainDate has no valueOf; use Temporal.PlainDate.compare");
}

// --- PlainTime -----------------------------------------------------------------

JsResult plain_time_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoTime time = JS_TRY(this_plain_time(interp, this_value));
    const JsValue options = argument(args, 0);
    // Checked before the first property read, so a rejected argument runs no getter. An omitted
    // argument gets past this check, which is why later steps still ask is_options_object.
    JS_TRY(require_options_object(options));
    // Digits are read before smallestUnit. Both reads can run script, so swapping them would
    // change what getters observe and which error is thrown when both are bad.
    const FractionDigits digits = JS_TRY(get_fractional_second_digits_option(interp, options));
    // Valid digits do not help here: {fractionalSecondDigits: 3, smallestUnit: "second"} reads the
    // 3 and then ends in a RangeError.
    JS_TRY(refuse_smallest_unit(interp, options,
                                "rounded Temporal.PlainTime.toString (smallestUnit) is not yet implemented"));
    return text_value(format_time_string(time, SecondsPrecision::from(digits)));
}

JsResult plain_time_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return text_value(format_time_string(JS_TRY(this_plain_time(interp, this_value)), SecondsPrecision::automatic()));
}

JsResult plain_time_value_of(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Temporal.PlainTime has no valueOf; use Temporal.PlainTime.compare");
}

// --- PlainDateTime -------------------------------------------------------------

JsResult plain_date_time_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    const JsValue options = argument(args, 0);
    // Option reads run in the order calendarName, fractionalSecondDigits, smallestUnit, and the
    // first failure wins. The receiver's value was copied out above, before any of these could run
    // script.
    const ShowCalendar calendar = JS_TRY(get_calendar_name_option(interp, options));
    const FractionDigits digits = JS_TRY(get_fractional_second_digits_option(interp, options));
    JS_TRY(refuse_smallest_unit(interp, options,
                                "rounded Temporal.PlainDateTime.toString (smallestUnit) is not yet implemented"));
    return text_value(format_plain_date_time_string(date_time, digits, calendar_annotation(calendar)));
}

JsResult plain_date_time_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const IsoDateTime date_time = JS_TRY(this_plain_date_time(interp, this_value));
    // Automatic digits stand in for the option that toString would read.
    return text_value(format_plain_date_time_string(date_time, FractionDigits::automatic(), ""));
}

JsResult plain_date_time_value_of(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Temporal.PlainDateTime has no valueOf; use Temporal.PlainDateTime.compare");
}

// --- PlainYearMonth ------------------------------------------------------------

JsResult plain_year_month_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // The receiver comes back as a full IsoDate, so a day travels with the year and month. The
    // whole date goes to the builder, which decides what is shown.
    const IsoDate date = JS_TRY(this_plain_year_month(interp, this_value));
    const ShowCalendar calendar = JS_TRY(get_calendar_name_option(interp, argument(args, 0)));
    return text_value(format_year_month_string(date, calendar_annotation(calendar)));
}

JsResult plain_year_month_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return text_value(format_year_month_string(JS_TRY(this_plain_year_month(interp, this_value)), ""));
}

JsResult plain_year_month_value_of(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Temporal.PlainYearMonth has no valueOf; use Temporal.PlainYearMonth.compare");
}

// --- PlainMonthDay -------------------------------------------------------------

JsResult plain_month_day_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // As with the year-month, a full IsoDate is carried, here with a year beside the month and
    // day, and handed whole to the builder.
    const IsoDate date = JS_TRY(this_plain_month_day(interp, this_value));
    const ShowCalendar calendar = JS_TRY(get_calendar_name_option(interp, argument(args, 0)));
    return text_value(format_month_day_string(date, calendar_annotation(calendar)));
}

JsResult plain_month_day_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return text_value(format_month_day_string(JS_TRY(this_plain_month_day(interp, this_value)), ""));
}

// Points to equals alone because this type has no static compare, unlike the other plain types.
JsResult plain_month_day_value_of(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Temporal.PlainMonthDay has no valueOf; use equals");
}

// --- Duration ------------------------------------------------------------------

JsResult duration_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const DurationRecord duration = JS_TRY(this_duration(interp, this_value));
    const JsValue options = argument(args, 0);
    JS_TRY(require_options_object(options));
    // Not const, because a smallestUnit given below replaces it.
    FractionDigits digits = JS_TRY(get_fractional_second_digits_option(interp, options));
    if (is_options_object(options)) {
        // Unlike the plain types, Duration accepts smallestUnit. It is read after the digits, and
        // undefined leaves them as they were: {fractionalSecondDigits: 3} alone formats with 3.
        const JsValue unit = JS_TRY(interp.get_v(options, "smallestUnit"));
        if (!unit.is_undefined()) {
            // Any value but undefined is converted, so null becomes the text "null" and an object
            // may run its own toString.
            const JsString text = JS_TRY(interp.to_string(unit));
            // The digits already read go in together with the unit text, and the result takes
            // their place. A refusal carries its own message, which is thrown as a RangeError.
            const auto chosen = duration_to_string_digits(digits, text.view());
            if (!chosen) return range_error(std::string(chosen.error()));
            digits = *chosen;
        }
    }
    return text_value(format_duration_string(duration, digits));
}

JsResult duration_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return text_value(format_duration_string(JS_TRY(this_duration(interp, this_value)), FractionDigits::automatic()));
}

JsResult duration_value_of(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Temporal.Duration has no valueOf; use Temporal.Duration.compare");
}

// --- Instant -------------------------------------------------------------------

JsResult instant_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const Int128 epoch_ns = JS_TRY(this_instant(interp, this_value));
    const JsValue options = argument(args, 0);
    JS_TRY(require_options_object(options));
    const FractionDigits digits = JS_TRY(get_fractional_second_digits_option(interp, options));
    // Trunc is the default when roundingMode is not given.
    const RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
    // The time group still lets "hour" through this reader; the refusal comes later, in
    // exact_time_rounding.
    const std::optional<TemporalUnit> smallest_unit =
        JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", AutoAllowed::No, UnitGroup::Time));
    // Stays empty when there is no options object or timeZone is undefined, the same state toJSON
    // passes to the formatter.
    std::optional<TimeZone> zone;
    if (is_options_object(options)) {
        const JsValue zone_value = JS_TRY(interp.get_v(options, "timeZone"));
        if (!zone_value.is_undefined()) zone = JS_TRY(to_temporal_time_zone(interp, zone_value));
    }
    // Runs after timeZone has been read and converted. With {smallestUnit: "hour"} and a timeZone
    // getter that throws, the getter's error is therefore the one the caller sees, not the
    // RangeError for the hour.
    const ToStringRounding rounding = JS_TRY(exact_time_rounding(
        smallest_unit, digits, "smallestUnit 'hour' is not allowed for Temporal.Instant.toString"));
    return text_value(format_instant(epoch_ns, rounding, mode, zone));
}

// Takes no time zone or precision from the caller, so the text depends only on the epoch value.
JsResult instant_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const Int128 epoch_ns = JS_TRY(this_instant(interp, this_value));
    return text_value(format_instant(epoch_ns, k_exact_rounding, RoundingMode::Trunc, std::nullopt));
}

JsResult instant_value_of(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Temporal.Instant has no valueOf; use Temporal.Instant.compare or equals");
}

// --- ZonedDateTime -------------------------------------------------------------

JsResult zoned_date_time_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    const JsValue options = argument(args, 0);
    JS_TRY(require_options_object(options));
    // Options are read in alphabetical order: calendarName, fractionalSecondDigits, offset,
    // roundingMode, smallestUnit, timeZoneName. Getters can observe this, so a new option has to
    // be read at its alphabetical place.
    const ShowCalendar calendar = JS_TRY(get_calendar_name_option(interp, options));
    const FractionDigits digits = JS_TRY(get_fractional_second_digits_option(interp, options));
    // Auto holds unless the option is present and parses. The value is converted to a string
    // first, so null is tried as "null", and a text that parse_show_offset does not know is a
    // RangeError.
    ShowOffset offset = ShowOffset::Auto;
    if (is_options_object(options)) {
        const JsValue offset_value = JS_TRY(interp.get_v(options, "offset"));
        if (!offset_value.is_undefined()) {
            const JsString text = JS_TRY(interp.to_string(offset_value));
            const std::optional<ShowOffset> shown = parse_show_offset(text.view());
            if (!shown) return range_error(std::string(k_invalid_offset_display_message));
            offset = *shown;
        }
    }
    const RoundingMode mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
    const std::optional<TemporalUnit> smallest_unit =
        JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", AutoAllowed::No, UnitGroup::Time));
    const ShowTimeZoneName zone_name = JS_TRY(get_time_zone_name_option(interp, options));
    // The hour check waits until timeZoneName has been read, so an error from that last read comes
    // before the refusal of "hour".
    const ToStringRounding rounding = JS_TRY(exact_time_rounding(
        smallest_unit, digits, "smallestUnit 'hour' is not allowed for Temporal.ZonedDateTime.toString"));
    return text_value(format_zoned_date_time(zoned, rounding, mode, calendar, offset, zone_name));
}

JsResult zoned_date_time_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ZonedDateTimeRecord zoned = JS_TRY(this_zoned_date_time(interp, this_value));
    // Each display choice that toString would read from options is fixed here. Offset and rounding
    // mode match toString's own defaults, Auto and Trunc.
    return text_value(format_zoned_date_time(zoned, k_exact_rounding, RoundingMode::Trunc, ShowCalendar::Auto,
                                             ShowOffset::Auto, ShowTimeZoneName{true, false}));
}

JsResult zoned_date_time_value_of(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Temporal.ZonedDateTime has no valueOf; use Temporal.ZonedDateTime.compare or equals");
}

}  // namespace js
