// `varn serve` in HTTP mode, as a process: address and mode selection, the
// TLS refusal and the authentication warning, banners, bind failures, a
// whole Streamable HTTP session and two HTTP+SSE sessions driven by the MCP
// TypeScript SDK's client, and what a running and a stopped server leave in
// the audit database file.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audit.hpp"
#include "json/json.hpp"
#include "json/text.hpp"
#include "support/audit_support.hpp"
#include "support/mcp_post.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using varn::test::ProcessOptions;
using varn::test::ProcessResult;
using varn::test::TempDir;
using varn::test::lines_of;

const fs::path k_client_dir = fs::path(VARN_SOURCE_DIR) / "tests" / "e2e";

// A listening socket that holds a loopback port for the test's lifetime.
class HeldPort {
public:
    explicit HeldPort(int family = AF_INET) {
        m_fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return;
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(sockaddr_in);
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            length = sizeof(sockaddr_in6);
        }
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                         : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    ~HeldPort() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    int port() const { return m_port; }
    // Lets the port go, for a process that is about to bind it.
    void release() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

class HttpServe : public ::testing::Test {
protected:
    ProcessResult serve(std::map<std::string, std::optional<std::string>> env) {
        env.emplace("VARN_WORKSPACE", m_dir.path().string());
        env.emplace("VARN_AUDIT_DB", (m_dir / "audit.db").string());
        return varn::test::run_varn(ProcessOptions{.args = {"serve"}, .env = std::move(env), .cwd = m_dir.path().string(),
                                                   .timeout = std::chrono::seconds(30)});
    }

    // Runs one of the SDK client scripts of tests/e2e against a fresh server
    // on a free port; the script prints a JSON summary of its session. An
    // empty answer means node is missing (the caller skips); a missing SDK is
    // a failure.
    std::optional<ProcessResult> run_sdk_script(const char* script, std::string& port) {
        auto node = varn::test::run_process("/bin/sh", ProcessOptions{.args = {"-c", "command -v node"}});
        if (node.exit_code != 0) return std::nullopt;
        if (!fs::exists(k_client_dir / "node_modules" / "@modelcontextprotocol" / "sdk")) {
            ADD_FAILURE() << "the MCP SDK is missing: run scripts/install-deps.sh (npm ci in tests/e2e)";
            return std::nullopt;
        }
        HeldPort probe;
        if (!probe.ok()) {
            ADD_FAILURE() << "no free port";
            return std::nullopt;
        }
        port = std::to_string(probe.port());
        probe.release();
        std::string node_path = node.out.substr(0, node.out.find('\n'));
        return varn::test::run_process(
            node_path, ProcessOptions{.args = {(k_client_dir / script).string(), varn::test::varn_binary(), port},
                                      .env = {{"VARN_WORKSPACE", m_dir.path().string()},
                                              {"VARN_AUDIT_DB", (m_dir / "audit.db").string()}},
                                      .cwd = m_dir.path().string(),
                                      .timeout = std::chrono::seconds(60)});
    }

