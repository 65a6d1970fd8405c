#pragma once
// The entry of the JavaScript front end: source text to syntax tree.

#include <string_view>

#include "js/ast.hpp"
#include "js/engine_error.hpp"

namespace js {

// Parses a whole script. Answers the Program, or the first syntax error
// (EngineError::Syntax with its message and the span it points at); the
// parse stops at that error. Nesting of statements and expressions is
// limited to 512 levels, so no input can exhaust the stack of a thread that
// has a few MiB to spare.
JsExpected<Program> parse_program(std::string_view source);

}  // namespace js
