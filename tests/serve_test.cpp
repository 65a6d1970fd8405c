// `varn serve` as a child process over its standard streams: the start-up
// notices and their order, the refusals that stop start-up, the handshake
// and tool answers byte for byte, how sessions end, and the audit records
// the calls leave behind.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audit.hpp"
#include "error.hpp"
#include "role_policy.hpp"
#include "support/audit_support.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace varn {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::TempDir;
using test::lines_of;
using Env = std::map<std::string, std::optional<std::string>>;

const std::string k_init =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";
const std::string k_initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
const std::string k_handshake = k_init + "\n" + k_initialized + "\n";

const std::string k_init_answer =
    R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"list_changed":false}},"instructions":"Varn governs every tool call: deny-by-default capability gating with a tamper-evident audit trail. Allowed calls are executed and recorded; denied calls are refused and recorded.","protocolVersion":"2025-11-25","serverInfo":{"name":"varn","version":"0.1.0"}}})";

const std::string k_tools_list_answer =
    R"({"id":2,"jsonrpc":"2.0","result":{"tools":[)"
    R"({"description":"Read a file within the workspace.","inputSchema":{"properties":{"path":{"type":"string"}},"required":["path"],"type":"object"},"name":"read_file"},)"
    R"({"description":"Write a file within the workspace.","inputSchema":{"properties":{"content":{"type":"string"},"path":{"type":"string"}},"required":["path","content"],"type":"object"},"name":"write_file"},)"
    R"({"description":"Fetch a URL (subject to the egress allowlist).","inputSchema":{"properties":{"url":{"type":"string"}},"required":["url"],"type":"object"},"name":"http_fetch"},)"
    R"({"description":"Execute a code snippet in the memory-safe sandbox.","inputSchema":{"properties":{"language":{"type":"string"},"source":{"type":"string"}},"required":["language","source"],"type":"object"},"name":"run_code"},)"
    R"({"description":"Run a shell command (gated; requires explicit approval).","inputSchema":{"properties":{"command":{"type":"string"}},"required":["command"],"type":"object"},"name":"run_command"}]}})";

const std::string k_reviewer_line =
    "varn: capability profile 'reviewer' — read-only + sandboxed compute; no writes, no network, no shell";
const std::string k_ops_line =
    "varn: capability profile 'ops' — full toolset; network egress-allowlisted, shell behind human approval";
const std::string k_unkeyed_line =
    "varn: audit log is UNKEYED — tamper-evident against casual edits only. Set VARN_AUDIT_KEY (hex, ≥16 bytes) or "
    "VARN_AUDIT_KEY_FILE for a forgery-resistant keyed chain.";
const std::string k_closed_before_initialize = R"(Error: Protocol { reason: "peer closed before initialize" })";
const std::string k_key_hex = "00112233445566778899aabbccddeeff";

std::string call_line(int id, const std::string& tool, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
           R"(","arguments":)" + arguments + "}}";
}

// A workspace with one small file, and an audit database beside it.
struct Site {
    TempDir dir;
    std::filesystem::path workspace;
    std::filesystem::path db;

    Site() : workspace(dir / "ws"), db(dir / "audit.db") { dir.write("ws/notes.txt", "hello\n"); }

    Env env(Env more = {}) const {
        Env env{{"VARN_WORKSPACE", workspace.string()}, {"VARN_AUDIT_DB", db.string()}};
        for (auto& [k, v] : more) env[k] = v;
        return env;
    }

    ProcessResult serve(const std::string& input, Env more = {}, std::vector<std::string> args = {"serve"}) const {
        return test::run_varn(ProcessOptions{.args = std::move(args), .env = env(std::move(more)), .input = input,
                                             .cwd = dir.path().string()});
    }

    std::vector<AuditRecord> records() const {
        auto log = AuditLog::open(db.string(), std::nullopt);
        EXPECT_TRUE(log) << (log ? "" : log.error().diagnostic());
        if (!log) return {};
        auto rows = log->records();
        EXPECT_TRUE(rows);
        return rows ? *rows : std::vector<AuditRecord>{};
    }
};

