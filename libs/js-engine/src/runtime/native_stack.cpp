// The floor of the native stack guard, read once per thread from the
// thread's own stack bounds.

#include "runtime/native_stack.hpp"

#include <pthread.h>

#include <cstddef>

namespace js::detail {

thread_local constinit std::uintptr_t t_stack_floor __attribute__((tls_model("initial-exec"))) = k_floor_unknown;

std::uintptr_t compute_stack_floor() noexcept {
    std::uintptr_t floor = 1;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low != nullptr && size > 0)
            floor = reinterpret_cast<std::uintptr_t>(low) + size / 4;
        pthread_attr_destroy(&attributes);
    }
    t_stack_floor = floor;
    return floor;
}

bool frame_below_floor(std::uintptr_t frame) noexcept {
    const std::uintptr_t floor = t_stack_floor != k_floor_unknown ? t_stack_floor : compute_stack_floor();
    return frame < floor;
}

}  // namespace js::detail
