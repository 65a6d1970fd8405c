/*
 * Lets coroutines call a handler's blocking methods through the worker pool and turns exceptions
 * escaping them into InternalError. Initialization, notifications and requests of the Worker lane
 * go to the workers. Other requests wait for their session's turn on the long-run lane; when that
 * lane refuses one, a worker runs the handler's refuse_request to make the answer.
 */
#include "handler_calls.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mcp::detail {
namespace {

// Calls `op`; an escaping exception becomes InternalError.
template <class R, class Op>
std::expected<R, McpWireError> contained(Op& op) {
    try {
        // The what() text becomes part of the error's message, so it reaches whoever receives that
        // error.
        return op();
    } catch (const std::exception& e) {
        return std::unexpected(McpWireError::internal_error(std::string("handler failed: ") + e.what()));
    } catch (...) {
        return std::unexpected(McpWireError::internal_error("handler failed"));
    }
}

// Runs `op` on a worker.
template <class R, class Op>
boost::asio::awaitable<std::expected<R, McpWireError>> guarded(WorkerPool& workers, Op op) {
    // The job may refer to `op` because `op` lives in this coroutine's frame, which stays
    // suspended until the worker has finished.
    co_return co_await workers.call([&op] { return contained<R>(op); });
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

// `params` and `config` are references read later on a worker, so the caller keeps both alive
// until the awaitable completes.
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
                                                                                 json::JsonValue params,
                                                                                 std::string_view session) {
    using Outcome = std::expected<json::JsonValue, McpWireError>;
    // Captures by reference and moves `params` only when it is called. Until then lane_of and
    // held_bytes can still read them, and a copy of this lambda refers to the same `params`.
    auto handle = [&] { return handler.handle_request_for(context, method, std::move(params)); };
    // lane_for runs right here, on the awaiting coroutine's thread and not on a worker, so a slow
    // one holds up that thread.
    if (lane_of(handler, context, method, params) == CallLane::Worker)
        co_return co_await guarded<json::JsonValue>(workers, handle);

    // Filled by the job, so it holds a value only if run_in_turn reports that the job ran; it must
    // not be read after a refusal.
    std::optional<Outcome> outcome;
    // The size is taken before the job can move `params` away. `session` is only a view, so its
    // text has to outlive the wait.
    const WorkerPool::Turn turn{session, held_bytes(params)};
    // Named, not a temporary of the co_await: see session.cpp.
    std::move_only_function<void()> job = [&] { outcome.emplace(contained<json::JsonValue>(handle)); };
    auto ran = co_await workers.run_in_turn(turn, std::move(job));
    if (ran) co_return std::move(*outcome);
    // Refused before it ran: `params` is untouched.
    const LaneRefusal refusal = ran.error();
    // Making the refusal's answer is handler code too, so it gets a worker and the same
    // containment of exceptions.
    co_return co_await guarded<json::JsonValue>(
        workers, [&] { return handler.refuse_request(context, method, params, refusal); });
}

// Estimates the memory a parsed value holds, which run_in_turn charges against the waiting limit.
// For {"a":"xyz"}: 16 for the object, 64 + 1 for the member and its key, 16 + 32 + 3 for the
// string, 132 in all. Numbers, booleans and null count as a bare node.
std::size_t held_bytes(const json::JsonValue& value) {
    // A node of the tree, and a string's or member's own allocation.
    constexpr std::size_t k_node = 16, k_allocation = 32, k_member = 64;
    std::size_t bytes = 0;
    // Iterative: a request's nesting is bounded by the parser, but not small.
    std::vector<const json::JsonValue*> pending{&value};
    while (!pending.empty()) {
        const json::JsonValue* v = pending.back();
        pending.pop_back();
        bytes += k_node;
        if (v->is_string()) {
            bytes += k_allocation + v->get_ref<const std::string&>().size();
        } else if (v->is_object()) {
            for (auto it = v->begin(); it != v->end(); ++it) {
                bytes += k_member + it.key().size();
                pending.push_back(&it.value());
            }
        } else if (v->is_array()) {
            bytes += k_allocation;
            for (const auto& element : *v) pending.push_back(&element);
        }
    }
    return bytes;
}

boost::asio::awaitable<std::expected<void, McpWireError>> call_notification(WorkerPool& workers, McpHandler& handler,
                                                                           McpMethod method, json::JsonValue params) {
    // `params` belongs to this coroutine's frame, so moving from it on the worker is sound while
    // the coroutine waits.
    co_return co_await guarded<void>(workers, [&] { return handler.handle_notification(method, std::move(params)); });
}

}  // namespace mcp::detail
