#pragma once
// Small pieces the Object, Object.prototype and Reflect natives share:
// argument access, ToPropertyKey, the key text of their messages, the
// arrays they answer and the argument lists of Reflect.apply,
// Reflect.construct and Function.prototype.apply.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// ToPropertyKey as the natives make it: a symbol stays a symbol, any other
// value goes through ToString (an object's toString or valueOf may run).
JsExpected<PropertyKey> to_property_key(Interpreter& interp, const JsValue& value);

// A key as error messages show it: its text, "(symbol)" for a symbol.
std::string key_message_text(const PropertyKey& key);

// A new array (prototype %Array.prototype%) holding `values` as its dense
// elements.
JsValue make_array(Interpreter& interp, std::vector<JsValue> values);

// CreateListFromArrayLike of an object or function value (the caller
// refuses anything else with its own message): "length" read once, then
// every index below it through [[Get]], getters and traps run. An array's
// present elements are copied as stored, a sixteenth of a step each; any
// other read is a step, so that a huge length ends at the step limit rather
// than looping without end.
JsExpected<std::vector<JsValue>> list_from_array_like(Interpreter& interp, const JsValue& list);

// The key as a script value: a string or a symbol.
std::vector<JsValue> key_values(const std::vector<PropertyKey>& keys);

}  // namespace js