// Start-up notices: each row runs serve with an input that ends at once, so
// standard error holds the notices and then the handshake error.
TEST(Serve, StartUpNoticesInOrder) {
    Site site;
    const auto policy = site.dir.write("policy.json", R"({"roles": {"qa": ["fs.read"], "dev": ["fs.read", "fs.write"]}})");
    const std::string policy_line = "varn: operator policy file loaded — 2 custom role(s): dev, qa";
    const std::string ceiling_line =
        "varn: deployment ceiling — every authenticated caller capped at 'builder' (VARN_MAX_PROFILE).";
    struct Row {
        std::string name;
        Env env;
        std::vector<std::string> notices;
    };
    const std::vector<Row> rows = {
        {"nothing set", {}, {k_reviewer_line, k_unkeyed_line}},
        {"profile with blanks and capitals", {{"VARN_PROFILE", "  OPS \t"}}, {k_ops_line, k_unkeyed_line}},
        {"unknown profile",
         {{"VARN_PROFILE", " admin "}},
         {"varn: unknown profile 'admin', falling back to 'reviewer'", k_reviewer_line, k_unkeyed_line}},
        {"blank profile", {{"VARN_PROFILE", "   "}}, {k_reviewer_line, k_unkeyed_line}},
        {"keyed audit log", {{"VARN_AUDIT_KEY", k_key_hex}}, {k_reviewer_line}},
        {"ceiling", {{"VARN_MAX_PROFILE", " Builder "}}, {k_reviewer_line, k_unkeyed_line, ceiling_line}},
        {"profile above the ceiling",
         {{"VARN_PROFILE", "ops"}, {"VARN_MAX_PROFILE", "builder"}},
         {"varn: VARN_PROFILE 'ops' is above the deployment ceiling 'builder' (VARN_MAX_PROFILE) — using 'builder'",
          "varn: capability profile 'builder' — read/write + sandboxed compute; no network, no shell", k_unkeyed_line,
          ceiling_line}},
        {"profile at the ceiling", {{"VARN_PROFILE", "ops"}, {"VARN_MAX_PROFILE", "ops"}},
         {k_ops_line, k_unkeyed_line,
          "varn: deployment ceiling — every authenticated caller capped at 'ops' (VARN_MAX_PROFILE)."}},
        {"blank ceiling", {{"VARN_MAX_PROFILE", "  "}}, {k_reviewer_line, k_unkeyed_line}},
        {"blank policy file", {{"VARN_POLICY_FILE", "  "}}, {k_reviewer_line, k_unkeyed_line}},
        {"policy file with blanks around its path",
         {{"VARN_POLICY_FILE", " " + policy.string() + " "}},
         {k_reviewer_line, k_unkeyed_line, policy_line}},
        {"every warning",
         {{"VARN_PROFILE", "admin"},
          {"VARN_AUDIT_KEY", "not hex"},
          {"VARN_MAX_PROFILE", "root"},
          {"VARN_POLICY_FILE", policy.string()}},
         {"varn: unknown profile 'admin', falling back to 'reviewer'", k_reviewer_line,
          "varn: VARN_AUDIT_KEY is not valid hex; ignoring", k_unkeyed_line,
          "varn: unknown VARN_MAX_PROFILE 'root' — ignoring (no ceiling)", policy_line}},
        {"ceiling before policy",
         {{"VARN_MAX_PROFILE", "builder"}, {"VARN_POLICY_FILE", policy.string()}},
         {k_reviewer_line, k_unkeyed_line, ceiling_line, policy_line}},
        // Not read on the standard streams.
        {"blank HTTP address, TLS and auth set",
         {{"VARN_HTTP_ADDR", "  "}, {"VARN_TLS_CERT", ""}, {"VARN_AUTH_JWKS_URL", "x"}, {"VARN_HTTP_MODE", "websocket"}},
         {k_reviewer_line, k_unkeyed_line}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh database each time: a keyed row would lock it to its key.
        std::filesystem::remove(site.db);
        Env env = row.env;
        env["VARN_AUDIT_DB"] = (site.dir / (row.name + ".db")).string();
        auto run = site.serve("", env);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        std::vector<std::string> expected = row.notices;
        expected.push_back(k_closed_before_initialize);
        EXPECT_EQ(lines_of(run.err), expected);
    }
}

TEST(Serve, DefaultAuditDatabaseIsInTheCurrentDirectory) {
    Site site;
    auto run = site.serve(k_handshake, {{"VARN_AUDIT_DB", std::nullopt}, {"VARN_WORKSPACE", std::nullopt}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(site.dir / "varn-audit.db"));
    EXPECT_FALSE(std::filesystem::exists(site.db));
}

// Start-up failures stop before serving, after whatever was printed so far.
TEST(Serve, StartUpFailsClosed) {
    Site site;
    const auto missing_dir_db = site.dir / "no-such-dir" / "audit.db";
    const auto keyed_db = site.dir / "keyed.db";
    {
        auto keyed = AuditLog::open(keyed_db.string(), Bytes(16, 0x42));
        ASSERT_TRUE(keyed);
    }
    const auto bad_policy = site.dir.write("bad.json", R"({"roles": {"x": ["FS.READ"]}})");
    const auto empty_policy = site.dir.write("empty.json", R"({"roles": {}})");
    auto store_error = [](const std::filesystem::path& db) {
        auto log = AuditLog::open(db.string(), std::nullopt);
        return log ? std::string("opened") : "Error: " + log.error().diagnostic();
    };
    const std::string no_such_file = "Error: os error 2 (NotFound): No such file or directory";
    struct Row {
        std::string name;
        Env env;
        std::vector<std::string> err;
    };
    const std::vector<Row> rows = {
        {"audit store in a missing directory",
         {{"VARN_AUDIT_DB", missing_dir_db.string()}},
         {k_reviewer_line, store_error(missing_dir_db)}},
        {"keyed store without its key", {{"VARN_AUDIT_DB", keyed_db.string()}}, {k_reviewer_line, store_error(keyed_db)}},
        {"empty workspace", {{"VARN_WORKSPACE", ""}}, {k_reviewer_line, k_unkeyed_line, no_such_file}},
        {"missing workspace",
         {{"VARN_WORKSPACE", (site.dir / "nowhere").string()}},
         {k_reviewer_line, k_unkeyed_line, no_such_file}},
        {"policy with an unknown capability",
         {{"VARN_POLICY_FILE", bad_policy.string()}, {"VARN_MAX_PROFILE", "ops"}},
         {k_reviewer_line, k_unkeyed_line,
          "varn: deployment ceiling — every authenticated caller capped at 'ops' (VARN_MAX_PROFILE).",
          R"(Error: "VARN_POLICY_FILE: role \"x\": unknown capability \"FS.READ\"")"}},
        {"policy without roles",
         {{"VARN_POLICY_FILE", empty_policy.string()}},
         {k_reviewer_line, k_unkeyed_line, R"(Error: "VARN_POLICY_FILE: policy file defines no roles")"}},
        {"missing policy file",
         {{"VARN_POLICY_FILE", (site.dir / "none.json").string()}},
         {k_reviewer_line, k_unkeyed_line,
          "Error: " + Error::plain("VARN_POLICY_FILE: " + RolePolicy::parse((site.dir / "none.json").string()).error())
                          .diagnostic()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Input that would be served if start-up went on.
        auto run = site.serve(k_handshake + call_line(2, "read_file", R"({"path":"notes.txt"})") + "\n", row.env);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lines_of(run.err), row.err);
    }
    EXPECT_TRUE(site.records().empty());
}

// A complete session: handshake, the tool list, an allowed and a denied call,
// then the client ends its input.
TEST(Serve, SessionAnswersByteForByte) {
    Site site;
    const std::string input = k_handshake + R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n" +
                              call_line(3, "read_file", R"({"path":"notes.txt"})") + "\n" +
                              call_line(4, "write_file", R"({"path":"out.txt","content":"x"})") + "\n" +
                              R"({"jsonrpc":"2.0","id":"p","method":"ping"})" "\n" +
                              R"({"jsonrpc":"2.0","id":"r","method":"resources/list"})" "\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"serve"}, {}, {"serve", "ignored"}}) {
        SCOPED_TRACE(args.empty() ? "no command" : args.back());
        std::filesystem::remove(site.db);
        auto run = site.serve(input, {}, args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(lines_of(run.err), (std::vector<std::string>{k_reviewer_line, k_unkeyed_line}));
        EXPECT_EQ(lines_of(run.out),
                  (std::vector<std::string>{
                      k_init_answer,
                      k_tools_list_answer,
                      R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"hello\n","type":"text"}]}})",
                      R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"denied: write_file — missing_capability:fs.write","type":"text"}],"isError":true}})",
                      R"({"id":"p","jsonrpc":"2.0","result":{}})",
                      R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"resources/list"},"message":"unknown method: \"resources/list\""},"id":"r","jsonrpc":"2.0"})",
                  }));
        EXPECT_FALSE(std::filesystem::exists(site.workspace / "out.txt"));

        auto records = site.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].tool, "read_file");
        EXPECT_EQ(records[0].decision, "allow");
        EXPECT_EQ(records[0].outcome, "executed");
        EXPECT_EQ(records[1].tool, "write_file");
        EXPECT_EQ(records[1].decision, "deny");
        EXPECT_EQ(records[1].outcome, "denied");
        EXPECT_EQ(records[1].reason, "missing_capability:fs.write");
    }
}

