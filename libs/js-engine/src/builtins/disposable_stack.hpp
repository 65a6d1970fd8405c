#pragma once
// DisposableStack and AsyncDisposableStack: collections of disposal actions
// run in reverse order of registration, sharing their resource lists and
// disposal with `using` declarations. A stack object has the object kind
// DisposableStack; its record's async flag tells the two classes apart.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult disposable_stack_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult disposable_stack_use(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult disposable_stack_adopt(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult disposable_stack_defer(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult disposable_stack_dispose(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult disposable_stack_move(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult disposable_stack_disposed(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult async_disposable_stack_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_disposable_stack_use(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_disposable_stack_adopt(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_disposable_stack_defer(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_disposable_stack_dispose_async(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_disposable_stack_move(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult async_disposable_stack_disposed(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The realm step: both prototypes with their methods, both constructors
// and their global bindings, the synchronous class first.
void init_disposable_stacks(Interpreter& interp);

}  // namespace js
