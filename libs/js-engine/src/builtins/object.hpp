#pragma once
// The Object constructor and its static functions.
//   object.cpp            the constructor and the descriptor statics
//   object_integrity.cpp  freeze, seal, extensibility, prototypes, is, hasOwn
//   object_keys.cpp       keys, values, entries, assign, fromEntries, the
//                         own-name and own-symbol lists, groupBy

#include <cstdint>
#include <optional>
#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// Object called as a function; `new Object` is built by construction
// (construct.cpp).
JsResult object_call(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult object_create(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_define_property(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_define_properties(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_get_own_property_descriptor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_get_own_property_descriptors(Interpreter& interp, JsValue this_value,
                                             std::span<const JsValue> args);

JsResult object_freeze(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_seal(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prevent_extensions(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_is_frozen(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_is_sealed(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_is_extensible(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_get_prototype_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_set_prototype_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_is(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_has_own(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult object_keys(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_values(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_assign(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_from_entries(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_get_own_property_names(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_get_own_property_symbols(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_group_by(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Registers %Object% with its 23 statics in their order,
// links it with %Object.prototype% and declares the global "Object".
void init_object(Interpreter& interp);

}  // namespace js