// How the input is cut into lines, and how the session ends.
TEST(Serve, InputLinesAndEndings) {
    Site site;
    const std::string read_call = call_line(2, "read_file", R"({"path":"notes.txt"})");
    const std::string read_answer = R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"hello\n","type":"text"}]}})";
    auto oversized_answer = [](const std::string& id) {
        return R"({"error":{"code":-32700,"data":{"kind":"MalformedFrame"},"message":"malformed frame"},"id":)" + id +
               R"(,"jsonrpc":"2.0"})";
    };
    struct Row {
        std::string name;
        std::string input;
        int exit_code;
        std::vector<std::string> out;
        std::string error;  // the last line of standard error; empty for none
    };
    const std::vector<Row> rows = {
        {"end of input at once", "", 1, {}, k_closed_before_initialize},
        {"end of input after initialize", k_init + "\n", 1, {k_init_answer},
         R"(Error: Protocol { reason: "peer closed before notifications/initialized" })"},
        {"carriage returns and blank lines", "\r\n\n" + k_init + "\r\n\r\n" + k_initialized + "\r\r\n" + read_call + "\r\n\n",
         0, {k_init_answer, read_answer}, ""},
        {"last line without a line feed", k_handshake + read_call, 0, {k_init_answer, read_answer}, ""},
        {"not JSON after the handshake", k_handshake + "{oops\n" + read_call + "\n", 1, {k_init_answer},
         "Error: Transport(MalformedFrame)"},
        {"not JSON first", "hello\n", 1, {}, "Error: Transport(MalformedFrame)"},
        {"a line of blanks", k_handshake + "   \n", 1, {k_init_answer}, "Error: Transport(MalformedFrame)"},
        {"unknown method", k_handshake + R"({"jsonrpc":"2.0","id":9,"method":"tools/nope"})" "\n" + read_call + "\n", 0,
         {k_init_answer,
          R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"tools/nope"},"message":"unknown method: \"tools/nope\""},"id":9,"jsonrpc":"2.0"})",
          read_answer},
         ""},
        {"unknown method before the handshake",
         R"({"jsonrpc":"2.0","method":"notifications/x"})" "\n" R"({"jsonrpc":"2.0","id":0,"method":"x"})" "\n" +
             k_handshake + read_call + "\n",
         0,
         {R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"x"},"message":"unknown method: \"x\""},"id":0,"jsonrpc":"2.0"})",
          k_init_answer, read_answer},
         ""},
        {"unknown method with an identifier that cannot be read",
         k_handshake + R"({"jsonrpc":"2.0","id":{},"method":"tools/nope"})" "\n" + read_call + "\n", 1, {k_init_answer},
         R"(Error: Transport(UnknownMethod { name: "tools/nope" }))"},
        {"not UTF-8", k_handshake + "{\"x\":\"\xc3\x28\"}\n", 1, {k_init_answer},
         R"(Error: Transport(Transport { reason: "read_line: stream did not contain valid UTF-8" }))"},
        // Past the frame limit: answered with the transport's error, with
        // the request's id when it can be read, and the session goes on.
        {"a line over the frame limit", k_handshake + std::string(4 * 1024 * 1024 + 1, ' ') + "\n" + read_call + "\n", 0,
         {k_init_answer, oversized_answer("null"), read_answer}, ""},
        {"a call over the frame limit",
         k_handshake + call_line(5, "run_code", R"({"source":")" + std::string(4 * 1024 * 1024, '1') + R"("})") + "\n" +
             read_call + "\n",
         0, {k_init_answer, oversized_answer("5"), read_answer}, ""},
        {"first frame not initialize", R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n", 1, {},
         R"(Error: Protocol { reason: "first frame must be initialize, got ping" })"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto run = site.serve(row.input);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_code, row.exit_code);
        EXPECT_EQ(lines_of(run.out), row.out);
        auto err = lines_of(run.err);
        ASSERT_GE(err.size(), 2u);
        if (row.error.empty()) EXPECT_EQ(err.size(), 2u) << run.err;
        else EXPECT_EQ(err.back(), row.error);
    }
}

