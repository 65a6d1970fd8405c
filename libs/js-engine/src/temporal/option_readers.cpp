// Temporal option readers: the property get and conversion of each option,
// matched with the name tables of options.cpp.

#include "temporal/option_readers.hpp"

#include <string>

namespace js {

namespace {

// The property `name` of an options object; none when the options are not
// an object (nothing is read then) or the property is undefined.
JsExpected<std::optional<JsValue>> option_value(Interpreter& interp, const JsValue& options, std::string_view name) {
    if (!is_options_object(options)) return std::optional<JsValue>();
    // The get happens once for each option, so a getter or proxy trap runs a single time and its
    // result is what gets converted. An error it throws leaves through JS_TRY.
    JsValue value = JS_TRY(interp.get_v(options, name));
    // Only undefined counts as absent. A null goes on to conversion: overflow: null becomes the
    // text "null", matches no name and ends in a RangeError instead of the default.
    if (value.is_undefined()) return std::optional<JsValue>();
    return std::optional<JsValue>(std::move(value));
}

// A text option: its default when absent, else ToString of the value
// matched by `parse`; no match is RangeError `message`.
template <class T, class Parse>
JsExpected<T> text_option(Interpreter& interp, const JsValue& options, std::string_view name, T fallback,
                          Parse parse, std::string_view message) {
    std::optional<JsValue> value = JS_TRY(option_value(interp, options, name));
    // The fallback is returned as given, without passing through `parse`, so a caller may hand in
    // any value of T.
    if (!value) return fallback;
    // ToString can run script code and can fail, for instance on a Symbol, and that error wins
    // over the RangeError below. The string stays in a local because `parse` works on a view of
    // it.
    const JsString text = JS_TRY(interp.to_string(*value));
    std::optional<T> parsed = parse(text.view());
    if (!parsed) return range_error(std::string(message));
    return *parsed;
}

}  // namespace

// Reads no property, so a caller that runs it first reports a wrong options argument before any
// getter can run.
JsExpected<void> require_options_object(const JsValue& options) {
    if (!options.is_undefined() && !is_options_object(options)) return type_error(std::string(k_options_type_message));
    return {};
}

// The fresh object for undefined lets callers get properties without a separate case for missing
// options. Having no prototype, it cannot pick up an option value from a changed Object.prototype.
// Unlike is_options_object, the test here also lets function values through.
JsResult get_options_object(Interpreter& interp, const JsValue& options) {
    if (options.is_undefined()) return JsValue::object(interp.objects.alloc_object(std::nullopt));
    if (is_object_like(options)) return options;
    return type_error("Iterator.zip options must be undefined or an object");
}

JsExpected<Overflow> get_overflow_option(Interpreter& interp, const JsValue& options) {
    // Without this check text_option would take a value such as 5 for missing options and quietly
    // answer Constrain. With it, 5 is a TypeError.
    JS_TRY(require_options_object(options));
    return text_option(interp, options, "overflow", Overflow::Constrain, parse_overflow, k_invalid_overflow_message);
}

// Has no type check of its own: an options value that is not an object gives `fallback`.
// get_difference_settings makes the check before it calls this.
JsExpected<RoundingMode> get_rounding_mode_option(Interpreter& interp, const JsValue& options,
                                                  RoundingMode fallback) {
    return text_option(interp, options, "roundingMode", fallback, parse_rounding_mode,
                       k_invalid_rounding_mode_message);
}

JsExpected<std::int64_t> get_rounding_increment_option(Interpreter& interp, const JsValue& options) {
    std::optional<JsValue> value = JS_TRY(option_value(interp, options, "roundingIncrement"));
    if (!value) return std::int64_t{1};
    // Strings are accepted through ToNumber: "2.9" becomes 2.9 and then the increment 2, while
    // null becomes 0 and is refused as out of range.
    const double number = JS_TRY(interp.to_number(*value));
    std::optional<std::int64_t> increment = rounding_increment_from_number(number);
    if (!increment) return range_error(std::string(k_rounding_increment_range_message));
    return *increment;
}

// Absent and "auto" both come back as none, so a caller cannot tell them apart and must supply one
// default for both. The error keeps its three causes separate by passing on the message chosen by
// unit_option_from_text.
JsExpected<std::optional<TemporalUnit>> get_temporal_unit_option(Interpreter& interp, const JsValue& options,
                                                                 std::string_view name, AutoAllowed auto_allowed,
                                                                 UnitGroup group) {
    std::optional<JsValue> value = JS_TRY(option_value(interp, options, name));
    if (!value) return std::optional<TemporalUnit>();
    const JsString text = JS_TRY(interp.to_string(*value));
    auto unit = unit_option_from_text(text.view(), auto_allowed, group);
    if (!unit) return range_error(std::string(unit.error()));
    return *unit;
}

JsExpected<FractionDigits> get_fractional_second_digits_option(Interpreter& interp, const JsValue& options) {
    std::optional<JsValue> value = JS_TRY(option_value(interp, options, "fractionalSecondDigits"));
    if (!value) return FractionDigits::automatic();
    // The type is tested before any conversion, so 3 and the string "3" take different paths. 3.7
    // floors to exactly 3 digits, and NaN is refused with the range message.
    if (value->is_number()) {
        std::optional<std::uint8_t> digits = fractional_second_digits_from_number(value->as_number());
        if (!digits) return range_error(std::string(k_fractional_digits_range_message));
        return FractionDigits::exactly(*digits);
    }
    // A string holding a digit is refused: only Numbers give a count.
    const JsString text = JS_TRY(interp.to_string(*value));
    if (text.view() != "auto") return range_error(std::string(k_fractional_digits_text_message));
    return FractionDigits::automatic();
}

JsExpected<Disambiguation> get_disambiguation_option(Interpreter& interp, const JsValue& options) {
    // Makes a non-object argument a TypeError, where text_option alone would answer Compatible.
    JS_TRY(require_options_object(options));
    return text_option(interp, options, "disambiguation", Disambiguation::Compatible, parse_disambiguation,
                       k_invalid_disambiguation_message);
}

// Like the rounding mode reader, it leaves the type check to its caller and takes the default from
// it.
JsExpected<OffsetOption> get_offset_option(Interpreter& interp, const JsValue& options, OffsetOption fallback) {
    return text_option(interp, options, "offset", fallback, parse_offset_option, k_invalid_offset_message);
}

JsExpected<ShowCalendar> get_calendar_name_option(Interpreter& interp, const JsValue& options) {
    JS_TRY(require_options_object(options));
    return text_option(interp, options, "calendarName", ShowCalendar::Auto, parse_show_calendar,
                       k_invalid_calendar_name_message);
}

JsExpected<ShowTimeZoneName> get_time_zone_name_option(Interpreter& interp, const JsValue& options) {
    // The default-made value has show true and critical false, the same flags that "auto" parses
    // to, so absent and "auto" agree.
    return text_option(interp, options, "timeZoneName", ShowTimeZoneName{}, parse_show_time_zone_name,
                       k_invalid_time_zone_name_message);
}

JsExpected<DifferenceSettings> get_difference_settings(Interpreter& interp, const JsValue& options,
                                                       DifferenceOperation operation, UnitGroup group,
                                                       TemporalUnit fallback_smallest, TemporalUnit default_largest) {
    // One check covers the four reads below, none of which tests the type of the options itself.
    JS_TRY(require_options_object(options));
    DifferenceOptions read;
    // "auto" is allowed here and stays none until resolve_difference_settings picks a unit for it.
    read.largest_unit = JS_TRY(get_temporal_unit_option(interp, options, "largestUnit", AutoAllowed::Yes, group));
    read.rounding_increment = JS_TRY(get_rounding_increment_option(interp, options));
    // Trunc is its own negation, so the default is the same for since and until.
    read.rounding_mode = JS_TRY(get_rounding_mode_option(interp, options, RoundingMode::Trunc));
    // "auto" is refused here, so a none in smallest_unit can only mean that the option was absent.
    read.smallest_unit = JS_TRY(get_temporal_unit_option(interp, options, "smallestUnit", AutoAllowed::No, group));
    // Checks that involve several options wait until all four are read. A largestUnit smaller than
    // smallestUnit is therefore reported only after every getter has run.
    auto settings = resolve_difference_settings(read, operation, fallback_smallest, default_largest);
    if (!settings) return range_error(std::string(settings.error()));
    return *settings;
}

}  // namespace js
