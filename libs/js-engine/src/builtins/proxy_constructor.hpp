#pragma once
// The Proxy constructor and Proxy.revocable. The proxy objects themselves
// (traps, invariants, revocation errors) are the interpreter's
// (proxy.cpp, proxy_invariants.cpp).

#include <span>

#include "interpreter/interpreter.hpp"

namespace js {

// Proxy called without new: TypeError "Constructor Proxy requires 'new'";
// `new Proxy` is built by construction (construct.cpp).
JsResult proxy_call(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);
// Proxy.revocable(target, handler): { proxy, revoke }.
JsResult proxy_revocable(Interpreter& interp, JsValue this_value, std::span<const JsValue> args);

// Registers %Proxy% with its "revocable" method and
// declares the global "Proxy".
void init_proxy(Interpreter& interp);

}  // namespace js