// A client announces what the server does not act on, or asks for what it
// does not serve: the request is answered with the error a method the gate
// refuses gets, the notifications with nothing, and the session goes on.
// A line that is not JSON-RPC still ends it.
TEST(Serve, UnknownMethodsLeaveTheSessionGoingOn) {
    Site site;
    auto tools_list = [](int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/list"})"; };
    auto tools_list_answer = [](int id) {
        return R"({"id":)" + std::to_string(id) + k_tools_list_answer.substr(std::string_view(R"({"id":2)").size());
    };
    const std::string input = k_handshake +                                                      //
                              R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})" "\n" +  //
                              tools_list(2) + "\n" +                                              //
                              R"({"jsonrpc":"2.0","method":"notifications/varn/unheard_of","params":{"a":1}})" "\n" +
                              tools_list(3) + "\n" +                                              //
                              R"({"jsonrpc":"2.0","id":"u","method":"completion/complete","params":{}})" "\n" +
                              tools_list(4) + "\n" +                                              //
                              "not json\n" +                                                      //
                              tools_list(5) + "\n";
    auto run = site.serve(input);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(lines_of(run.out),
              (std::vector<std::string>{
                  k_init_answer,
                  tools_list_answer(2),
                  tools_list_answer(3),
                  R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"completion/complete"},"message":"unknown method: \"completion/complete\""},"id":"u","jsonrpc":"2.0"})",
                  tools_list_answer(4),
              }));
    EXPECT_EQ(lines_of(run.err).back(), "Error: Transport(MalformedFrame)");
    EXPECT_TRUE(site.records().empty());
}

