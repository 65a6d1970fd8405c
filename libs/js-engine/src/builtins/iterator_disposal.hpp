#pragma once
// Disposal of iterators: Iterator.prototype[Symbol.dispose] closes a
// synchronous iterator through its `return` method;
// %AsyncIteratorPrototype%[Symbol.asyncDispose] does the same and answers a
// promise of the outcome.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult iterator_prototype_dispose(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_iterator_prototype_async_dispose(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

}  // namespace js
