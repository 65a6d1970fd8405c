#pragma once
// The Reflect namespace. ownKeys, getOwnPropertyDescriptor, defineProperty,
// getPrototypeOf, setPrototypeOf, isExtensible and preventExtensions go
// through a proxy's traps; get, set, has and deleteProperty work on the
// target's own storage and stored prototype chain even for a proxy.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult reflect_has(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_get(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_set(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_delete_property(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_get_prototype_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_set_prototype_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_own_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_get_own_property_descriptor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_define_property(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_is_extensible(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_prevent_extensions(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult reflect_apply(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Fills the Reflect object, which the set-up has bound as "Reflect", with
// its methods.
void init_reflect(Interpreter& interp);

}  // namespace js
