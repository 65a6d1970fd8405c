#pragma once
// Boolean: the constructor called as a function (ToBoolean) and the two
// methods of Boolean.prototype. Construction is done by the interpreter's
// construct operation, which recognises the constructor by its slot.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult boolean_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult boolean_value_of_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult boolean_to_string_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The boolean of a Bool primitive or of a Boolean wrapper object; anything
// else is TypeError "Boolean.prototype method called on a non-Boolean".
JsExpected<bool> this_boolean_value(const Interpreter& interp, const JsValue& value);

// %Boolean.prototype% (valueOf, toString, constructor) and the Boolean
// constructor with "prototype" (--c); fills both slots and declares
// the global binding "Boolean".
void init_boolean(Interpreter& interp);

}  // namespace js
