#pragma once
// Iterator.concat: one iterator over the values of several iterables in
// turn. The call reads every item's @@iterator method; each item's iterator
// is opened only when stepping reaches it. The state is a ConcatRecord in
// the interpreter's table, stepped by hand; concat objects inherit
// %IteratorHelperPrototype%, whose next and return come here.
//
// Nothing is closed by `next`, whatever fails: an item's own errors leave
// it as it is. `return` closes the item being read.

#include <cstdint>
#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult iterator_concat(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// `next` and `return` of the concat object whose record is at `index`.
JsResult concat_next(Interpreter& interp, std::uint32_t index);
JsResult concat_return(Interpreter& interp, std::uint32_t index);

}  // namespace js
