#pragma once
// The HTTP/1.1 server layer shared by both transports: the accept loop and
// the connection task. It turns bytes into HttpRequest values, hands each to
// the transport's route and writes back the HttpResponse, streamed or whole.
// It sets a deadline before every read and every write; a connection that
// fails in any way (malformed request, reset, time-out) ends silently and
// touches no other connection.

#include <exception>
#include <functional>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http_message.hpp"
#include "mcp/http_transport.hpp"
#include "mcp/socket_address.hpp"
#include "mcp/wire_error.hpp"
#include "mcp/worker_pool.hpp"

namespace mcp::detail {

// Answers one request. Called on the connection's strand; must not throw.
using Route = std::function<boost::asio::awaitable<HttpResponse>(HttpRequest)>;

// Runs one accepted connection to its end.
using ConnectionTask = std::function<boost::asio::awaitable<void>(boost::asio::ip::tcp::socket)>;

// Binds `address` and accepts until accepting fails for good, starting
// `connection` for each socket on a strand of its own, without waiting for
// it. The listening socket and every accepted one are close-on-exec from
// their creation. Returns the Transport error "bind {address}: {os text}" or
// "accept: {os text}". Running out of descriptors or memory is not for good:
// the loop pauses and tries again, so a flood of idle connections cannot end
// the server (they time out and free their descriptors).
boost::asio::awaitable<ServeError> serve_http(boost::asio::any_io_executor executor, const SocketAddress& address,
                                              const HttpOptions& options, ConnectionTask connection);

// Serves one HTTP/1.1 connection: persistent connections, requests answered
// one after another, bodies of POSTs read whole up to k_max_http_body_bytes.
// A body is charged against the waiting limit of `workers` before it is
// buffered (its declared length at once, a chunked one as it arrives); one
// that does not fit is not read and reaches the route as Refused.
boost::asio::awaitable<void> serve_http_connection(boost::asio::ip::tcp::socket socket, Route route,
                                                   HttpOptions options, const WorkerPool& workers);

// The completion handler of every task the transports spawn: a failure that
// escaped the task is reported on standard error and goes no further.
void contain_task_failure(std::string_view task, std::exception_ptr failure);

}  // namespace mcp::detail
