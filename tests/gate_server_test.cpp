// The tools/call pipeline of the gate: every outcome path, what is recorded,
// what is pushed, and the tools behind it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "approvers.hpp"
#include "audit.hpp"
#include "gate_server.hpp"
#include "interpreter/cpu_limit_setting.hpp"
#include "json/json.hpp"
#include "json/text.hpp"
#include "mcp/http_transport.hpp"
#include "mcp/session_table.hpp"
#include "mcp/worker_pool.hpp"
#include "role_policy.hpp"
#include "serve.hpp"
#include "support/audit_support.hpp"
#include "support/mcp_post.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "tool_registry.hpp"
#include "tools.hpp"

namespace {

namespace fs = std::filesystem;
using json::JsonValue;
using varn::test::TempDir;

// Keeps each pushed notification in arrival order. push() takes the lock because calls may come
// from several threads; the tests read `pushes` without it, after the calls that fill it have
// returned.
class RecordingSink : public varn::NotificationSink {
public:
    void push(const std::string& session_id, mcp::McpMethod method, JsonValue params) override {
        std::lock_guard lock(m);
        pushes.push_back({session_id, method, std::move(params)});
    }
    struct Push {
        std::string session;
        mcp::McpMethod method;
        JsonValue params;
    };
    std::mutex m;
    std::vector<Push> pushes;
};

// A two-state stand-in for a chart: "go" moves a -> b, "loop" stays,
// "break" fails after moving to "broken".
class FakeWorkflow : public varn::Workflow {
public:
    std::string current_state_name() const override { return state; }
    bool fire(std::string_view event) override {
        // An event that fits no case, such as read_file, returns true and leaves the state alone.
        // The return value by itself therefore does not say whether a step was sanctioned; the
        // gate also has to see whether the state moved.
        if (event == "go" && state == "a") state = "b";
        if (event == "break") {
            state = "broken";
            return false;
        }
        return true;
    }
    std::string state = "a";
};

// The defaults describe a cautious gate: reviewer capabilities, an approver that accepts no
// command, and no hosts to reach. The unique_ptr makes the struct move-only, which is why the
// tests hand it over with std::move.
struct GateOptions {
    const varn::Profile* profile = &varn::Profile::reviewer();
    std::unique_ptr<varn::Approver> approver = std::make_unique<varn::NoApprover>();
    std::vector<std::string> egress_hosts;
};

// The engine's CPU limit lifted for as long as it lives.
class CpuLimitLifted {
public:
    CpuLimitLifted() { js::set_cpu_limit_use(js::CpuLimitUse::Lifted); }
    ~CpuLimitLifted() { js::set_cpu_limit_use(js::CpuLimitUse::AsGiven); }
    // Copying is ruled out because the destructor of a copy would switch the limit back on while
    // the first object still needs it lifted.
    CpuLimitLifted(const CpuLimitLifted&) = delete;
    CpuLimitLifted& operator=(const CpuLimitLifted&) = delete;
};

class Gate : public testing::Test {
protected:
    // Each test calls this first, since `gate` is null until then. The log goes into the gateway
    // and the gateway into the server, so later access to either goes through `gate`.
    void build(GateOptions options = {}) {
        auto log = varn::AuditLog::open((dir / "audit.db").string(), std::nullopt);
        ASSERT_TRUE(log) << log.error().display();
        auto gateway = std::make_unique<varn::Gateway>(options.profile->capability_set(), std::move(*log));
        auto tools = varn::tool_descriptors();
        // Registration tells the gateway which capabilities each tool needs. It has to come before
        // the list is moved into the server, because the loop reads that same list.
        for (const auto& t : tools) gateway->register_tool(t.name, t.capabilities);
        fs::create_directories(dir / "ws");
        // canonical() requires an existing path, so the folder is created first. The resolved path
        // also keeps links above the temporary folder out of the comparisons.
        workspace = fs::canonical(dir / "ws");
        gate = std::make_shared<varn::GateServer>(std::move(gateway), std::move(tools), workspace,
                                                  varn::EgressPolicy(options.egress_hosts), std::move(options.approver));
    }

    // Separates two kinds of failure. A refused or failed tool call is still a value, marked with
    // isError; the error side holds protocol faults such as bad parameters or a failed audit
    // write. The default context has neither a session nor an identity.
    std::expected<JsonValue, mcp::McpWireError> call(const std::string& tool, JsonValue arguments = JsonValue::object(),
                                                     mcp::RequestContext context = {}) {
        return gate->handle_request_for(context, mcp::McpMethod::ToolsCall,
                                        JsonValue{{"name", tool}, {"arguments", std::move(arguments)}});
    }

    static std::string text_of(const JsonValue& result) { return result["content"][0]["text"].get<std::string>(); }
    // A missing isError means success, so its presence is tested before it is read.
    static bool is_error(const JsonValue& result) { return result.contains("isError") && result["isError"].get<bool>(); }

    // Reads the trail through a second connection to the same database file, so a test sees what
    // was really stored. A failed read gives an empty list, which then shows up as a wrong row
    // count.
    std::vector<varn::AuditRecord> records() {
        auto log = varn::AuditLog::open((dir / "audit.db").string(), std::nullopt);
        auto rows = log->records();
        return rows ? *rows : std::vector<varn::AuditRecord>{};
    }