    TempDir m_dir;
};

const std::string k_auth_warning =
    "varn: VARN_AUTH_* is set but this binary was built without VARN_AUTH — HTTP requests are NOT authenticated. "
    "Rebuild with VARN_AUTH.";
const std::string k_tls_refusal =
    "varn: VARN_TLS_* is set but this binary was built without VARN_TLS — refusing to serve in cleartext. Rebuild with "
    "VARN_TLS (or terminate TLS at a proxy).";

TEST_F(HttpServe, RefusesBadSettingsBeforeBuildingTheGate) {
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        std::vector<std::string> stderr_lines;
    };
    const std::vector<Case> cases = {
        {"host name", {{"VARN_HTTP_ADDR", "localhost:8080"}},
         {R"(Error: "VARN_HTTP_ADDR 'localhost:8080' is not a valid socket address: invalid socket address syntax")"}},
        {"bare port, echoed untrimmed", {{"VARN_HTTP_ADDR", " 8080 "}},
         {R"(Error: "VARN_HTTP_ADDR ' 8080 ' is not a valid socket address: invalid socket address syntax")"}},
        {"unknown mode", {{"VARN_HTTP_ADDR", "127.0.0.1:1"}, {"VARN_HTTP_MODE", " WebSocket "}},
         {R"x(Error: "VARN_HTTP_MODE 'websocket' is unknown (use 'streamable' or 'sse')")x"}},
        {"warning once, before the mode error",
         {{"VARN_HTTP_ADDR", "127.0.0.1:1"},
          {"VARN_HTTP_MODE", "websocket"},
          {"VARN_AUTH_JWT_KEY_FILE", "k"},
          {"VARN_AUTH_JWKS_URL", ""},
          {"VARN_AUTH_JWKS_FILE", "f"}},
         {k_auth_warning, R"x(Error: "VARN_HTTP_MODE 'websocket' is unknown (use 'streamable' or 'sse')")x"}},
        {"TLS in the default mode", {{"VARN_HTTP_ADDR", "127.0.0.1:1"}, {"VARN_TLS_KEY", ""}},
         {R"(Error: "VARN_TLS_* is set, but TLS serve is supported only with VARN_HTTP_MODE=streamable")"}},
        {"TLS in SSE mode", {{"VARN_HTTP_ADDR", "127.0.0.1:1"}, {"VARN_HTTP_MODE", "SSE"}, {"VARN_TLS_CERT", "c"}},
         {R"(Error: "VARN_TLS_* is set, but TLS serve is supported only with VARN_HTTP_MODE=streamable")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult r = serve(c.env);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(lines_of(r.err), c.stderr_lines);
        EXPECT_FALSE(fs::exists(m_dir / "audit.db"));
    }
}

TEST_F(HttpServe, RefusesTlsUnderStreamableAfterTheGateIsBuilt) {
    ProcessResult r = serve({{"VARN_HTTP_ADDR", "127.0.0.1:1"}, {"VARN_HTTP_MODE", "streamable-http"}, {"VARN_TLS_CERT", "c"}});
    EXPECT_EQ(r.exit_code, 2);
    auto lines = lines_of(r.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines.front().starts_with("varn: capability profile 'reviewer'")) << r.err;
    EXPECT_EQ(lines.back(), k_tls_refusal);
}

TEST_F(HttpServe, BannerPrecedesABindFailure) {
    HeldPort held;
    ASSERT_TRUE(held.ok());
    const std::string address = "127.0.0.1:" + std::to_string(held.port());
    const std::string bind_error =
        R"(Error: Transport(Transport { reason: "bind )" + address + R"(: Address already in use" }))";
    struct Case {
        const char* mode;  // nullptr: unset
        std::string banner;
    };
    const std::vector<Case> cases = {
        {nullptr, "varn: serving MCP over HTTP+SSE on " + address},
        {"", "varn: serving MCP over HTTP+SSE on " + address},
        {" Streamable-HTTP ", "varn: serving MCP over Streamable HTTP on " + address + " (/mcp)"},
        {"http", "varn: serving MCP over Streamable HTTP on " + address + " (/mcp)"},
        {"streamable", "varn: serving MCP over Streamable HTTP on " + address + " (/mcp)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "(unset)");
        std::map<std::string, std::optional<std::string>> env = {{"VARN_HTTP_ADDR", "  " + address + "\t"}};
        if (c.mode) env.emplace("VARN_HTTP_MODE", c.mode);
        ProcessResult r = serve(env);
        EXPECT_EQ(r.exit_code, 1);
        auto lines = lines_of(r.err);
        ASSERT_GE(lines.size(), 3u) << r.err;
        EXPECT_EQ(lines[lines.size() - 2], c.banner);
        EXPECT_EQ(lines.back(), bind_error);
    }
}

TEST_F(HttpServe, BannerShowsIpv6InBrackets) {
    HeldPort held(AF_INET6);
    if (!held.ok()) GTEST_SKIP() << "no IPv6 loopback here";
    const std::string address = "[::1]:" + std::to_string(held.port());
    ProcessResult r = serve({{"VARN_HTTP_ADDR", address}});
    EXPECT_EQ(r.exit_code, 1);
    auto lines = lines_of(r.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "varn: serving MCP over HTTP+SSE on " + address);
}

TEST_F(HttpServe, SdkClientRunsASessionWithNotifications) {
    m_dir.write("hello.txt", "hello from the workspace\n");
    std::string port;
    std::optional<ProcessResult> run = run_sdk_script("streamable_session.mjs", port);
    if (!run) {
        if (!HasFailure()) GTEST_SKIP() << "node is not installed";
        return;
    }
    const ProcessResult& r = *run;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto result = json::parse(r.out);
    ASSERT_TRUE(result) << r.out;
    const json::JsonValue& s = *result;
    ASSERT_FALSE(s.contains("error")) << s["error"].get<std::string>();

    EXPECT_EQ(s["banner"].get<std::string>().substr(s["banner"].get<std::string>().rfind('\n') + 1),
              "varn: serving MCP over Streamable HTTP on 127.0.0.1:" + port + " (/mcp)");
    const std::string session = s["sessionId"].get<std::string>();
    EXPECT_EQ(session.size(), 32u);
    EXPECT_EQ(s["serverVersion"], (json::JsonValue{{"name", "varn"}, {"version", "0.1.0"}}));
    EXPECT_EQ(s["pong"], json::JsonValue::object());
    EXPECT_EQ(s["tools"], (json::JsonValue{"http_fetch", "read_file", "run_code", "run_command", "write_file"}));
    EXPECT_EQ(s["read"]["content"][0]["text"], "hello from the workspace\n");
    EXPECT_FALSE(s["read"].contains("isError"));
    EXPECT_EQ(s["denied"]["isError"], true);

    ASSERT_EQ(s["notes"].size(), 2u);
    const json::JsonValue& allowed = s["notes"][0];
    EXPECT_EQ(allowed["level"], "info");
    EXPECT_EQ(allowed["logger"], "varn.gateway");
    EXPECT_EQ(allowed["data"]["tool"], "read_file");
    EXPECT_EQ(allowed["data"]["decision"], "allow");
    EXPECT_EQ(allowed["data"]["outcome"], "executed");
    EXPECT_EQ(allowed["data"]["principal"], "");
    const json::JsonValue& refused = s["notes"][1];
    EXPECT_EQ(refused["level"], "warning");
    EXPECT_EQ(refused["data"]["tool"], "write_file");
    EXPECT_EQ(refused["data"]["decision"], "deny");
    EXPECT_EQ(refused["data"]["outcome"], "denied");
    EXPECT_EQ(refused["data"]["reason"], "missing_capability:fs.write");

    EXPECT_EQ(s["afterDelete"], 404);
}

// The SDK's HTTP+SSE client needs the endpoint event to connect at all; a
// second client must get in once the first has dropped its stream.
TEST_F(HttpServe, SdkSseClientsOneAfterTheOther) {
    m_dir.write("hello.txt", "hello over SSE\n");
    std::string port;
    std::optional<ProcessResult> run = run_sdk_script("sse_sessions.mjs", port);
    if (!run) {
        if (!HasFailure()) GTEST_SKIP() << "node is not installed";
        return;
    }
    const ProcessResult& r = *run;
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto result = json::parse(r.out);
    ASSERT_TRUE(result) << r.out;
    const json::JsonValue& s = *result;
    ASSERT_FALSE(s.contains("error")) << s["error"].get<std::string>();

    EXPECT_EQ(s["banner"].get<std::string>().substr(s["banner"].get<std::string>().rfind('\n') + 1),
              "varn: serving MCP over HTTP+SSE on 127.0.0.1:" + port);
    EXPECT_EQ(s["firstRefusals"], 0);
    EXPECT_EQ(s["serverVersion"], (json::JsonValue{{"name", "varn"}, {"version", "0.1.0"}}));
    EXPECT_EQ(s["tools"], (json::JsonValue{"http_fetch", "read_file", "run_code", "run_command", "write_file"}));
    EXPECT_EQ(s["read"]["content"][0]["text"], "hello over SSE\n");
    EXPECT_FALSE(s["read"].contains("isError"));
    EXPECT_EQ(s["pong"], json::JsonValue::object());
    EXPECT_EQ(s["secondRead"]["content"][0]["text"], "hello over SSE\n");
}

// A Streamable HTTP server on a free loopback port, with one session open.
class RunningHttpServer {
public:
    // `more`: further environment variables of the server.
    explicit RunningHttpServer(const TempDir& dir, std::map<std::string, std::optional<std::string>> more = {}) {
        HeldPort probe;
        if (!probe.ok()) return;
        m_port = probe.port();
        probe.release();
        std::map<std::string, std::optional<std::string>> env = {
            {"VARN_HTTP_ADDR", "127.0.0.1:" + std::to_string(m_port)},
            {"VARN_HTTP_MODE", "streamable"},
            {"VARN_WORKSPACE", dir.path().string()},
            {"VARN_AUDIT_DB", (dir / "audit.db").string()}};
        env.merge(more);
        m_process = std::make_unique<varn::test::RunningProcess>(
            varn::test::varn_binary(), ProcessOptions{.args = {"serve"}, .env = std::move(env), .cwd = dir.path().string()});
        const std::string banner = "varn: serving MCP over Streamable HTTP on 127.0.0.1:" + std::to_string(m_port);
        if (!m_process->read_until([&](const ProcessResult& r) { return r.err.find(banner) != std::string::npos; },
                                   std::chrono::seconds(30)))
            return;
        // The banner comes before the bind: the first request may find no
        // listener yet.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::optional<varn::test::McpReply> opened;
        while (!opened && std::chrono::steady_clock::now() < deadline) {
            opened = post("",
                              R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
                              R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
            if (!opened) ::usleep(50 * 1000);
        }
        if (!opened || opened->session.empty()) return;
        auto initialized = post(opened->session, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
        if (initialized && initialized->status == 202) m_session = opened->session;
    }

    bool ready() const { return !m_session.empty(); }

    // A read_file call; whether it was answered with the file's text.
    bool read_call(int id, const std::string& path, const std::string& expected) const {
        auto reply = post(m_session,
                              R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                                  R"(,"method":"tools/call","params":{"name":"read_file","arguments":{"path":")" + path +
                                  R"("}}})");
        return reply && reply->body.find(expected) != std::string::npos;
    }

    // A tools/call; the reply, if one came.
    std::optional<varn::test::McpReply> call(int id, const std::string& params) const {
        return post(m_session, R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                                   R"(,"method":"tools/call","params":)" + params + "}");
    }

    varn::test::RunningProcess& process() { return *m_process; }
    int port() const { return m_port; }

private:
    std::optional<varn::test::McpReply> post(const std::string& session, const std::string& body) const {
        return varn::test::post_mcp(static_cast<std::uint16_t>(m_port), session, body, std::chrono::seconds(30));
    }

    int m_port = 0;
    std::string m_session;
    std::unique_ptr<varn::test::RunningProcess> m_process;
};

// Stopped by a signal while a client keeps calling, the server answers no
// call it has not recorded, copies every recorded one into the database
// file and ends by that signal. A copy of the file alone, what an operator
// backs up after a stop, verifies with exactly the calls that were answered.
TEST(HttpServeStop, TheDatabaseFileAloneHoldsEveryAnsweredCall) {
    for (int stop_signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(stop_signal));
        TempDir dir;
        dir.write("notes.txt", "kept in the trail\n");
        RunningHttpServer server(dir);
        ASSERT_TRUE(server.ready()) << server.process().wait(std::chrono::seconds(10)).err;
        std::atomic<bool> done{false};
        std::atomic<int> answered{0};
        std::thread client([&] {
            for (int id = 10; !done; ++id) {
                if (server.read_call(id, "notes.txt", "kept in the trail")) ++answered;
                else ::usleep(10 * 1000);
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (answered < 20 && std::chrono::steady_clock::now() < deadline) ::usleep(10 * 1000);
        server.process().send_signal(stop_signal);
        ProcessResult ended = server.process().wait(std::chrono::seconds(60));
        done = true;
        client.join();
        EXPECT_FALSE(ended.timed_out);
        EXPECT_EQ(ended.signal, stop_signal) << ended.err;
        EXPECT_GE(answered, 20);
        EXPECT_EQ(varn::test::records_in_file_alone(dir / "audit.db", dir / "backup"), answered.load());
    }
}

// The processor time the process has used so far, in clock ticks.
long cpu_ticks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// A run still going when the stop's grace ends (ended at once here by a
// second signal) is recorded as failed with a reason that names the stop
// before the process ends, and answered while its connection is there; the
// database file alone holds the record and its chain verifies.
TEST(HttpServeStop, ARunCutByTheStopIsRecordedAndAnswered) {
    TempDir dir;
    RunningHttpServer server(dir);
    ASSERT_TRUE(server.ready()) << server.process().wait(std::chrono::seconds(10)).err;
    const long idle = cpu_ticks(server.process().pid());
    std::optional<varn::test::McpReply> reply;
    std::thread client(
        [&] { reply = server.call(7, R"({"name":"run_code","arguments":{"source":"for (;;) {}"}})"); });
    // The run is going once the server has spent a fifth of a second of
    // processor time; the bound only keeps a broken server from stalling.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cpu_ticks(server.process().pid()) < idle + ::sysconf(_SC_CLK_TCK) / 5 &&
           std::chrono::steady_clock::now() < deadline)
        ::usleep(20 * 1000);
    server.process().send_signal(SIGTERM);
    ::usleep(200 * 1000);
    server.process().send_signal(SIGTERM);
    ProcessResult ended = server.process().wait(std::chrono::seconds(60));
    client.join();
    EXPECT_EQ(ended.signal, SIGTERM) << ended.err;
    EXPECT_NE(ended.err.find("1 call(s) still running are recorded as failed (server_stop)"), std::string::npos)
        << ended.err;
    // The answer is written as the process ends, so a loaded machine may
    // lose it; when it came, it says what happened.
    if (reply.has_value()) {
        EXPECT_NE(reply->body.find("run_code was cut by the server's stop while it ran: it is recorded as failed"),
                  std::string::npos)
            << reply->body;
    }
    EXPECT_EQ(varn::test::records_in_file_alone(dir / "audit.db", dir / "backup"), 1);
    auto log = varn::AuditLog::open((dir / "backup" / "copy.db").string(), std::nullopt, varn::IfMissing::Fail);
    ASSERT_TRUE(log.has_value());
    auto records = log->records();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ((*records)[0].tool, "run_code");
    EXPECT_EQ((*records)[0].decision + "/" + (*records)[0].outcome, "allow/failed");
    EXPECT_EQ((*records)[0].reason, "server_stop:still running when the server stopped");
}

// The text of a tools/call answer's first content item; empty when the
// reply is missing or has none.
std::string call_text(const std::optional<varn::test::McpReply>& reply) {
    if (!reply) return "";
    auto body = json::parse(reply->body);
    if (!body) return "";
    const json::JsonValue::json_pointer text("/result/content/0/text");
    if (!body->contains(text) || !body->at(text).is_string()) return "";
    return body->at(text).get<std::string>();
}

// The open flags of descriptor `fd` of process `pid`, from its fdinfo.
std::optional<long> descriptor_flags(int pid, const std::string& fd) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + fd);
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("flags:")) return std::stol(line.substr(6), nullptr, 8);
    return std::nullopt;
}

