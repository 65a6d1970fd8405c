#pragma once
// Small pieces the Object, Object.prototype and Reflect natives share:
// argument access, ToPropertyKey, the key text of their messages and the
// arrays they answer.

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

// The key as a script value: a string or a symbol.
std::vector<JsValue> key_values(const std::vector<PropertyKey>& keys);

}  // namespace js
