#pragma once
// WakeSignal: how one coroutine waits for a wake-up from any thread, with an
// optional deadline. The waiting coroutine must run on the strand given at
// construction (every task of the HTTP transports does); `notify` posts to
// that strand, so the flag and the timer are only ever touched there and a
// wake-up that lands before the wait starts is not lost.

#include <chrono>
#include <memory>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace mcp::detail {

class WakeSignal : public std::enable_shared_from_this<WakeSignal> {
public:
    using Clock = std::chrono::steady_clock;

    explicit WakeSignal(const boost::asio::any_io_executor& strand) : m_strand(strand), m_timer(strand) {}

    static std::shared_ptr<WakeSignal> create(const boost::asio::any_io_executor& strand) {
        return std::make_shared<WakeSignal>(strand);
    }

    // Any thread, any number of times; wake-ups before a wait are kept as one.
    void notify() {
        boost::asio::post(m_strand, [self = shared_from_this()] {
            self->m_notified = true;
            self->m_timer.cancel();
        });
    }

    // On the strand. True when woken (the wake-up is consumed), false when
    // the deadline passed first or the wait was cancelled.
    boost::asio::awaitable<bool> wait_until(Clock::time_point deadline) {
        if (!m_notified) {
            m_timer.expires_at(deadline);
            (void)co_await m_timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        }
        co_return std::exchange(m_notified, false);
    }

    boost::asio::awaitable<bool> wait() { co_return co_await wait_until(Clock::time_point::max()); }

private:
    boost::asio::any_io_executor m_strand;
    boost::asio::steady_timer m_timer;
    bool m_notified = false;
};

}  // namespace mcp::detail
