// The session loop: handshake, then one request at a time. Every frame it
// writes answers a request; refusals during the handshake are not answered,
// they only become the session's outcome.

#include "mcp/session.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include <boost/asio/this_coro.hpp>

#include "async_mutex.hpp"
#include "handler_calls.hpp"

namespace mcp {
namespace {

using Outcome = std::expected<json::JsonValue, McpWireError>;
using SessionResult = std::expected<void, ServeError>;

// The session's transport behind an asynchronous lock, held for the whole of
// each receive (waiting for input included), each send and each look at the
// identity. The loop is sequential, so the lock is never contended; it keeps
// each transport operation exclusive should anything else ever share it.
class SharedTransport {
public:
    SharedTransport(std::unique_ptr<FrameTransport> transport, const boost::asio::any_io_executor& executor)
        : m_transport(std::move(transport)), m_lock(executor) {}

    boost::asio::awaitable<Received> recv() {
        auto guard = co_await m_lock.lock();
        co_return co_await m_transport->recv();
    }

    boost::asio::awaitable<std::expected<void, McpWireError>> send(Frame frame) {
        auto guard = co_await m_lock.lock();
        co_return co_await m_transport->send(std::move(frame));
    }

    boost::asio::awaitable<std::optional<CallerIdentity>> identity() {
        auto guard = co_await m_lock.lock();
        co_return m_transport->identity();
    }

private:
    std::unique_ptr<FrameTransport> m_transport;
    detail::AsyncMutex m_lock;
};

// Every frame the loop writes goes through here.
//
// Note on style in this file: g++ 12 mishandles some temporaries with
// destructors inside co_await expressions (they can be destroyed twice), so
// arguments are built as named locals and moved in.
boost::asio::awaitable<std::expected<void, McpWireError>> send_frame_locked(SharedTransport& transport, Frame frame) {
    co_return co_await transport.send(std::move(frame));
}

std::unexpected<ServeError> protocol(std::string reason) { return std::unexpected(ServeError::protocol(std::move(reason))); }
std::unexpected<ServeError> transport_failed(McpWireError error) {
    return std::unexpected(ServeError::transport(std::move(error)));
}

// Receives the initialize request and answers it. Success: the handshake may
// go on to its second frame.
boost::asio::awaitable<SessionResult> first_frame(SharedTransport& transport, McpHandler& handler,
                                                  const ServerConfig& config, WorkerPool& workers) {
    Received received = co_await transport.recv();
    if (!received) co_return transport_failed(std::move(received).error());
    if (!*received) co_return protocol("peer closed before initialize");
    auto* request = std::get_if<Frame::Request>(&(*received)->body);
    if (!request) co_return protocol("first frame must be a request");
    if (request->method != McpMethod::Initialize)
        co_return protocol("first frame must be initialize, got " + std::string(as_str(request->method)));

    auto params = InitializeParams::from_value(request->params);
    if (!params) co_return transport_failed(McpWireError::invalid_params("initialize", std::move(params).error()));

    auto answer = co_await detail::call_initialize(workers, handler, *params, config);
    const bool refused = !answer;
    Frame response = Frame::Response{std::move(request->id), json::JsonValue()};
    auto& outcome = std::get<Frame::Response>(response.body).outcome;
    if (refused) outcome = std::unexpected(std::move(answer).error());
    else outcome = answer->to_value();
    auto sent = co_await send_frame_locked(transport, std::move(response));
    if (!sent) co_return transport_failed(std::move(sent).error());
    if (refused) co_return protocol("initialize handshake refused");
    co_return SessionResult{};
}

// Expects the notifications/initialized notification.
boost::asio::awaitable<SessionResult> second_frame(SharedTransport& transport) {
    Received received = co_await transport.recv();
    if (!received) co_return transport_failed(std::move(received).error());
    if (!*received) co_return protocol("peer closed before notifications/initialized");
    const Frame& frame = **received;
    if (const auto* n = std::get_if<Frame::Notification>(&frame.body)) {
        if (n->method == McpMethod::NotificationsInitialized) co_return SessionResult{};
        co_return protocol("expected notifications/initialized, got " + std::string(as_str(n->method)));
    }
    if (const auto* r = std::get_if<Frame::Request>(&frame.body))
        co_return protocol("expected notifications/initialized, got request " + std::string(as_str(r->method)));
    co_return protocol("expected notifications/initialized, got response");
}

// A name for one session loop, distinct from every other session's on the
// long-run lane (Streamable HTTP sessions go by their identifiers, which
// hold no blank).
std::string new_loop_name() {
    static std::atomic<std::uint64_t> s_loops{0};
    return "session loop " + std::to_string(s_loops.fetch_add(1, std::memory_order_relaxed) + 1);
}

boost::asio::awaitable<SessionResult> serve(SharedTransport& transport, McpHandler& handler, const RequestContext& context,
                                            WorkerPool& workers) {
    const std::string loop_name = new_loop_name();
    for (;;) {
        Received received = co_await transport.recv();
        if (!received) co_return transport_failed(std::move(received).error());
        if (!*received) co_return SessionResult{};
        Frame& frame = **received;

        if (auto* n = std::get_if<Frame::Notification>(&frame.body)) {
            if (n->method != McpMethod::NotificationsInitialized) {
                // A notification's failure has no one to be reported to.
                (void)co_await detail::call_notification(workers, handler, n->method, std::move(n->params));
            }
            continue;
        }
        auto* request = std::get_if<Frame::Request>(&frame.body);
        if (!request) continue;  // responses are dropped

        Outcome outcome = std::unexpected(McpWireError::handshake_refused("initialize already completed"));
        if (request->method != McpMethod::Initialize) {
            const McpMethod method = request->method;
            json::JsonValue params = std::move(request->params);
            outcome = co_await detail::call_request(workers, handler, context, method, std::move(params), loop_name);
        }
        Frame response = Frame::Response{std::move(request->id), std::move(outcome)};
        auto sent = co_await send_frame_locked(transport, std::move(response));
        if (!sent) co_return transport_failed(std::move(sent).error());
    }
}

boost::asio::awaitable<SessionResult> session(std::unique_ptr<FrameTransport> transport,
                                              std::shared_ptr<McpHandler> handler, ServerConfig config,
                                              WorkerPool& workers) {
    auto executor = co_await boost::asio::this_coro::executor;
    SharedTransport shared(std::move(transport), executor);

    SessionResult handshake = co_await first_frame(shared, *handler, config, workers);
    if (!handshake) co_return handshake;
    handshake = co_await second_frame(shared);
    if (!handshake) co_return handshake;

    // The context is fixed for the rest of the session.
    RequestContext context;
    std::optional<CallerIdentity> identity = co_await shared.identity();
    if (identity) context.identity = std::move(*identity);

    co_return co_await serve(shared, *handler, context, workers);
}

}  // namespace

boost::asio::awaitable<std::expected<void, ServeError>> run_session(std::unique_ptr<FrameTransport> transport,
                                                                   std::shared_ptr<McpHandler> handler,
                                                                   ServerConfig config, WorkerPool& workers) {
    // Transports report failures as values; anything thrown on the way (an
    // aborted I/O operation, memory exhaustion) still ends only this session.
    std::string failure;
    try {
        co_return co_await session(std::move(transport), std::move(handler), std::move(config), workers);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    co_return transport_failed(McpWireError::transport("session failed: " + failure));
}

}  // namespace mcp
