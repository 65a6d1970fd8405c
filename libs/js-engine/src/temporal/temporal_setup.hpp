#pragma once
// The realm step of Temporal: the namespace object, the eight types (each a
// constructor with its statics and a prototype with its getters and
// methods) and Temporal.Now, with the sixteen intrinsic slots.

#include "interpreter/interpreter.hpp"

namespace js {

// Fills the constructor slots and installs the members on the prototypes
// the realm set-up has already made and recorded in the prototype slots,
// then declares the global binding "Temporal". Runs once, before any
// script; it runs no script itself.
void setup_temporal(Interpreter& interp);

}  // namespace js
