#pragma once
// Construction ([[Construct]]): `new`, super(...), Reflect.construct,
// species constructors and the builtins that make objects with a
// constructor all come through `construct`.
//
// It handles callable proxies and bound functions, refuses arrows and
// methods, builds the objects of the builtin constructors it recognises by
// function index among the realm's intrinsics, hands those of the
// constructors the realm registered to their own module, and sends every
// other constructor down the generic path: `this` made from new.target's
// "prototype", then construct_ordinary, which installs a class's instance
// elements, runs the body through call_function and applies the
// derived-class result rules.
//
// A builtin family whose constructor builds a special object (a Temporal
// object, a RegExp, an ArrayBuffer, a typed array, a DataView,
// AggregateError) registers its construction with register_builtin_construct
// as the realm makes the constructor; construction knows the builtin modules
// only through that table. Until then its constructor takes the generic path.

#include <cstdint>
#include <optional>
#include <vector>

#include "interpreter/interpreter.hpp"

namespace js {

// [[Construct]] of function `function` with new.target `new_target` (often
// the function itself). Answers the new object (an Object value, or a
// Function value when a constructor or trap answers one).
JsResult construct(Interpreter& interp, std::uint32_t function, std::vector<JsValue> args, std::uint32_t new_target);

// The body of a construction once `this_object` exists: for a base
// constructor (or any non-class function) the instance elements and then
// the call with new.target, answering the call's raw result; for a derived
// class constructor the object the derived-class rules give.
JsResult construct_ordinary(Interpreter& interp, std::uint32_t function, ObjId this_object, std::vector<JsValue> args,
                            JsValue new_target);

// Whether `value` can be constructed: plain script functions (not arrows,
// methods, generators or async functions), builtins flagged so, and bound
// functions and callable proxies whose final target is one.
bool is_constructor(const Interpreter& interp, const JsValue& value);

// Whether a derived class whose parent is `function` has the parent build
// the instance from new.target (the builtins with internal state: Array,
// Date, the wrappers, Object, Iterator, RegExp, ArrayBuffer, the typed
// arrays, DataView, Temporal and the error constructors), or refuse it
// (BigInt and Symbol, which are not constructors).
bool is_builtin_constructor(const Interpreter& interp, std::uint32_t function);

// Registers `construct` as the construction of builtin constructor
// `function`: construct hands `new` and super(...) of it over, and
// is_builtin_constructor counts it. Only the realm set-up registers.
void register_builtin_construct(Interpreter& interp, std::uint32_t function, ConstructNative construct);

// new.target's "prototype" when it is an object or a function (linked by
// its own object), else `fallback`; the read is a full property read
// (getters and proxy traps run).
JsExpected<std::optional<ObjId>> get_prototype_from_constructor(Interpreter& interp, std::uint32_t function,
                                                                std::optional<ObjId> fallback);

// Gives `value` (a fresh object) new.target's prototype when that differs
// from `fallback`, and answers it.
JsResult set_prototype_from_new_target(Interpreter& interp, JsValue value, std::uint32_t new_target,
                                       std::optional<ObjId> fallback);

// A Date object (prototype %Date.prototype%) holding TimeClip(time).
ObjId make_date_object(Interpreter& interp, double time);

}  // namespace js
