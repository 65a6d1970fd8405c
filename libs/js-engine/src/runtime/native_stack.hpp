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
// The floor of a thread that has not read its bounds yet: above every frame,
// so that the guard's one comparison sends its first test to the slow path,
// which reads them.
inline constexpr std::uintptr_t k_floor_unknown = ~std::uintptr_t{0};
// The lowest frame address this thread may reach; k_floor_unknown until
// first computed, 1 when the stack's bounds cannot be read (the guard is
// then off). constinit and initial-exec: a read is one load, with no call
// to a thread-local initialiser.
extern thread_local constinit std::uintptr_t t_stack_floor __attribute__((tls_model("initial-exec")));
std::uintptr_t compute_stack_floor() noexcept;
// Whether `frame` lies below the floor, once the floor is known: computes
// it first when it is not.
[[gnu::cold, gnu::noinline]] bool frame_below_floor(std::uintptr_t frame) noexcept;
}  // namespace detail

// Whether the caller's frame lies below the current thread's floor. Made at
// every expression: one load and one comparison when the stack has room.
inline bool native_stack_exhausted() noexcept {
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (frame < detail::t_stack_floor) [[unlikely]]
        return detail::frame_below_floor(frame);
    return false;
}

}  // namespace js
