#pragma once
// console and queueMicrotask: a script's only output channel and its way to
// queue a callback after the program.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// console.log, info, warn, error and debug: one line, no level.
JsResult console_log(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult queue_microtask(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The console object with its five methods and queueMicrotask, each bound
// in that order.
void init_console(Interpreter& interp);

}  // namespace js
