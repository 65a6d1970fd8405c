// The Temporal option readers over an options object.

#include "temporal/option_readers.hpp"

#include <string>

namespace js {

namespace {

// The option's text: none when the options are no object or the property
// is undefined, else ToString of its value.
JsExpected<std::optional<JsString>> option_text(Interpreter& interp, const JsValue& options, std::string_view name) {
    if (!is_options_object(options)) return std::optional<JsString>();
    const JsValue value = JS_TRY(interp.get_v(options, name));
    if (value.is_undefined()) return std::optional<JsString>();
    return std::optional<JsString>(JS_TRY(interp.to_string(value)));
}

}  // namespace

JsExpected<void> require_options_object(const JsValue& options) {
    if (!options.is_undefined() && !is_options_object(options)) return type_error(std::string(k_options_type_message));
    return {};
}

JsExpected<Overflow> get_overflow_option(Interpreter& interp, const JsValue& options) {
    JS_TRY(require_options_object(options));
    const std::optional<JsString> text = JS_TRY(option_text(interp, options, "overflow"));
    if (!text) return Overflow::Constrain;
    if (const std::optional<Overflow> overflow = parse_overflow(text->view())) return *overflow;
    return range_error(std::string(k_invalid_overflow_message));
}

JsExpected<ShowCalendar> get_calendar_name_option(Interpreter& interp, const JsValue& options) {
    JS_TRY(require_options_object(options));
    const std::optional<JsString> text = JS_TRY(option_text(interp, options, "calendarName"));
    if (!text) return ShowCalendar::Auto;
    if (const std::optional<ShowCalendar> show = parse_show_calendar(text->view())) return *show;
    return range_error(std::string(k_invalid_calendar_name_message));
}

JsExpected<FractionDigits> get_fractional_second_digits_option(Interpreter& interp, const JsValue& options) {
    if (!is_options_object(options)) return FractionDigits::automatic();
    const JsValue value = JS_TRY(interp.get_v(options, "fractionalSecondDigits"));
    if (value.is_undefined()) return FractionDigits::automatic();
    if (value.is_number()) {
        if (const std::optional<std::uint8_t> digits = fractional_second_digits_from_number(value.as_number()))
            return FractionDigits::exactly(*digits);
        return range_error(std::string(k_fractional_digits_range_message));
    }
    // Any other value, a string holding a digit included, must read "auto".
    const JsString text = JS_TRY(interp.to_string(value));
    if (text.view() == "auto") return FractionDigits::automatic();
    return range_error(std::string(k_fractional_digits_text_message));
}

JsExpected<RoundingMode> get_rounding_mode_option(Interpreter& interp, const JsValue& options,
                                                  RoundingMode fallback) {
    const std::optional<JsString> text = JS_TRY(option_text(interp, options, "roundingMode"));
    if (!text) return fallback;
    if (const std::optional<RoundingMode> mode = parse_rounding_mode(text->view())) return *mode;
    return range_error(std::string(k_invalid_rounding_mode_message));
}

JsExpected<std::optional<TemporalUnit>> get_temporal_unit_option(Interpreter& interp, const JsValue& options,
                                                                 std::string_view name, AutoAllowed auto_allowed,
                                                                 UnitGroup group) {
    const std::optional<JsString> text = JS_TRY(option_text(interp, options, name));
    if (!text) return std::optional<TemporalUnit>();
    auto unit = unit_option_from_text(text->view(), auto_allowed, group);
    if (!unit) return range_error(std::string(unit.error()));
    return *unit;
}

JsExpected<ShowTimeZoneName> get_time_zone_name_option(Interpreter& interp, const JsValue& options) {
    const std::optional<JsString> text = JS_TRY(option_text(interp, options, "timeZoneName"));
    if (!text) return ShowTimeZoneName{true, false};
    if (const std::optional<ShowTimeZoneName> show = parse_show_time_zone_name(text->view())) return *show;
    return range_error(std::string(k_invalid_time_zone_name_message));
}

}  // namespace js
