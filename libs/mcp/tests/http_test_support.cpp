// The Beast side of the HTTP test client, compiled once for all test files.

#include "http_test_support.hpp"

#include <cctype>
#include <deque>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

namespace http_test {

namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {

// Gives tests blocking calls over Beast's asynchronous operations. Each call starts one operation
// on the client's private io_context, lets Impl::run drive it under a time limit, and then reads
// the error code its handler stored. Replies and streams are parsed through one shared buffer, so
// bytes read past one message wait there for the next read. open_stream has to succeed before
// next_chunk is called, since it creates the parser and attaches the callbacks that collect the
// chunks next_chunk hands out.
template <class Body>
Reply to_reply(const http::response<Body>& response) {
    Reply reply;
    reply.status = response.result_int();
    for (const auto& field : response) {
        std::string name(field.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // emplace leaves an existing entry alone, so a repeated header keeps its first value.
        reply.headers.emplace(name, std::string(field.value()));
    }
    if constexpr (std::is_same_v<Body, http::string_body>) reply.body = response.body();
    return reply;
}

}  // namespace

// The callbacks below capture this, so an Impl must stay at one address; Client holds it by
// pointer, and moving a Client leaves it in place.
struct Client::Impl {
    explicit Impl(std::uint16_t port) : stream(io) {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
        boost::system::error_code ec;
        stream.socket().connect(endpoint, ec);
        if (ec) throw std::runtime_error("connect: " + ec.message());
    }

    // Runs the client's context until the started operation completes or
    // the timeout passes; then cancels and drains it.
    void run(std::chrono::milliseconds timeout) {
        // A context that ran out of work stays stopped, and without the restart run_for would
        // return at once.
        io.restart();
        io.run_for(timeout);
        // Still not stopped means the time ran out with the operation pending. Its handler refers
        // to the caller's locals, so it has to run before this returns. Cancelling leaves the
        // socket open, and a later next_chunk can go on reading.
        if (!io.stopped()) {
            stream.socket().cancel();
            io.restart();
            io.run();
        }
    }

    asio::io_context io;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::response_parser<http::empty_body>> stream_parser;
    std::uint64_t chunk_left = 0;
    std::string chunk;                // the chunk being read
    std::deque<std::string> chunks;  // whole chunks not yet taken
    // The parser keeps only a reference to each callback, which is why both are members rather
    // than temporaries.
    std::function<void(std::uint64_t, boost::beast::string_view, boost::system::error_code&)> on_header =
        [this](std::uint64_t size, boost::beast::string_view, boost::system::error_code&) { chunk_left = size; };
    // May run several times for one chunk: 10 bytes arriving as 6 and 4 take chunk_left from 10 to
    // 4 to 0, and only then is the chunk queued.
    std::function<std::size_t(std::uint64_t, boost::beast::string_view, boost::system::error_code&)> on_body =
        [this](std::uint64_t, boost::beast::string_view data, boost::system::error_code&) {
            chunk.append(data.data(), data.size());
            chunk_left -= data.size();
            if (chunk_left == 0) chunks.push_back(std::exchange(chunk, std::string()));
            return data.size();
        };
};

Client::Client(std::uint16_t port) : m_impl(std::make_unique<Impl>(port)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

std::optional<Reply> Client::request(const std::string& method, const std::string& target, std::string body,
                                     const Headers& headers) {
    if (!send(method, target, std::move(body), headers)) return std::nullopt;
    return read_reply();
}

bool Client::send(const std::string& method, const std::string& target, std::string body, const Headers& headers) {
    http::request<http::string_body> req;
    req.method_string(method);
    req.target(target);
    req.version(11);
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) req.insert(name, value);
    // A POST with an empty body still gets its Content-Length of 0; a GET without a body gets
    // none.
    if (!body.empty() || method == "POST") {
        req.body() = std::move(body);
        req.prepare_payload();
    }
    boost::system::error_code result = asio::error::timed_out;
    http::async_write(m_impl->stream, req, [&](boost::system::error_code ec, std::size_t) { result = ec; });
    m_impl->run(10s);
    return !result;
}

// Sends the bytes as they are, so a test can promise a longer body than it delivers.
bool Client::send_raw(const std::string& bytes) {
    boost::system::error_code result = asio::error::timed_out;
    asio::async_write(m_impl->stream, asio::buffer(bytes), [&](boost::system::error_code ec, std::size_t) { result = ec; });
    m_impl->run(10s);
    return !result;
}

std::optional<Reply> Client::read_reply(std::chrono::milliseconds timeout) {
    http::response_parser<http::string_body> parser;
    // Replaces Beast's default limit; a body over 64 MiB makes the read fail and gives none.
    parser.body_limit(64 * 1024 * 1024);
    boost::system::error_code result = asio::error::timed_out;
    http::async_read(m_impl->stream, m_impl->buffer, parser, [&](boost::system::error_code ec, std::size_t) { result = ec; });
    m_impl->run(timeout);
    if (result) return std::nullopt;
    return to_reply(parser.get());
}

std::optional<Reply> Client::open_stream(const std::string& target, const Headers& headers) {
    if (!send("GET", target, {}, headers)) return std::nullopt;
    Impl& c = *m_impl;
    c.stream_parser.emplace();
    // An event stream has no set length, so no total may cut it off.
    c.stream_parser->body_limit(boost::none);
    boost::system::error_code result = asio::error::timed_out;
    http::async_read_header(c.stream, c.buffer, *c.stream_parser,
                            [&](boost::system::error_code ec, std::size_t) { result = ec; });
    c.run(10s);
    if (result) return std::nullopt;
    Reply reply = to_reply(c.stream_parser->get());
    c.chunk_left = 0;
    c.chunk.clear();
    c.chunks.clear();
    // Attached after the head and before any body byte is parsed; body bytes that came with the
    // head wait in the buffer for next_chunk.
    c.stream_parser->on_chunk_header(c.on_header);
    c.stream_parser->on_chunk_body(c.on_body);
    return reply;
}

std::optional<std::string> Client::next_chunk(std::chrono::milliseconds timeout) {
    Impl& c = *m_impl;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Queued chunks go out before the end of the stream is looked at, so those that arrived
    // together with the end are not lost. One read may bring part of a chunk or several, hence the
    // loop, and each round gets only the time left: 50 ms spent of 200 leaves 150.
    while (c.chunks.empty()) {
        if (c.stream_parser->is_done()) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return std::nullopt;
        boost::system::error_code result = asio::error::timed_out;
        http::async_read_some(c.stream, c.buffer, *c.stream_parser,
                              [&](boost::system::error_code ec, std::size_t) { result = ec; });
        c.run(left);
        if (result) return std::nullopt;
    }
    std::string chunk = std::move(c.chunks.front());
    c.chunks.pop_front();
    return chunk;
}

bool Client::closed_by_server(std::chrono::milliseconds timeout) {
    char byte;
    boost::system::error_code result = asio::error::timed_out;
    // Reads from the socket directly, past the shared buffer; a byte that arrives gives false and
    // is lost to later reads.
    m_impl->stream.socket().async_read_some(asio::buffer(&byte, 1),
                                            [&](boost::system::error_code ec, std::size_t) { result = ec; });
    m_impl->run(timeout);
    return result && result != asio::error::timed_out;
}

void Client::close() {
    boost::system::error_code ignored;
    // Errors go to a variable nobody reads, so closing does not throw when the server has already
    // dropped the connection.
    m_impl->stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_impl->stream.socket().close(ignored);
}

}  // namespace http_test
