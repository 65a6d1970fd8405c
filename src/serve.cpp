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

#include "cli.hpp"
#include "env.hpp"
#include "gate_env.hpp"
#include "gate_server.hpp"
#include "mcp/session.hpp"
#include "mcp/stdio_transport.hpp"
#include "mcp/worker_pool.hpp"
#include "runtime.hpp"
#include "server_stop.hpp"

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

std::string describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// One session over the standard streams, run on the calling thread. The
// runtime's threads serve nothing here but the stop signals.
Result<void> serve_stdio(Runtime& runtime, mcp::ServerConfig config) {
    std::shared_ptr<GateServer> gate = VARN_TRY(gate_from_env());
    std::unique_ptr<ServerStop> stop = VARN_TRY(ServerStop::watch(runtime, gate));
    std::shared_ptr<mcp::McpHandler> handler = gate;

    survive_closed_pipes();
    auto transport = mcp::StdioTransport::create();
    if (!transport) return std::unexpected(serve_error(mcp::ServeError::transport(std::move(transport).error())));

    // The session runs on a context of its own, driven by this thread alone:
    // it is the only task of a standard-stream run and handles one request
    // at a time, and a context with one thread hands work between its steps
    // without waking anyone. The calls run on this thread too: standard
    // input has a reader thread of its own and nothing else waits on this
    // context, so handing each call to a worker would only add two thread
    // switches to every round trip. Script runs too: the session answers one
    // request at a time, so while its run goes on there is nothing else for
    // this thread to serve. The pool goes before the context.
    boost::asio::io_context io(1);
    auto workers = mcp::WorkerPool::create({.on_caller = true});
    if (!workers) return std::unexpected(Error::plain(std::move(workers).error()));

    std::expected<void, mcp::ServeError> outcome;
    std::string thrown;
    boost::asio::co_spawn(io, mcp::run_session(std::move(*transport), std::move(handler), std::move(config), **workers),
                          [&](std::exception_ptr failure, std::expected<void, mcp::ServeError> result) {
                              // run_session reports its failures as values;
                              // this only catches what escapes the context.
                              if (failure) thrown = describe(failure);
                              else outcome = std::move(result);
                          });
    io.run();
    // The input has ended (or the session failed): whatever was recorded
    // goes into the database file before the process ends.
    stop.reset();
    settle_audit_log(*gate);
    if (!thrown.empty()) return std::unexpected(Error::plain("session failed: " + thrown));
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
    refuse_unknown_options("serve", {}, "varn [serve]");
    mcp::ServerConfig config = server_config();
    // Blank counts as unset; HTTP mode gets the value as it was set.
    if (env_trimmed("VARN_HTTP_ADDR")) return serve_http(runtime, std::move(config), *env_text("VARN_HTTP_ADDR"));
    return serve_stdio(runtime, std::move(config));
}

}  // namespace varn
