#pragma once
// Test support for the HTTP transports: a server running on its own threads
// on 127.0.0.1 with a free port, and a client that speaks to it one request
// at a time and can follow a chunked event stream chunk by chunk.
// Every client operation has a deadline, so a server that hangs fails the
// test instead of stalling it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include <chrono>
#include <functional>
#include <future>
#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "mcp/frame.hpp"
#include "mcp/http_transport.hpp"
#include "mcp/session_table.hpp"
#include "mcp/worker_pool.hpp"

namespace http_test {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs a serve call to its end and keeps what it returned.
inline asio::awaitable<void> keep_outcome(asio::awaitable<mcp::ServeError> serve, std::optional<mcp::ServeError>& outcome) {
    outcome = co_await std::move(serve);
}

// The server under test: an io_context on a few threads, a worker pool, and
// the outcome of the serve call once it returns.
class TestServer {
public:
    using Serve = std::function<asio::awaitable<mcp::ServeError>(asio::any_io_executor, mcp::SocketAddress,
                                                                 mcp::WorkerPool&, mcp::HttpOptions)>;

    TestServer(Serve serve, mcp::HttpOptions options, std::string address = "127.0.0.1:0",
               mcp::WorkerPool::Options pool = {.threads = 4}) {
        m_workers = std::move(*mcp::WorkerPool::create(pool));
        std::promise<mcp::SocketAddress> bound;
        auto bound_future = bound.get_future();
        options.on_bound = [&bound](const mcp::SocketAddress& a) { bound.set_value(a); };
        auto parsed = mcp::SocketAddress::parse(address);
        asio::co_spawn(m_io, keep_outcome(serve(m_io.get_executor(), *parsed, *m_workers, options), m_outcome),
                       asio::detached);
        for (int i = 0; i < 3; ++i) m_threads.emplace_back([this] { m_io.run(); });
        auto status = bound_future.wait_for(10s);
        if (status != std::future_status::ready) throw std::runtime_error("server did not bind");
        m_address = bound_future.get();
    }

    ~TestServer() {
        m_io.stop();
        for (auto& t : m_threads) t.join();
        m_workers.reset();
    }

    std::uint16_t port() const { return m_address.port; }
    mcp::SocketAddress address() const { return m_address; }
    const mcp::WorkerPool& workers() const { return *m_workers; }

    // The pool's waiting bytes once they equal `expected`, or what they are
    // after ten seconds: connections charge and release on their own threads.
    std::size_t waiting_bytes_once(std::size_t expected) const {
        for (int i = 0; i < 2000 && m_workers->waiting_bytes() != expected; ++i) std::this_thread::sleep_for(5ms);
        return m_workers->waiting_bytes();
    }

private:
    asio::io_context m_io;
    std::vector<std::thread> m_threads;
    std::unique_ptr<mcp::WorkerPool> m_workers;
    std::optional<mcp::ServeError> m_outcome;
    mcp::SocketAddress m_address;
};

struct Reply {
    unsigned status = 0;
    std::map<std::string, std::string> headers;  // lower-cased names, first value
    std::string body;

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool has_header(const std::string& name) const { return headers.count(name) != 0; }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// One client connection, used from the test thread only. Beast stays in
// http_test_support.cpp, compiled once for every test file.
class Client {
public:
    explicit Client(std::uint16_t port);
    ~Client();
    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;

    // Sends a request and reads the whole reply. None when the server closed
    // the connection or did not answer in time.
    std::optional<Reply> request(const std::string& method, const std::string& target, std::string body = {},
                                 const Headers& headers = {});
    bool send(const std::string& method, const std::string& target, std::string body = {}, const Headers& headers = {});
    bool send_raw(const std::string& bytes);
    std::optional<Reply> read_reply(std::chrono::milliseconds timeout = 10s);

    // Sends a GET and reads the head of a streamed reply; the chunks follow
    // with next_chunk. A reply that is not streamed is read whole.
    std::optional<Reply> open_stream(const std::string& target, const Headers& headers = {});
    // The next whole chunk of the open stream; none when the stream ended,
    // the connection closed or nothing came within the timeout.
    std::optional<std::string> next_chunk(std::chrono::milliseconds timeout = 10s);
    // Whether the server closed the connection within the timeout (reading
    // gives end of stream or a reset, not data and not a time-out).
    bool closed_by_server(std::chrono::milliseconds timeout = 10s);
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A bare client socket, one descriptor, for floods of idle connections.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    RawConnection(RawConnection&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    RawConnection& operator=(RawConnection&&) = delete;
    ~RawConnection() {
        if (m_fd >= 0) ::close(m_fd);
    }

    bool connected() const { return m_fd >= 0; }

    // Whether the server closed the connection within the timeout.
    bool closed_by_server(std::chrono::milliseconds timeout) {
        if (m_fd < 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char byte;
            const ssize_t n = ::recv(m_fd, &byte, 1, 0);
            if (n <= 0) return true;  // end of stream or reset
        }
    }

private:
    int m_fd = -1;
};

inline rlimit descriptor_limit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit;
}

// Raises this process's descriptor limit as far as allowed; the new limit.
inline std::size_t raise_descriptor_limit() {
    rlimit limit = descriptor_limit();
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
    setrlimit(RLIMIT_NOFILE, &limit);
    return descriptor_limit().rlim_cur;
}

inline std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

using mcp::McpMethod;
using mcp::McpWireError;

// Grants by token: none → anonymous, "alice" → subject alice, "deny" → refused.
class TokenAuth : public mcp::AuthProvider {
public:
    explicit TokenAuth(std::optional<std::string> metadata = std::nullopt) : m_metadata(std::move(metadata)) {}
    std::optional<mcp::CallerIdentity> verify(std::optional<std::string_view> token) const override {
        if (!token) return mcp::CallerIdentity{};
        if (*token == "deny") return std::nullopt;
        return mcp::CallerIdentity{.subject = std::string(*token)};
    }
    std::string challenge_scheme() const override { return "Bearer"; }
    std::optional<std::string> resource_metadata() const override { return m_metadata; }

private:
    std::optional<std::string> m_metadata;
};

// Answers tools/list and ping; tools/call "echo" pushes a notification to the
// caller's session like the gate does, "block" waits until released, and
// anything else is refused. On the long-run lane: "hold", which waits until
// released like "block", and "run", which only notes that it ran; the
// `long_runs` log shows when each began and ended.
class FakeGate : public mcp::McpHandler {
public:
    explicit FakeGate(std::shared_ptr<mcp::SessionTable> sessions) : m_sessions(std::move(sessions)) {}

