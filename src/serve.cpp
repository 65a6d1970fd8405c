// The serve command. Everything the serving path needs is built once here
// and kept for the run: the gate (with its one audit connection and its
// tools/list answer), the transport, and the workers that run its calls.

#include "serve.hpp"

#include <signal.h>

#include <exception>
#include <memory>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "env.hpp"
#include "gate_env.hpp"
#include "gate_server.hpp"
#include "mcp/session.hpp"
#include "mcp/stdio_transport.hpp"
#include "mcp/worker_pool.hpp"
#include "runtime.hpp"

namespace varn {
namespace {

constexpr const char* k_instructions =
    "Varn governs every tool call: deny-by-default capability gating with a tamper-evident audit trail. Allowed "
    "calls are executed and recorded; denied calls are refused and recorded.";

void on_sigpipe(int) {}

// A write to a client that has gone away must fail with EPIPE and end the
// session with a transport error, not kill the process. A handler that does
// nothing, rather than ignoring the signal, because an ignored signal stays
// ignored in the shell commands the gate starts, and a pipeline there must
// still end on a closed pipe.
void survive_closed_pipes() {
    struct sigaction action {};
    action.sa_handler = on_sigpipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

Error serve_error(const mcp::ServeError& error) { return Error::typed(error.display(), error.diagnostic()); }

// One session over the standard streams, run on the runtime while the
// calling thread waits for its end.
Result<void> serve_stdio(Runtime& runtime, mcp::ServerConfig config) {
    std::unique_ptr<GateServer> gate = VARN_TRY(gate_from_env());
    std::shared_ptr<mcp::McpHandler> handler = std::move(gate);

    survive_closed_pipes();
    auto transport = mcp::StdioTransport::create();
    if (!transport) return std::unexpected(serve_error(mcp::ServeError::transport(std::move(transport).error())));

    // The session handles one request at a time, so one worker is enough;
    // it keeps blocking tool runs off the I/O threads.
    auto workers = mcp::WorkerPool::create({.threads = 1});
    if (!workers) return std::unexpected(Error::plain(std::move(workers).error()));

    auto session = boost::asio::co_spawn(
        runtime.io(), mcp::run_session(std::move(*transport), std::move(handler), std::move(config), **workers),
        boost::asio::use_future);
    std::expected<void, mcp::ServeError> outcome;
    try {
        outcome = session.get();
    } catch (const std::exception& e) {
        // run_session reports its failures as values; this is only reached
        // when the runtime itself could not run it.
        return std::unexpected(Error::plain(std::string("session failed: ") + e.what()));
    }
    if (!outcome) return std::unexpected(serve_error(outcome.error()));
    return {};
}

}  // namespace

mcp::ServerConfig server_config() {
    mcp::ServerConfig config;
    config.capabilities.tools = mcp::ListChangedCapability{.list_changed = false};
    config.server_info = {.name = "varn", .version = "0.1.0"};
    config.instructions = k_instructions;
    return config;
}

Result<void> cmd_serve(Runtime& runtime) {
    mcp::ServerConfig config = server_config();
    // Blank counts as unset; HTTP mode gets the value as it was set.
    if (env_trimmed("VARN_HTTP_ADDR")) return serve_http(runtime, std::move(config), *env_text("VARN_HTTP_ADDR"));
    return serve_stdio(runtime, std::move(config));
}

}  // namespace varn
