#pragma once
// A plain mutex with a poison flag. If a holder leaves its critical section by
// an exception, the data behind the lock may be half-updated, so the next
// taker ends the program with a message that names the lock instead of
// working on it.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>

namespace varn {

class PoisonMutex {
public:
    explicit constexpr PoisonMutex(std::string_view poisoned_message) : m_message(poisoned_message) {}
    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    class Guard {
    public:
        explicit Guard(PoisonMutex& m) : m_mutex(m), m_lock(m.m_mutex), m_exceptions(std::uncaught_exceptions()) {
            if (m_mutex.m_poisoned) m_mutex.die();
        }
        ~Guard() {
            if (std::uncaught_exceptions() > m_exceptions) m_mutex.m_poisoned = true;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        PoisonMutex& m_mutex;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    Guard lock() { return Guard(*this); }
    bool poisoned() const { return m_poisoned; }

private:
    [[noreturn]] void die() const {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(m_message.size()), m_message.data());
        std::fflush(stderr);
        std::abort();
    }

    std::mutex m_mutex;
    std::string_view m_message;
    bool m_poisoned = false;  // written and read only under m_mutex
};

}  // namespace varn
