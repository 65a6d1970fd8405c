#pragma once
// The registration helpers every builtin family uses while the realm is set
// up: method tables, getters, constants and bare natives.
//
// The set-up runs before any script, charges no steps and has no failure
// path that input can reach; a refused definition here (the interned-key
// limit) would be a broken invariant, so these helpers report none and end
// the run through invariant_failure instead.
//
// Attributes follow the builtin conventions: methods are w-c, getters and
// setters --c, constants as each call says.
//
// They sit beside the interpreter, below the builtin families and Temporal
// that register through them and the realm that runs those registrations.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "interpreter/interpreter.hpp"

namespace js::realm {

// One native of a method table: defined as `name`, made with
// make_native_function(fn, name, length).
struct NativeSpec {
    std::string_view name;
    NativeFn fn;
    std::uint32_t length;
    // Whether collections may run inside its callbacks (let_collect).
    bool collects = false;
};
// The `collects` of a native that keeps every value and id it holds, while
// it calls back into script, on its native stack, in value vectors or in
// records the roots reach: what it kept anywhere else would be freed under
// it.
inline constexpr bool k_collects = true;

// Attribute sets, written writable-enumerable-configurable.
enum class Attributes : std::uint8_t { WC, C, None, WEC };

// A data property on any object; `key` is a string key.
void define_value(Interpreter& interp, ObjId target, std::string_view key, JsValue value,
                  Attributes attributes = Attributes::WC);
// A data property keyed by a well-known symbol.
void define_symbol_value(Interpreter& interp, ObjId target, WellKnownSymbol key, JsValue value,
                         Attributes attributes = Attributes::C);

// A method made with make_native_function and defined w-c; answers its
// function index.
std::uint32_t define_method(Interpreter& interp, ObjId target, std::string_view key, NativeFn fn,
                            std::uint32_t length);
void define_methods(Interpreter& interp, ObjId target, std::span<const NativeSpec> table);
// A method keyed by a well-known symbol; its name is "[" + description + "]".
std::uint32_t define_symbol_method(Interpreter& interp, ObjId target, WellKnownSymbol key, NativeFn fn,
                                   std::uint32_t length);

// An accessor --c whose getter is named "get " + key (length 0) and whose
// setter, when given, "set " + key (length 1).
void define_getter(Interpreter& interp, ObjId target, std::string_view key, NativeFn getter,
                   NativeFn setter = nullptr);
// An accessor --c over functions made before (one function may serve as
// both getter and setter).
void define_accessor(Interpreter& interp, ObjId target, std::string_view key, std::optional<JsValue> getter,
                     std::optional<JsValue> setter);
// The same keyed by a well-known symbol ("get [Symbol.species]").
void define_symbol_getter(Interpreter& interp, ObjId target, WellKnownSymbol key, NativeFn getter);

// A native function entry with its own object (prototype
// %Function.prototype%) and no own properties: no "length", no "name".
std::uint32_t make_bare_native(Interpreter& interp, NativeFn fn);
// A function made with make_native_function; the set-up cannot see it fail.
std::uint32_t make_native(Interpreter& interp, NativeFn fn, std::string_view name, std::uint32_t length);
// Sets the constructor flag of a native entry; any other kind is left alone.
void set_constructor_flag(Interpreter& interp, std::uint32_t function);
// Lets collections run while a native entry calls back into script
// (FunctionRecord::Builtin::collects; see k_collects for which may).
void let_collect(Interpreter& interp, std::uint32_t function);
// The object that carries a function's own properties.
ObjId function_object_of(Interpreter& interp, std::uint32_t function);
// A new ordinary object with the given prototype.
ObjId make_plain_object(Interpreter& interp, std::optional<ObjId> prototype);
// "prototype" on the constructor (---) and "constructor" on the prototype
// (w-c): the usual pairing of a builtin constructor with its prototype.
void link_constructor(Interpreter& interp, std::uint32_t constructor, ObjId prototype);

// Declares a global binding (mutable, initialized) after those declared
// before it; the set-up mirrors every binding onto the global object at its
// end. A family declares its bindings from its init_ function, which the
// set-up calls at the family's place in the order.
void declare_global(Interpreter& interp, std::string_view name, JsValue value);
// The object a global binding declared earlier in the set-up holds (the
// namespace objects Math, Reflect and JSON, which no intrinsic slot holds).
ObjId global_object_binding(Interpreter& interp, std::string_view name);

}  // namespace js::realm
