// The only file of the library that speaks HTTP on the wire (Boost.Beast).
// Everything above it works on HttpRequest and HttpResponse values.

#include "http_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace mcp::detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr auto k_use_tuple = asio::as_tuple(asio::use_awaitable);

// Requests whose head is larger are refused by closing the connection.
constexpr std::uint32_t k_header_limit = 16 * 1024;

// The most a connection's read buffer holds: a head, or what one read of a
// body brings (Beast reads at most 64 KiB at a time). Bounding it bounds
// what one read can add to a chunked body before it is charged.
constexpr std::size_t k_read_buffer_limit = 64 * 1024 + k_header_limit;

// What each byte of a body holds at most until its call is admitted: the
// text itself, and while it is decoded the parser's buffer for the string
// being read and the strings of the value built from it, each as long as the
// text at most. All three are charged before the body is read, so that a
// body once read is never refused for what decoding it takes.
constexpr std::size_t k_held_per_body_byte = 3;

// The Date header value, formatted at most once a second per thread.
std::string http_date() {
    thread_local std::time_t cached_second = 0;
    thread_local std::string cached;
    const std::time_t now = std::time(nullptr);
    if (now != cached_second || cached.empty()) {
        std::tm parts{};
        gmtime_r(&now, &parts);
        char text[64];
        const std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        cached.assign(text, n);
        cached_second = now;
    }
    return cached;
}

// Accept failures that a pause can cure: out of descriptors, buffers or
// memory, or a connection that went away before it was taken.
bool accept_error_is_transient(const error_code& ec) {
    if (ec.category() != boost::system::system_category()) return false;
    switch (ec.value()) {
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
        case ECONNABORTED:
        case EPROTO:
        case EINTR:
        case EAGAIN:
            return true;
        default:
            return false;
    }
}

// Opens the listening socket close-on-exec from its creation (Asio opens
// sockets without SOCK_CLOEXEC), so that a command the server starts never
// holds its port, and non-blocking for accept_connection.
error_code open_listener(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    const int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return error_code(errno, boost::system::system_category());
    error_code ec;
    acceptor.assign(endpoint.protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        return ec;
    }
    acceptor.non_blocking(true, ec);
    return ec;
}

// Takes the next connection with accept4, so that its descriptor is
// close-on-exec from its first instant: Asio's own accept leaves it
// inheritable until it could be marked, and a command started meanwhile
// would keep the connection. A connection that went away before it was
// taken is skipped, as Asio's accept does.
asio::awaitable<std::pair<error_code, int>> accept_connection(tcp::acceptor& acceptor) {
    for (;;) {
        const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) co_return std::pair{error_code(), fd};
        const int failure = errno;
        if (failure == EINTR || failure == ECONNABORTED || failure == EPROTO) continue;
        if (failure != EAGAIN && failure != EWOULDBLOCK)
            co_return std::pair{error_code(failure, boost::system::system_category()), -1};
        auto [ec] = co_await acceptor.async_wait(tcp::acceptor::wait_read, k_use_tuple);
        if (ec) co_return std::pair{ec, -1};
    }
}

// Errors of reading a body that mean its framing is broken, as opposed to
// the connection failing (reset, end of stream, time-out).
bool is_framing_error(const error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_chunk).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

