#pragma once
// Iterator.zip and Iterator.zipKeyed: one iterator whose every step yields
// a row of one value from each input (an array, or an object keyed like the
// zipKeyed argument). The call is eager: it reads the options, opens every
// input and reads the padding. Stepping is lazy: each `next` pulls one
// value from every open input. The state is a ZipRecord in the
// interpreter's table; zip objects inherit %IteratorHelperPrototype%, whose
// next and return come here.
//
// Closing after an error goes from the last open input to the first, each
// `return` seeing the completion the one before left; the first error
// stands unless a run limit ends the run, in which case nothing is called.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult iterator_zip(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_zip_keyed(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// `next` and `return` of the zip object whose record is at `index`.
JsResult zip_next(Interpreter& interp, std::uint32_t index);
JsResult zip_return(Interpreter& interp, std::uint32_t index);

}  // namespace js
