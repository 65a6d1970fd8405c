#pragma once
// String.prototype methods that read one character or cut out a run of
// characters. Positions count code points; characters are found through the
// string's own code-point index, so a loop of charAt calls stays linear.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult string_prototype_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_char_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_char_code_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_code_point_at(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_slice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_substring(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_substr(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