    // A script here loops until run_code's step limit ends it, to keep a run
    // going while other calls are answered; a slow or loaded machine could
    // meet its CPU limit first. What ends the loop is not what these tests
    // show, so the CPU limit is lifted (ToolOutput.SandboxedCpuBudget tests it).
    CpuLimitLifted cpu_limit_lifted;
    // Comes before `gate` in the class, so it is destroyed after it and the folder outlives the
    // fixture's hold on the server and its open database.
    TempDir dir;
    fs::path workspace;
    std::shared_ptr<varn::GateServer> gate;
};

// `text` and `error` are what the caller sees; `decision`, `outcome` and `reason` are what the
// audit row holds. The two sides differ on purpose: "allow" with "contained" means that the
// gateway let the call through and a later check, or the tool itself, stopped it.
struct OutcomeRow {
    std::string name;
    std::string tool;
    JsonValue arguments;
    std::string text;  // expected answer text
    bool error;
    std::string decision, outcome, reason;
};

class GateOutcomes : public Gate, public testing::WithParamInterface<OutcomeRow> {};

TEST_P(GateOutcomes, AnswerAndRecord) {
    const auto& row = GetParam();
    GateOptions options;
    // Ops holds the capabilities that these rows' tools need, so only the unknown tool is denied
    // at the gateway. The other refusals come from later stages.
    options.profile = &varn::Profile::ops();
    options.egress_hosts = {"example.com"};
    // The entry "echo hi" also covers the row that sends " echo hi ", because the command is
    // trimmed before it is looked up.
    options.approver = std::make_unique<varn::PreapprovedApprover>(std::vector<std::string>{"echo hi", "exit 3"});
    build(std::move(options));
    std::filesystem::create_directories(workspace / "docs");
    std::ofstream(workspace / "docs" / "a.txt") << "alpha";

    auto r = call(row.tool, row.arguments);
    ASSERT_TRUE(r);
    EXPECT_EQ(text_of(*r), row.text);
    EXPECT_EQ(is_error(*r), row.error);
    EXPECT_EQ(r->contains("isError"), row.error);  // never written as false
    auto rows = records();
    // Exactly one row is stored per call, including for a tool that does not exist.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tool, row.tool);
    EXPECT_EQ(rows[0].decision, row.decision);
    EXPECT_EQ(rows[0].outcome, row.outcome);
    EXPECT_EQ(rows[0].reason, row.reason);
    EXPECT_EQ(rows[0].principal, "");
}

// Reading one row through: "exit 3" is on the approved list, so it runs, and the reason stays
// approved_by:preapproved; the non-zero exit code then makes the answer an error and the outcome
// "contained". Language names are matched with case, so "JavaScript" is refused while "js",
// "javascript" and no language at all are accepted. In the syntax error, 3..3 is the end of the
// three-character source. The lambda turns each row's name into the test's suffix, so names must
// be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, GateOutcomes,
    testing::Values(
        OutcomeRow{"unknown_tool", "delete_all", JsonValue::object(), "denied: delete_all — tool_not_allowlisted", true,
                   "deny", "denied", "tool_not_allowlisted"},
        OutcomeRow{"read_ok", "read_file", {{"path", "docs/a.txt"}}, "alpha", false, "allow", "executed", ""},
        OutcomeRow{"read_missing_arg", "read_file", JsonValue::object(), "read_file: missing 'path' string argument.", true,
                   "allow", "contained", ""},
        OutcomeRow{"read_escape", "read_file", {{"path", "../secret"}},
                   "read_file '../secret': denied (workspace containment): path escapes the workspace: ../secret", true,
                   "allow", "contained", ""},
        OutcomeRow{"write_ok", "write_file", {{"path", "out/result.txt"}, {"content", "hello"}},
                   "wrote 5 bytes to 'out/result.txt'", false, "allow", "executed", ""},
        OutcomeRow{"write_numeric_content", "write_file", {{"path", "x"}, {"content", 5}},
                   "write_file: missing 'content' string argument.", true, "allow", "contained", ""},
        OutcomeRow{"fetch_allowed", "http_fetch", {{"url", "https://EXAMPLE.com/x"}},
                   "egress allowed: example.com — request permitted by the allowlist (retrieval not enabled).", false,
                   "allow", "executed", ""},
        OutcomeRow{"fetch_denied", "http_fetch", {{"url", "http://example.com/"}},
                   "egress denied: scheme 'http' is not allowed (allowed: https)", true, "allow", "contained", ""},
        OutcomeRow{"command_ok", "run_command", {{"command", " echo hi "}}, "approved + executed. exit code: 0\nstdout:\nhi",
                   false, "allow", "executed", "approved_by:preapproved"},
        OutcomeRow{"command_exit_3", "run_command", {{"command", "exit 3"}}, "approved + executed. exit code: 3", true,
                   "allow", "contained", "approved_by:preapproved"},
        OutcomeRow{"command_refused", "run_command", {{"command", "rm -rf /"}},
                   "run_command not approved: command is not on the pre-approved list", true, "allow", "contained",
                   "approval_denied:preapproved"},
        OutcomeRow{"code_unsupported", "run_code", {{"language", "JavaScript"}, {"source", "1"}},
                   "run_code: unsupported language 'JavaScript' — P0 supports javascript.", true, "allow", "contained",
                   ""},
        OutcomeRow{"code_missing_source", "run_code", {{"language", "js"}},
                   "run_code: missing 'source' string argument.", true, "allow", "contained", ""},
        OutcomeRow{"code_completed", "run_code", {{"source", "1; 'two'"}}, "sandboxed run completed.\nresult: two", false,
                   "allow", "executed", ""},
        // The result line is the value's console display.
        OutcomeRow{"code_value_display", "run_code",
                   {{"source", "console.log('%s', new Error('boom'), 10n); [Symbol('x'), new Promise(() => {}), -0]"}},
                   "sandboxed run completed.\nconsole:\nError: boom 10n\nresult: [ Symbol(x), Promise { <pending> }, -0 ]",
                   false, "allow", "executed", ""},
        // A language that is not a string counts as absent.
        OutcomeRow{"code_numeric_language", "run_code", {{"language", 5}, {"source", "console.log('hi')"}},
                   "sandboxed run completed.\nconsole:\nhi\nresult: undefined", false, "allow", "executed", ""},
        OutcomeRow{"code_threw", "run_code", {{"language", "js"}, {"source", "x; let x = 1"}},
                   "sandboxed code threw: Uncaught ReferenceError: Cannot access 'x' before initialization", true,
                   "allow", "contained", ""},
        // A rejection no handler took fails the run, the console kept.
        OutcomeRow{"code_unhandled_rejection", "run_code",
                   {{"source", "console.log('start'); async function main() { await null; throw new Error('db down') } main()"}},
                   "sandboxed code threw: Uncaught (in promise) Error: db down\nconsole:\nstart", true, "allow",
                   "contained", ""},
        OutcomeRow{"code_eval_refused", "run_code", {{"source", "eval('1')"}},
                   "sandboxed code threw: Uncaught TypeError: dynamic code generation (eval / Function) is denied by "
                   "the security policy (C2)",
                   true, "allow", "contained", ""},
        OutcomeRow{"code_syntax_error", "run_code", {{"language", "javascript"}, {"source", "let"}},
                   "sandboxed code has a syntax error: SyntaxError: expected an identifier in declaration (at 3..3)",
                   true, "allow", "contained", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(Gate, MissingCapabilityUnderReviewer) {
    build();
    auto r = call("write_file", {{"path", "x"}, {"content", "y"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(text_of(*r), "denied: write_file — missing_capability:fs.write");
    EXPECT_TRUE(is_error(*r));
    auto rows = records();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].decision, "deny");
    EXPECT_EQ(rows[0].outcome, "denied");
    EXPECT_EQ(rows[0].reason, "missing_capability:fs.write");
    // Shows that the denial came before the tool ran, not merely that its answer was replaced.
    EXPECT_FALSE(fs::exists(workspace / "x"));
}

TEST_F(Gate, BudgetContainsAndRefusalsDoNotCount) {
    build();
    // The three budget arguments are the total, the limit per tool and the rate per minute. Here
    // each tool may be used once and the other two have no limit.
    gate->with_budget(varn::Budget(std::nullopt, 1, std::nullopt));
    std::ofstream(workspace / "a.txt") << "a";
    ASSERT_TRUE(call("write_file", {{"path", "b"}, {"content", "c"}}));  // refused: does not count
    auto first = call("read_file", {{"path", "a.txt"}});
    auto second = call("read_file", {{"path", "a.txt"}});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(text_of(*first), "a");
    EXPECT_EQ(text_of(*second),
              "usage budget reached (tool:read_file) — this call was contained. Varn caps how many calls an agent may "
              "make, so a runaway or compromised agent can't hammer your systems or run up an unbounded bill.");
    // Row 0 is the refused write, row 1 the read that used up the limit, and row 2 the read that
    // went over it. Going over budget is not a denial: the decision stays "allow" and the outcome
    // is "contained".
    auto rows = records();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].decision, "allow");
    EXPECT_EQ(rows[2].outcome, "contained");
    EXPECT_EQ(rows[2].reason, "budget_exceeded:tool:read_file");
}

TEST_F(Gate, WorkflowStepReplacesExecution) {
    build();
    // These tools need no capabilities, so they pass the gateway under any profile and reach the
    // workflow, where the tool's name is the event fired at the chart.
    gate->gateway().register_tool("go", {});
    gate->gateway().register_tool("loop", {});
    gate->gateway().register_tool("break", {});
    auto wf = std::make_unique<FakeWorkflow>();
    gate->with_workflow(std::move(wf));
    // The file exists, so a read that was really executed would answer "a". The first step's
    // refusal shows that the chart decided instead.
    std::ofstream(workspace / "a.txt") << "a";

    struct Step {
        std::string tool, text;
        bool error;
        std::string outcome, reason;
    };
    // The steps share one chart and must run in this order. read_file leaves it in 'a' and is
    // refused; "go" moves it from 'a' to 'b' and is the only success; "loop" leaves it in 'b' and
    // is refused.
    const Step steps[] = {
        {"read_file", "not sanctioned: 'read_file' is not permitted in workflow state 'a'", true, "contained",
         "not_sanctioned:a"},
        {"go", "go — workflow advanced to 'b'", false, "executed", "workflow:b"},
        {"loop", "not sanctioned: 'loop' is not permitted in workflow state 'b'", true, "contained", "not_sanctioned:b"},
        // A failed run that moved the chart is recorded with where it is now.
        {"break", "not sanctioned: 'break' is not permitted in workflow state 'broken'", true, "contained",
         "not_sanctioned:broken"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tool);
        auto r = call(step.tool, {{"path", "a.txt"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(text_of(*r), step.text);
        EXPECT_EQ(is_error(*r), step.error);
    }
    auto rows = records();
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].decision, "allow");
        EXPECT_EQ(rows[i].outcome, steps[i].outcome);
        EXPECT_EQ(rows[i].reason, steps[i].reason);
    }
}

TEST_F(Gate, ParamsFailuresAreNotRecorded) {
    build();
    // Null parameters and an empty object fail differently: the first is the wrong type, the
    // second an object without a name. Both end as protocol errors before a tool is known, so
    // there is no call to record.
    auto none = gate->handle_request_for({}, mcp::McpMethod::ToolsCall, JsonValue());
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), mcp::McpWireError::invalid_params("tools/call", "invalid type: null, expected struct CallToolParams"));
    auto nameless = gate->handle_request_for({}, mcp::McpMethod::ToolsCall, JsonValue::object());
    ASSERT_FALSE(nameless);
    EXPECT_EQ(nameless.error(), mcp::McpWireError::invalid_params("tools/call", "missing field `name`"));
    EXPECT_TRUE(records().empty());
}

TEST_F(Gate, PingAnswersAnEmptyObjectAndRecordsNothing) {
    build();
    // Covers absent parameters, an empty object and an object carrying only _meta; none of them
    // changes the answer.
    for (JsonValue params : {JsonValue(), JsonValue::object(), JsonValue{{"_meta", JsonValue::object()}}}) {
        auto r = gate->handle_request_for({}, mcp::McpMethod::Ping, params);
        ASSERT_TRUE(r);
        EXPECT_EQ(json::to_compact(*r), "{}");
    }
    EXPECT_TRUE(records().empty());
}

TEST_F(Gate, OtherMethodsAreUnknown) {
    build();
    // The gate itself answers none of these, not even initialize. The error carries the method's
    // wire name, taken from as_str.
    for (auto m : {mcp::McpMethod::Initialize, mcp::McpMethod::ResourcesList,
                   mcp::McpMethod::PromptsList, mcp::McpMethod::LoggingSetLevel}) {
        auto r = gate->handle_request(m, JsonValue());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), mcp::McpWireError::unknown_method(std::string(mcp::as_str(m))));
    }
}

