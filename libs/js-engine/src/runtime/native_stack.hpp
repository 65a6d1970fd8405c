#pragma once
// The native stack guard. Script recursion reaches native recursion through
// calls, getters and nested expressions; the call-depth limit bounds the
// calls, but a call can nest expressions hundreds deep, and a thread's stack
// need not be the engine's 64 MiB one. So the interpreter also refuses to go
// deeper when the stack of the thread it runs on has less than a quarter of
// its size left: the refusal is an ordinary error that unwinds, never an
// overflow that ends the process.

#include <cstdint>

namespace js {

namespace detail {
// The lowest frame address this thread may reach; 0 until first computed,
// 1 when the stack's bounds cannot be read (the guard is then off).
// constinit and initial-exec: a read is one load, with no call to a
// thread-local initialiser.
extern thread_local constinit std::uintptr_t t_stack_floor __attribute__((tls_model("initial-exec")));
std::uintptr_t compute_stack_floor() noexcept;
}  // namespace detail

// Whether the caller's frame lies below the current thread's floor.
inline bool native_stack_exhausted() noexcept {
    std::uintptr_t floor = detail::t_stack_floor;
    if (floor == 0) [[unlikely]]
        floor = detail::compute_stack_floor();
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor;
}

}  // namespace js