HttpRequest request_value(const http::request_parser<http::string_body>& parser) {
    const auto& head = parser.get();
    HttpRequest request;
    request.method = std::string(head.method_string());
    request.target = std::string(head.target());
    request.headers.reserve(16);
    for (const auto& field : head) {
        std::string name(field.name_string());
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    return request;
}

bool expects_continue(const HttpRequest& request, unsigned version) {
    auto expect = request.header("expect");
    if (version < 11 || !expect) return false;
    std::string lowered(*expect);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered == "100-continue";
}

// Reads the rest of a body of no declared length (chunked), charging it
// before it is buffered: before each read the body's room grows, charged
// first (with what decoding it will hold), to hold all the read can add, so
// the body never allocates a byte that is not charged. The room at least
// doubles, as the string's own growth would make it, so the charge is what
// the body holds and the body is copied only a few times. Ends with the
// read's error, or the refusal of a charge.
asio::awaitable<std::expected<error_code, LaneRefusal>> read_chunked_body(
    beast::tcp_stream& stream, beast::flat_buffer& buffer, http::request_parser<http::string_body>& parser,
    WaitingCharge& charge) {
    std::string& body = parser.get().body();
    while (!parser.is_done()) {
        const std::size_t needed = body.size() + k_read_buffer_limit;
        if (body.capacity() < needed) {
            const std::size_t room = std::max(needed, 2 * body.capacity());
            const std::size_t held = k_held_per_body_byte * room;
            if (held > charge.bytes()) {
                auto grown = charge.grow(held - charge.bytes());
                if (!grown) co_return std::unexpected(grown.error());
            }
            body.reserve(room);
        }
        auto [ec, n] = co_await http::async_read_some(stream, buffer, parser, k_use_tuple);
        if (ec) co_return ec;
    }
    co_return error_code{};
}

// Reads the body of `request` after its head, charging it first with what
// decoding it will hold: a body of declared length whole before any of it is
// buffered (the parser makes room for all of it at its first byte), a
// chunked one as it arrives. Refused at once when the charge does not fit:
// the client that waits for "100 Continue" is not told to send. Ends with
// the read's error otherwise.
asio::awaitable<std::expected<error_code, LaneRefusal>> read_body(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                                                 http::request_parser<http::string_body>& parser,
                                                                 HttpRequest& request, unsigned version) {
    const auto declared = parser.content_length();
    if (declared) {
        auto charged = request.body_charge.grow(k_held_per_body_byte * static_cast<std::size_t>(*declared));
        if (!charged) co_return std::unexpected(charged.error());
    }
    if (expects_continue(request, version)) {
        static constexpr std::string_view k_continue = "HTTP/1.1 100 Continue\r\n\r\n";
        auto [ec, n] = co_await asio::async_write(stream, asio::buffer(k_continue), k_use_tuple);
        if (ec) co_return ec;
    }
    if (!declared) co_return co_await read_chunked_body(stream, buffer, parser, request.body_charge);
    auto [ec, n] = co_await http::async_read(stream, buffer, parser, k_use_tuple);
    co_return ec;
}

template <class Body>
void set_head(http::response<Body>& response, const HttpResponse& value) {
    response.result(value.status);
    response.set(http::field::date, http_date());
    for (const auto& [name, field_value] : value.headers) response.set(name, field_value);
}

// Writes the chunks of `source` until it ends or a write fails.
//
// Note on style in this file: g++ 12 may destroy a temporary that has a
// destructor twice when it sits inside a co_await expression, so such
// arguments are built as named locals first.
asio::awaitable<void> pump_stream(beast::tcp_stream& stream, ChunkSource& source, bool chunked,
                                  std::chrono::milliseconds write_timeout) {
    for (;;) {
        std::optional<std::string> chunk = co_await source.next();
        if (!chunk) break;
        if (chunk->empty()) continue;  // an empty chunk would end the body
        stream.expires_after(write_timeout);
        error_code ec;
        if (chunked) {
            const auto framed = http::make_chunk(asio::buffer(*chunk));
            auto [written_ec, n] = co_await asio::async_write(stream, framed, k_use_tuple);
            ec = written_ec;
        } else {
            auto [written_ec, n] = co_await asio::async_write(stream, asio::buffer(*chunk), k_use_tuple);
            ec = written_ec;
        }
        if (ec) co_return;
    }
    if (chunked) {
        stream.expires_after(write_timeout);
        const auto last = http::make_chunk_last();
        (void)co_await asio::async_write(stream, last, k_use_tuple);
    }
}

// Ends when the client closes its side or the connection fails, so that a
// stream whose client has gone is dropped at once rather than at its next
// write. Bytes the client sends meanwhile are discarded.
asio::awaitable<void> watch_peer(tcp::socket& socket) {
    char sink[512];
    for (;;) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(sink), k_use_tuple);
        if (ec) co_return;
    }
}

// Writes the head of a streamed response, then its chunks while watching for
// the client to leave. The connection is not reused afterwards.
asio::awaitable<void> write_stream(beast::tcp_stream& stream, HttpResponse& value, unsigned version,
                                   const HttpOptions& options) {
    using namespace asio::experimental::awaitable_operators;
    http::response<http::empty_body> response;
    response.version(version);
    set_head(response, value);
    const bool chunked = version >= 11;
    if (chunked) response.chunked(true);
    http::response_serializer<http::empty_body> serializer(response);
    stream.expires_after(options.write_timeout);
    auto [ec, n] = co_await http::async_write_header(stream, serializer, k_use_tuple);
    if (ec) co_return;
    try {
        auto pump = pump_stream(stream, *value.stream, chunked, options.write_timeout);
        auto watch = watch_peer(stream.socket());
        co_await (std::move(pump) || std::move(watch));
    } catch (const boost::system::system_error&) {
        // The side that lost was cancelled; nothing is left to do.
    }
}

asio::awaitable<bool> write_whole(beast::tcp_stream& stream, HttpResponse& value, unsigned version, bool keep_alive,
                                  const HttpOptions& options) {
    http::response<http::string_body> response;
    response.version(version);
    set_head(response, value);
    response.body() = std::move(value.body);
    response.keep_alive(keep_alive);
    response.prepare_payload();
    stream.expires_after(options.write_timeout);
    auto [ec, n] = co_await http::async_write(stream, response, k_use_tuple);
    co_return !ec;
}

// Closing a socket that still holds unread bytes resets the connection,
// which can destroy the answer before the client reads it (a refused body
// the client is still sending). So: stop sending, then read and discard
// until the client closes, for a short bounded time.
asio::awaitable<void> linger(beast::tcp_stream& stream, const HttpOptions& options) {
    error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) co_return;
    stream.expires_after(std::min<std::chrono::milliseconds>(options.read_timeout, std::chrono::seconds(2)));
    char sink[16 * 1024];
    for (;;) {
        auto [read_ec, n] = co_await stream.async_read_some(asio::buffer(sink), k_use_tuple);
        if (read_ec) co_return;
    }
}

