#pragma once
// The two HTTP transports of the library, both plain HTTP/1.1:
//
// - HTTP+SSE: one MCP session at a time, whose frames the server sends as
//   events of a GET /sse stream and the client delivers by POST /messages.
// - Streamable HTTP at /mcp: POST carries one JSON-RPC message and gets its
//   answer in the same response; sessions live in a SessionTable; GET opens
//   the session's notification stream with replay; DELETE ends a session.
//
// Both return only when binding or accepting fails. Every connection is a
// task of its own on a strand of the given executor; handler operations run
// on `workers`, never on the executor's threads, so a slow tool call holds up
// neither other connections nor accepts nor keep-alive comments.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "mcp/auth.hpp"
#include "mcp/handler.hpp"
#include "mcp/session_table.hpp"
#include "mcp/socket_address.hpp"
#include "mcp/wire_error.hpp"
#include "mcp/worker_pool.hpp"

namespace mcp {

// A POST body above this size is answered 413 without being decoded; the
// frame decoder refuses larger texts anyway.
inline constexpr std::size_t k_max_http_body_bytes = 4 * 1024 * 1024;

struct HttpOptions {
    // How long a connection may take to deliver one whole request, the wait
    // for it included: idle and trickling (slowloris) clients are closed.
    std::chrono::milliseconds read_timeout{30'000};
    // How long one write may wait for a client that does not read.
    std::chrono::milliseconds write_timeout{30'000};
    // How long a Streamable HTTP event stream stays silent before it sends a
    // keep-alive comment.
    std::chrono::milliseconds keep_alive_interval{20'000};
    // Told the address actually bound (port 0 resolved), before the first
    // accept. Lets tests listen on a free port.
    std::function<void(const SocketAddress&)> on_bound;
};

boost::asio::awaitable<ServeError> serve_http_sse(boost::asio::any_io_executor executor, SocketAddress address,
                                                  std::shared_ptr<McpHandler> handler, ServerConfig config,
                                                  std::shared_ptr<AuthProvider> auth, WorkerPool& workers,
                                                  HttpOptions options = {});

boost::asio::awaitable<ServeError> serve_streamable_http(boost::asio::any_io_executor executor, SocketAddress address,
                                                         std::shared_ptr<McpHandler> handler, ServerConfig config,
                                                         std::shared_ptr<AuthProvider> auth,
                                                         std::shared_ptr<SessionTable> sessions, WorkerPool& workers,
                                                         HttpOptions options = {});

}  // namespace mcp
