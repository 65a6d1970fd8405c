#pragma once
// The Temporal option readers that get properties from an options object:
// each reads at most one property with an ordinary get (getters and proxy
// traps run, their errors pass on), converts a present value with ToString
// (or looks at a Number first where said), and matches it exactly.
//
// Readers marked "insists" refuse an options value that is neither
// undefined nor an object with TypeError "options must be an object or
// undefined"; the others treat any non-object as no options and answer
// their default without reading anything. A function value counts as no
// object here.

#include <optional>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "temporal/format.hpp"
#include "temporal/options.hpp"

namespace js {

// Whether an options value is an object the readers read from.
inline bool is_options_object(const JsValue& options) { return options.is_object(); }

// TypeError "options must be an object or undefined" unless the value is
// one of those.
JsExpected<void> require_options_object(const JsValue& options);

// "overflow": constrain (default) or reject. Insists.
JsExpected<Overflow> get_overflow_option(Interpreter& interp, const JsValue& options);

// "calendarName": auto (default), always, never, critical. Insists.
JsExpected<ShowCalendar> get_calendar_name_option(Interpreter& interp, const JsValue& options);

// "fractionalSecondDigits": a Number floored into 0..9, or the text "auto"
// (the default).
JsExpected<FractionDigits> get_fractional_second_digits_option(Interpreter& interp, const JsValue& options);

// "roundingMode": one of the nine mode names, or `fallback` when absent.
JsExpected<RoundingMode> get_rounding_mode_option(Interpreter& interp, const JsValue& options,
                                                  RoundingMode fallback);

// The unit option `name` of `group`: none when absent or "auto" (where
// allowed).
JsExpected<std::optional<TemporalUnit>> get_temporal_unit_option(Interpreter& interp, const JsValue& options,
                                                                 std::string_view name, AutoAllowed auto_allowed,
                                                                 UnitGroup group);

// "timeZoneName": auto (default), never, critical.
JsExpected<ShowTimeZoneName> get_time_zone_name_option(Interpreter& interp, const JsValue& options);

}  // namespace js
