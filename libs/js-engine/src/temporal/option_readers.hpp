#pragma once
// The Temporal option readers: each reads at most one property of an
// options object with an ordinary get (getters and proxy traps run, and
// their errors propagate), converts a present value and matches it with
// the tables of options.hpp.
//
// The readers of overflow, disambiguation and calendarName, and
// get_difference_settings, insist that the options value is undefined or
// an object (TypeError "options must be an object or undefined"); the
// others take any value that is not an object for no options, read
// nothing and answer their default, their callers having validated the
// argument. A function value is not taken for an options object.

#include <cstdint>
#include <optional>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "temporal/format.hpp"
#include "temporal/options.hpp"

namespace js {

// Whether an options value is an object the readers read from (a function
// value is not).
inline bool is_options_object(const JsValue& options) { return options.is_object(); }

// TypeError "options must be an object or undefined" unless the value is
// one of those.
JsExpected<void> require_options_object(const JsValue& options);

// GetOptionsObject: a new object without prototype for undefined, an object
// or function value as it is, TypeError "Iterator.zip options must be
// undefined or an object" for anything else. Iterator.zip and
// Temporal.Duration.compare read their options through it.
JsResult get_options_object(Interpreter& interp, const JsValue& options);

// "overflow": constrain (the default) or reject.
JsExpected<Overflow> get_overflow_option(Interpreter& interp, const JsValue& options);
// "roundingMode": one of the nine modes, `fallback` when absent.
JsExpected<RoundingMode> get_rounding_mode_option(Interpreter& interp, const JsValue& options,
                                                  RoundingMode fallback);
// "roundingIncrement" through ToNumber: 1 when absent, else the floor of a
// value within 1..1e9 (tested before flooring).
JsExpected<std::int64_t> get_rounding_increment_option(Interpreter& interp, const JsValue& options);
// The unit option `name`: none for "auto" (when allowed) and when absent.
JsExpected<std::optional<TemporalUnit>> get_temporal_unit_option(Interpreter& interp, const JsValue& options,
                                                                 std::string_view name, AutoAllowed auto_allowed,
                                                                 UnitGroup group);
// "fractionalSecondDigits": a Number floors to 0..9 digits; any other value
// must convert to the text "auto". Absent: auto.
JsExpected<FractionDigits> get_fractional_second_digits_option(Interpreter& interp, const JsValue& options);
// "disambiguation": validated only; compatible when absent.
JsExpected<Disambiguation> get_disambiguation_option(Interpreter& interp, const JsValue& options);
// "offset": one of prefer, use, ignore, reject; `fallback` when absent.
JsExpected<OffsetOption> get_offset_option(Interpreter& interp, const JsValue& options, OffsetOption fallback);
// "calendarName": auto (the default), always, never or critical.
JsExpected<ShowCalendar> get_calendar_name_option(Interpreter& interp, const JsValue& options);
// "timeZoneName": auto (the default), never or critical.
JsExpected<ShowTimeZoneName> get_time_zone_name_option(Interpreter& interp, const JsValue& options);

// The settings of a since or until call. Reads largestUnit,
// roundingIncrement, roundingMode and smallestUnit in that order (a failing
// read or conversion ends it before the later ones), then resolves them
// with the caller's unit group and defaults.
JsExpected<DifferenceSettings> get_difference_settings(Interpreter& interp, const JsValue& options,
                                                       DifferenceOperation operation, UnitGroup group,
                                                       TemporalUnit fallback_smallest, TemporalUnit default_largest);

}  // namespace js
