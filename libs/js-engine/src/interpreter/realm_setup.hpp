#pragma once
// The realm set-up as the interpreter knows it: the one entry an
// interpreter made with RealmSetup::Full calls. The realm layer, which
// assembles the builtins and Temporal above the interpreter, defines it
// (realm/realm.cpp), so the interpreter reaches a full realm without
// including anything of the layers built on it.

#include "interpreter/interpreter.hpp"

namespace js {

// Fills a fresh interpreter (empty stores, the global environment made)
// with everything a script can see before its first statement.
void setup_realm(Interpreter& interp);

}  // namespace js
