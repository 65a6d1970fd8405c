/*
 * Turns a session's stored pushes into text chunks for an event stream. Each call to next() reads
 * the hub from the last delivered id onward and, finding nothing, sleeps on a signal that a
 * registered waiter fires. The hub forgets a waiter once it has taken it to be woken, so the loop
 * registers again on every pass.
 */
#include "session_event_stream.hpp"

#include <utility>
#include <vector>

#include <boost/asio/this_coro.hpp>

namespace mcp::detail {

SessionEventStream::SessionEventStream(std::shared_ptr<PushHub> hub, std::uint64_t last,
                                       std::chrono::milliseconds keep_alive_interval)
    : m_hub(std::move(hub)), m_last(last), m_keep_alive_interval(keep_alive_interval) {}

SessionEventStream::~SessionEventStream() {
    drop_waiter();
    m_hub->detach_stream();
}

void SessionEventStream::drop_waiter() {
    if (m_waiter) m_hub->remove_waiter(*std::exchange(m_waiter, std::nullopt));
}

boost::asio::awaitable<std::optional<std::string>> SessionEventStream::next() {
    if (!m_signal) m_signal = WakeSignal::create(co_await boost::asio::this_coro::executor);
    // Fixed once per call: a wake-up that brings no events loops back without pushing the
    // keep-alive further away.
    const auto deadline = WakeSignal::Clock::now() + m_keep_alive_interval;
    for (;;) {
        // Register before reading, so that a push landing after the read
        // wakes the wait below.
        drop_waiter();
        // The callback shares ownership of the signal, so it can still run after this object is
        // gone, when store() has already taken it out of the list.
        m_waiter = m_hub->add_waiter([signal = m_signal] { signal->notify(); });
        std::vector<StoredEvent> events = m_hub->replay_after(m_last);
        if (!events.empty()) {
            drop_waiter();
            m_last = events.back().event_id;
            std::string chunk;
            for (const StoredEvent& event : events) {
                chunk += "id: ";
                chunk += std::to_string(event.event_id);
                chunk += "\ndata: ";
                chunk += event.text;
                chunk += "\n\n";
            }
            co_return chunk;
        }
        if (!co_await m_signal->wait_until(deadline)) {
            drop_waiter();
            co_return std::string(": keep-alive\n\n");
        }
    }
}

std::unique_ptr<ChunkSource> session_event_stream(std::shared_ptr<PushHub> hub, std::uint64_t last,
                                                  std::chrono::milliseconds keep_alive_interval) {
    return std::make_unique<SessionEventStream>(std::move(hub), last, keep_alive_interval);
}

}  // namespace mcp::detail