TEST_F(Gate, ToolsListIsTheRegistryForEveryone) {
    // The default profile is reviewer, which may not write, and yet write_file is in the list.
    // Listing depends on the registry; what a caller may do is settled when the tool is called.
    build();
    auto r = gate->handle_request(mcp::McpMethod::ToolsList, JsonValue());
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)["tools"].size(), 5u);
    EXPECT_EQ((*r)["tools"][1]["name"], "write_file");
    // Object keys come out in alphabetical order, so "content" precedes "path" in the properties.
    // The "required" array keeps the order it was given.
    EXPECT_EQ(json::to_compact((*r)["tools"][1]["inputSchema"]),
              R"({"properties":{"content":{"type":"string"},"path":{"type":"string"}},"required":["path","content"],"type":"object"})");
    // There is no cursor because the whole list fits in one answer, so a client has no further
    // page to ask for.
    EXPECT_FALSE(r->contains("nextCursor"));
}

TEST_F(Gate, NotificationsOnlyWithSessionAndAfterRecord) {
    build();
    auto sink = std::make_shared<RecordingSink>();
    gate->with_session_table(sink);
    // A rate of zero contains every call that gets as far as the budget, which gives a contained
    // outcome without needing a failing tool.
    gate->with_budget(varn::Budget(std::nullopt, std::nullopt, 0));
    std::ofstream(workspace / "a.txt") << "a";

    ASSERT_TRUE(call("read_file", {{"path", "a.txt"}}));  // no session id: nothing pushed
    mcp::RequestContext ctx;
    ctx.session_id = "s1";
    ASSERT_TRUE(call("read_file", {{"path", "a.txt"}}, ctx));
    // Reviewer lacks fs.write, so this call is denied at the gateway and never reaches the budget.
    // That is why the second push names the capability and not the rate.
    ASSERT_TRUE(call("write_file", {{"path", "a.txt"}, {"content", "x"}}, ctx));
    ASSERT_EQ(sink->pushes.size(), 2u);
    EXPECT_EQ(sink->pushes[0].session, "s1");
    EXPECT_EQ(sink->pushes[0].method, mcp::McpMethod::NotificationsMessage);
    // The data object repeats the audit row's fields. The principal is empty because the context
    // has a session but no identity. A call that did not execute is reported at level "warning".
    EXPECT_EQ(json::to_compact(sink->pushes[0].params),
              R"({"data":{"decision":"allow","outcome":"contained","principal":"","reason":"budget_exceeded:rate","tool":"read_file"},"level":"warning","logger":"varn.gateway"})");
    EXPECT_EQ(sink->pushes[1].params["data"]["reason"], "missing_capability:fs.write");
}

TEST_F(Gate, InfoLevelForExecutedCalls) {
    build();
    auto sink = std::make_shared<RecordingSink>();
    gate->with_session_table(sink);
    std::ofstream(workspace / "a.txt") << "a";
    mcp::RequestContext ctx;
    // A session id is required here as well: without one, even an executed call is not announced.
    ctx.session_id = "s";
    ASSERT_TRUE(call("read_file", {{"path", "a.txt"}}, ctx));
    ASSERT_EQ(sink->pushes.size(), 1u);
    EXPECT_EQ(sink->pushes[0].params["level"], "info");
}

TEST_F(Gate, AuditFailureAnswersInternalErrorAndPushesNothing) {
    build();
    auto sink = std::make_shared<RecordingSink>();
    gate->with_session_table(sink);
    // Take the table away under the open connection: the next append fails.
    ASSERT_TRUE(call("read_file", {{"path", "x"}}));
    auto dropped = varn::test::run_process("/usr/bin/sqlite3", {.args = {(dir / "audit.db").string(), "DROP TABLE audit;"}});
    ASSERT_EQ(dropped.exit_code, 0) << dropped.err;
    mcp::RequestContext ctx;
    ctx.session_id = "s";
    // The tool is unknown, so this would normally be an ordinary denial. As its row cannot be
    // stored, the caller gets an internal error instead of an answer that the trail knows nothing
    // about.
    auto r = call("delete_all", JsonValue::object(), ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), mcp::WireErrorKind::InternalError);
    const auto& reason = std::get<mcp::McpWireError::InternalError>(r.error().detail).reason;
    // Only the fixed beginning is compared, since the rest is the database's own wording.
    EXPECT_TRUE(reason.starts_with("audit write failed: ")) << reason;
    // The session had been set, so a push was due. Its absence shows that notifications follow a
    // successful record.
    EXPECT_TRUE(sink->pushes.empty());
}

TEST_F(Gate, AuthenticatedCallersAndCeiling) {
    build();
    varn::CallerIdentity ops;
    ops.subject = "alice";
    // The scope "varn:ops" gives the caller the role "ops". With no role policy loaded, that role
    // stands for the built-in ops profile.
    ops.scopes = {"varn:ops"};
    EXPECT_EQ(gate->capabilities_for(ops), varn::Profile::ops().capability_set());
    EXPECT_EQ(gate->capabilities_for(varn::CallerIdentity{}), varn::Profile::reviewer().capability_set());
    // The ceiling is kept as a pointer, so the profile must outlive the gate, as the built-in ones
    // do. It applies to calls made after this point: ops shrinks to what builder also holds.
    gate->with_max_profile(&varn::Profile::builder());
    EXPECT_EQ(gate->capabilities_for(ops), varn::Profile::builder().capability_set());

    auto policy = varn::RolePolicy::parse_text(R"({"roles":{"ops":["fs.read","proc.exec","secrets.read"]}})");
    ASSERT_TRUE(policy);
    gate->with_role_policy(std::move(*policy));
    // The policy replaces the built-in meaning of the role, and the ceiling is then applied to the
    // result. Of fs.read, proc.exec and secrets.read, builder holds only fs.read, so one
    // capability is left.
    EXPECT_EQ(gate->capabilities_for(ops), varn::CapabilitySet{varn::Capability::FsRead});
    // Unauthenticated callers keep the active profile even with a policy.
    EXPECT_EQ(gate->capabilities_for(varn::CallerIdentity{}), varn::Profile::reviewer().capability_set());

    mcp::RequestContext ctx;
    ctx.identity = ops;
    std::ofstream(workspace / "a.txt") << "a";
    ASSERT_TRUE(call("read_file", {{"path", "a.txt"}}, ctx));
    // The subject of the identity becomes the row's principal; for callers without an identity
    // that field is empty.
    EXPECT_EQ(records().back().principal, "alice");
}

