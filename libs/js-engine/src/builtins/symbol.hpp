#pragma once
// Symbol, its registry functions and Symbol.prototype.
//
// A symbol's description lives in the interpreter's symbol table; the keys
// of Symbol.for live in its SymbolRegistry. The fifteen well-known symbols
// are made first in every run (create_well_known_symbols), so they hold the
// ids 0 to 14 in their fixed order.

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

JsResult symbol_constructor(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult symbol_for(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult symbol_key_for(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult symbol_prototype_to_string(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult symbol_prototype_value_of(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
JsResult symbol_prototype_description(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// The fifteen well-known symbols, appended to an empty symbol table.
void create_well_known_symbols(Interpreter& interp);
// %Symbol.prototype%, %Symbol% with its static members, the binding.
void init_symbol(Interpreter& interp);

}  // namespace js
