#pragma once
// A mutex for coroutines: waiting for it suspends the coroutine instead of
// blocking the thread, and waiters are served in arrival order. Built on a
// one-slot channel: taking the lock puts a token into the slot (waiting while
// it is full), releasing takes the token out, which admits the next waiter.

#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace mcp::detail {

class AsyncMutex {
public:
    // Releases the lock when dropped.
    class Guard {
    public:
        explicit Guard(AsyncMutex* mutex) : m_mutex(mutex) {}
        Guard(Guard&& other) noexcept : m_mutex(std::exchange(other.m_mutex, nullptr)) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (m_mutex) m_mutex->unlock();
        }

    private:
        AsyncMutex* m_mutex;
    };

    explicit AsyncMutex(const boost::asio::any_io_executor& executor) : m_slot(executor, 1) {}

    boost::asio::awaitable<Guard> lock() {
        co_await m_slot.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
        co_return Guard(this);
    }

private:
    void unlock() { m_slot.try_receive([](boost::system::error_code) {}); }

    boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> m_slot;
};

}  // namespace mcp::detail
