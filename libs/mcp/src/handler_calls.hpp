#pragma once
// The library's only way of calling an McpHandler: each operation runs on the
// worker pool (a request on the lane the handler names for it), and an
// exception that escapes the handler becomes InternalError instead of ending
// the program. Shared by the session loop and the Streamable HTTP transport.

#include <cstddef>
#include <expected>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "json/json.hpp"
#include "mcp/handler.hpp"
#include "mcp/worker_pool.hpp"

namespace mcp::detail {

// The arguments passed by reference must stay alive until the call resumes.
// `session` tells the caller's session apart from the others: the long-run
// lane serves sessions in turn and limits what each has waiting.
boost::asio::awaitable<std::expected<InitializeResult, McpWireError>> call_initialize(WorkerPool& workers,
                                                                                     McpHandler& handler,
                                                                                     const InitializeParams& params,
                                                                                     const ServerConfig& config);

boost::asio::awaitable<std::expected<json::JsonValue, McpWireError>> call_request(WorkerPool& workers,
                                                                                 McpHandler& handler,
                                                                                 const RequestContext& context,
                                                                                 McpMethod method,
                                                                                 json::JsonValue params,
                                                                                 std::string_view session);

// Roughly the bytes a JSON value holds in memory: its texts and a share for
// each node. What a request waiting on the long-run lane is charged.
std::size_t held_bytes(const json::JsonValue& value);

boost::asio::awaitable<std::expected<void, McpWireError>> call_notification(WorkerPool& workers, McpHandler& handler,
                                                                           McpMethod method, json::JsonValue params);

}  // namespace mcp::detail
