#pragma once
// The consuming methods of Iterator.prototype: reduce, toArray, forEach,
// some, every and find run the receiver inside one call.
//
// Each pass of their loops charges one step (the last, which finds the
// iterator done, included), so an endless iterator ends with the step
// limit. The receiver's `next` is read once per call. A rejected callback
// leaves the receiver alone; an error of the callback closes it.

#include <cstdint>
#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult iterator_prototype_reduce(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_to_array(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_for_each(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_some(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_every(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_find(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

enum class FindMode : std::uint8_t { Some = 0, Every = 1, Find = 2 };

// The shared body of some, every and find.
JsResult iterator_find_some_every(Interpreter& interp, const JsValue& receiver, const JsValue& predicate,
                                  FindMode mode);

}  // namespace js