// A command starts with its three standard streams and nothing else of the
// gate's: not even a descriptor the gate did not open itself, such as one
// its parent left open (or a library opened) without close-on-exec.
TEST(Serve, ACommandStartsWithTheStandardStreamsOnly) {
    Site site;
    // `ls` runs as a child of the shell and lists the shell's descriptors:
    // exactly what the command was given.
    const std::string command = "ls /proc/$$/fd; true";
    const int inherited = ::open("/dev/null", O_RDONLY);  // left to varn on purpose
    ASSERT_GE(inherited, 3);
    auto run = site.serve(k_handshake + call_line(2, "run_command", R"({"command":")" + command + R"("})") + "\n",
                          {{"VARN_PROFILE", "ops"}, {"VARN_PREAPPROVED", command}});
    ::close(inherited);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(lines_of(run.out),
              (std::vector<std::string>{
                  k_init_answer,
                  R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"approved + executed. exit code: 0\nstdout:\n0\n1\n2","type":"text"}]}})",
              }));
}

// Many calls written at once, as a pipelining client does: every one is
// answered in order and every one is in the audit trail.
TEST(Serve, PipelinedCallsAreAllAnsweredAndRecorded) {
    Site site;
    const int calls = 300;
    std::string input = k_handshake;
    for (int i = 0; i < calls; ++i) {
        const bool denied = i % 3 == 2;
        input += call_line(100 + i, denied ? "run_command" : "read_file",
                           denied ? R"({"command":"ls"})" : R"({"path":"notes.txt"})") +
                 "\n";
    }
    auto run = site.serve(input);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto out = lines_of(run.out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(calls + 1));
    for (int i = 0; i < calls; ++i)
        ASSERT_TRUE(out[i + 1].starts_with(R"({"id":)" + std::to_string(100 + i) + ",")) << out[i + 1];
    auto records = site.records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(calls));
    for (int i = 0; i < calls; ++i) EXPECT_EQ(records[i].decision, i % 3 == 2 ? "deny" : "allow") << i;
    auto log = AuditLog::open(site.db.string(), std::nullopt);
    ASSERT_TRUE(log);
    auto verified = log->verify();
    ASSERT_TRUE(verified);
    EXPECT_EQ(*verified, calls);
}

