// Streamable HTTP at /mcp. No loop per client: every request is handled on
// its own against the shared session table. POST carries one JSON-RPC
// message and gets its answer in the same response; GET turns the session's
// push hub into an event stream with replay; DELETE ends a session.
//
// The table lock is held only to look up, insert, flag or remove an entry,
// never while the handler runs or I/O is pending, and never together with a
// hub lock.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "handler_calls.hpp"
#include "http_message.hpp"
#include "http_server.hpp"
#include "json/text.hpp"
#include "mcp/http_transport.hpp"
#include "session_event_stream.hpp"

namespace mcp {
namespace detail {
namespace {

namespace asio = boost::asio;

// Shared by every connection of one server.
struct StreamableServer {
    SocketAddress address;
    std::shared_ptr<McpHandler> handler;
    ServerConfig config;
    std::shared_ptr<AuthProvider> auth;
    std::shared_ptr<SessionTable> sessions;
    WorkerPool& workers;
    HttpOptions options;
};

// What every /mcp request carries besides its body.
struct McpRequestHead {
    CallerIdentity identity;
    std::optional<std::string> session_id;
    std::optional<std::uint64_t> last_event_id;
};

HttpResponse json_response_with_session(std::string text, const std::string& session_id) {
    HttpResponse response = json_response(200, std::move(text));
    response.headers.emplace_back("mcp-session-id", session_id);
    return response;
}

HttpResponse error_frame(RequestId id, McpWireError error) {
    return frame_response(Frame::Response{std::move(id), std::unexpected(std::move(error))});
}

asio::awaitable<HttpResponse> initialize(const StreamableServer& server, const McpRequestHead& head,
                                         Frame::Request request) {
    auto params = InitializeParams::from_value(request.params);
    if (!params) co_return error_frame(std::move(request.id), McpWireError::invalid_params("initialize", params.error()));
    auto result = co_await call_initialize(server.workers, *server.handler, *params, server.config);
    if (!result) co_return error_frame(std::move(request.id), std::move(result).error());

    std::optional<std::string> session_id = new_session_id();
    if (!session_id)
        co_return error_frame(std::move(request.id),
                              McpWireError::internal_error("drawing a session id: the random source failed"));
    server.sessions->insert(*session_id, head.identity.subject);
    const Frame answer = Frame::Response{std::move(request.id), result->to_value()};
    co_return json_response_with_session(encode_frame(answer), *session_id);
}

asio::awaitable<HttpResponse> other_request(const StreamableServer& server, const McpRequestHead& head, Frame::Request call) {
    if (!head.session_id) co_return simple_response(400);
    auto session = server.sessions->find(*head.session_id, head.identity.subject);
    if (!session) co_return simple_response(404);
    if (!session->initialized)
        co_return error_frame(std::move(call.id), McpWireError::handshake_refused("session not initialized"));

    const RequestContext context{head.identity, head.session_id};
    auto outcome =
        co_await call_request(server.workers, *server.handler, context, call.method, std::move(call.params), *head.session_id);
    co_return frame_response(Frame::Response{std::move(call.id), std::move(outcome)});
}

asio::awaitable<HttpResponse> notification(const StreamableServer& server, const McpRequestHead& head,
                                           Frame::Notification note) {
    if (!head.session_id) co_return simple_response(400);
    if (note.method == McpMethod::NotificationsInitialized) {
        // The handler is not told.
        if (!server.sessions->mark_initialized(*head.session_id, head.identity.subject)) co_return simple_response(404);
        co_return simple_response(202);
    }
    auto session = server.sessions->find(*head.session_id, head.identity.subject);
    if (!session) co_return simple_response(404);
    if (!session->initialized) co_return simple_response(400);
    // A notification's failure has no one to be reported to.
    (void)co_await call_notification(server.workers, *server.handler, note.method, std::move(note.params));
    co_return simple_response(202);
}

asio::awaitable<HttpResponse> post(const StreamableServer& server, const McpRequestHead& head, HttpRequest& http) {
    if (http.body_status == HttpRequest::BodyStatus::TooLarge) co_return simple_response(413);
    if (http.body_status == HttpRequest::BodyStatus::Refused) co_return body_refused_response(http.body_refusal);
    if (http.body_status != HttpRequest::BodyStatus::Complete || !json::is_valid_utf8(http.body))
        co_return simple_response(400);
    auto frame = decode_body(http);
    if (!frame) co_return std::move(frame).error();
    // The frame holds what the call needs; the text would only double what
    // a call waiting for its turn keeps. Its charge goes with it: a call
    // that waits for its turn is charged there.
    std::string().swap(http.body);
    http.body_charge.release();

    if (auto* call = std::get_if<Frame::Request>(&frame->body)) {
        if (call->method == McpMethod::Initialize) co_return co_await initialize(server, head, std::move(*call));
        co_return co_await other_request(server, head, std::move(*call));
    }
    if (auto* note = std::get_if<Frame::Notification>(&frame->body))
        co_return co_await notification(server, head, std::move(*note));
    // A client's answer to a server request: this server sends none, so it
    // is discarded without looking at any session.
    co_return simple_response(202);
}

HttpResponse open_stream(const StreamableServer& server, const McpRequestHead& head) {
    if (!head.session_id) return simple_response(400);
    auto session = server.sessions->find(*head.session_id, head.identity.subject);
    if (!session) return simple_response(404);
    // The table lock is released by now; attaching takes the hub's own.
    if (!session->hub->attach_stream()) return simple_response(409);
    HttpResponse response;
    response.status = 200;
    response.headers = {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}};
    response.stream = session_event_stream(std::move(session->hub), head.last_event_id.value_or(0),
                                           server.options.keep_alive_interval);
    return response;
}

HttpResponse end_session(const StreamableServer& server, const McpRequestHead& head) {
    if (!head.session_id) return simple_response(400);
    // An attached stream keeps its own hub handle and goes on until its
    // client leaves; no push reaches it any more.
    if (!server.sessions->remove(*head.session_id, head.identity.subject)) return simple_response(404);
    return simple_response(204);
}

}  // namespace

// Routes one request: a function of the request and the shared state, which
// only the session table changes.
asio::awaitable<HttpResponse> handle_streamable_request(HttpRequest http, std::shared_ptr<StreamableServer> server) {
    if (!origin_allowed(http, server->address)) co_return simple_response(403);
    const std::string_view path = http.path();

    if (path == "/.well-known/oauth-protected-resource") {
        if (http.method != "GET") co_return simple_response(404);
        std::optional<std::string> metadata = server->auth->resource_metadata();
        if (!metadata) co_return simple_response(404);
        co_return json_response(200, std::move(*metadata));
    }
    if (path != "/mcp") co_return simple_response(404);

    std::optional<std::string> token = bearer_token(http.header("authorization"));
    std::optional<CallerIdentity> identity =
        server->auth->verify(token ? std::optional<std::string_view>(*token) : std::nullopt);
    if (!identity) co_return challenge_response(server->auth->challenge_scheme());
    McpRequestHead head{std::move(*identity), session_id_header(http), last_event_id_header(http)};

    if (http.method == "POST") co_return co_await post(*server, head, http);
    if (http.method == "GET") co_return open_stream(*server, head);
    if (http.method == "DELETE") co_return end_session(*server, head);
    co_return simple_response(405);
}

asio::awaitable<void> serve_streamable_connection(asio::ip::tcp::socket socket, std::shared_ptr<StreamableServer> server) {
    Route route = [server](HttpRequest request) { return handle_streamable_request(std::move(request), server); };
    co_await serve_http_connection(std::move(socket), std::move(route), server->options, server->workers);
}

}  // namespace detail

boost::asio::awaitable<ServeError> serve_streamable_http(boost::asio::any_io_executor executor, SocketAddress address,
                                                         std::shared_ptr<McpHandler> handler, ServerConfig config,
                                                         std::shared_ptr<AuthProvider> auth,
                                                         std::shared_ptr<SessionTable> sessions, WorkerPool& workers,
                                                         HttpOptions options) {
    auto server = std::make_shared<detail::StreamableServer>(detail::StreamableServer{
        address, std::move(handler), std::move(config), std::move(auth), std::move(sessions), workers, options});
    // A named task: g++ 12 may destroy a temporary inside a co_await
    // expression twice.
    detail::ConnectionTask connection = [server](boost::asio::ip::tcp::socket socket) {
        return detail::serve_streamable_connection(std::move(socket), server);
    };
    co_return co_await detail::serve_http(executor, address, options, std::move(connection));
}

}  // namespace mcp
