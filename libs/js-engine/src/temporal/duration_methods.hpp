#pragma once
// The computing natives of Temporal.Duration: compare, the field getters,
// sign and blank, and with, add, subtract, negated, abs, round and total.
//
// Every prototype native checks its receiver before it reads an argument.
// A duration is never changed: each method that answers a duration makes a
// new object through the creator, which refuses an invalid record. Days are
// 24 hours unless a relativeTo date lays the duration onto the calendar.

#include <optional>
#include <span>

#include "interpreter/interpreter.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// X(native, field), in the order the prototype defines the getters.
#define VARN_DURATION_FIELD_GETTERS(X)      \
    X(duration_years, years)                \
    X(duration_months, months)              \
    X(duration_weeks, weeks)                \
    X(duration_days, days)                  \
    X(duration_hours, hours)                \
    X(duration_minutes, minutes)            \
    X(duration_seconds, seconds)            \
    X(duration_milliseconds, milliseconds)  \
    X(duration_microseconds, microseconds)  \
    X(duration_nanoseconds, nanoseconds)

#define VARN_DURATION_GETTER_DECLARATION(native, field) \
    JsResult native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
VARN_DURATION_FIELD_GETTERS(VARN_DURATION_GETTER_DECLARATION)
#undef VARN_DURATION_GETTER_DECLARATION

JsResult duration_sign(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_blank(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult duration_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_negated(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_abs(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_total(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The "relativeTo" option of round, total and compare: none when the
// options are not an object or the property is undefined; a PlainDate's
// date or a PlainDateTime's date part; RangeError "a ZonedDateTime
// relativeTo is not yet supported"; any other value converted as a date.
JsExpected<std::optional<IsoDate>> get_relative_to_option(Interpreter& interp, const JsValue& options);

}  // namespace js