// A pre-approved command reads the gate's own environment block through
// /proc: the audit and anchor secrets are gone from it, while the gate still
// keys its chain with the audit key it read at start-up.
TEST(Serve, ChildCannotReadTheSecretsFromTheGateEnvironment) {
    Site site;
    const std::string anchor_hex(64, 'a');
    auto audit_key_file = site.dir.write("audit.key", "0123456789abcdef-key-file-bytes");
    auto anchor_key_file = site.dir.write("anchor.key", std::string(32, 'z'));
    const std::string command = "cat /proc/$PPID/environ";
    auto run = site.serve(k_handshake + call_line(2, "run_command", R"({"command":")" + command + R"("})") + "\n",
                          {{"VARN_PROFILE", "ops"},
                           {"VARN_PREAPPROVED", command},
                           {"VARN_AUDIT_KEY", k_key_hex},
                           {"VARN_AUDIT_KEY_FILE", audit_key_file.string()},
                           {"VARN_ANCHOR_KEY", anchor_hex},
                           {"VARN_ANCHOR_KEY_FILE", anchor_key_file.string()}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto out = lines_of(run.out);
    ASSERT_EQ(out.size(), 2u) << run.out;
    // Without /proc access (another user) the command fails; as the same
    // privileged user it reads the block, which must hold no secret.
    if (out[1].find("exit code: 0") != std::string::npos) {
        EXPECT_NE(out[1].find("VARN_WORKSPACE=" + site.workspace.string()), std::string::npos) << out[1];
    }
    for (const std::string& secret : {k_key_hex, anchor_hex, audit_key_file.string(), anchor_key_file.string()})
        EXPECT_EQ(out[1].find(secret), std::string::npos) << secret << " in " << out[1];

    auto keyed = AuditLog::open(site.db.string(), *from_hex(k_key_hex));
    ASSERT_TRUE(keyed) << keyed.error().message();
    EXPECT_EQ(keyed->verify().value_or(-1), 1);
}

// Runs serve with the given descriptors as its standard input and output,
// with SIGPIPE at its default whatever this process does with it, and
// collects standard error.
struct DirectRun {
    int exit_code = -1;
    int signal = 0;
    std::string err;
};

DirectRun run_serve_direct(const Site& site, int in_fd, int out_fd) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("VARN_")) env_strings.emplace_back(*e);
    for (const auto& [k, v] : site.env()) env_strings.push_back(k + "=" + *v);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string binary = test::varn_binary();
    char serve_word[] = "serve";
    char* argv[] = {const_cast<char*>(binary.c_str()), serve_word, nullptr};

    int err_pipe[2];
    if (pipe2(err_pipe, O_CLOEXEC) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_pipe[1], 2);
        execve(binary.c_str(), argv, envp.data());
        _exit(127);
    }
    close(err_pipe[1]);
    DirectRun result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{err_pipe[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
            kill(pid, SIGKILL);
            result.err += "<timed out>";
            break;
        }
        ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
        if (n > 0) result.err.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Standard input is a regular file here, which only a reading thread can
// follow; standard output is a pipe that nobody reads any more, so the first
// answer fails to be written and the session ends with that error.
TEST(Serve, ClosedStandardOutputEndsTheSession) {
    Site site;
    const auto input = site.dir.write("input.jsonl", k_handshake);
    int in_fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in_fd, 0);
    int out_pipe[2];
    ASSERT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    close(out_pipe[0]);
    auto run = run_serve_direct(site, in_fd, out_pipe[1]);
    close(in_fd);
    close(out_pipe[1]);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(lines_of(run.err),
              (std::vector<std::string>{k_reviewer_line, k_unkeyed_line,
                                        R"#(Error: Transport(Transport { reason: "write_all: Broken pipe (os error 32)" }))#"}));
}

