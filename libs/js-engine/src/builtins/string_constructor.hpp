#pragma once
// The String function, its construction and its statics fromCharCode,
// fromCodePoint and raw, and their registration.
//
// Strings cannot hold a lone surrogate: where these would make one (a code
// unit or code point in U+D800 to U+DFFF) they make U+FFFD instead.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// String called as a function: "" without an argument, "Symbol(desc)" for a
// symbol (no ToString, so no error), else ToString.
JsResult string_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// new String(...) with `new_target`, for the interpreter's construct: ToString
// of the first argument (a symbol fails here), then the prototype from
// new_target's "prototype" (String.prototype unless that is an object), then
// a String wrapper object holding the text.
JsResult construct_string(Interpreter& interp, std::span<const JsValue> args, const JsValue& new_target);

JsResult string_from_char_code(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_from_code_point(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult string_raw(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Makes the String constructor, links it with String.prototype
// (init_string_prototype has run), defines the three
// statics, fills the intrinsic slot and declares the global binding
// "String".
void init_string(Interpreter& interp);

}  // namespace js
