#pragma once
// Running a function on a thread with a stack of a chosen size.
//
// The engine's recursion limits (parser nesting, call depth) are sized for a
// generous fixed stack. Script runs, and tests that drive the engine to its
// limits, call through here instead of relying on whatever stack the calling
// thread happens to have.

#include <cstddef>
#include <expected>
#include <functional>

namespace js {

// The stack the engine is sized for: every recursion limit holds with
// margin on it.
inline constexpr std::size_t k_engine_stack_bytes = std::size_t{64} << 20;

// Runs `fn` to completion on a new thread whose stack is `stack_bytes` long
// and waits for it. Fails with the system's error number when the thread
// cannot be created; `fn` has not run then.
std::expected<void, int> run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

}  // namespace js
