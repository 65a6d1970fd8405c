#pragma once
// The entry of the JavaScript front end: source text to syntax tree.

#include <cstdint>
#include <string_view>

#include "js/ast.hpp"
#include "js/engine_error.hpp"

namespace js {

// Parses a whole script. Answers the Program, or the first syntax error
// (EngineError::Syntax with its message and the span it points at); the
// parse stops at that error. Nesting of statements and expressions is
// limited to 512 levels, so no input can exhaust the stack of a thread that
// has a few MiB to spare.
//
// The regular-expression literals are compiled with the parse, and what
// that costs is counted in Program::pattern_steps. A literal whose compile
// would take that count past `pattern_step_limit` is not compiled (it will
// be when it is evaluated) but still counted: a run under that step limit
// then ends at its first step, and the parse stays short whatever the
// literals.
JsExpected<Program> parse_program(std::string_view source,
                                  std::uint64_t pattern_step_limit = ~std::uint64_t{0});

}  // namespace js
