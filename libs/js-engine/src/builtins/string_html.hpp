#pragma once
// The thirteen String.prototype methods that wrap the receiver in an HTML
// element. Only a double quote inside the attribute value is escaped; the
// receiver's text is written as it is.

#include <optional>
#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"

namespace js {

// "<tag", then ` attribute="value"` when `attribute` is not empty (value:
// ToString of `value`, undefined when absent, with every '"' written
// "&quot;"), then ">", the receiver, "</tag>". `method` names the receiver
// error.
JsResult create_html(Interpreter& interp, const JsValue& receiver, std::string_view method, std::string_view tag,
                     std::string_view attribute, std::optional<JsValue> value);

JsResult string_prototype_anchor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_big(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_blink(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_bold(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_fixed(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_fontcolor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_fontsize(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_italics(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_link(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_small(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_strike(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_sub(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_prototype_sup(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
