#pragma once
// Scope analysis: the last pass over a parsed program. It gives every
// identifier expression whose binding it can pin down statically the
// position of that binding at run time: `hops` environment records up the
// chain from the use, slot `index` in that record. The interpreter reads
// and writes such identifiers straight through the slot.
//
// The contract with the interpreter: for every scope pushed here, the code
// that runs the construct creates exactly one environment record, whose
// first bindings are the scope's names in the same order. A function call
// creates its activation with "arguments" first (not for arrows), then the
// parameters' names (first occurrence), then the body's hoisted names; a block with a lexical declaration gets a record of its lexical
// names and a block without one gets none; every `for` gets one record; a
// for-in/for-of head gets one record (its right-hand side runs inside it
// for `let` and `const` heads); a catch clause always gets one (its body a
// further one when it declares lexically); a switch gets one for all its
// cases; `with` gets one object record; a named class gets one holding its
// name, and so does a named function expression (outside its activation). A different order silently reads another binding, so both sides
// are tested together.
//
// Left unresolved (looked up by name): names no enclosing scope declares
// (program-level declarations and globals, since no scope stands for the
// program), everything inside a `with` body, parameter lists, class field
// initialisers, static blocks and computed member keys, the binding
// patterns of for-in/for-of heads, and in generator and async bodies the
// right-hand side of a `let`/`const` for-in/for-of head.
//
// Generator and async bodies run on the stepper, which keeps the same
// contract: a for-await loop's internal record sits beside the chain, not
// in it, and the temporaries of a statement it rewrites are added after
// the names of the record they run in.
//
// The walk keeps its own work list: expression trees can be as deep as a
// script is long, and no input may exhaust the native stack. It cannot
// fail.

#include <string_view>
#include <vector>

#include "js/ast.hpp"

namespace js {

// Annotates every reachable identifier expression of `program` and answers
// the program.
Program analyze_function_scope(Program program);

// Appends the `var` names declared inside `stmt`, in source order (a for-in
// or for-of `var` head as a declarator without initialiser), labels looked
// through, functions and classes not entered. The one walk behind var
// hoisting: the scope analysis lays out activations from it, an activation
// plan binds from it and the program's hoisting into the global record
// declares from it, so the three cannot disagree on a name or its order.
void collect_nested_var_names(const Stmt& stmt, std::vector<std::string_view>& names);

}  // namespace js
