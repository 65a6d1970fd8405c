#pragma once
// The call dispatch of the function kinds that belong to promises, the
// stepper's continuations and resource disposal: one entry for
// call_function, which knows none of their machinery.

#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// [[Call]] of a promise, continuation or disposal function-table entry.
// The caller holds the call-depth level for it.
JsResult call_async_kind(Interpreter& interp, const FunctionRecord& record, JsValue this_value,
                         std::vector<JsValue> args);

}  // namespace js
