// A joinable POSIX thread with an explicit stack size: std::thread offers
// no way to choose one.

#include "runtime/stack_thread.hpp"

#include <pthread.h>

namespace js {

namespace {

void* call_function(void* argument) {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
}

}  // namespace

std::expected<void, int> run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) return std::unexpected(error);
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(&thread, &attributes, call_function,
                               const_cast<void*>(static_cast<const void*>(&fn)));
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) return std::unexpected(error);
    // Joining cannot fail for a joinable thread we created and have not
    // joined or detached.
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace js
