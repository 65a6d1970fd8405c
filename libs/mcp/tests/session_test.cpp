/*
 * Runs whole MCP sessions in memory and checks how they end, what they send and which handler
 * calls they make. MemoryTransport hands scripted input to run_session and records the replies in
 * a Wire that the test keeps. When the script is used up, the transport reports a closed peer,
 * which is what lets a session finish. One group of tests covers the handshake and the order of
 * serving, and the other uses a blocking handler to check that calls run away from the I/O thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "mcp/frame.hpp"
#include "mcp/handler.hpp"
#include "mcp/session.hpp"
#include "mcp/worker_pool.hpp"

namespace {

using mcp::McpMethod;
using mcp::McpWireError;
using mcp::ServeError;

// One scripted receive: a line to decode (as a line-based transport would),
// or a read failure.
using Inbound = std::variant<std::string, McpWireError>;

// Held by shared pointer because run_session takes ownership of the transport. The test keeps its
// own reference and reads the frames after the session is over.
struct Wire {
    std::vector<std::string> sent;               // encoded frames, in order
    std::optional<std::size_t> fail_send_at;     // this send (0-based) and later ones fail
};

// Decodes each line when it is received and not when the script is built, so a malformed line
// reaches the session as a read error at its place in the sequence.
class MemoryTransport : public mcp::FrameTransport {
public:
    MemoryTransport(std::deque<Inbound> inbound, std::shared_ptr<Wire> wire, std::optional<mcp::CallerIdentity> identity)
        : m_inbound(std::move(inbound)), m_wire(std::move(wire)), m_identity(std::move(identity)) {}

    boost::asio::awaitable<mcp::Received> recv() override {
        // An empty optional inside a successful result means that the peer closed the connection.
        // That is different from a read failure, which goes back as the unexpected value.
        if (m_inbound.empty()) co_return mcp::Received(std::nullopt);
        // Moved out before pop_front, which destroys the element at the front.
        Inbound next = std::move(m_inbound.front());
        m_inbound.pop_front();
        if (auto* failure = std::get_if<McpWireError>(&next)) co_return std::unexpected(*failure);
        auto frame = mcp::decode_frame(std::get<std::string>(next));
        if (!frame) co_return std::unexpected(frame.error());
        co_return mcp::Received(std::move(*frame));
    }

    boost::asio::awaitable<std::expected<void, McpWireError>> send(mcp::Frame frame) override {
        // The && means sends are counted only when a failure is planned. With fail_send_at = 1 the
        // first send compares 0 >= 1 and passes, the second compares 1 >= 1 and fails, and so do
        // all later ones.
        if (m_wire->fail_send_at && m_sends++ >= *m_wire->fail_send_at)
            co_return std::unexpected(McpWireError::transport("write_all: broken pipe"));
        // Reached only by sends that succeed, so the list holds just the frames that were
        // delivered.
        m_wire->sent.push_back(mcp::encode_frame(frame));
        co_return std::expected<void, McpWireError>{};
    }

    std::optional<mcp::CallerIdentity> identity() const override { return m_identity; }

private:
    std::deque<Inbound> m_inbound;
    std::shared_ptr<Wire> m_wire;
    std::optional<mcp::CallerIdentity> m_identity;
    std::size_t m_sends = 0;
};

// Answers tools/list, throws for tools/call of "explode", refuses everything
// else, and logs every call it gets.
class RecordingHandler : public mcp::McpHandler {
public:
    // Logs the requested version before deciding, so a refused client shows up in the log as well.
    std::expected<mcp::InitializeResult, McpWireError> initialize(const mcp::InitializeParams& params,
                                                                  const mcp::ServerConfig& config) override {
        log("initialize " + params.protocol_version);
        // An application may still refuse a client; this one refuses "1.0".
        if (params.protocol_version == "1.0")
            return std::unexpected(McpWireError::unsupported_version(params.protocol_version, "2025-11-25"));
        // Leaves the answer to the base class, so the tests see the library's default reply built
        // from the given config.
        return McpHandler::initialize(params, config);
    }

    // Sessions are expected to use handle_request_for instead. If this overload were called, its
    // log entry would not match the expected call list.
    std::expected<json::JsonValue, McpWireError> handle_request(McpMethod method, json::JsonValue) override {
        log("context-free request " + std::string(mcp::as_str(method)));
        return std::unexpected(McpWireError::internal_error("not for sessions"));
    }

    std::expected<json::JsonValue, McpWireError> handle_request_for(const mcp::RequestContext& context, McpMethod method,
                                                                    json::JsonValue params) override {
        // Records the subject and whether a session id was given. The expected entries have no "
        // with session", since these transports run without one.
        log("request " + std::string(mcp::as_str(method)) + " as '" + context.identity.subject + "'" +
            (context.session_id ? " with session" : ""));
        if (method == McpMethod::ToolsList) return json::JsonValue{{"tools", json::JsonValue::array()}};
        // The name is looked up only for tools/call, because && stops at the method check. The
        // exception tests that the session turns it into an internal error reply, "handler failed:
        // boom", and goes on serving.
        if (method == McpMethod::ToolsCall && params.value("name", "") == "explode") throw std::runtime_error("boom");
        return std::unexpected(McpWireError::unknown_method(std::string(mcp::as_str(method))));
    }

    // Returns an error on purpose. A notification gets no reply, so the session must drop the
    // error and carry on.
    std::expected<void, McpWireError> handle_notification(McpMethod method, json::JsonValue) override {
        log("notification " + std::string(mcp::as_str(method)));
        return std::unexpected(McpWireError::internal_error("dropped by the loop"));
    }

    // Returns a copy made under the lock, so the caller can use it while the handler goes on
    // logging.
    std::vector<std::string> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void log(std::string entry) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(entry));
    }

    // Guards m_calls, because requests may run on worker threads while other calls and the test
    // use the log elsewhere.
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// The flag, the server info and the instructions here show up word for word in k_init_answer, so a
// change here needs the same change there.
mcp::ServerConfig session_config() {
    return {.capabilities = {.tools = mcp::ListChangedCapability{false}},
            .server_info = {"varn", "0.1.0"},
            .instructions = "hi"};
}

std::string describe(const std::expected<void, ServeError>& outcome) { return outcome ? "ok" : outcome.error().diagnostic(); }

struct SessionRun {
    std::string outcome;  // "ok" or the ServeError's diagnostic form
    std::vector<std::string> sent;
};

// Runs one session to its end on the calling thread and returns its outcome and the frames it
// sent. The I/O loop runs here, while the pool's two threads are there for the handler calls.
SessionRun run_script(std::deque<Inbound> inbound, std::shared_ptr<mcp::McpHandler> handler,
                      std::optional<mcp::CallerIdentity> identity = std::nullopt,
                      std::optional<std::size_t> fail_send_at = std::nullopt) {
    boost::asio::io_context io;
    auto workers = mcp::WorkerPool::create({.threads = 2});
    EXPECT_TRUE(workers);
    auto wire = std::make_shared<Wire>();
    wire->fail_send_at = fail_send_at;
    // Stays in place if the completion callback does not run, so a session that was dropped
    // without finishing cannot pass for "ok".
    std::string outcome = "never finished";
    // This only queues the session. Nothing runs until io.run(), so the callback can capture
    // outcome by reference: it fires while this function is still active.
    boost::asio::co_spawn(
        io,
        mcp::run_session(std::make_unique<MemoryTransport>(std::move(inbound), wire, std::move(identity)), handler,
                         session_config(), **workers),
        [&](std::exception_ptr thrown, std::expected<void, ServeError> result) {
            outcome = thrown ? "threw" : describe(result);
        });
    // Returns once the session is done and no work is left, so the outcome and the sent frames can
    // be read below.
    io.run();
    // The session was handed the pool itself through **workers, so the pool may go only after
    // io.run() has returned.
    workers->reset();
    return {outcome, wire->sent};
}

const std::string k_init =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{"roots":{"list_changed":true}},"clientInfo":{"name":"c","version":"1"}}})";
// The reply to k_init as built from session_config(). It has the same id, 1, and its keys are in
// alphabetical order.
const std::string k_init_answer =
    R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"list_changed":false}},"instructions":"hi","protocolVersion":"2025-11-25","serverInfo":{"name":"varn","version":"0.1.0"}}})";
const std::string k_session_initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// The handshake has two steps: an initialize request, then the notifications/initialized
// notification. The rows break it at each step and compare the outcome and the frames sent. A
// failure before initialize is accepted sends nothing, except when the handler refuses, where the
// error reply goes out before the session ends. A failure after it leaves just the initialize
// answer.
TEST(RunSession, HandshakePaths) {
    struct Row {
        std::string name;
        std::deque<Inbound> inbound;
        std::string outcome;
        std::vector<std::string> sent;
    };
    // In the outcomes, Protocol marks a frame that came out of turn, a peer that closed too early
    // or a refused handshake. Transport wraps errors from reading, decoding, sending or the
    // initialize parameters. A method name that cannot be decoded, such as "tools/run", therefore
    // ends the session, while a known method that the handler refuses gets an error reply.
    const std::vector<Row> rows = {
        {"no input", {}, R"(Protocol { reason: "peer closed before initialize" })", {}},
        {"read failure first", {McpWireError::transport("read_line: boom")},
         R"(Transport(Transport { reason: "read_line: boom" }))", {}},
        {"not json first", {std::string("hello")}, "Transport(MalformedFrame)", {}},
        {"ping first",
         {std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping"})")},
         R"(Protocol { reason: "first frame must be initialize, got ping" })",
         {}},
        {"notification first", {k_session_initialized}, R"(Protocol { reason: "first frame must be a request" })", {}},
        {"response first",
         {std::string(R"({"jsonrpc":"2.0","id":1,"result":{}})")},
         R"(Protocol { reason: "first frame must be a request" })",
         {}},
        {"initialize without params",
         {std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})")},
         R"(Transport(InvalidParams { method: "initialize", reason: "invalid type: null, expected struct InitializeParams" }))",
         {}},
        {"initialize missing clientInfo",
         {std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{}}})")},
         R"(Transport(InvalidParams { method: "initialize", reason: "missing field `clientInfo`" }))",
         {}},
        {"earlier protocol version is offered ours",
         {std::string(R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"c","version":"1"}}})"),
          k_session_initialized},
         "ok",
         {R"({"id":"i","jsonrpc":"2.0","result":{"capabilities":{"tools":{"list_changed":false}},"instructions":"hi","protocolVersion":"2025-11-25","serverInfo":{"name":"varn","version":"0.1.0"}}})"}},
        {"handler refuses initialize",
         {std::string(R"({"jsonrpc":"2.0","id":"i","method":"initialize","params":{"protocolVersion":"1.0","capabilities":{},"clientInfo":{"name":"c","version":"1"}}})"),
          k_session_initialized},
         R"(Protocol { reason: "initialize handshake refused" })",
         {R"({"error":{"code":-32001,"data":{"kind":"UnsupportedVersion","peer":"1.0","supported_range":"2025-11-25"},"message":"unsupported protocol version: \"1.0\""},"id":"i","jsonrpc":"2.0"})"}},
        {"closed after initialize", {k_init}, R"(Protocol { reason: "peer closed before notifications/initialized" })",
         {k_init_answer}},
        {"read failure second", {k_init, McpWireError::transport("read_line: boom")},
         R"(Transport(Transport { reason: "read_line: boom" }))", {k_init_answer}},
        {"request before initialized",
         {k_init, std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})")},
         R"(Protocol { reason: "expected notifications/initialized, got request tools/list" })",
         {k_init_answer}},
        {"initialized sent as a request",
         {k_init, std::string(R"({"jsonrpc":"2.0","id":2,"method":"notifications/initialized"})")},
         R"(Protocol { reason: "expected notifications/initialized, got request notifications/initialized" })",
         {k_init_answer}},
        {"other notification second",
         {k_init, std::string(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})")},
         R"(Protocol { reason: "expected notifications/initialized, got notifications/cancelled" })",
         {k_init_answer}},
        {"response second",
         {k_init, std::string(R"({"jsonrpc":"2.0","id":9,"result":null})")},
         R"(Protocol { reason: "expected notifications/initialized, got response" })",
         {k_init_answer}},
        {"handshake then end", {k_init, k_session_initialized}, "ok", {k_init_answer}},
        {"malformed while serving", {k_init, k_session_initialized, std::string("{\"jsonrpc\":")}, "Transport(MalformedFrame)",
         {k_init_answer}},
        {"unknown method while serving",
         {k_init, k_session_initialized, std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/run"})")},
         R"(Transport(UnknownMethod { name: "tools/run" }))",
         {k_init_answer}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The script is copied for each run because the transport uses it up, and a new handler
        // keeps one row's calls out of the next.
        auto run = run_script(row.inbound, std::make_shared<RecordingHandler>());
        EXPECT_EQ(run.outcome, row.outcome);
        EXPECT_EQ(run.sent, row.sent);
    }
}

// The default answers every client with the one version it speaks and leaves
// the choice to go on to the client.
TEST(McpHandlerDefault, InitializeOffersTheLibraryVersionToEveryClient) {
    // This handler refuses "1.0" and passes every other version on to the default. "1.0" is not in
    // the list below, so each call reaches the default.
    RecordingHandler handler;
    // The empty string and a version far in the future are included to show that the default
    // answers without checking the text it was given.
    for (const char* asked : {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05", "", "2099-01-01"}) {
        SCOPED_TRACE(asked);
        mcp::InitializeParams params{.protocol_version = asked, .capabilities = {}, .client_info = {"c", "1"}};
        auto result = handler.initialize(params, session_config());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->protocol_version, "2025-11-25");
        EXPECT_EQ(result->server_info.name, "varn");
        EXPECT_EQ(result->instructions, "hi");
    }
}

// Eleven frames go in and seven come out. The two notifications/initialized, the cancelled
// notification and the client's response get no reply, and the other seven are answered in order
// of arrival under their own ids, whether string or number. The last id is the smallest 64-bit
// integer, which must come back exactly.
TEST(RunSession, ServesRequestsInOrderWithTheirOwnIds) {
    auto handler = std::make_shared<RecordingHandler>();
    auto run = run_script(
        {
            k_init,
            k_session_initialized,
            std::string(R"({"jsonrpc":"2.0","id":"a","method":"tools/list"})"),
            std::string(R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":"not even read"})"),
            k_session_initialized,
            std::string(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})"),
            std::string(R"({"jsonrpc":"2.0","id":77,"result":{"from":"client"}})"),
            std::string(R"({"jsonrpc":"2.0","id":"b","method":"prompts/list"})"),
            std::string(R"({"jsonrpc":"2.0","id":5,"method":"notifications/initialized"})"),
            std::string(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"explode"}})"),
            std::string(R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"tools/list"})"),
        },
        handler, mcp::CallerIdentity{.subject = "alice", .scopes = {"s"}, .claims = {{"role", "ops"}}});
    EXPECT_EQ(run.outcome, "ok");
    // The second initialize is refused with -32002 before its parameters are read: they are a
    // plain string, yet the error speaks of the handshake and not of a wrong type. Sent as a
    // request, notifications/initialized goes to the handler like any other method and comes back
    // as unknown.
    const std::vector<std::string> sent = {
        k_init_answer,
        R"({"id":"a","jsonrpc":"2.0","result":{"tools":[]}})",
        R"({"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"initialize already completed"},"message":"handshake refused"},"id":3,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"prompts/list"},"message":"unknown method: \"prompts/list\""},"id":"b","jsonrpc":"2.0"})",
        R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"notifications/initialized"},"message":"unknown method: \"notifications/initialized\""},"id":5,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32603,"data":{"kind":"InternalError","reason":"handler failed: boom"},"message":"internal error"},"id":6,"jsonrpc":"2.0"})",
        R"({"id":-9223372036854775808,"jsonrpc":"2.0","result":{"tools":[]}})",
    };
    EXPECT_EQ(run.sent, sent);
    // What is absent matters here: the second initialize, the repeated notifications/initialized
    // and the client's response do not reach the handler. The cancelled notification does.
    const std::vector<std::string> calls = {
        "initialize 2025-11-25",
        "request tools/list as 'alice'",
        "notification notifications/cancelled",
        "request prompts/list as 'alice'",
        "request notifications/initialized as 'alice'",
        "request tools/call as 'alice'",
        "request tools/list as 'alice'",
    };
    EXPECT_EQ(handler->calls(), calls);
}

// A transport that returns no identity does not block the request. The handler sees an identity
// with an empty subject.
TEST(RunSession, WithoutTransportIdentityTheContextIsEmpty) {
    auto handler = std::make_shared<RecordingHandler>();
    auto run = run_script({k_init, k_session_initialized, std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})")}, handler);
    EXPECT_EQ(run.outcome, "ok");
    EXPECT_EQ(handler->calls().back(), "request tools/list as ''");
}

// A send that fails ends the session with the transport's error, and the requests still waiting
// are not answered.
TEST(RunSession, AFailedSendEndsTheSession) {
    struct Row {
        std::size_t fail_at;
        std::size_t delivered;
    };
    // With 0 the initialize answer itself fails and nothing is delivered. With 1 that answer goes
    // out, the reply to request 2 fails, and request 3 is left unanswered.
    for (auto row : {Row{0, 0}, Row{1, 1}}) {
        SCOPED_TRACE(row.fail_at);
        auto run = run_script({k_init, k_session_initialized, std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"),
                               std::string(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})")},
                              std::make_shared<RecordingHandler>(), std::nullopt, row.fail_at);
        EXPECT_EQ(run.outcome, R"(Transport(Transport { reason: "write_all: broken pipe" }))");
        EXPECT_EQ(run.sent.size(), row.delivered);
    }
}

// A handler that blocks until another session's handler has run. With one
// I/O thread, this finishes only if handlers run off the I/O thread and the
// I/O thread keeps serving the other session meanwhile.
class RendezvousHandler : public mcp::McpHandler {
public:
    explicit RendezvousHandler(mcp::CallLane first_lane) : m_first_lane(first_lane) {}

    // The second session's call always runs on the workers.
    mcp::CallLane lane_for(const mcp::RequestContext& context, McpMethod, const json::JsonValue&) const override {
        // The first session's lane comes from the test, so the same handler serves both the worker
        // case and the long-run case.
        return context.identity.subject == "first" ? m_first_lane : mcp::CallLane::Worker;
    }
    std::expected<json::JsonValue, McpWireError> handle_request(McpMethod, json::JsonValue) override {
        return json::JsonValue();
    }
    std::expected<json::JsonValue, McpWireError> handle_request_for(const mcp::RequestContext& context, McpMethod,
                                                                    json::JsonValue) override {
        if (context.identity.subject == "second") {
            // A promise can be set only once and throws on a second try, so each handler object
            // can serve just one call from "second".
            m_second_ran.set_value();
            return json::JsonValue("second");
        }
        // Bounded only so that a regression fails instead of hanging.
        if (m_second_ran_future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
            return std::unexpected(McpWireError::internal_error("the other session never ran"));
        return json::JsonValue("first");
    }

private:
    mcp::CallLane m_first_lane;
    std::promise<void> m_second_ran;
    // Must be declared after m_second_ran, since members are initialised in order of declaration
    // and this one takes its future from the promise.
    std::shared_future<void> m_second_ran_future = m_second_ran.get_future().share();
};

// Two sessions on one I/O thread, the first's call on `first_lane`; both
// must be answered.
void run_rendezvous(mcp::WorkerPool::Options options, mcp::CallLane first_lane) {
    boost::asio::io_context io;  // run by this thread alone
    auto workers = mcp::WorkerPool::create(options);
    ASSERT_TRUE(workers);
    // Both sessions share this one handler, since the promise that links their calls lives in it.
    auto handler = std::make_shared<RendezvousHandler>(first_lane);
    std::vector<std::string> outcomes;
    std::vector<std::shared_ptr<Wire>> wires;
    // Both sessions are queued before the loop starts, with "first" ahead, so its blocking call is
    // normally under way before the second one comes.
    for (const char* who : {"first", "second"}) {
        auto wire = std::make_shared<Wire>();
        wires.push_back(wire);
        boost::asio::co_spawn(
            io,
            mcp::run_session(std::make_unique<MemoryTransport>(
                                 std::deque<Inbound>{k_init, k_session_initialized,
                                                     std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/call"})")},
                                 wire, mcp::CallerIdentity{.subject = who}),
                             handler, session_config(), **workers),
            [&](std::exception_ptr thrown, std::expected<void, ServeError> result) {
                // Needs no lock: completion callbacks run on the thread inside io.run(), which is
                // this one. The order in which the sessions finish does not matter, since both
                // entries must be "ok".
                outcomes.push_back(thrown ? "threw" : describe(result));
            });
    }
    io.run();
    workers->reset();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok"}));
    // The last frame is the answer to the call with id 2, after the initialize answer. An outcome
    // of "ok" would not be enough, because a timed-out wait also ends in a normal session with an
    // error reply.
    EXPECT_EQ(wires[0]->sent.back(), R"({"id":2,"jsonrpc":"2.0","result":"first"})");
    EXPECT_EQ(wires[1]->sent.back(), R"({"id":2,"jsonrpc":"2.0","result":"second"})");
}

// Two workers are needed here: the first call blocks one of them while the second call runs on the
// other.
TEST(RunSession, BlockingHandlerDoesNotStallTheIoThread) { run_rendezvous({.threads = 2}, mcp::CallLane::Worker); }

// One worker only: the first session's long call runs on its own lane, and
// the second session's call still gets the worker.
TEST(RunSession, LongRunHoldsNoWorker) {
    // With a single worker, the second call can run only if the first does not occupy it. Had the
    // long call taken the worker, the second would have to queue behind it until the wait ran out.
    run_rendezvous({.threads = 1, .long_run_threads = 1}, mcp::CallLane::LongRun);
}

}  // namespace
