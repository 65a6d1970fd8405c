// HTTP+SSE: one MCP session at a time over two channels. GET /sse opens the
// event stream, announces where to post (the endpoint event) and starts the
// session loop; each POST /messages delivers one frame to it. The one open
// stream's inbound sending end sits in the stream slot, guarded by an
// asynchronous lock; the session task empties the slot when the session
// ends, which lets the next GET /sse open a stream. A client that leaves its
// stream closes the session's inbound channel, so its session ends at once
// and its slot is free for the next client.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>

#include "async_mutex.hpp"
#include "frame_channel.hpp"
#include "http_message.hpp"
#include "http_server.hpp"
#include "json/text.hpp"
#include "mcp/http_transport.hpp"
#include "mcp/session.hpp"
#include "mcp/session_table.hpp"

namespace mcp {
namespace detail {
namespace {

namespace asio = boost::asio;

// Both channels hold this many frames: a slow session or a slow stream
// reader slows its producers down instead of letting memory grow.
constexpr std::size_t k_channel_frames = 32;

using FrameQueue = FrameChannel<Frame>;

// The query member of the endpoint that routes a POST to its stream.
constexpr std::string_view k_stream_query = "sessionId";

// The open stream: its id (announced in the endpoint event) and the sending
// end of its session's inbound channel.
struct OpenStream {
    std::string id;
    FrameQueue::Sender inbound;
};

// Shared by every connection and session task of one server.
struct SseServer {
    SseServer(asio::any_io_executor executor_, SocketAddress address_, std::shared_ptr<McpHandler> handler_,
              ServerConfig config_, std::shared_ptr<AuthProvider> auth_, WorkerPool& workers_, HttpOptions options_)
        : executor(executor_),
          address(std::move(address_)),
          handler(std::move(handler_)),
          config(std::move(config_)),
          auth(std::move(auth_)),
          workers(workers_),
          options(std::move(options_)),
          slot_lock(executor_) {}

    asio::any_io_executor executor;
    SocketAddress address;
    std::shared_ptr<McpHandler> handler;
    ServerConfig config;
    std::shared_ptr<AuthProvider> auth;
    WorkerPool& workers;
    HttpOptions options;

    AsyncMutex slot_lock;
    // The open stream; empty when none is open.
    std::optional<OpenStream> stream_slot;  // guarded by slot_lock
};

// The transport that the session loop drives for one event stream.
class SseTransport final : public FrameTransport {
public:
    SseTransport(CallerIdentity identity, FrameQueue::Receiver inbound, FrameQueue::Sender outbound)
        : m_identity(std::move(identity)), m_inbound(std::move(inbound)), m_outbound(std::move(outbound)) {}

    // Never fails: frames were decoded when they were posted. The inbound
    // sending end stays in the slot while the session runs, so the end of
    // input comes only once the slot lets go of it.
    asio::awaitable<Received> recv() override {
        std::optional<Frame> frame = co_await m_inbound.recv();
        if (!frame) co_return Received(std::nullopt);
        co_return Received(std::move(*frame));
    }

    asio::awaitable<std::expected<void, McpWireError>> send(Frame frame) override {
        auto sent = co_await m_outbound.send(std::move(frame));
        if (!sent) co_return std::unexpected(McpWireError::transport("peer dropped"));
        co_return std::expected<void, McpWireError>{};
    }

    std::optional<CallerIdentity> identity() const override { return m_identity; }

private:
    CallerIdentity m_identity;
    FrameQueue::Receiver m_inbound;
    FrameQueue::Sender m_outbound;
};

// The body of the GET /sse answer: first the endpoint event, which tells the
// client where to post its frames, then one "data:" event per frame the
// session sends, encoded when the stream is read. Ends once the session has
// ended and every queued frame is written. The HTTP layer drops it as soon
// as the client leaves; that closes the session's inbound channel, so the
// session ends at its next receive (or its next send fails with "peer
// dropped") and the stream no longer holds the slot.
class SseEventStream final : public ChunkSource {
public:
    SseEventStream(std::string endpoint, FrameQueue::Receiver outbound, FrameQueue::Closer inbound)
        : m_endpoint(std::move(endpoint)), m_outbound(std::move(outbound)), m_inbound(std::move(inbound)) {}
    ~SseEventStream() override { m_inbound.close(); }
    SseEventStream(const SseEventStream&) = delete;
    SseEventStream& operator=(const SseEventStream&) = delete;

