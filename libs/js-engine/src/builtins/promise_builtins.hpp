#pragma once
// The Promise constructor, its statics (resolve, reject, try,
// withResolvers and the combinators all, allSettled, any, race) and the
// methods of %Promise.prototype% (then, catch, finally), over the promise
// core of the interpreter.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult promise_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_resolve_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_reject_native(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_try(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_with_resolvers(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult promise_all(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_all_settled(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_any(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_race(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

JsResult promise_prototype_then(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_prototype_catch(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult promise_prototype_finally(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The realm step: %Promise.prototype% with then, catch and finally; the
// Promise constructor with "prototype", its
// statics and [Symbol.species]; the global binding "Promise".
void init_promise(Interpreter& interp);

}  // namespace js
