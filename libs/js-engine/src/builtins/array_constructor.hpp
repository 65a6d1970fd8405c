#pragma once
// The Array constructor and its statics, and the realm step that makes them.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// Calls and `new` alike; new.target is never consulted, so the result always
// has %Array.prototype%.
JsResult array_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_is_array(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Array.of and Array.from construct their result with their this value when
// it is a constructor, else make a plain array.
JsResult array_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult array_from(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// The getter of Array[Symbol.species]: its this value unchanged.
JsResult array_species_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Realm step: the Array constructor recorded in its slot, linked with
// %Array.prototype% (which init_array_prototype made), the unscopables of
// the prototype, the statics and [Symbol.species], then the global binding
// "Array". The constructor flag is the realm's closing step's to set.
void init_array(Interpreter& interp);

}  // namespace js