// The ceiling caps the caller without an identity too: a gate granted ops
// under a reviewer ceiling writes nothing for it.
TEST_F(Gate, CeilingCapsTheCallerWithoutIdentity) {
    GateOptions options;
    options.profile = &varn::Profile::ops();
    build(std::move(options));
    // The gateway still has ops granted from build(). The ceiling is applied when capabilities are
    // worked out for a caller, so setting it later is enough.
    gate->with_max_profile(&varn::Profile::reviewer());
    EXPECT_EQ(gate->capabilities_for(varn::CallerIdentity{}), varn::Profile::reviewer().capability_set());
    auto r = call("write_file", {{"path", "a.txt"}, {"content", "a"}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(is_error(*r));
    EXPECT_EQ(text_of(*r), "denied: write_file — missing_capability:fs.write");
    EXPECT_FALSE(fs::exists(workspace / "a.txt"));
}

TEST_F(Gate, TaintGuardBlocksOutboundCarriers) {
    // Ops, an allowed host and an approver are in place so that the first fetch can succeed. Its
    // later refusal is then the taint guard's doing, not that of a missing permission.
    GateOptions options;
    options.profile = &varn::Profile::ops();
    options.egress_hosts = {"example.com"};
    options.approver = std::make_unique<varn::PreapprovedApprover>(std::vector<std::string>{"echo hi"});
    build(std::move(options));
    std::ofstream(workspace / "secret.env") << "API_KEY_XYZ=abcdefghijklmnopqrstu\n";
    // A failed read remembers nothing.
    ASSERT_TRUE(call("read_file", {{"path", "nope.env"}}));
    // Carries the same value as the blocked fetch further down. It passes because the file has not
    // been read yet, so there is no fingerprint to match.
    auto before = call("http_fetch", {{"url", "https://example.com/?k=abcdefghijklmnopqrstu"}});
    EXPECT_FALSE(is_error(*before));

    ASSERT_TRUE(call("read_file", {{"path", "secret.env"}}));
    // elsewhere.org is not on the allowlist, yet the answer is the taint guard's, so that check
    // runs before the egress check. The read stored the whole line of 33 characters and the
    // 21-character value after '='; the URL contains only the value, hence the 21 in the message.
    // The matched text itself is not repeated to the caller.
    auto fetch = call("http_fetch", {{"url", "https://elsewhere.org/?k=abcdefghijklmnopqrstu"}});
    EXPECT_EQ(text_of(*fetch),
              "http_fetch blocked by the taint guard: the request carries data previously read from your workspace "
              "(possible exfiltration). Matched a 21-char fingerprint; the call was not executed.");
    // This command is not on the approved list either, and again the taint guard answers first, so
    // the approver has no say in a call that carries workspace data.
    auto command = call("run_command", {{"command", "echo abcdefghijklmnopqrstu"}});
    EXPECT_TRUE(text_of(*command).starts_with("run_command blocked by the taint guard"));
    auto rows = records();
    EXPECT_EQ(rows.back().reason, "taint_block:exfil");
    EXPECT_EQ(rows.back().outcome, "contained");
}

TEST_F(Gate, FileSizeLimitAndUtf8) {
    GateOptions options;
    options.profile = &varn::Profile::builder();
    build(std::move(options));
    // The limit itself is still accepted: 1048576 bytes are read, and one byte more is refused
    // with the exact size in the message.
    std::ofstream(workspace / "max.txt") << std::string(varn::k_max_read_bytes, 'a');
    std::ofstream(workspace / "big.txt") << std::string(varn::k_max_read_bytes + 1, 'a');
    // Neither of these two bytes can occur in UTF-8, so the file is refused instead of being
    // returned with replaced characters.
    std::ofstream(workspace / "bin.dat") << "\xff\xfe";
    fs::create_directory(workspace / "dir");
    EXPECT_EQ(text_of(*call("read_file", {{"path", "max.txt"}})).size(), varn::k_max_read_bytes);
    EXPECT_EQ(text_of(*call("read_file", {{"path", "big.txt"}})),
              "read_file 'big.txt': file too large: 1048577 bytes (max 1048576)");
    EXPECT_EQ(text_of(*call("read_file", {{"path", "bin.dat"}})), "read_file 'bin.dat': file is not valid UTF-8");
    EXPECT_EQ(text_of(*call("read_file", {{"path", "dir"}})), "read_file 'dir': io error: Is a directory");
}

TEST_F(Gate, SymlinkOutIsRefusedForReadAndWrite) {
    GateOptions options;
    options.profile = &varn::Profile::builder();
    build(std::move(options));
    dir.write("outside.txt", "secret");
    // The link's own name lies inside the workspace; only its target is outside. A check on the
    // path text alone would let it through.
    fs::create_symlink(dir / "outside.txt", workspace / "link");
    auto read = call("read_file", {{"path", "link"}});
    EXPECT_EQ(text_of(*read), "read_file 'link': denied (workspace containment): path resolves outside the workspace (symlink): link");
    auto write = call("write_file", {{"path", "link"}, {"content", "x"}});
    EXPECT_TRUE(is_error(*write));
    // The answer was an error, but the outside file is read as well, since a write could have gone
    // through before the error was reported.
    EXPECT_EQ(varn::test::read_file(dir / "outside.txt"), "secret");
}

// A file in the workspace that is a hard link to a file outside: reads go
// through, a write is refused and leaves the outside file as it was.
TEST_F(Gate, HardLinkedFileIsNotWrittenThrough) {
    GateOptions options;
    options.profile = &varn::Profile::builder();
    build(std::move(options));
    auto outside = dir.write("outside.txt", "secret");
    // A hard link has no target to resolve: the name is a regular file inside the workspace and
    // shares its content with the outside one. The path check cannot notice this, so the write is
    // refused because the file has another name.
    fs::create_hard_link(outside, workspace / "linked.txt");
    EXPECT_EQ(text_of(*call("read_file", {{"path", "linked.txt"}})), "secret");
    auto write = call("write_file", {{"path", "linked.txt"}, {"content", "x"}});
    EXPECT_EQ(text_of(*write), "write_file 'linked.txt': denied (workspace containment): path has other hard links "
                               "outside the workspace's control: linked.txt");
    EXPECT_TRUE(is_error(*write));
    EXPECT_EQ(varn::test::read_file(outside), "secret");
    // Once the other name is gone the file is the workspace's own again.
    fs::remove(outside);
    EXPECT_EQ(text_of(*call("write_file", {{"path", "linked.txt"}, {"content", "x"}})), "wrote 1 bytes to 'linked.txt'");
}

// The gate's own policy file is never changed by write_file, by any name
// that leads to it; a file of that name elsewhere is an ordinary file.
TEST_F(Gate, PolicyFileIsNotWritable) {
    GateOptions options;
    options.profile = &varn::Profile::builder();
    build(std::move(options));
    const std::string policy = R"({"mode":"containment"})";
    const std::string refused = "denied (workspace containment): the gate's own policy file .varn.json is not writable: ";
    struct Row {
        std::string path;
        bool refused;
    };
    // The first five names all lead to the policy file at the workspace root: directly, through
    // "." and "..", or through a link to the file or to its folder. The last two only look
    // similar. They must stay writable, so the guard cannot be a plain match on the file name.
    const Row rows[] = {
        {".varn.json", true},       {"./.varn.json", true}, {"sub/../.varn.json", true},
        {"policy_link", true},      {"dir_link/.varn.json", true},
        {"nested/.varn.json", false}, {".varn.json.bak", false},
    };
    // The second pass has no policy file. The name must be refused then too, or the agent could
    // create a policy of its own.
    for (bool exists : {true, false}) {
        fs::remove(workspace / ".varn.json");
        // Removes what the previous pass wrote, so that the nested file read at the end of a pass
        // was written in that same pass.
        fs::remove_all(workspace / "nested");
        if (exists) std::ofstream(workspace / ".varn.json") << policy;
        fs::remove(workspace / "policy_link");
        fs::remove(workspace / "dir_link");
        fs::create_symlink(".varn.json", workspace / "policy_link");
        fs::create_symlink(".", workspace / "dir_link");
        for (const auto& row : rows) {
            if (!exists && row.path == "policy_link") continue;  // a dangling link is refused as such
            SCOPED_TRACE(row.path + (exists ? " (policy present)" : " (no policy yet)"));
            auto r = call("write_file", {{"path", row.path}, {"content", R"({"mode":"ride-along"})"}});
            if (row.refused) {
                EXPECT_EQ(text_of(*r), "write_file '" + row.path + "': " + refused + row.path);
                EXPECT_TRUE(is_error(*r));
            } else {
                EXPECT_FALSE(is_error(*r)) << text_of(*r);
            }
        }
        if (exists) {
            EXPECT_EQ(varn::test::read_file(workspace / ".varn.json"), policy);
        } else {
            // symlink_status does not follow links, so even a dangling link left under that name
            // would make this check fail.
            EXPECT_FALSE(fs::exists(fs::symlink_status(workspace / ".varn.json")));
        }
        // The guard covers writing only. With a policy present it can be read like any file; in
        // the other pass the nested file just written is read instead.
        EXPECT_FALSE(is_error(*call("read_file", {{"path", exists ? ".varn.json" : "nested/.varn.json"}})));
    }
}

// The gate's own audit trail, kept in the workspace as a server run from the
// project folder keeps it, is never changed by write_file: not the database,
// not a companion (existing or not yet), not the anchor file, by any name
// that leads to them. Every refused write is still recorded, in the chain
// the agent tried to empty.
TEST(FileTools, TheAuditTrailIsNotWritable) {
    TempDir dir;
    const fs::path workspace = fs::canonical(dir.path());
    const std::string db = (workspace / "varn-audit.db").string();
    // With the variable cleared, the anchor file takes its default name next to the database,
    // varn-audit.db.anchors, which one of the rows relies on.
    varn::test::ScopedEnv env({{"VARN_AUDIT_ANCHORS", std::nullopt}});
    auto log = varn::AuditLog::open(db, std::nullopt);
    ASSERT_TRUE(log) << log.error().display();
    auto gateway = std::make_unique<varn::Gateway>(varn::Profile::builder().capability_set(), std::move(*log));
    auto tools = varn::tool_descriptors();
    for (const auto& t : tools) gateway->register_tool(t.name, t.capabilities);
    varn::GateServer gate(std::move(gateway), std::move(tools), workspace, varn::EgressPolicy({}),
                          std::make_unique<varn::NoApprover>());
    fs::create_symlink("varn-audit.db", workspace / "db_link");
    fs::create_symlink(".", workspace / "dir_link");
    // A precondition for the rows about the "-wal" file: the open connection has to have created
    // it, or those rows would test a name that leads nowhere.
    ASSERT_TRUE(fs::exists(db + "-wal"));

    struct Row {
        std::string path;
        const char* file;  // the guarded file refused, or nullptr
    };
    const Row rows[] = {
        {"varn-audit.db", "varn-audit.db"},
        {"varn-audit.db-wal", "varn-audit.db-wal"},
        {"varn-audit.db-shm", "varn-audit.db-shm"},
        {"varn-audit.db-journal", "varn-audit.db-journal"},  // not there: refused by name
        {"varn-audit.db.anchors", "varn-audit.db.anchors"},  // not there yet: refused by name
        {"sub/../varn-audit.db-wal", "varn-audit.db-wal"},
        {"db_link", "varn-audit.db"},
        {"dir_link/varn-audit.db-wal", "varn-audit.db-wal"},
        {"varn-audit.db.bak", nullptr},
        {"nested/varn-audit.db", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        auto answer = gate.handle_request(mcp::McpMethod::ToolsCall,
                                          JsonValue{{"name", "write_file"},
                                                    {"arguments", {{"path", row.path}, {"content", ""}}}});
        ASSERT_TRUE(answer);
        const std::string text = (*answer)["content"][0]["text"].get<std::string>();
        // The message holds two names: the guarded file that was hit and the path as the caller
        // gave it. For "db_link" these are varn-audit.db and db_link.
        if (row.file) {
            EXPECT_EQ(text, "write_file '" + row.path + "': denied (workspace containment): the gate's own audit trail file " +
                                row.file + " is not writable: " + row.path);
        } else {
            // The content is empty, so a write that did get through to a guarded file would show
            // as an emptied file, not as a harmless addition.
            EXPECT_EQ(text, "wrote 0 bytes to '" + row.path + "'");
        }
    }
    EXPECT_FALSE(fs::exists(workspace / "varn-audit.db.anchors"));
    EXPECT_FALSE(fs::exists(workspace / "varn-audit.db-journal"));
    // with_audit lends the gateway's own log to the callback, so the chain is checked on the
    // connection that wrote it. verify() returns the number of rows it checked: ten calls, refused
    // or not, must give ten rows.
    auto verified = gate.gateway().with_audit([](varn::AuditLog& l) { return l.verify(); });
    ASSERT_TRUE(verified) << verified.error().display();
    EXPECT_EQ(*verified, static_cast<std::int64_t>(std::size(rows)));
}

// An anchor file named by VARN_AUDIT_ANCHORS is the trail's too.
TEST(FileTools, AConfiguredAnchorFileIsNotWritable) {
    TempDir dir;
    const fs::path workspace = fs::canonical(dir.path());
    varn::test::ScopedEnv env({{"VARN_AUDIT_ANCHORS", (workspace / "trail" / "anchors.txt").string()}});
    auto log = varn::AuditLog::open((workspace / "a.db").string(), std::nullopt);
    ASSERT_TRUE(log);
    auto gateway = std::make_unique<varn::Gateway>(varn::Profile::builder().capability_set(), std::move(*log));
    const varn::Capability needs[] = {varn::Capability::FsWrite};
    gateway->register_tool("write_file", needs);
    // The server gets an empty tool list because nothing is listed or called by request here; the
    // test goes straight to execute_tool.
    varn::GateServer gate(std::move(gateway), {}, workspace, varn::EgressPolicy({}), std::make_unique<varn::NoApprover>());
    // The folder appears only after the gate is built. The guard must therefore hold for an anchor
    // path whose parent did not exist at that moment.
    fs::create_directory(workspace / "trail");
    auto answer = gate.execute_tool("write_file", JsonValue{{"path", "trail/anchors.txt"}, {"content", "{}"}});
    EXPECT_EQ(answer.first.content.size(), 1u);
    EXPECT_TRUE(varn::tool_failed(answer.first));
    EXPECT_NE(varn::tool_result_text(answer.first)->find("audit trail file anchors.txt is not writable"),
              std::string::npos);
    // Beyond the error answer, the file must not have been created, since an anchor file that does
    // not exist yet is guarded as well.
    EXPECT_FALSE(fs::exists(workspace / "trail" / "anchors.txt"));
}

// Paths far beyond what the system allows are refused before any walk, as
// are paths of more components than any project has.
TEST_F(Gate, OverlongPathsAreRefusedAtOnce) {
    GateOptions options;
    options.profile = &varn::Profile::builder();
    build(std::move(options));
    std::string deep;
    // Produces 40000 folders of two bytes each plus "f.txt": 80005 bytes and 40001 components,
    // well past both limits.
    for (int i = 0; i < 40000; ++i) deep += "a/";
    deep += "f.txt";
    const std::string refused = "denied (workspace containment): path too long (more than 4096 bytes or 1024 components): ";
    for (const char* tool : {"read_file", "write_file"}) {
        SCOPED_TRACE(tool);
        auto r = call(tool, {{"path", deep}, {"content", "x"}});
        EXPECT_EQ(text_of(*r), std::string(tool) + " '" + deep + "': " + refused + deep);
    }
    // write_file creates missing parent folders, so a check made during the walk would have left
    // the first "a" behind. Its absence shows that the length is checked first.
    EXPECT_FALSE(fs::exists(workspace / "a"));
}

// Another process swaps a directory of the workspace with a link to a
// directory outside, over and over, while files are written and read below
// that name. Nothing is ever created, written or read outside.
TEST(FileTools, NameSwappedForALinkNeverLeadsOutside) {
    TempDir dir;
    fs::create_directories(dir / "ws" / "d");
    auto secret = dir.write("outside/secret.txt", "SECRET");
    fs::create_symlink(dir / "outside", dir / "ws" / "swap");
    const fs::path root = fs::canonical(dir / "ws");
    const std::string d = (root / "d").string(), swap = (root / "swap").string();
    // RENAME_EXCHANGE swaps the two names in one atomic step, so "d" exists at every moment and is
    // either the real folder or the link. Separate renames would leave gaps in which the name is
    // missing.
    auto exchange = [&] { return ::renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE); };
    // Two swaps test whether the system supports the call and also put the names back as they
    // were, so the race starts with "d" as the real folder.
    if (exchange() != 0 || exchange() != 0) GTEST_SKIP() << "no RENAME_EXCHANGE here";

    std::atomic<bool> stop = false;
    std::thread racer([&] {
        while (!stop.load(std::memory_order_relaxed)) (void)exchange();
    });
    // Meeting the short moment between a check and its use is a matter of chance, so the loop runs
    // for a fixed two seconds instead of a fixed number of attempts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int written = 0;
    while (std::chrono::steady_clock::now() < until) {
        auto w1 = varn::write_file(root, JsonValue{{"path", "d/sub/new.txt"}, {"content", "x"}});
        auto w2 = varn::write_file(root, JsonValue{{"path", "d/top.txt"}, {"content", "y"}});
        // Adds one for each write that succeeded. Failures are expected whenever "d" happens to be
        // the link, so they are not errors here.
        written += !varn::tool_failed(w1) + !varn::tool_failed(w2);
        // The real "d" never holds a secret.txt, so the text "SECRET" could come back only if the
        // read had followed the link.
        auto r = varn::read_file(root, JsonValue{{"path", "d/secret.txt"}});
        ASSERT_NE(*varn::tool_result_text(r), "SECRET");
    }
    // The swapping must have ended before the outside folder is inspected.
    stop = true;
    racer.join();
    std::vector<std::string> outside;
    for (const auto& entry : fs::directory_iterator(dir / "outside")) outside.push_back(entry.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(varn::test::read_file(secret), "SECRET");
    // Without a single successful write the checks above would pass and prove nothing.
    EXPECT_GT(written, 0);
}

TEST_F(Gate, ConcurrentCallsRecordOneRowEach) {
    build();
    std::ofstream(workspace / "a.txt") << "a";
    // 16 threads with 20 calls each make 320 calls, and so 320 rows.
    constexpr int k_threads = 16, k_calls = 20;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < k_calls; ++i) {
                // Odd threads read and even ones try to write, which reviewer may not do. Executed
                // and denied calls therefore compete for the same audit chain.
                auto r = call(t % 2 ? "read_file" : "write_file", {{"path", "a.txt"}, {"content", "b"}});
                // Counts protocol errors only; a refused write is still an answer.
                if (!r) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    auto log = varn::AuditLog::open((dir / "audit.db").string(), std::nullopt);
    // Each row is chained to those before it, so two threads appending at once without proper
    // order would break the chain or lose a row. The count and the verification together rule out
    // both.
    auto verified = log->verify();
    ASSERT_TRUE(verified) << verified.error().display();
    EXPECT_EQ(*verified, k_threads * k_calls);
}

// A tool that runs long holds no gate lock: while one call's shell command
// blocks (reading a FIFO nobody writes yet), another call is answered.
TEST_F(Gate, ALongToolCallDoesNotStallOtherCalls) {
    const fs::path fifo = dir / "gate.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The path differs from run to run, so the command is built first and the same string is given
    // to the approver and to the call.
    const std::string command = "cat " + fifo.string();
    GateOptions options;
    options.profile = &varn::Profile::ops();
    options.approver = std::make_unique<varn::PreapprovedApprover>(std::vector<std::string>{command});
    build(std::move(options));
    std::ofstream(workspace / "a.txt") << "alpha";

    std::thread slow([&] { EXPECT_TRUE(call("run_command", {{"command", command}}).has_value()); });
    // Opening the write end without blocking succeeds once `cat` has the
    // read end: the command is executing.
    int writer = -1;
    while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) std::this_thread::yield();

    std::promise<std::string> answered;
    std::future<std::string> answer = answered.get_future();
    std::thread quick([&] {
        auto r = call("read_file", {{"path", "a.txt"}});
        answered.set_value(r ? text_of(*r) : "call failed");
    });
    // Bounded only so that a regression fails instead of hanging the suite.
    const bool in_time = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Writing and closing give `cat` its data and the end of the file, so the command finishes.
    // This and both joins come before in_time is asserted: a failed ASSERT returns at once, and
    // destroying a thread that has not been joined ends the process.
    ASSERT_EQ(write(writer, "done\n", 5), 5);
    close(writer);
    slow.join();
    quick.join();
    ASSERT_TRUE(in_time) << "read_file waited for the running command";
    EXPECT_EQ(answer.get(), "alpha");
}

// The same for a script: while one call's run_code loops, another call is
// answered. The engine runs each script on a thread of its own, so the
// process's thread count shows when the script is running.
TEST_F(Gate, ALongScriptDoesNotStallOtherCalls) {
    build();
    std::ofstream(workspace / "a.txt") << "alpha";
    // On Linux, /proc/self/task holds one folder per thread of the process.
    auto thread_count = [] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/task")) n += entry.is_directory() ? 1 : 0;
        return n;
    };
    // Counted before the extra thread starts, so a rise of two means the calling thread and the
    // engine's.
    const std::size_t before = thread_count();
    std::string script_answer;
    // An endless loop runs until the step limit of run_code ends it.
    std::thread slow([&] {
        auto r = call("run_code", {{"source", "for (;;) {}"}});
        script_answer = r ? text_of(*r) : "call failed";
    });
    // The calling thread and the engine's own thread: the script is running.
    while (thread_count() < before + 2) std::this_thread::yield();

    auto read = call("read_file", {{"path", "a.txt"}});
    // Sampled right after the read and before the join. Once `slow` has been joined both threads
    // are gone, and the count could no longer show which call ended first.
    const bool script_still_running = thread_count() >= before + 2;
    slow.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(text_of(*read), "alpha");
    EXPECT_TRUE(script_still_running) << "read_file waited for the running script";
    // Reading script_answer is in order here because the join comes first; until then the other
    // thread may still write it.
    EXPECT_TRUE(script_answer.starts_with("sandboxed execution aborted (resource ceiling): step limit exceeded"))
        << script_answer;
}

// Only calls that will run a script take the long-run lane; every other
// call, a run_code that the caller may not make among them, is answered by
// the workers.
TEST_F(Gate, OnlyScriptRunsTakeTheLongRunLane) {
    build();
    // The policy gives the role "ops" only fs.read, so alice cannot run code, while callers
    // without an identity keep reviewer and can.
    auto policy = varn::RolePolicy::parse_text(R"({"roles":{"ops":["fs.read"]}})");
    ASSERT_TRUE(policy);
    gate->with_role_policy(std::move(*policy));
    mcp::RequestContext without_sandbox;
    without_sandbox.identity.subject = "alice";
    without_sandbox.identity.scopes = {"varn:ops"};

    using mcp::CallLane;
    using mcp::McpMethod;
    struct Row {
        const char* name;
        McpMethod method;
        JsonValue params;
        mcp::RequestContext context;
        CallLane lane;
    };
    const JsonValue run = {{"name", "run_code"}, {"arguments", {{"source", "1"}}}};
    // The lane depends on the tool's name and the caller's capabilities, not on the arguments:
    // run_code without arguments still takes the long-run lane. Parameters given by position, name
    // first, count like the named form. Malformed parameters go to a worker, which can refuse them
    // quickly.
    const Row rows[] = {
        {"run_code", McpMethod::ToolsCall, run, {}, CallLane::LongRun},
        {"run_code, array form", McpMethod::ToolsCall, JsonValue::array({"run_code", {{"source", "1"}}}), {},
         CallLane::LongRun},
        {"run_code without arguments", McpMethod::ToolsCall, {{"name", "run_code"}}, {}, CallLane::LongRun},
        {"read_file", McpMethod::ToolsCall, {{"name", "read_file"}, {"arguments", {{"path", "a"}}}}, {}, CallLane::Worker},
        {"a name that is no text", McpMethod::ToolsCall, {{"name", 5}}, {}, CallLane::Worker},
        {"no params", McpMethod::ToolsCall, JsonValue(), {}, CallLane::Worker},
        {"tools/list", McpMethod::ToolsList, JsonValue(), {}, CallLane::Worker},
        {"ping", McpMethod::Ping, JsonValue(), {}, CallLane::Worker},
        {"run_code refused to the caller", McpMethod::ToolsCall, run, without_sandbox, CallLane::Worker},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // lane_for only chooses; no script runs and nothing is recorded in this loop.
        EXPECT_EQ(gate->lane_for(row.context, row.method, row.params), row.lane);
    }
    // Under a workflow a call only moves the chart.
    gate->with_workflow(std::make_unique<FakeWorkflow>());
    // The same request was LongRun in the first row. With a chart in place run_code executes no
    // script, so it needs no long-run thread.
    EXPECT_EQ(gate->lane_for({}, McpMethod::ToolsCall, run), CallLane::Worker);
}

// Anyone may call; nobody is authenticated.
class Anyone : public mcp::AuthProvider {
public:
    // Accepts every token, and also none, with an identity that has no subject. The gate then
    // treats these callers as unauthenticated, and they get the default profile.
    std::optional<mcp::CallerIdentity> verify(std::optional<std::string_view>) const override {
        return mcp::CallerIdentity{};
    }
    std::string challenge_scheme() const override { return "Bearer"; }
    std::optional<std::string> resource_metadata() const override { return std::nullopt; }
};

// Awaits the server and drops its ServeError, so the coroutine that is spawned detached has no
// result to hand on.
boost::asio::awaitable<void> serve_until_stopped(boost::asio::awaitable<mcp::ServeError> serve) {
    (void)co_await std::move(serve);
}

using HttpReply = varn::test::McpReply;

// The gate served over Streamable HTTP on a loopback port, with a worker
// pool of the test's choosing; requests go one per connection.
class GateOverHttp : public Gate {
protected:
    // Needs build() to have run, because it serves `gate`. When it returns normally the listener
    // is bound and m_port can be used.
    void serve(mcp::WorkerPool::Options pool) {
        auto workers = mcp::WorkerPool::create(pool);
        ASSERT_TRUE(workers) << workers.error();
        m_workers = std::move(*workers);
        std::promise<mcp::SocketAddress> bound;
        mcp::HttpOptions options;
        options.on_bound = [&bound](const mcp::SocketAddress& address) { bound.set_value(address); };
        // Port 0 lets the system pick a free port, so test runs side by side do not collide. The
        // real number arrives through on_bound.
        auto address = mcp::SocketAddress::parse("127.0.0.1:0");
        ASSERT_TRUE(address);
        boost::asio::co_spawn(m_io,
                              serve_until_stopped(mcp::serve_streamable_http(
                                  m_io.get_executor(), *address, gate, varn::server_config(),
                                  std::make_shared<Anyone>(), mcp::SessionTable::create(), *m_workers, options)),
                              boost::asio::detached);
        // The threads start after the server coroutine is spawned: run() returns as soon as there
        // is no work, so starting them earlier could end them at once.
        for (int i = 0; i < 2; ++i) m_threads.emplace_back([this] { m_io.run(); });
        auto bound_at = bound.get_future();
        ASSERT_EQ(bound_at.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        m_port = bound_at.get().port;
    }

    void TearDown() override {
        // The order matters. The server coroutine works with the pool, so the I/O loop is stopped
        // and its threads are joined before the pool is destroyed.
        m_io.stop();
        for (auto& t : m_threads) t.join();
        m_workers.reset();
    }

    // One POST to /mcp on its own connection.
    std::optional<HttpReply> post(const std::string& session, const std::string& body) const {
        // The wait is long because a run_code reply may first have to sit out another script that
        // loops up to its step limit.
        return varn::test::post_mcp(m_port, session, body, std::chrono::seconds(300));
    }

    // Carries out the MCP handshake: initialize is sent without a session and brings back its id,
    // then the initialized notification is sent under it. A notification has no result, so 202 is
    // the expected status. On failure the result is an empty string, which the callers check for.
    std::string open_session() {
        auto opened = post("", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
                               R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
        EXPECT_TRUE(opened && !opened->session.empty());
        if (!opened) return "";
        auto initialized = post(opened->session, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
        EXPECT_TRUE(initialized && initialized->status == 202);
        return opened->session;
    }

    static std::string tool_call(int id, const std::string& tool, const JsonValue& arguments) {
        return json::to_compact(JsonValue{{"jsonrpc", "2.0"},
                                          {"id", id},
                                          {"method", "tools/call"},
                                          {"params", {{"name", tool}, {"arguments", arguments}}}});
    }

    // The answer's text, or the whole body when it is not a tool result.
    static std::string answer_text(const std::optional<HttpReply>& reply) {
        // Handles a lost connection, a tool result and anything else separately. Returning the raw
        // body for the last kind means a failed comparison shows the actual protocol error.
        if (!reply) return "no answer";
        auto parsed = json::parse(reply->body);
        if (!parsed || !parsed->contains("result") || !(*parsed)["result"].contains("content")) return reply->body;
        return (*parsed)["result"]["content"][0]["text"].get<std::string>();
    }

    // Runs waiting on the long-run lane.
    std::size_t long_runs_waiting() const { return m_workers->long_runs_waiting(); }

    std::uint16_t m_port = 0;

private:
    boost::asio::io_context m_io;
    std::vector<std::thread> m_threads;
    std::unique_ptr<mcp::WorkerPool> m_workers;
};

// Client and server live in this one process, so the number covers the client threads of a test as
// well as the server's.
std::size_t thread_count() {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) n += entry.is_directory() ? 1 : 0;
    return n;
}

// One worker and one long-run thread. While a script loops until the step
// limit ends it, read_file, tools/list and ping are answered; a second
// run_code waits its turn and runs after the first. Each call is recorded
// once, in the order the calls ended.
TEST_F(GateOverHttp, ScriptRunsHoldNoWorker) {
    build();
    std::ofstream(workspace / "a.txt") << "alpha";
    // With a single worker, a script that occupied it would block every other request, so the
    // answers below can arrive in time only if the script runs elsewhere.
    serve({.threads = 1, .long_run_threads = 1});
    const std::string session = open_session();
    ASSERT_FALSE(session.empty());

    // Taken after the server's threads are up and the session is open, so later growth comes from
    // the script's call alone.
    const std::size_t before = thread_count();
    std::optional<HttpReply> looped;
    std::atomic<bool> loop_answered = false;
    std::thread loop([&] {
        looped = post(session, tool_call(10, "run_code", {{"source", "for (;;) {}"}}));
        // Set after `looped` is stored, so whoever sees true may read the reply.
        loop_answered = true;
    });
    // This client's thread and the run's engine thread: the script runs, and
    // the only long-run thread is taken.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (thread_count() < before + 2 && !loop_answered && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_FALSE(loop_answered) << answer_text(looped);
    ASSERT_GE(thread_count(), before + 2) << "the script never started";

    // The three requests go one after another through the single worker while the loop runs; the
    // check that the loop is still unanswered follows the last of them.
    EXPECT_EQ(answer_text(post(session, tool_call(11, "read_file", {{"path", "a.txt"}}))), "alpha");
    auto list = post(session, R"({"jsonrpc":"2.0","id":12,"method":"tools/list"})");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->body.find(R"("name":"run_code")") != std::string::npos) << list->body;
    auto ping = post(session, R"({"jsonrpc":"2.0","id":13,"method":"ping"})");
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->body, R"({"id":13,"jsonrpc":"2.0","result":{}})");
    EXPECT_FALSE(loop_answered) << "the other calls were answered only after the script";

    // Blocks until its own reply arrives. The only long-run thread is busy, so this run can start
    // only after the loop has hit its step limit.
    auto queued = post(session, tool_call(14, "run_code", {{"source", "1 + 1"}}));
    loop.join();
    EXPECT_TRUE(answer_text(looped).starts_with("sandboxed execution aborted (resource ceiling): step limit exceeded"))
        << answer_text(looped);
    EXPECT_EQ(answer_text(queued), "sandboxed run completed.\nresult: 2");

    const auto rows = records();
    std::vector<std::string> recorded;
    for (const auto& row : rows) recorded.push_back(row.tool + " " + row.outcome);
    // Rows are stored when a call ends: the read ended first although the loop was sent before it.
    // tools/list and ping leave no rows.
    EXPECT_EQ(recorded, (std::vector<std::string>{"read_file executed", "run_code contained", "run_code executed"}));
}

// One long-run thread; a session may have two runs waiting and all sessions
// 64 KiB of requests. A call that holds more than the waiting room once
// decoded, and a session's third waiting run, are refused at once without
// running: each is contained, recorded with the limit as its reason, and
// answered with a text that names the limit. A body too large for the
// waiting room is refused before it is read, so no call is known to record.
// Another session's run still takes its turn.
TEST_F(GateOverHttp, RunsPastTheLaneLimitsAreRefusedAndRecorded) {
    build();
    // Small limits keep the test short: 64 * 1024 is 65536 bytes for all sessions together, and
    // two waiting runs for each session.
    serve({.threads = 1, .long_run_threads = 1,
           .long_run_limits = {.waiting_runs_per_session = 2, .waiting_bytes = 64 * 1024}});
    const std::string session = open_session();
    const std::string other = open_session();
    ASSERT_FALSE(session.empty() || other.empty());
    const std::string refused_tail = " — this call was contained without running. Send it again once a run has ended.";

    // 70 * 1024 dots are 71680 bytes, over the 65536 allowed before the rest of the request is
    // added. They sit in a comment, so the script would be valid if it ran.
    const std::string large = "1 /*" + std::string(70 * 1024, '.') + "*/";
    auto unread = post(session, tool_call(10, "run_code", {{"source", large}}));
    ASSERT_TRUE(unread);
    // This refusal is made at HTTP level and is not a tool result, because the body that would
    // name the tool was never read.
    EXPECT_EQ(unread->status, 503);
    EXPECT_EQ(unread->body,
              "request refused: the requests being read and the runs waiting for their turn would hold more than "
              "64 KiB (the limit for all sessions together) — its body was not read. Send it again once a run has "
              "ended.");
    // A 9 KiB body whose thousand members the decoded call holds at far more.
    JsonValue many_members = {{"source", "1"}};
    for (int i = 0; i < 1000; ++i) many_members["a" + std::to_string(i)] = 0;
    // This body is small enough to be read, so the call is known and the refusal is an ordinary
    // tool answer. No run is waiting yet: one call alone can be over the limit.
    EXPECT_EQ(answer_text(post(session, tool_call(10, "run_code", many_members))),
              "run_code refused: the runs waiting for their turn would hold more than 64 KiB of requests (the limit "
              "for all sessions together)" + refused_tail);

    // Sends one call from a thread of its own and returns a future for its answer. The inner
    // lambda copies `from`, `id` and `source`, because these parameters are gone once the outer
    // lambda returns.
    auto in_background = [&](const std::string& from, int id, const char* source) {
        return std::async(std::launch::async,
                          [&, from, id, source] { return answer_text(post(from, tool_call(id, "run_code", {{"source", source}}))); });
    };
    // The loop takes the one thread: its client's thread and its engine
    // thread are there. Each run after it waits.
    const std::size_t before = thread_count();
    auto loop = in_background(session, 11, "for (;;) {}");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (thread_count() < before + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_GE(thread_count(), before + 2) << "the script never started";
    auto wait_for_waiting = [&](std::size_t count) {
        while (long_runs_waiting() != count && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        // Returns the last count seen, so after a timeout the failed assertion shows how many runs
        // were waiting.
        return long_runs_waiting();
    };
    auto first = in_background(session, 12, "1 + 1");
    // Each run must be seen waiting before the next is sent. Otherwise the order of arrival would
    // be open, and a different call could be the one refused.
    ASSERT_EQ(wait_for_waiting(1), 1u);
    auto second = in_background(session, 13, "2 + 2");
    ASSERT_EQ(wait_for_waiting(2), 2u);
    // At this point run 11 is executing and runs 12 and 13 are waiting. The executing run does not
    // count, so two are allowed to wait and run 14 is the third.
    EXPECT_EQ(answer_text(post(session, tool_call(14, "run_code", {{"source", "3 + 3"}}))),
              "run_code refused: this session already has 2 runs waiting for their turn (the limit per session)" +
                  refused_tail);
    // The limit per session is counted separately, so the other session may queue a run although
    // the first one has used up its share.
    auto others = in_background(other, 15, "4 + 4");

    EXPECT_TRUE(loop.get().starts_with("sandboxed execution aborted (resource ceiling): step limit exceeded"));
    EXPECT_EQ(first.get(), "sandboxed run completed.\nresult: 2");
    EXPECT_EQ(second.get(), "sandboxed run completed.\nresult: 4");
    EXPECT_EQ(others.get(), "sandboxed run completed.\nresult: 8");

    std::vector<std::string> recorded;
    for (const auto& row : records()) recorded.push_back(row.tool + " " + row.decision + " " + row.outcome + " " + row.reason);
    // The refused calls come first, because they ended at once while the loop was still running.
    // The loop has no reason text, and the three finished runs read alike, so the order among them
    // is not checked. The request with the unread body left no row.
    EXPECT_EQ(recorded, (std::vector<std::string>{
                            "run_code allow contained queue_full:queued_bytes",
                            "run_code allow contained queue_full:runs_per_session",
                            "run_code allow contained ",
                            "run_code allow executed ",
                            "run_code allow executed ",
                            "run_code allow executed ",
                        }));
}

TEST(ToolOutput, TruncateCountsCharacters) {
    // A text of exactly 65536 characters is returned unchanged; the marker appears only when
    // something was cut.
    EXPECT_EQ(varn::truncate_output(std::string(65536, 'x')), std::string(65536, 'x'));
    EXPECT_EQ(varn::truncate_output(std::string(70000, 'x')), std::string(65536, 'x') + "… (truncated)");
    // 40,000 two-byte characters are 80,000 bytes: cut after 65,536 characters.
    std::string wide;
    for (int i = 0; i < 70000; ++i) wide += "é";
    auto cut = varn::truncate_output(wide);
    // The cut text holds 65536 characters of two bytes, 131072 bytes, plus the marker. Counting
    // bytes instead would keep only half as much and could split a character.
    EXPECT_EQ(cut.size(), 65536u * 2 + std::string("… (truncated)").size());
}

TEST(ToolOutput, SandboxAnswers) {
    using K = varn::SandboxOutcome::Kind;
    struct Row {
        varn::SandboxOutcome outcome;
        std::string text;
        bool error;
    };
    // The fields are kind, message, console and completion, in that order. A completed run prints
    // the console before its result; the other kinds put the message first and the console after
    // it. An empty console leaves out its heading.
    const Row rows[] = {
        {{K::Completed, "", {}, "2"}, "sandboxed run completed.\nresult: 2", false},
        {{K::Completed, "", {"hi"}, "undefined"}, "sandboxed run completed.\nconsole:\nhi\nresult: undefined", false},
        {{K::Aborted, "step limit exceeded", {"x"}, {}},
         "sandboxed execution aborted (resource ceiling): step limit exceeded\nconsole:\nx", true},
        {{K::Threw, "Uncaught 1", {}, {}}, "sandboxed code threw: Uncaught 1", true},
        {{K::Threw, "Uncaught TypeError: t", {"a", "b"}, {}}, "sandboxed code threw: Uncaught TypeError: t\nconsole:\na\nb",
         true},
        {{K::SyntaxError, "SyntaxError: y (at 2..3)", {"c"}, {}},
         "sandboxed code has a syntax error: SyntaxError: y (at 2..3)\nconsole:\nc", true},
        {{K::SyntaxError, "SyntaxError: x (at 0..1)", {}, {}}, "sandboxed code has a syntax error: SyntaxError: x (at 0..1)", true},
    };
    for (const auto& row : rows) {
        auto r = varn::sandbox_answer(row.outcome);
        EXPECT_EQ(*varn::tool_result_text(r), row.text);
        EXPECT_EQ(varn::tool_failed(r), row.error);
    }
}

// Each run has a fresh realm under the given limits; the console lines of
// a run that ends early stay in its outcome.
TEST(ToolOutput, SandboxedRuns) {
    using K = varn::SandboxOutcome::Kind;
    struct Row {
        const char* source;
        K kind;
        const char* text;  // completion or message
        std::vector<std::string> console = {};
    };
    // The two Math.PI2 rows belong together and must stay in this order: the first adds the
    // property, and the second finds it missing, so built-in objects do not survive from one run
    // to the next.
    const Row rows[] = {
        {"[1, , 'x']", K::Completed, "[ 1, <1 empty item>, 'x' ]"},
        {"({total: 5, tags: ['a']})", K::Completed, "{ total: 5, tags: [ 'a' ] }"},
        {"new Date(0)", K::Completed, "1970-01-01T00:00:00.000Z"},
        {"(function named() {})", K::Completed, "[Function: named]"},
        {"10n ** 3n", K::Completed, "1000n"},
        {"'text'", K::Completed, "text"},
        {"throw {code: 42}", K::Threw, "Uncaught { code: 42 }"},
        {"throw [1, 'a']", K::Threw, "Uncaught [ 1, 'a' ]"},
        {"throw 'plain'", K::Threw, "Uncaught plain"},
        {"throw new RangeError('r')", K::Threw, "Uncaught RangeError: r"},
        {"var x;", K::Completed, "undefined"},
        {"console.log('a', [1]); 'done'", K::Completed, "done", {"a [ 1 ]"}},
        {"Math.PI2 = 1; typeof Math.PI2", K::Completed, "number"},
        {"typeof Math.PI2", K::Completed, "undefined"},
        {"throw 1", K::Threw, "Uncaught 1"},
        {"console.log('before'); null.x", K::Threw, "Uncaught TypeError: Cannot read properties of null (reading 'x')",
         {"before"}},
        {"eval('1')", K::Threw,
         "Uncaught TypeError: dynamic code generation (eval / Function) is denied by the security policy (C2)"},
        {"console.log('x'); while (true) {}", K::Aborted,
         "step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)", {"x"}},
    };
    varn::RunLimits limits;
    // Enough for the short scripts in the table, and small enough to end the endless loop in the
    // last row quickly.
    limits.steps = 1000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        varn::SandboxOutcome outcome = varn::run_sandboxed_js(row.source, limits);
        EXPECT_EQ(outcome.kind, row.kind);
        // A completed run is judged by its displayed value, any other by its message, so one
        // column covers both. The "(none)" stands in if a completed run has no value, and the
        // comparison then fails without reading an empty optional.
        EXPECT_EQ(row.kind == K::Completed ? outcome.completion.value_or("(none)") : outcome.message, row.text);
        EXPECT_EQ(outcome.console, row.console);
    }
}

// run_code's CPU budget of 10 s bounds a run whatever its steps: with the
// steps unbounded, a smaller budget ends an endless loop with the
// CPU-time-limit message, and what the script printed stays.
TEST(ToolOutput, SandboxedCpuBudget) {
    ASSERT_EQ(varn::RunLimits{}.cpu_ms, 10'000u);
    varn::RunLimits limits;
    // Sets the largest 64-bit number, so the step limit cannot be what ends the loop.
    limits.steps = ~std::uint64_t{0};
    // 50 ms replaces the default so that the test ends soon. This is a plain TEST without the Gate
    // fixture, so the CPU limit is in force here.
    limits.cpu_ms = 50;
    varn::SandboxOutcome outcome = varn::run_sandboxed_js("console.log('x'); for (;;) {}", limits);
    EXPECT_EQ(outcome.kind, varn::SandboxOutcome::Kind::Aborted);
    EXPECT_EQ(outcome.message, "CPU time limit exceeded \xE2\x80\x94 execution aborted (excessive CPU time)");
    EXPECT_EQ(outcome.console, std::vector<std::string>{"x"});
}

// run_code's ArrayBuffer budget of 268,435,456 bytes: two buffers of
// 134,217,728 bytes reach it exactly; any further byte ends the run, and
// no catch sees that. A buffer over the per-buffer cap is a plain error.
TEST(ToolOutput, SandboxedBufferBudget) {
    using K = varn::SandboxOutcome::Kind;
    const varn::RunLimits limits;
    ASSERT_EQ(limits.array_buffer_bytes, 268'435'456u);

    // 134217728 twice is 268435456, exactly the budget, so "two" is printed. The one extra byte
    // then ends the run on the spot: neither "caught" nor "after" appears, so the script cannot
    // catch this limit and carry on.
    varn::SandboxOutcome full = varn::run_sandboxed_js(
        "new ArrayBuffer(134217728); new ArrayBuffer(134217728); console.log('two');"
        "try { new ArrayBuffer(1) } catch (e) { console.log('caught') } console.log('after')",
        limits);
    EXPECT_EQ(full.kind, K::Aborted);
    EXPECT_EQ(full.message, "ArrayBuffer allocation limit exceeded \xE2\x80\x94 execution aborted (excessive buffer memory)");
    EXPECT_EQ(full.console, std::vector<std::string>{"two"});

    // 2**30 + 1 is 1073741825 bytes, more than the whole budget as well. The cap on a single
    // buffer is checked first, so the script gets a RangeError it could have caught, and the run
    // is not aborted.
    varn::SandboxOutcome capped = varn::run_sandboxed_js("new ArrayBuffer(2**30 + 1)", limits);
    EXPECT_EQ(capped.kind, K::Threw);
    EXPECT_EQ(capped.message, "Uncaught RangeError: Invalid ArrayBuffer length");
}

TEST(Shell, LargeBinaryOutputAndSecretsStripped) {
    TempDir ws;
    // Both variables are placed in the test's own environment, where a child process would inherit
    // them unless run_command removes them.
    setenv("VARN_AUDIT_KEY", "00112233445566778899aabbccddeeff", 1);
    setenv("VARN_ANCHOR_KEY_FILE", "/tmp/x", 1);
    // Approval compares the whole command, so each command used below is listed word for word.
    varn::PreapprovedApprover any({"head -c 200000 /dev/urandom; echo done >&2",
                                   "echo \"[$VARN_AUDIT_KEY][$VARN_ANCHOR_KEY_FILE][$HOME]\"", "pwd", "kill -9 $$"});
    // The command fills both streams: 200000 random bytes on stdout and one short line on stderr.
    // The cut applies to stdout by itself, so "done" still arrives after the truncation marker.
    auto [big, reason] = varn::run_command(any, ws.path(), {{"command", "head -c 200000 /dev/urandom; echo done >&2"}});
    const std::string& text = *varn::tool_result_text(big);
    EXPECT_TRUE(text.starts_with("approved + executed. exit code: 0\nstdout:\n"));
    EXPECT_TRUE(text.ends_with("… (truncated)\nstderr:\ndone")) << text.substr(text.size() - 40);
    // Random bytes are not valid UTF-8 in general, so the output has to be converted before it can
    // go into a JSON answer.
    EXPECT_TRUE(json::is_valid_utf8(text));
    EXPECT_EQ(reason, "approved_by:preapproved");

    auto [env, _] = varn::run_command(any, ws.path(), {{"command", "echo \"[$VARN_AUDIT_KEY][$VARN_ANCHOR_KEY_FILE][$HOME]\""}});
    // The two gate variables come out empty while HOME is passed on: the child's environment is
    // filtered, not emptied.
    EXPECT_EQ(*varn::tool_result_text(env), "approved + executed. exit code: 0\nstdout:\n[][][" + std::string(getenv("HOME")) + "]");
    auto [pwd, __] = varn::run_command(any, ws.path(), {{"command", "pwd"}});
    // The working directory of a command is the workspace, not the directory the gate was started
    // in.
    EXPECT_EQ(*varn::tool_result_text(pwd), "approved + executed. exit code: 0\nstdout:\n" + ws.path().string());
    // $$ is the shell's own process id, so the shell ends by a signal and has no exit code of its
    // own. That must count as a failure.
    auto [killed, ___] = varn::run_command(any, ws.path(), {{"command", "kill -9 $$"}});
    EXPECT_TRUE(varn::tool_failed(killed));
    // The environment is shared by the whole test process, so the values are removed before other
    // tests run.
    unsetenv("VARN_AUDIT_KEY");
    unsetenv("VARN_ANCHOR_KEY_FILE");
}

}  // namespace
