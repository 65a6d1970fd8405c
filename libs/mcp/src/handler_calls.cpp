#include "handler_calls.hpp"

#include <exception>
#include <string>
#include <utility>

namespace mcp::detail {
namespace {

// Runs `op` on a worker; an escaping exception becomes InternalError.
template <class R, class Op>
boost::asio::awaitable<std::expected<R, McpWireError>> guarded(WorkerPool& workers, Op op) {
    co_return co_await workers.call([&op]() -> std::expected<R, McpWireError> {
        try {
            return op();
        } catch (const std::exception& e) {
            return std::unexpected(McpWireError::internal_error(std::string("handler failed: ") + e.what()));
        } catch (...) {
            return std::unexpected(McpWireError::internal_error("handler failed"));
        }
    });
}

}  // namespace

boost::asio::awaitable<std::expected<InitializeResult, McpWireError>> call_initialize(WorkerPool& workers,
                                                                                     McpHandler& handler,
                                                                                     const InitializeParams& params,
                                                                                     const ServerConfig& config) {
    co_return co_await guarded<InitializeResult>(workers, [&] { return handler.initialize(params, config); });
}

boost::asio::awaitable<std::expected<json::JsonValue, McpWireError>> call_request(WorkerPool& workers,
                                                                                 McpHandler& handler,
                                                                                 const RequestContext& context,
                                                                                 McpMethod method,
                                                                                 json::JsonValue params) {
    co_return co_await guarded<json::JsonValue>(
        workers, [&] { return handler.handle_request_for(context, method, std::move(params)); });
}

boost::asio::awaitable<std::expected<void, McpWireError>> call_notification(WorkerPool& workers, McpHandler& handler,
                                                                           McpMethod method, json::JsonValue params) {
    co_return co_await guarded<void>(workers, [&] { return handler.handle_notification(method, std::move(params)); });
}

}  // namespace mcp::detail
