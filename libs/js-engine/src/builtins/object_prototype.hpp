#pragma once
// %Object.prototype%: its ten methods and the "__proto__" accessor.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult object_prototype_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_to_locale_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_has_own_property(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_is_prototype_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_property_is_enumerable(Interpreter& interp, JsValue this_value,
                                                 std::span<const JsValue> args);
JsResult object_prototype_define_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_define_setter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_lookup_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_lookup_setter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_get_proto(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult object_prototype_set_proto(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

enum class AccessorHalf : std::uint8_t { Getter, Setter };

// __defineGetter__ / __defineSetter__: defines key P as an enumerable,
// configurable accessor with F as the chosen half.
JsResult define_accessor_legacy(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                                AccessorHalf half);
// __lookupGetter__ / __lookupSetter__: the chosen half of the nearest own
// accessor of P along the prototype chain; undefined when the nearest
// definition is a data property or there is none.
JsResult lookup_accessor(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                         AccessorHalf half);

// Registers the members of %Object.prototype% (the slot must be filled).
void init_object_prototype(Interpreter& interp);

}  // namespace js
