// HTTP mode of `serve`: reads the mode, answers the TLS and authentication
// settings this build does not implement, assembles the gate and runs one of
// the two HTTP transports until binding or accepting fails, or a stop signal
// ends the process (server_stop.hpp). Under Streamable HTTP the gate gets
// the session table, so that it can push its decision notifications to the
// caller's session. A server that runs for days has no end of input to
// checkpoint at, so its audit log is also copied into the database file
// whenever the calls pause.

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "env.hpp"
#include "gate_env.hpp"
#include "gate_server.hpp"
#include "json/text.hpp"
#include "mcp/http_transport.hpp"
#include "mcp/session_table.hpp"
#include "mcp/socket_address.hpp"
#include "mcp/worker_pool.hpp"
#include "role_policy.hpp"
#include "runtime.hpp"
#include "serve.hpp"
#include "server_stop.hpp"

namespace varn {
namespace {

// The build options the warnings name. This build has neither caller
// authentication nor TLS; the options are where they would be switched on.
constexpr const char* k_auth_option = "VARN_AUTH";
constexpr const char* k_tls_option = "VARN_TLS";

// The gate's notification sink is the transport's session table.
class SessionTableSink final : public NotificationSink {
public:
    explicit SessionTableSink(std::shared_ptr<mcp::SessionTable> table) : m_table(std::move(table)) {}
    void push(const std::string& session_id, mcp::McpMethod method, json::JsonValue params) override {
        (void)m_table->push(session_id, method, std::move(params));  // a gone session is no concern of the gate
    }

private:
    std::shared_ptr<mcp::SessionTable> m_table;
};

void print_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::shared_ptr<mcp::AuthProvider> warn_auth_not_built() {
    for (const char* name : {"VARN_AUTH_JWT_KEY_FILE", "VARN_AUTH_JWKS_URL", "VARN_AUTH_JWKS_FILE"}) {
        if (!env_text(name)) continue;
        print_line(std::string("varn: VARN_AUTH_* is set but this binary was built without ") + k_auth_option +
                   " — HTTP requests are NOT authenticated. Rebuild with " + k_auth_option + ".");
        break;
    }
    return std::make_shared<OpenAuthProvider>();
}

bool tls_requested() { return env_text("VARN_TLS_CERT") || env_text("VARN_TLS_KEY"); }

void refuse_tls_not_built() {
    if (!tls_requested()) return;
    print_line(std::string("varn: VARN_TLS_* is set but this binary was built without ") + k_tls_option +
               " — refusing to serve in cleartext. Rebuild with " + k_tls_option + " (or terminate TLS at a proxy).");
    std::fflush(stdout);
    std::exit(2);
}

// A serve call as something the entry thread can wait for: co_spawn needs a
// result it can default-construct, which a ServeError is not.
boost::asio::awaitable<std::optional<mcp::ServeError>> until_failure(boost::asio::awaitable<mcp::ServeError> serve) {
    co_return co_await std::move(serve);
}

// Runs the transport on the runtime while the entry thread waits for it;
// a stop signal ends the process meanwhile (ServerStop). When the server
// fails, what it recorded goes into the database file first.
Result<void> run_until_failure(boost::asio::awaitable<mcp::ServeError> serve, Runtime& runtime,
                               const std::shared_ptr<GateServer>& gate) {
    std::unique_ptr<ServerStop> stop = VARN_TRY(ServerStop::watch(runtime, gate));
    auto running = boost::asio::co_spawn(runtime.io(), until_failure(std::move(serve)), boost::asio::use_future);
    std::optional<mcp::ServeError> error;
    std::string thrown;
    try {
        error = running.get();
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    stop.reset();
    settle_audit_log(*gate);
    if (!thrown.empty()) return std::unexpected(Error::plain("HTTP server failed: " + thrown));
    if (!error) return std::unexpected(Error::plain("HTTP server ended without a reason"));
    return std::unexpected(Error::typed(error->display(), error->diagnostic()));
}

// How long the HTTP server waits after its last recorded call before it
// copies the audit log into the database file. Short, so that a copy of
// the file alone taken soon after the calls stop holds them; long enough
// that a steady stream of calls never pays for a checkpoint.
constexpr std::chrono::seconds k_idle_checkpoint{1};

// The workers that run the gate's calls. They live as long as the process:
// connection tasks may still hand them calls after the server has failed,
// until the entry shuts the runtime down.
Result<mcp::WorkerPool*> http_workers() {
    // Calls of different connections run side by side. Script runs take
    // their turn on the long-run lane, one thread per processor the process
    // may run on, so however many wait, the workers stay free for every
    // other call.
    const std::size_t threads = std::max<std::size_t>(4, mcp::usable_processors());
    auto workers = mcp::WorkerPool::create({.threads = threads});
    if (!workers) return std::unexpected(Error::plain(std::move(workers).error()));
    static mcp::WorkerPool* s_workers = nullptr;
    s_workers = workers->release();
    return s_workers;
}

}  // namespace

Result<void> serve_http(Runtime& runtime, mcp::ServerConfig config, const std::string& address_text) {
    auto address = mcp::SocketAddress::parse(json::trim_unicode(address_text));
    if (!address)
        return std::unexpected(
            Error::plain("VARN_HTTP_ADDR '" + address_text + "' is not a valid socket address: " + address.error()));
    std::shared_ptr<mcp::AuthProvider> auth = warn_auth_not_built();

    std::string mode = "sse";
    if (auto set = env_trimmed("VARN_HTTP_MODE")) mode = json::ascii_lower(*set);
    auto executor = runtime.io().get_executor();

    if (mode == "sse") {
        if (tls_requested())
            return std::unexpected(
                Error::plain("VARN_TLS_* is set, but TLS serve is supported only with VARN_HTTP_MODE=streamable"));
        std::shared_ptr<GateServer> gate = VARN_TRY(gate_from_env());
        gate->gateway().checkpoint_when_idle(k_idle_checkpoint);
        auto workers = VARN_TRY(http_workers());
        print_line("varn: serving MCP over HTTP+SSE on " + address->text());
        return run_until_failure(
            mcp::serve_http_sse(executor, *address, gate, std::move(config), std::move(auth), *workers), runtime, gate);
    }
    if (mode == "http" || mode == "streamable" || mode == "streamable-http") {
        auto sessions = mcp::SessionTable::create();
        std::shared_ptr<GateServer> gate = VARN_TRY(gate_from_env());
        gate->with_session_table(std::make_shared<SessionTableSink>(sessions));
        refuse_tls_not_built();
        gate->gateway().checkpoint_when_idle(k_idle_checkpoint);
        auto workers = VARN_TRY(http_workers());
        print_line("varn: serving MCP over Streamable HTTP on " + address->text() + " (/mcp)");
        return run_until_failure(mcp::serve_streamable_http(executor, *address, gate, std::move(config),
                                                            std::move(auth), std::move(sessions), *workers),
                                 runtime, gate);
    }
    return std::unexpected(Error::plain("VARN_HTTP_MODE '" + mode + "' is unknown (use 'streamable' or 'sse')"));
}

}  // namespace varn