    asio::awaitable<std::optional<std::string>> next() override {
        if (!m_endpoint.empty()) co_return "event: endpoint\ndata: " + std::exchange(m_endpoint, std::string()) + "\n\n";
        std::optional<Frame> frame = co_await m_outbound.recv();
        if (!frame) co_return std::nullopt;
        co_return "data: " + encode_frame(*frame) + "\n\n";
    }

private:
    std::string m_endpoint;  // empty once announced
    FrameQueue::Receiver m_outbound;
    FrameQueue::Closer m_inbound;
};

// One per open stream: runs the session loop, then empties the slot unless
// a newer stream has taken it since its client left. The session's outcome
// is not reported anywhere.
asio::awaitable<void> serve_sse_session(std::shared_ptr<SseServer> server, std::string stream_id,
                                        CallerIdentity identity, FrameQueue::Receiver inbound,
                                        FrameQueue::Sender outbound) {
    {
        auto transport = std::make_unique<SseTransport>(std::move(identity), std::move(inbound), std::move(outbound));
        // run_session owns the transport and drops it when it returns: the
        // event stream ends after its queued frames, and POSTs from now on
        // fail with 503.
        (void)co_await run_session(std::move(transport), server->handler, server->config, server->workers);
    }
    auto guard = co_await server->slot_lock.lock();
    if (server->stream_slot && server->stream_slot->id == stream_id) server->stream_slot.reset();
}

asio::awaitable<HttpResponse> open_event_stream(std::shared_ptr<SseServer> server, CallerIdentity identity) {
    std::optional<std::string> stream_id = new_session_id();
    if (!stream_id) co_return simple_response(500);
    auto [inbound_sender, inbound_receiver] = FrameQueue::make(k_channel_frames);
    auto [outbound_sender, outbound_receiver] = FrameQueue::make(k_channel_frames);
    FrameQueue::Closer inbound_closer = inbound_sender.closer();
    {
        auto guard = co_await server->slot_lock.lock();
        // A stream whose client has left is forgotten even if its session
        // has not wound down yet.
        if (server->stream_slot && !server->stream_slot->inbound.closed()) co_return simple_response(409);
        server->stream_slot.emplace(OpenStream{*stream_id, std::move(inbound_sender)});
    }
    asio::co_spawn(asio::make_strand(server->executor),
                   serve_sse_session(server, *stream_id, std::move(identity), std::move(inbound_receiver),
                                     std::move(outbound_sender)),
                   [](std::exception_ptr failure) { contain_task_failure("HTTP+SSE session", failure); });

    HttpResponse response;
    response.status = 200;
    response.headers = {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}, {"connection", "keep-alive"}};
    std::string endpoint = "/messages?" + std::string(k_stream_query) + "=" + *stream_id;
    response.stream = std::make_unique<SseEventStream>(std::move(endpoint), std::move(outbound_receiver),
                                                       std::move(inbound_closer));
    co_return response;
}

// The value of the first `name` member of the target's query, as sent.
std::optional<std::string_view> query_value(std::string_view target, std::string_view name) {
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    }
    return std::nullopt;
}

asio::awaitable<HttpResponse> deliver_frame(SseServer& server, HttpRequest& request) {
    if (request.body_status == HttpRequest::BodyStatus::TooLarge) co_return simple_response(413);
    if (request.body_status == HttpRequest::BodyStatus::Refused) co_return body_refused_response(request.body_refusal);
    if (request.body_status != HttpRequest::BodyStatus::Complete || !json::is_valid_utf8(request.body))
        co_return simple_response(400);
    auto frame = decode_body(request);
    if (!frame) co_return std::move(frame).error();
    const std::optional<std::string_view> stream_id = query_value(request.target, k_stream_query);

    // Held until the frame is queued: frames reach the session in the order
    // in which their POSTs took the lock.
    auto guard = co_await server.slot_lock.lock();
    // A post for a stream that is no longer open must not reach the session
    // of the client that came next.
    if (stream_id && (!server.stream_slot || server.stream_slot->id != *stream_id)) co_return simple_response(404);
    if (!server.stream_slot) co_return simple_response(428);
    auto sent = co_await server.stream_slot->inbound.send(std::move(*frame));
    if (!sent) co_return simple_response(503);
    co_return simple_response(202);
}

// Whether the request passes the bearer check; the identity when it does.
std::optional<CallerIdentity> authenticate(const AuthProvider& auth, const HttpRequest& request) {
    std::optional<std::string> token = bearer_token(request.header("authorization"));
    return auth.verify(token ? std::optional<std::string_view>(*token) : std::nullopt);
}

}  // namespace

// Routes one request: a function of the request and the server's shared
// state, which only the stream slot changes.
asio::awaitable<HttpResponse> handle_sse_request(HttpRequest request, std::shared_ptr<SseServer> server) {
    if (!origin_allowed(request, server->address)) co_return simple_response(403);
    const std::string_view path = request.path();
    const std::string_view method = request.method;

    if (method == "GET" && path == "/.well-known/oauth-protected-resource") {
        std::optional<std::string> metadata = server->auth->resource_metadata();
        if (!metadata) co_return simple_response(404);
        co_return json_response(200, std::move(*metadata));
    }
    if (method == "GET" && path == "/sse") {
        auto identity = authenticate(*server->auth, request);
        if (!identity) co_return challenge_response(server->auth->challenge_scheme());
        co_return co_await open_event_stream(server, std::move(*identity));
    }
    if (method == "POST" && path == "/messages") {
        // The identity serves the check only; the session keeps the one of
        // the GET that opened its stream.
        if (!authenticate(*server->auth, request)) co_return challenge_response(server->auth->challenge_scheme());
        co_return co_await deliver_frame(*server, request);
    }
    co_return simple_response(404);
}

asio::awaitable<void> serve_sse_connection(asio::ip::tcp::socket socket, std::shared_ptr<SseServer> server) {
    Route route = [server](HttpRequest request) { return handle_sse_request(std::move(request), server); };
    co_await serve_http_connection(std::move(socket), std::move(route), server->options, server->workers);
}

}  // namespace detail

boost::asio::awaitable<ServeError> serve_http_sse(boost::asio::any_io_executor executor, SocketAddress address,
                                                  std::shared_ptr<McpHandler> handler, ServerConfig config,
                                                  std::shared_ptr<AuthProvider> auth, WorkerPool& workers,
                                                  HttpOptions options) {
    auto server = std::make_shared<detail::SseServer>(executor, address, std::move(handler), std::move(config),
                                                      std::move(auth), workers, options);
    // A named task: g++ 12 may destroy a temporary inside a co_await
    // expression twice.
    detail::ConnectionTask connection = [server](boost::asio::ip::tcp::socket socket) {
        return detail::serve_sse_connection(std::move(socket), server);
    };
    co_return co_await detail::serve_http(executor, address, options, std::move(connection));
}

}  // namespace mcp
