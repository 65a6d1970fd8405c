// The argument of the `round` methods.

#include "temporal/round_argument.hpp"

#include <optional>
#include <string>

#include "temporal/option_readers.hpp"

namespace js {

JsExpected<RoundArgument> get_round_argument(Interpreter& interp, const JsValue& argument) {
    // The string road sets only unit_text, so it relies on these defaults for increment and mode.
    RoundArgument result;
    std::string unit_text;
    if (argument.is_undefined()) return type_error("round() requires a smallestUnit or options");
    if (argument.is_string()) {
        unit_text = argument.as_string().str();
    } else if (is_options_object(argument)) {
        // The order of these reads is visible to script, since an options object may have getters;
        // moving one changes which error is thrown first.
        result.increment = JS_TRY(get_rounding_increment_option(interp, argument));
        result.mode = JS_TRY(get_rounding_mode_option(interp, argument, RoundingMode::HalfExpand));
        const JsValue unit = JS_TRY(interp.get_v(argument, "smallestUnit"));
        // Undefined is caught before to_string, which would turn it into the text "undefined" and
        // end in "invalid smallestUnit" instead.
        if (unit.is_undefined()) return range_error("round() requires a smallestUnit");
        unit_text = JS_TRY(interp.to_string(unit)).str();
    } else {
        return type_error("round() argument must be a string or an options object");
    }
    const std::optional<TemporalUnit> unit = temporal_unit_from_name(unit_text);
    if (!unit) return range_error("invalid smallestUnit");
    result.smallest_unit = *unit;
    return result;
}

}  // namespace js
