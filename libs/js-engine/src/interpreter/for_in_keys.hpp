#pragma once
// The key list of a for-in loop, computed once before its first iteration:
// the enumerable string keys of an object and of every object on its
// prototype chain, nearest first, each name once. A name met lower in the
// chain, enumerable or not, hides the same name further up.

#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// The keys of an ordinary object. No script runs unless the walk meets a
// proxy on the prototype chain, which is asked through its traps.
JsExpected<std::vector<JsString>> for_in_keys(Interpreter& interp, ObjId object);
// The keys of a proxy (an Object of kind Proxy, or a callable proxy
// function), through its ownKeys, getOwnPropertyDescriptor and
// getPrototypeOf traps; the first error of a trap ends it.
JsExpected<std::vector<JsString>> for_in_keys_proxy(Interpreter& interp, const JsValue& proxy);

}  // namespace js