TEST(Serve, RegularFileAsStandardInput) {
    Site site;
    const auto input =
        site.dir.write("input.jsonl", k_handshake + call_line(2, "read_file", R"({"path":"notes.txt"})") + "\n");
    const auto output = site.dir / "output.jsonl";
    int in_fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(in_fd, 0);
    ASSERT_GE(out_fd, 0);
    auto run = run_serve_direct(site, in_fd, out_fd);
    close(in_fd);
    close(out_fd);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(test::read_file(output),
              k_init_answer + "\n" +
                  R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"hello\n","type":"text"}]}})" "\n");
}

// However the server ends, at the end of its input or stopped by SIGTERM or
// SIGINT while its input is still open, the database file alone holds every
// call it answered; stopped by a signal, it ends by that signal.
TEST(Serve, EveryEndLeavesTheCallsInTheDatabaseFile) {
    constexpr int k_calls = 3;
    for (int stop_signal : {0, SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop_signal == 0 ? "end of input" : strsignal(stop_signal));
        Site site;
        std::string input = k_handshake;
        for (int i = 0; i < k_calls; ++i) input += call_line(2 + i, "read_file", R"({"path":"notes.txt"})") + "\n";
        test::RunningProcess server(test::varn_binary(), ProcessOptions{.args = {"serve"},
                                                                        .env = site.env(),
                                                                        .input = input,
                                                                        .cwd = site.dir.path().string()});
        // The initialize answer and one per call.
        ASSERT_TRUE(server.read_until([](const ProcessResult& r) { return lines_of(r.out).size() == 1 + k_calls; },
                                      std::chrono::seconds(30)));
        if (stop_signal != 0) {
            server.send_signal(stop_signal);
            // The stop runs with the input still open: wait closes it, and
            // an end of input racing the signal would be another way out.
            server.read_until([](const ProcessResult&) { return false; }, std::chrono::seconds(30));
        }
        ProcessResult ended = server.wait(std::chrono::seconds(30));
        EXPECT_FALSE(ended.timed_out);
        if (stop_signal != 0) {
            EXPECT_EQ(ended.signal, stop_signal) << ended.err;
        } else {
            EXPECT_EQ(ended.exit_code, 0) << ended.err;
        }
        EXPECT_EQ(test::records_in_file_alone(site.db, site.dir / "backup"), k_calls);
    }
}

// A reader that keeps the write-ahead log busy (the sqlite3 shell in a read
// transaction) does not hold the server's end: its checkpoint gives up
// within about a second, not the 30 s a writer ahead may take, says that the
// newest records stay in the log, and they are there.
TEST(Serve, AReaderAtTheEndLeavesTheRecordsInTheLog) {
    Site site;
    ASSERT_TRUE(AuditLog::open(site.db.string(), std::nullopt).has_value());
    test::RunningProcess reader("/usr/bin/sqlite3",
                                ProcessOptions{.args = {site.db.string()}, .input = "BEGIN;\nSELECT count(*) FROM audit;\n"});
    ASSERT_TRUE(reader.read_until([](const ProcessResult& r) { return r.out == "0\n"; }, std::chrono::seconds(30)));
    const auto started = std::chrono::steady_clock::now();
    ProcessResult r = site.serve(k_handshake + call_line(2, "read_file", R"({"path":"notes.txt"})") + "\n");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.ends_with("varn: could not copy the audit log into " + site.db.string() +
                                " (database is locked); its newest records stay in " + site.db.string() + "-wal\n"))
        << r.err;
    EXPECT_LT(took, std::chrono::seconds(10));
    reader.wait(std::chrono::seconds(30));
    EXPECT_EQ(site.records().size(), 1u);
}

