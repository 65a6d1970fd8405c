#pragma once
// Iterator helpers: the lazy methods map, filter, take, drop and flatMap of
// Iterator.prototype, the helper objects they answer, and the two natives
// of %IteratorHelperPrototype%, which also step and close the objects of
// Iterator.concat and Iterator.zip.
//
// A helper's state is an IteratorHelperRecord in the interpreter's table.
// One `next` runs one step of the helper's kind on a copy of the record and
// writes it back afterwards, so callbacks that make new helpers (and grow
// the table) cannot invalidate it. The `running` flag, set for the step and
// cleared on every way out, refuses a re-entrant `next` or `return`.
//
// Closing: an error of the underlying iterator's own `next` (or of reading
// "done" and "value") leaves it open; an error of a callback or of
// flattening closes it with that error. A Fatal error closes nothing.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// %IteratorHelperPrototype%.next and .return: zip and concat objects go to
// their own steps, everything else to the helper steps below.
JsResult iterator_helper_prototype_next(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_helper_prototype_return(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// One step of a helper object; TypeError "receiver is not an Iterator
// Helper" for any other receiver.
JsResult iterator_helper_next(Interpreter& interp, const JsValue& receiver);
// `return` of the helper at `index`: closes the inner iterator (flatMap),
// then the underlying one, unless the helper is done already.
JsResult iterator_helper_return(Interpreter& interp, std::uint32_t index);

JsResult iterator_prototype_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_filter(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_take(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_drop(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult iterator_prototype_flat_map(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The limit of take and drop: ToNumber, truncated toward zero (infinities
// stay). NaN and negative limits are RangeErrors; every error closes the
// receiver first.
JsExpected<double> to_take_drop_limit(Interpreter& interp, const JsValue& receiver, JsValue limit);

}  // namespace js
