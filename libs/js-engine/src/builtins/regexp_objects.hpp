#pragma once
// RegExp objects: the RegExp constructor and RegExp.escape,
// RegExp.prototype.compile, the accessors and toString of RegExp.prototype,
// and the realm step that installs the whole family. Making the objects is
// interpreter/regexp_creation.hpp; searching is regexp_exec.hpp; the
// protocol methods Symbol.match … Symbol.split and the RegExp String
// Iterator are regexp_symbol_methods.hpp.

#include <cstdint>
#include <span>

#include "interpreter/interpreter.hpp"
#include "interpreter/regexp_creation.hpp"

namespace js {

// Constructor-style (pattern, flags) arguments as texts: an undefined
// pattern is empty; a RegExp pattern gives its source, and its canonical
// flags when `flags` is undefined; anything else goes through ToString,
// the pattern before the flags. A RegExp-like object that is no RegExp is
// converted like any other value here (the constructor reads its "source"
// and "flags" itself).
JsExpected<RegExpSource> regexp_pattern_and_flags(Interpreter& interp, std::span<const JsValue> args);

// `new RegExp(...)` and super(...) of a subclass (registered with
// construct): the object made from the arguments, with new.target's
// prototype when that is not %RegExp.prototype%.
JsResult construct_regexp(Interpreter& interp, std::uint32_t function, std::span<const JsValue> args,
                          std::uint32_t new_target);

JsResult regexp_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_escape(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_compile(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_flags(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_source(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult regexp_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Installs RegExp.prototype (made by the realm before), the RegExp
// constructor with escape, the global binding, and the members of
// %RegExpStringIteratorPrototype% (made by the realm before).
void init_regexp(Interpreter& interp);

}  // namespace js
