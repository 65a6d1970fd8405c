#pragma once
// Locking a plain mutex that carries a poison flag. If a holder leaves its
// critical section by an exception, the data behind the lock may be half
// updated, so the next taker ends the program with a message that names the
// lock instead of working on it.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>

namespace mcp::detail {

class PoisonLock {
public:
    PoisonLock(std::mutex& mutex, bool& poisoned, std::string_view poisoned_message)
        : m_lock(mutex), m_poisoned(poisoned), m_exceptions(std::uncaught_exceptions()) {
        if (m_poisoned) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(poisoned_message.size()), poisoned_message.data());
            std::fflush(stderr);
            std::abort();
        }
    }
    ~PoisonLock() {
        if (std::uncaught_exceptions() > m_exceptions) m_poisoned = true;
    }
    PoisonLock(const PoisonLock&) = delete;
    PoisonLock& operator=(const PoisonLock&) = delete;

private:
    std::lock_guard<std::mutex> m_lock;
    bool& m_poisoned;  // written and read only under the mutex
    int m_exceptions;
};

}  // namespace mcp::detail
