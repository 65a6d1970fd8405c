#include "handler_calls.hpp"

#include <exception>
#include <string>
#include <utility>

namespace mcp::detail {
namespace {

// Runs `op` on `lane`; an escaping exception becomes InternalError.
template <class R, class Op>
boost::asio::awaitable<std::expected<R, McpWireError>> guarded(WorkerPool& workers, Op op,
                                                               CallLane lane = CallLane::Worker) {
    co_return co_await workers.call([&op]() -> std::expected<R, McpWireError> {
        try {
            return op();
        } catch (const std::exception& e) {
            return std::unexpected(McpWireError::internal_error(std::string("handler failed: ") + e.what()));
        } catch (...) {
            return std::unexpected(McpWireError::internal_error("handler failed"));
        }
    }, lane);
}

// A handler that fails to choose gets the workers, where every call can run.
CallLane lane_of(const McpHandler& handler, const RequestContext& context, McpMethod method,
                 const json::JsonValue& params) {
    try {
        return handler.lane_for(context, method, params);
    } catch (...) {
        return CallLane::Worker;
    }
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
    const CallLane lane = lane_of(handler, context, method, params);
    co_return co_await guarded<json::JsonValue>(
        workers, [&] { return handler.handle_request_for(context, method, std::move(params)); }, lane);
}

boost::asio::awaitable<std::expected<void, McpWireError>> call_notification(WorkerPool& workers, McpHandler& handler,
                                                                           McpMethod method, json::JsonValue params) {
    co_return co_await guarded<void>(workers, [&] { return handler.handle_notification(method, std::move(params)); });
}

}  // namespace mcp::detail
