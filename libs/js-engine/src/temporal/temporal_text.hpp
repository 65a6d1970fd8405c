#pragma once
// The text natives of the eight Temporal types: toString with its options,
// toJSON (also registered as toLocaleString, ignoring its arguments) and
// valueOf, which always throws so that comparisons and arithmetic on
// Temporal objects fail instead of comparing texts.
//
// toString and toJSON check their receiver before anything else; toString
// then reads its options in a fixed order and formats only after every
// option was read and accepted.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult plain_date_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult plain_time_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_time_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult plain_date_time_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_date_time_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult plain_year_month_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_year_month_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult plain_month_day_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_month_day_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult plain_month_day_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult duration_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult duration_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult instant_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult instant_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult zoned_date_time_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_to_json(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult zoned_date_time_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
