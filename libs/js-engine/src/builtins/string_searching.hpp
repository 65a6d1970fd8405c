#pragma once
// String.prototype methods that look for one string in another, and
// localeCompare, which orders by code point (no locale, no folding).
// Positions and results count code points; the text is searched in linear
// time (string_search.hpp).

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult string_prototype_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_last_index_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_includes(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_starts_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_ends_with(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_locale_compare(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
