#pragma once
// The eight Temporal constructors: what `new` does with each (argument
// conversion, validation, the creator, then new.target's prototype), and
// the natives that answer a call without `new`.
//
// construct() recognises a Temporal constructor by its intrinsic slot and
// hands the arguments here; the natives below are reached only by a plain
// call, which every Temporal constructor refuses.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// `new` of the Temporal constructor of `type`: each argument converted in
// order (a missing one reads as undefined), the calendar argument checked,
// the values validated, the object made by its creator, and finally given
// the prototype of `new_target` when that differs from the intrinsic one.
JsResult construct_temporal(Interpreter& interp, TemporalType type, std::span<const JsValue> args,
                            std::uint32_t new_target);

// TypeError "Temporal.<Type> must be called with new".
JsResult plain_date_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_month_day_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
