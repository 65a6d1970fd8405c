// The methods of Date.prototype: getters, setters, texts, toJSON and
// [Symbol.toPrimitive].
//
// Every method but setTime and [Symbol.toPrimitive] checks its receiver
// before it converts any argument. A setter converts all its given
// arguments before it stores anything, so a conversion that throws leaves
// the date as it was.

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "builtins/date.hpp"
#include "interpreter/date_object.hpp"

namespace js {

namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();

// A getter: NaN for an invalid date, else the field of the time value.
template <double (*Field)(double)>
JsResult time_field(Interpreter& interp, const JsValue& this_value) {
    const DateValue t = JS_TRY(this_time_value(interp, this_value));
    return JsValue::number(std::isnan(t) ? k_nan : Field(t));
}

// The arguments of a setter that takes up to `count` (at most four): the
// first always (absent reads as undefined, which converts to NaN), the
// others only when present; left to right, stopping at the first error.
JsExpected<std::array<std::optional<double>, 4>> setter_arguments(Interpreter& interp, std::span<const JsValue> args,
                                                                  std::size_t count) {
    std::array<std::optional<double>, 4> given{};
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && i >= args.size()) break;
        given[i] = JS_TRY(interp.to_number(argument(args, i)));
    }
    return given;
}

// The setters of the time of day: the arguments replace the fields from
// `first` on (0 hours, 1 minutes, 2 seconds, 3 milliseconds) and the day is
// kept.
JsResult set_time_fields(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                         std::size_t first) {
    const DateValue t = JS_TRY(this_time_value(interp, this_value));
    const std::array<std::optional<double>, 4> given = JS_TRY(setter_arguments(interp, args, 4 - first));
    std::array<double, 4> fields = {hour_from_time(t), min_from_time(t), sec_from_time(t), ms_from_time(t)};
    for (std::size_t i = first; i < fields.size(); ++i)
        if (given[i - first]) fields[i] = *given[i - first];
    const double time = make_time(fields[0], fields[1], fields[2], fields[3]);
    return JsValue::number(JS_TRY(date_set_time_value(interp, this_value, make_date(date_day(t), time))));
}

// The setters of the date: the arguments replace the fields from `first`
// on (0 year, 1 month, 2 day of the month) and the time of day is kept.
// Setting the year revives an invalid date at the epoch's midnight; the
// other setters leave it invalid.
JsResult set_date_fields(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                         std::size_t first) {
    DateValue t = JS_TRY(this_time_value(interp, this_value));
    const std::array<std::optional<double>, 4> given = JS_TRY(setter_arguments(interp, args, 3 - first));
    if (first == 0 && std::isnan(t)) t = 0;
    std::array<double, 3> fields = {year_from_time(t), month_from_time(t), date_from_time(t)};
    for (std::size_t i = first; i < fields.size(); ++i)
        if (given[i - first]) fields[i] = *given[i - first];
    const double day = make_day(fields[0], fields[1], fields[2]);
    return JsValue::number(JS_TRY(date_set_time_value(interp, this_value, make_date(day, time_within_day(t)))));
}

// A text of a valid date, "Invalid Date" otherwise.
template <std::string (*Text)(double)>
JsResult date_text(Interpreter& interp, const JsValue& this_value) {
    const DateValue t = JS_TRY(this_time_value(interp, this_value));
    if (!std::isfinite(t)) return JsValue::string(invalid_date_string());
    return JsValue::string(Text(t));
}

}  // namespace

JsResult date_get_time(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return JsValue::number(JS_TRY(this_time_value(interp, this_value)));
}

JsResult date_to_iso_string(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const DateValue t = JS_TRY(this_time_value(interp, this_value));
    std::optional<std::string> text = format_date_iso_string(t);
    if (!text) return range_error("Invalid time value");
    return JsValue::string(*text);
}

JsResult date_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const DateValue t = JS_TRY(this_time_value(interp, this_value));
    if (!std::isfinite(t)) return JsValue::null();
    // Through the property, so that a replaced toISOString is the one used.
    const JsValue to_iso = JS_TRY(interp.get_v(this_value, "toISOString"));
    if (!to_iso.is_function()) return type_error("toISOString is not a function");
    return interp.call_function(to_iso.as_function(), std::move(this_value), {});
}

JsResult date_get_full_year(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return time_field<year_from_time>(interp, this_value);
}
JsResult date_get_month(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return time_field<month_from_time>(interp, this_value);
}
JsResult date_get_date(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return time_field<date_from_time>(interp, this_value);
}
JsResult date_get_day(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return time_field<week_day>(interp, this_value);
}
JsResult date_get_hours(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return time_field<hour_from_time>(interp, this_value);
}
JsResult date_get_minutes(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return time_field<min_from_time>(interp, this_value);
}
JsResult date_get_seconds(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return time_field<sec_from_time>(interp, this_value);
}
JsResult date_get_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return time_field<ms_from_time>(interp, this_value);
}

JsResult date_get_timezone_offset(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    // Local time is UTC.
    const DateValue t = JS_TRY(this_time_value(interp, this_value));
    return JsValue::number(std::isnan(t) ? k_nan : 0.0);
}

JsResult date_to_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return date_text<date_to_string>(interp, this_value);
}
JsResult date_to_date_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return date_text<date_to_date_string>(interp, this_value);
}
JsResult date_to_time_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return date_text<time_to_string>(interp, this_value);
}
JsResult date_to_utc_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return date_text<date_to_utc_string>(interp, this_value);
}

JsResult date_set_time(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // The one method that converts its argument before it looks at the
    // receiver.
    const double time = JS_TRY(interp.to_number(argument(args, 0)));
    return JsValue::number(JS_TRY(date_set_time_value(interp, this_value, time)));
}

JsResult date_set_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return set_time_fields(interp, this_value, args, 3);
}
JsResult date_set_seconds(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return set_time_fields(interp, this_value, args, 2);
}
JsResult date_set_minutes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return set_time_fields(interp, this_value, args, 1);
}
JsResult date_set_hours(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return set_time_fields(interp, this_value, args, 0);
}
JsResult date_set_date(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return set_date_fields(interp, this_value, args, 2);
}
JsResult date_set_month(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return set_date_fields(interp, this_value, args, 1);
}
JsResult date_set_full_year(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return set_date_fields(interp, this_value, args, 0);
}

JsResult date_to_primitive(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    // Any object will do, a Date or not; a function value is not taken for
    // one.
    if (!this_value.is_object()) return type_error("Date.prototype[Symbol.toPrimitive] called on a non-object");
    const JsValue hint = argument(args, 0);
    bool number_first = false;
    if (hint.is_string() && hint.as_string().view() == "number") {
        number_first = true;
    } else if (!hint.is_string() || (hint.as_string().view() != "string" && hint.as_string().view() != "default")) {
        return type_error("Invalid hint to Date[Symbol.toPrimitive]");
    }
    const std::string_view string_first[] = {"toString", "valueOf"};
    const std::string_view number_first_names[] = {"valueOf", "toString"};
    for (std::string_view name : number_first ? number_first_names : string_first) {
        const JsValue method = JS_TRY(interp.get_v(this_value, name));
        if (!method.is_function()) continue;
        JsValue result = JS_TRY(interp.call_function(method.as_function(), this_value, {}));
        if (!result.is_object()) return result;
    }
    return type_error("Cannot convert Date to a primitive value");
}

}  // namespace js
