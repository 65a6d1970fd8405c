#pragma once
// The realm set-up: everything a script can see before its first statement.
//
// setup_realm (interpreter/realm_setup.hpp) fills a fresh interpreter
// (empty stores, the global environment made) with the well-known symbols,
// every intrinsic object and builtin function, the intrinsic slots, the
// global object and the global bindings, in one fixed order. It runs once per interpreter, so every run
// starts from a new realm: nothing is made lazily, cached between runs or
// shared between interpreters. It charges no steps and checks no limits;
// the run takes the object count after it as the baseline of the object
// limit.

#include <optional>
#include <string_view>

#include "interpreter/interpreter.hpp"
#include "interpreter/realm_setup.hpp"

namespace js {

// An iterator prototype: prototype %IteratorPrototype%, a "next" method
// (made with make_native_function, length 0) running `next`, then
// Symbol.toStringTag = `tag` (--c). The function index of "next" goes to
// `next_function` when one is given.
ObjId make_iterator_prototype(Interpreter& interp, std::string_view tag, NativeFn next,
                              Intrinsics::FunctionSlot* next_function = nullptr);

// Whether a function family's prototype carries "prototype": the prototype
// of the instances its functions make (generator objects).
enum class FamilyInstances : std::uint8_t { Linked, Unlinked };

// One of the three function-constructor families (GeneratorFunction,
// AsyncGeneratorFunction, AsyncFunction): its prototype P (inheriting from
// %Function.prototype%) and its constructor C, which refuses dynamic code
// and inherits from Function's object. C.prototype = P (---),
// P.constructor = C and P[Symbol.toStringTag] = `name` (--c), and with
// Linked, P.prototype = `instance_prototype` (--c). Answers P.
ObjId setup_function_constructor(Interpreter& interp, std::string_view name, FamilyInstances link,
                                 std::optional<ObjId> instance_prototype);

}  // namespace js