// A call that outlasts the grace period does not hold the stop up: the
// server records it as failed and cut by the stop, says so, copies what it
// recorded into the database file and ends by the signal.
TEST(Serve, AStuckCallDoesNotHoldTheStopUp) {
    Site site;
    const std::string command = "echo $$ > started; exec sleep 60";
    const std::string input = k_handshake + call_line(2, "read_file", R"({"path":"notes.txt"})") + "\n" +
                              call_line(3, "run_command", R"({"command":")" + command + R"("})") + "\n";
    test::RunningProcess server(test::varn_binary(),
                                ProcessOptions{.args = {"serve"},
                                               .env = site.env({{"VARN_PROFILE", "ops"}, {"VARN_PREAPPROVED", command}}),
                                               .input = input,
                                               .cwd = site.dir.path().string()});
    // The command has started once it has written its process id.
    const auto started = site.workspace / "started";
    std::string sleeper;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sleeper.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        ::usleep(20 * 1000);
        if (std::filesystem::exists(started)) sleeper = test::read_file(started);
    }
    ASSERT_NE(sleeper.find('\n'), std::string::npos);
    server.send_signal(SIGTERM);
    ProcessResult ended = server.wait(std::chrono::seconds(60));
    ::kill(std::stoi(sleeper), SIGKILL);
    EXPECT_FALSE(ended.timed_out);
    EXPECT_EQ(ended.signal, SIGTERM);
    EXPECT_NE(ended.err.find("varn: stopping; 1 call(s) still running are recorded as failed (server_stop)\n"),
              std::string::npos)
        << ended.err;
    EXPECT_EQ(ended.err.find("not recorded"), std::string::npos) << ended.err;
    ASSERT_EQ(test::records_in_file_alone(site.db, site.dir / "backup"), 2);
    auto log = AuditLog::open((site.dir / "backup" / "copy.db").string(), std::nullopt, IfMissing::Fail);
    ASSERT_TRUE(log.has_value());
    auto records = log->records();
    ASSERT_TRUE(records.has_value());
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1].tool, "run_command");
    EXPECT_EQ((*records)[1].decision + "/" + (*records)[1].outcome, "allow/failed");
    EXPECT_EQ((*records)[1].reason, "server_stop:still running when the server stopped");
}

// With the trail in the workspace, write_file refuses the rollback journal
// SQLite would act on at the next open, as it refuses the database, and the
// refusal is recorded.
TEST(Serve, TheRollbackJournalIsNotWritable) {
    Site site;
    const std::string db = (site.workspace / "varn-audit.db").string();
    auto run = site.serve(k_handshake + call_line(2, "write_file", R"({"path":"varn-audit.db-journal","content":"x"})") +
                              "\n",
                          {{"VARN_PROFILE", "builder"}, {"VARN_AUDIT_DB", db}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto out = lines_of(run.out);
    ASSERT_EQ(out.size(), 2u) << run.out;
    EXPECT_NE(out[1].find("write_file 'varn-audit.db-journal': denied (workspace containment): the gate's own audit "
                          "trail file varn-audit.db-journal is not writable: varn-audit.db-journal"),
              std::string::npos)
        << out[1];
    EXPECT_FALSE(std::filesystem::exists(db + "-journal"));
    auto log = AuditLog::open(db, std::nullopt, IfMissing::Fail);
    ASSERT_TRUE(log);
    auto rows = log->records();
    ASSERT_TRUE(rows && rows->size() == 1u);
    EXPECT_EQ((*rows)[0].outcome, "contained");
}

}  // namespace
}  // namespace varn
