#pragma once
// The body of a Streamable HTTP event stream: first the events of the
// session's hub that the client has not seen, then every new push, with a
// keep-alive comment whenever the stream has been silent for the interval.
// It never ends by itself; dropping it detaches the stream from the hub, so
// that a later GET can attach.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "http_message.hpp"
#include "mcp/session_table.hpp"
#include "wake_signal.hpp"

namespace mcp::detail {

class SessionEventStream final : public ChunkSource {
public:
    // `hub` must already be attached (PushHub::attach_stream). Events with
    // ids up to `last` are skipped.
    SessionEventStream(std::shared_ptr<PushHub> hub, std::uint64_t last, std::chrono::milliseconds keep_alive_interval);
    ~SessionEventStream() override;
    SessionEventStream(const SessionEventStream&) = delete;
    SessionEventStream& operator=(const SessionEventStream&) = delete;

    // One chunk: "id: N\ndata: TEXT\n\n" for each new event, all that are
    // there at once, or ": keep-alive\n\n". Must be awaited on a strand.
    boost::asio::awaitable<std::optional<std::string>> next() override;

private:
    void drop_waiter();

    std::shared_ptr<PushHub> m_hub;
    std::uint64_t m_last;
    std::chrono::milliseconds m_keep_alive_interval;
    std::shared_ptr<WakeSignal> m_signal;  // created on the first call, on the caller's strand
    std::optional<PushHub::WaiterId> m_waiter;
};

// A stream over `hub` that starts after the event id `last` (0: every stored event).
std::unique_ptr<ChunkSource> session_event_stream(std::shared_ptr<PushHub> hub, std::uint64_t last,
                                                  std::chrono::milliseconds keep_alive_interval);

}  // namespace mcp::detail