// Lets a `cat` of the FIFO at `path` end, if one is reading it: the writer
// held to keep it waiting is closed, or, if none was opened, one is opened
// and closed.
class FifoWriter {
public:
    explicit FifoWriter(fs::path path) : m_path(std::move(path)) {}
    ~FifoWriter() {
        if (m_fd < 0) try_open();
        if (m_fd >= 0) ::close(m_fd);
    }
    // Whether a reader has the FIFO open (it then waits for our end).
    bool try_open() {
        if (m_fd < 0) m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return m_fd >= 0;
    }

private:
    fs::path m_path;
    int m_fd = -1;
};

// A command the server starts over HTTP holds nothing of it: it sees its
// three standard streams only, and once the server has stopped with the
// command still running, the command holds no port of it, so a new server
// binds the same address at once. The store's files are close-on-exec too.
TEST(HttpServeStop, ACommandHoldsNothingOfTheServer) {
    TempDir dir;
    const fs::path fifo = dir / "held.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    FifoWriter writer(fifo);
    // `ls` runs as a child of the shell and lists the shell's descriptors:
    // exactly what the command was given.
    const std::string list_descriptors = "ls /proc/$$/fd; true";
    const std::string hold = "cat held.fifo";
    RunningHttpServer server(dir, {{"VARN_PROFILE", "ops"}, {"VARN_PREAPPROVED", list_descriptors + "," + hold}});
    ASSERT_TRUE(server.ready()) << server.process().wait(std::chrono::seconds(10)).err;
    auto command = [](const std::string& text) {
        return R"({"name":"run_command","arguments":{"command":")" + text + R"("}})";
    };

    EXPECT_EQ(call_text(server.call(2, command(list_descriptors))), "approved + executed. exit code: 0\nstdout:\n0\n1\n2");

    const int pid = server.process().pid();
    int store_files = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error || !target.string().starts_with(dir.path().string())) continue;
        SCOPED_TRACE(target.string());
        ++store_files;
        auto flags = descriptor_flags(pid, entry.path().filename().string());
        ASSERT_TRUE(flags);
        EXPECT_NE(*flags & O_CLOEXEC, 0);
    }
    EXPECT_GE(store_files, 1);  // the database at least, and its log and index while they are open

    std::optional<varn::test::McpReply> held;
    std::thread caller([&] { held = server.call(3, command(hold)); });
    // The command is running once the FIFO has its reader; the bound only
    // keeps a broken server from stalling the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!writer.try_open() && std::chrono::steady_clock::now() < deadline) ::usleep(10 * 1000);
    ASSERT_TRUE(writer.try_open());
    // A second signal cuts the stop's grace short; should the two merge into
    // one, the stop only takes its full grace.
    server.process().send_signal(SIGTERM);
    ::usleep(200 * 1000);
    server.process().send_signal(SIGTERM);
    ProcessResult ended = server.process().wait(std::chrono::seconds(60));
    caller.join();
    EXPECT_EQ(ended.signal, SIGTERM) << ended.err;

    // Bound as the server binds it; the command, still waiting on the FIFO,
    // must not be listening there.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const int reuse = 1;
    ASSERT_EQ(::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(listener, 8), 0) << std::strerror(errno);
    ::close(listener);
}

// A server that keeps running copies its log into the database file once
// the calls pause, so the file alone soon holds every call.
TEST(HttpServeStop, AnIdleServerCatchesTheDatabaseFileUp) {
    constexpr int k_calls = 12;
    TempDir dir;
    dir.write("notes.txt", "idle now\n");
    RunningHttpServer server(dir);
    ASSERT_TRUE(server.ready()) << server.process().wait(std::chrono::seconds(10)).err;
    for (int i = 0; i < k_calls; ++i) ASSERT_TRUE(server.read_call(10 + i, "notes.txt", "idle now"));
    // Polled with a generous bound: the bound only keeps a broken server
    // from stalling the suite.
    std::int64_t held = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (held != k_calls && std::chrono::steady_clock::now() < deadline) {
        ::usleep(200 * 1000);
        held = varn::test::records_in_file_alone(dir / "audit.db", dir / "backup");
    }
    EXPECT_EQ(held, k_calls);
    server.process().send_signal(SIGTERM);
    EXPECT_EQ(server.process().wait(std::chrono::seconds(30)).signal, SIGTERM);
}

}  // namespace