asio::awaitable<void> serve_connection(tcp::socket socket, Route route, HttpOptions options,
                                       const WorkerPool& workers) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer(k_read_buffer_limit);
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(k_header_limit);
        // The declared length is judged below, so that an oversized body is
        // answered 413 rather than the head being refused.
        parser.body_limit(boost::none);

        // One deadline covers the wait for the request and its whole head
        // and body: idle and trickling clients are cut off alike.
        stream.expires_after(options.read_timeout);
        auto [head_ec, head_n] = co_await http::async_read_header(stream, buffer, parser, k_use_tuple);
        if (head_ec) break;

        HttpRequest request = request_value(parser);
        request.body_charge = workers.waiting_charge();
        const unsigned version = parser.get().version();
        bool keep_alive = parser.get().keep_alive();
        const auto declared = parser.content_length();
        if (declared && *declared > k_max_http_body_bytes) {
            // Refused on its declared length: the body is never read, so the
            // connection cannot go on.
            request.body_status = HttpRequest::BodyStatus::TooLarge;
            keep_alive = false;
        } else if (!parser.is_done()) {
            parser.body_limit(k_max_http_body_bytes);  // bounds chunked bodies as they arrive
            auto read = co_await read_body(stream, buffer, parser, request, version);
            if (!read) {
                // Answered at once like a body too large; what was read of it
                // is dropped below.
                request.body_status = HttpRequest::BodyStatus::Refused;
                request.body_refusal = read.error();
                keep_alive = false;
            } else if (*read == http::error::body_limit) {
                request.body_status = HttpRequest::BodyStatus::TooLarge;
                keep_alive = false;
            } else if (*read && is_framing_error(*read)) {
                request.body_status = HttpRequest::BodyStatus::Unreadable;
                keep_alive = false;
            } else if (*read) {
                break;
            }
        }
        // A body not read whole is dropped now: the answer and the linger
        // after it must not hold it.
        if (request.body_status == HttpRequest::BodyStatus::Complete) {
            request.body = std::move(parser.get().body());
        } else {
            std::string().swap(parser.get().body());
            request.body_charge.release();
        }

        HttpResponse response = co_await route(std::move(request));
        if (response.stream) {
            co_await write_stream(stream, response, version, options);
            break;
        }
        if (!co_await write_whole(stream, response, version, keep_alive, options)) break;
        if (!keep_alive) {
            co_await linger(stream, options);
            break;
        }
    }
    error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
}

}  // namespace

void contain_task_failure(std::string_view task, std::exception_ptr failure) {
    if (!failure) return;
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "varn: %.*s failed: %s\n", static_cast<int>(task.size()), task.data(), what.c_str());
    std::fflush(stderr);
}

asio::awaitable<void> serve_http_connection(tcp::socket socket, Route route, HttpOptions options,
                                            const WorkerPool& workers) {
    // Beast reports its failures as error codes; whatever still throws
    // (memory exhaustion) ends this connection only.
    try {
        co_await serve_connection(std::move(socket), std::move(route), std::move(options), workers);
    } catch (const std::exception&) {
    }
}

asio::awaitable<ServeError> serve_http(asio::any_io_executor executor, const SocketAddress& address,
                                       const HttpOptions& options, ConnectionTask connection) {
    auto failed = [](std::string reason) { return ServeError::transport(McpWireError::transport(std::move(reason))); };
    error_code ec;
    const auto ip = asio::ip::make_address(address.ip, ec);
    if (ec) co_return failed("bind " + address.text() + ": " + ec.message());
    const tcp::endpoint endpoint(ip, address.port);

    tcp::acceptor acceptor(executor);
    ec = open_listener(acceptor, endpoint);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) co_return failed("bind " + address.text() + ": " + ec.message());

    if (options.on_bound) {
        const tcp::endpoint bound = acceptor.local_endpoint(ec);
        SocketAddress actual = address;
        if (!ec) actual.port = bound.port();
        options.on_bound(actual);
    }

    asio::steady_timer pause(executor);
    for (;;) {
        auto [accept_ec, fd] = co_await accept_connection(acceptor);
        if (accept_ec) {
            if (!accept_error_is_transient(accept_ec)) co_return failed("accept: " + accept_ec.message());
            pause.expires_after(std::chrono::milliseconds(100));
            (void)co_await pause.async_wait(k_use_tuple);
            continue;
        }
        auto strand = asio::make_strand(executor);
        tcp::socket socket(strand);
        error_code assigned;
        socket.assign(endpoint.protocol(), fd, assigned);
        if (assigned) {
            // The reactor could not take it (out of memory): this client
            // is dropped, the next one is tried.
            ::close(fd);
            continue;
        }
        asio::co_spawn(strand, connection(std::move(socket)),
                       [](std::exception_ptr failure) { contain_task_failure("HTTP connection", failure); });
    }
}

}  // namespace mcp::detail
