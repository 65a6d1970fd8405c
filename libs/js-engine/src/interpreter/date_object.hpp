#pragma once
// The services of Date objects that need the interpreter: reading a Date's
// time value, storing a new one, and converting the numeric arguments of
// Date.UTC and of the Date constructor. The arithmetic itself is
// date_value's. They sit with the interpreter because construct builds Date
// objects itself.

#include <span>

#include "interpreter/interpreter.hpp"
#include "runtime/date_value.hpp"

namespace js {

inline constexpr std::string_view k_not_a_date_message = "this is not a Date object";

// The time value of a Date object; anything else (a primitive, another
// object, Date.prototype itself) is TypeError "this is not a Date object".
// Reads no property, so it runs no script.
JsExpected<DateValue> this_time_value(const Interpreter& interp, const JsValue& value);

// Converts the first seven arguments with ToNumber, in order, stopping at
// the first error, and builds the time value from them (not clipped); no
// argument gives NaN and converts nothing. Arguments past the seventh are
// neither read nor converted.
JsExpected<double> date_from_components(Interpreter& interp, std::span<const JsValue> args);

// Stores TimeClip(t) as the Date's time value and answers it; a receiver
// that is not a Date is TypeError "this is not a Date object" and nothing
// is stored.
JsExpected<DateValue> date_set_time_value(Interpreter& interp, const JsValue& this_value, double t);

}  // namespace js