    // Refuses version "1.0", as an application may; the rest is the default.
    std::expected<mcp::InitializeResult, McpWireError> initialize(const mcp::InitializeParams& params,
                                                                  const mcp::ServerConfig& config) override {
        if (params.protocol_version == "1.0")
            return std::unexpected(McpWireError::unsupported_version(params.protocol_version, "2025-11-25"));
        return McpHandler::initialize(params, config);
    }

    std::expected<json::JsonValue, McpWireError> handle_request(McpMethod, json::JsonValue) override {
        return std::unexpected(McpWireError::internal_error("no context"));
    }

    std::expected<json::JsonValue, McpWireError> handle_request_for(const mcp::RequestContext& context,
                                                                    McpMethod method, json::JsonValue params) override {
        {
            std::lock_guard lock(m_mutex);
            m_contexts.push_back(context);
        }
        if (method == McpMethod::ToolsList) return json::JsonValue{{"tools", json::JsonValue::array()}};
        if (method == McpMethod::Ping) return json::JsonValue::object();
        if (method != McpMethod::ToolsCall) return std::unexpected(McpWireError::unknown_method(std::string(mcp::as_str(method))));
        const std::string name = params.value("name", "");
        if (name == "block" || name == "hold") {
            note_long_run(name == "hold", "hold began");
            ++m_blocked;
            m_release.wait();
            note_long_run(name == "hold", "hold ended");
            return json::JsonValue{{"released", true}};
        }
        if (name == "run") {
            note_long_run(true, "run " + params["arguments"].value("word", ""));
            return json::JsonValue{{"ran", true}};
        }
        if (name != "echo") return std::unexpected(McpWireError::invalid_params("tools/call", "no tool " + name));
        if (context.session_id)
            m_sessions->push(*context.session_id, McpMethod::NotificationsMessage,
                             json::JsonValue{{"level", "info"}, {"data", params.value("arguments", json::JsonValue())}});
        return json::JsonValue{{"content", json::JsonValue::array({{{"type", "text"}, {"text", "ok"}}})}};
    }

    mcp::CallLane lane_for(const mcp::RequestContext&, McpMethod method, const json::JsonValue& params) const override {
        if (method != McpMethod::ToolsCall || !params.is_object()) return mcp::CallLane::Worker;
        const std::string name = params.value("name", "");
        return name == "hold" || name == "run" ? mcp::CallLane::LongRun : mcp::CallLane::Worker;
    }

    std::vector<std::string> long_runs() {
        std::lock_guard lock(m_mutex);
        return m_long_runs;
    }

    std::vector<mcp::RequestContext> contexts() {
        std::lock_guard lock(m_mutex);
        return m_contexts;
    }
    void release() { m_release_promise.set_value(); }
    int blocked() const { return m_blocked; }

private:
    void note_long_run(bool long_run, std::string what) {
        if (!long_run) return;
        std::lock_guard lock(m_mutex);
        m_long_runs.push_back(std::move(what));
    }

    std::shared_ptr<mcp::SessionTable> m_sessions;
    std::mutex m_mutex;  // guards m_contexts and m_long_runs
    std::vector<mcp::RequestContext> m_contexts;
    std::vector<std::string> m_long_runs;
    std::promise<void> m_release_promise;
    std::shared_future<void> m_release = m_release_promise.get_future().share();
    std::atomic<int> m_blocked{0};
};

inline mcp::ServerConfig test_config() {
    mcp::ServerConfig config;
    config.server_info = {"varn", "0.1.0"};
    return config;
}

inline std::string initialize_body(const std::string& version = "2025-11-25", int id = 1) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"initialize","params":{"protocolVersion":")" + version +
           R"(","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
}
inline const std::string k_initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
inline const std::string k_cancelled = R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})";
inline const std::string k_tools_list = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
inline std::string echo_call(int id, const std::string& word) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":"echo","arguments":{"word":")" + word + R"("}}})";
}
inline const std::string k_block_call = R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"block"}})";
inline std::string long_run_call(int id, const std::string& name, const std::string& word = "") {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + name +
           R"(","arguments":{"word":")" + word + R"("}}})";
}

}  // namespace http_test
