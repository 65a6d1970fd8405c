#pragma once
// The session loop for transports that carry one long-lived session over one
// channel (standard streams, each HTTP+SSE event stream). It enforces the
// handshake (initialize, then notifications/initialized), answers every later
// request through the handler with the request's own identifier, passes
// notifications on, and ends on end of input, on a transport failure or when
// the peer breaks the handshake.

#include <expected>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "mcp/frame.hpp"
#include "mcp/handler.hpp"
#include "mcp/wire_error.hpp"
#include "mcp/worker_pool.hpp"

namespace mcp {

// One receive: a frame, the end of input (none), or a failure (a read error,
// or a frame that did not decode).
using Received = std::expected<std::optional<Frame>, McpWireError>;

// What the session loop needs of a transport. The loop never uses one
// operation while another is running.
class FrameTransport {
public:
    virtual ~FrameTransport() = default;

    // Waits, without a time limit, for the next frame. End of input is final.
    virtual boost::asio::awaitable<Received> recv() = 0;

    // Delivers one frame to the peer.
    virtual boost::asio::awaitable<std::expected<void, McpWireError>> send(Frame frame) = 0;

    // The identity the transport authenticated when it was opened, if any.
    virtual std::optional<CallerIdentity> identity() const = 0;
};

// Runs one session to its end. Success means the peer ended its input after
// a completed handshake. Handler operations run on `workers`, which must
// outlive the session; the coroutine itself runs on its caller's executor.
// A handler's failures never end the session: they are answered as errors.
boost::asio::awaitable<std::expected<void, ServeError>> run_session(std::unique_ptr<FrameTransport> transport,
                                                                   std::shared_ptr<McpHandler> handler,
                                                                   ServerConfig config, WorkerPool& workers);

}  // namespace mcp
