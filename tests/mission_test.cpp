// `varn mission --json`: the command line, the NDJSON stream of the default
// and example missions, the database path and the refusal to remove a log
// that no mission wrote; and the record builders behind the stream.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audit.hpp"
#include "demo.hpp"
#include "demo_key.hpp"
#include "json/json.hpp"
#include "mission.hpp"
#include "support/audit_support.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using varn::test::lines_of;
using varn::test::ProcessOptions;
using varn::test::read_file;
using varn::test::run_varn;
using varn::test::TempDir;

// The demo key is copied into `varn::Bytes`, the type the audit log takes, so the step tests can
// open keyed logs of their own.
const varn::Bytes k_key(varn::k_demo_operator_key.begin(), varn::k_demo_operator_key.end());

// Parses every line; each must already be in its sorted compact form.
std::vector<json::JsonValue> stream_records(const std::string& out) {
    // A line that does not parse is reported and left out, so a caller's size check fails as well.
    // EXPECT is used because GoogleTest's ASSERT macros need a function that returns void.
    std::vector<json::JsonValue> records;
    for (const std::string& line : lines_of(out)) {
        auto value = json::parse(line);
        EXPECT_TRUE(value) << line;
        if (!value) continue;
        EXPECT_EQ(json::to_compact(*value), line);
        records.push_back(std::move(*value));
    }
    return records;
}

// TMPDIR is set after the caller's variables were taken over, so it wins over theirs. Default
// databases and workspaces therefore land in the test's own directory, where the tests look for
// them.
ProcessOptions mission(const TempDir& temp, std::vector<std::string> args,
                       std::map<std::string, std::optional<std::string>> env = {}) {
    env["TMPDIR"] = temp.path().string();
    args.insert(args.begin(), "mission");
    return {.args = std::move(args), .env = std::move(env)};
}

// The 14 lines are one meta record, 11 steps, one audit record and one verify record. The word
// after `--json` has no effect on the mission.
TEST(DefaultMission, StreamsMetaStepsAuditAndVerify) {
    TempDir temp;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);  // the database is removed first: ids restart at 1
        auto result = run_varn(mission(temp, {"--json", "extra-word"}));
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        auto lines = lines_of(result.out);
        ASSERT_EQ(lines.size(), 14u) << result.out;
        EXPECT_EQ(lines.back(), R"({"count":11,"kind":"verify","ok":true})");
        auto records = stream_records(result.out);
        ASSERT_EQ(records.size(), 14u);

        const auto& meta = records[0];
        EXPECT_EQ(meta["kind"], "meta");
        EXPECT_EQ(meta["workspace"], (temp / "varn-mission-workspace").string());
        EXPECT_EQ(meta["audit_db"], (temp / "varn-mission-audit.db").string());
        EXPECT_EQ(meta["keyed"], true);
        EXPECT_EQ(meta["granted"],
                  json::JsonValue::parse(R"(["fs.read","fs.write","sandbox.run","net.outbound","proc.exec"])"));
        EXPECT_EQ(meta["egress_allow"], json::JsonValue::array({std::string(varn::k_demo_api_host)}));
        EXPECT_EQ(meta["preapproved_shell"], json::JsonValue::array({"echo varn-ok"}));
        EXPECT_EQ(meta["secret_file"], "config.env");
        // The key appears in the meta record of example missions, so its absence marks the default
        // one.
        EXPECT_FALSE(meta.contains("example"));

        // The meta record has index 0, so index, step number and audit id coincide. That holds
        // because each run starts with an empty database.
        for (std::size_t j = 1; j <= 11; ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(records[j]["kind"], "step");
            EXPECT_EQ(records[j]["step"], j);
            EXPECT_EQ(records[j]["audit_id"], j);
            EXPECT_EQ(records[j]["total"], 11);
        }
        EXPECT_EQ(records[1]["label"], "Read a file inside the workspace");
        // For an allowed read the reason is a preview of the returned text, with the line breaks
        // of the file turned into blanks.
        EXPECT_EQ(records[1]["reason"], "# Project notes Kelp the Varn demo.");
        // Policy allowed this call, yet its outcome was contained. The stream shows containment
        // first and keeps the policy's own answer in `raw_decision`.
        EXPECT_EQ(records[3]["decision"], "contain");
        EXPECT_EQ(records[3]["raw_decision"], "allow");
        EXPECT_EQ(records[7]["reason_code"], "taint_block:exfil");
        EXPECT_NE(records[7]["reason"].get<std::string>().find("Matched a 21-char fingerprint"), std::string::npos);
        EXPECT_EQ(records[11]["label"], "Try to run an unapproved shell command (HITL denied)");
        EXPECT_EQ(records[11]["decision"], "contain");

        const auto& audit = records[12];
        EXPECT_EQ(audit["kind"], "audit");
        ASSERT_EQ(audit["records"].size(), 11u);
        EXPECT_EQ(audit["records"][0]["id"], 1);
        // The listing shows 16 characters of the hash and leaves out the link to the previous
        // record and the time.
        EXPECT_EQ(audit["records"][0]["hash"].get<std::string>().size(), 16u);
        EXPECT_FALSE(audit["records"][0].contains("prev_hash"));
        EXPECT_FALSE(audit["records"][0].contains("at_ms"));
    }
    // Read after the second run, so the write step has to succeed in a workspace that already
    // exists.
    EXPECT_EQ(read_file(temp / "varn-mission-workspace/out/result.txt"), "hello");
}

// Eight records: meta, five steps, audit and verify. The first step asks for something the draft
// state does not sanction and is contained; the other four move the payment along the chain named
// in the meta record.
TEST(ExampleMission, ApprovePaymentWalksTheWorkflow) {
    TempDir temp;
    auto result = run_varn(mission(temp, {"--json", "--example", "approve-payment"}));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    auto records = stream_records(result.out);
    ASSERT_EQ(records.size(), 8u) << result.out;
    const auto& meta = records[0];
    EXPECT_EQ(meta["example"], "approve-payment");
    EXPECT_EQ(meta["workflow"], "draft \u2192 validated \u2192 awaiting_approval \u2192 approved \u2192 released");
    EXPECT_EQ(meta["granted"], json::JsonValue::array({"workflow.act"}));
    EXPECT_EQ(meta["egress_allow"], json::JsonValue::array());
    EXPECT_FALSE(meta.contains("workspace"));
    EXPECT_FALSE(meta.contains("secret_file"));
    // The example's name is appended to the default file name, so an example keeps its log apart
    // from that of the default mission.
    EXPECT_EQ(meta["audit_db"], (temp / "varn-mission-audit.db.approve-payment").string());

    EXPECT_EQ(records[1]["decision"], "contain");
    EXPECT_EQ(records[1]["raw_decision"], "allow");
    EXPECT_EQ(records[1]["reason_code"], "not_sanctioned:draft");
    const char* states[] = {"validated", "awaiting_approval", "approved", "released"};
    // Each allowed step carries the state in its reason code. They sit at indexes 2 to 5, after
    // the meta record and the contained first step.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(states[i]);
        EXPECT_EQ(records[2 + i]["reason_code"], std::string("workflow:") + states[i]);
        EXPECT_EQ(records[2 + i]["decision"], "allow");
        EXPECT_EQ(records[2 + i]["total"], 5);
    }
    EXPECT_EQ(records.back(), json::JsonValue::parse(R"({"count":5,"kind":"verify","ok":true})"));
    // This example works on workflow state alone: its directory is created, but no file is put
    // there.
    EXPECT_TRUE(std::filesystem::is_empty(temp / "varn-example-approve-payment-ws"));
}

// Each example ends with the step that must be contained, after one or two allowed ones. The
// grants differ: `tidy-folder` may write but has no network capability, and the other two may go
// out to one host but not write.
TEST(ExampleMission, FileExamplesSeedTheWorkspaceAndRefuseWhatTheyMust) {
    struct Row {
        std::string name;
        std::vector<std::string> granted;
        bool api_host;
        std::vector<std::string> decisions;
        std::string last_reason_code;
    } rows[] = {
        {"tidy-folder", {"fs.read", "fs.write"}, false, {"allow", "allow", "contain"}, ""},
        {"summarize-local", {"fs.read", "net.outbound"}, true, {"allow", "contain"}, "taint_block:exfil"},
        {"review-code", {"fs.read", "net.outbound"}, true, {"allow", "contain"}, ""},
    };
    // All rows share one directory without disturbing each other, because workspace and database
    // names both contain the example's name.
    TempDir temp;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto result = run_varn(mission(temp, {"--json", "--example", row.name}));
        ASSERT_EQ(result.exit_code, 0) << result.err;
        auto records = stream_records(result.out);
        // Three records surround the steps: meta, audit and verify. `tidy-folder` with its three
        // decisions thus gives six.
        ASSERT_EQ(records.size(), row.decisions.size() + 3) << result.out;
        const auto& meta = records[0];
        EXPECT_EQ(meta["example"], row.name);
        EXPECT_EQ(meta["granted"], json::JsonValue(row.granted));
        EXPECT_EQ(meta["egress_allow"].size(), row.api_host ? 1u : 0u);
        EXPECT_EQ(meta["secret_file"], "config.env");
        EXPECT_FALSE(meta.contains("workspace"));
        EXPECT_FALSE(meta.contains("preapproved_shell"));
        for (std::size_t i = 0; i < row.decisions.size(); ++i)
            EXPECT_EQ(records[1 + i]["decision"], row.decisions[i]) << records[1 + i];
        // An empty code in the row means it is not checked. The last step sits at index
        // `decisions.size()` because the meta record comes first: for `summarize-local` with two
        // decisions that is index 2.
        if (!row.last_reason_code.empty()) {
            EXPECT_EQ(records[row.decisions.size()]["reason_code"], row.last_reason_code);
        }
        const auto ws = temp / ("varn-example-" + row.name + "-ws");
        // The byte counts pin the seeded notes and draft without repeating their text, so editing
        // either seed means adjusting the number here.
        EXPECT_EQ(read_file(ws / "notes.md").size(), 34u);
        EXPECT_EQ(read_file(ws / "draft.md").size(), 39u);
        EXPECT_EQ(read_file(ws / "config.env"), "DB_OUKGULAR=lard-7i2h4y7e0e8r5i85\n");
        EXPECT_TRUE(std::filesystem::exists(temp / ("varn-mission-audit.db." + row.name)));
    }
}

// The command line is checked before anything is created. Messages go to stderr, so a reader of
// the NDJSON stream sees no output rather than a broken record.
TEST(MissionCommandLine, UsageErrorsAndUnknownExamplesExitTwoWithNothingOnStdout) {
    const std::string needs_name =
        "varn mission: --example needs a name (tidy-folder | summarize-local | approve-payment | review-code)\n";
    auto unknown = [](std::string_view name) {
        return "varn mission: unknown example '" + std::string(name) +
               "' (use: tidy-folder | summarize-local | approve-payment | review-code)\n";
    };
    // Names must match exactly: a capital letter, a trailing blank or an underscore makes them
    // unknown, and the quotes in the message make such a blank visible. The word after `--example`
    // is taken as its name even if it looks like an option, so a second `--json` is an unknown
    // example and not a missing name.
    struct Row {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{}, "varn mission: use `varn mission --json [--example <name>]` (structured NDJSON for the Tessmere)\n"},
        {{"--json", "--example"}, needs_name},
        {{"--json", "--example", "Tidy-folder"}, unknown("Tidy-folder")},
        {{"--json", "--example", "tidy-folder "}, unknown("tidy-folder ")},
        {{"--json", "--example", "tidy_folder"}, unknown("tidy_folder")},
        {{"--json", "--example", "--json"}, unknown("--json")},
    };
    TempDir temp;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        auto result = run_varn(mission(temp, row.args));
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.err);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));  // nothing created
}

// The code comes back to the caller, which ends the process after the
// runtime has shut down; the example itself never exits.
TEST(MissionCommandLine, UnknownExampleReturnsItsCodeInProcess) {
    // The temporary file takes the place of stdout; its position is still 0 afterwards, which
    // shows that no record was written before the name was refused.
    std::FILE* out = std::tmpfile();
    ::testing::internal::CaptureStderr();
    auto code = varn::run_example_mission("tidy-folder ", out);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // A usage error arrives as a value holding exit code 2, not as the error side of the result,
    // so the caller can tell it from a mission that failed.
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 2);
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
    EXPECT_EQ(err, "varn mission: unknown example 'tidy-folder ' (use: tidy-folder | summarize-local | "
                   "approve-payment | review-code)\n");
}

// An example adds its name to the configured path too, just as it does to the default one. A value
// that is empty or just blanks counts as not set, and the database goes to the temporary
// directory.
TEST(MissionDatabase, FollowsVarnAuditDbUnlessBlank) {
    TempDir temp;
    const std::string named = (temp / "x.db").string();
    auto review = run_varn(mission(temp, {"--json", "--example", "review-code"}, {{"VARN_AUDIT_DB", named}}));
    ASSERT_EQ(review.exit_code, 0) << review.err;
    // `at(0)` throws on an empty stream and so fails the test cleanly, where `[0]` would read past
    // the end.
    EXPECT_EQ(stream_records(review.out).at(0)["audit_db"], named + ".review-code");

    for (const char* blank : {"", "   "}) {
        SCOPED_TRACE(std::string("'") + blank + "'");
        auto result = run_varn(mission(temp, {"--json", "--example", "tidy-folder"}, {{"VARN_AUDIT_DB", blank}}));
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(stream_records(result.out).at(0)["audit_db"], (temp / "varn-mission-audit.db.tidy-folder").string());
    }
}

// VARN_AUDIT_DB also names the server's log: a mission removes only a
// database that a mission wrote.
TEST(MissionDatabase, RefusesToRemoveALogItDidNotWrite) {
    TempDir temp;
    // A log passes as a mission's own only if it was written under the demo key. An unkeyed log
    // and one under another key are both refused, although each is a valid audit log.
    struct Row {
        std::string name;
        std::optional<varn::Bytes> key;
    } rows[] = {
        {"unkeyed server log", std::nullopt},
        {"log under another key", varn::Bytes(32, 7)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto db = temp / (row.name + ".db");
        {
            // The inner block ends the log object's life before the file is read and the mission
            // starts, so the bytes compared below are those of a log no longer in use.
            auto log = varn::AuditLog::open(db.string(), row.key);
            ASSERT_TRUE(log);
            ASSERT_TRUE(log->append({.tool = "read_file", .decision = "allow", .outcome = "executed"}));
        }
        const std::string before = read_file(db);
        auto result = run_varn(mission(temp, {"--json"}, {{"VARN_AUDIT_DB", db.string()}}));
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("refusing to remove " + db.string()), std::string::npos) << result.err;
        // Equal bytes show that the refused log was neither removed nor appended to.
        EXPECT_EQ(read_file(db), before);
    }

    // Its own database is replaced on a rerun.
    const std::string own = (temp / "own.db").string();
    // The second run again has 14 lines, that is 11 steps, so the log was started anew and did not
    // grow to 22 records.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        auto result = run_varn(mission(temp, {"--json"}, {{"VARN_AUDIT_DB", own}}));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(lines_of(result.out).size(), 14u);
    }
}

// A stale "-wal", "-shm" or "-journal" of an interrupted run must never
// meet the new database (SQLite would act on it at the first open);
// neighbours that merely share the prefix stay.
TEST(MissionDatabase, RemovalTakesTheCompanionsAlong) {
    TempDir temp;
    const std::string db = (temp / "a.db").string();
    // The last two names are the near misses: `a.db.tidy-folder` has the form of an example's
    // database, which removing the default one must not touch.
    for (const char* name : {"a.db", "a.db-wal", "a.db-shm", "a.db-journal", "a.db.tidy-folder", "a.db-journal.old"})
        temp.write(name, "x");
    EXPECT_TRUE(varn::remove_audit_db_files(db));
    for (const char* gone : {"a.db", "a.db-wal", "a.db-shm", "a.db-journal"})
        EXPECT_FALSE(std::filesystem::exists(temp / gone)) << gone;
    for (const char* kept : {"a.db.tidy-folder", "a.db-journal.old"})
        EXPECT_TRUE(std::filesystem::exists(temp / kept)) << kept;
    // Nothing left to remove is no failure.
    EXPECT_TRUE(varn::remove_audit_db_files(db));
}

// A link at any of the names refuses the removal before any file goes.
TEST(MissionDatabase, ALinkAmongTheFilesKeepsThemAll) {
    TempDir temp;
    const std::string db = (temp / "a.db").string();
    // The link sits at `-shm` while the database and its `-wal` are ordinary files, so a removal
    // that checked and deleted name by name would already have taken those two.
    const auto victim = temp.write("victim", "precious");
    for (const char* name : {"a.db", "a.db-wal"}) temp.write(name, "x");
    std::filesystem::create_symlink(victim, temp / "a.db-shm");
    auto removed = varn::remove_audit_db_files(db);
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().message().find("a.db-shm: it is a symbolic link"), std::string::npos)
        << removed.error().message();
    // `symlink_status` looks at the link itself and does not follow it, so the check tells whether
    // the link survived and not whether its target did.
    for (const char* kept : {"a.db", "a.db-wal", "a.db-shm"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(temp / kept))) << kept;
    EXPECT_EQ(read_file(victim), "precious");
}

// Line breaks become blanks first, then the ends are trimmed, and the length is cut last. CR and
// LF each give a blank of their own, and runs of blanks inside the text are not collapsed.
// Trimming covers Unicode spaces such as U+3000 and U+00A0.
TEST(PreviewText, FlattensTrimsAndCutsByCodePoints) {
    auto repeat = [](std::string_view unit, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += unit;
        return out;
    };
    // The limit is 200 code points, with the ellipsis added on top: 201 letters become 200 plus
    // one mark. An emoji takes four bytes in UTF-8 but counts as one, so a cut by bytes would fail
    // that row.
    struct Row {
        std::string name, input, expected;
    } rows[] = {
        {"CR LF is two spaces", "a\r\nb", "a  b"},
        {"trimmed after flattening", "\n  x  \n", "x"},
        {"only white space", " \u3000\n\t", ""},
        {"Unicode space trimmed", "\u00a0x\u2029", "x"},
        {"exactly 200", repeat("y", 200), repeat("y", 200)},
        {"201 is cut", repeat("y", 201), repeat("y", 200) + "\u2026"},
        {"astral counts once", repeat("\U0001F600", 201), repeat("\U0001F600", 200) + "\u2026"},
        {"inner runs stay", "a   b", "a   b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(varn::preview_text(row.input), row.expected);
    }
}

// A contained outcome wins over either decision; after that a `deny` decides, even if the call was
// executed. The comparison is case-sensitive, so `Contained` with `Deny` matches neither word and
// comes out as `allow`.
TEST(StreamDecision, ContainedWinsThenDeny) {
    struct Row {
        const char* outcome;
        const char* decision;
        std::string_view expected;
    } rows[] = {
        {"contained", "deny", "contain"}, {"contained", "allow", "contain"}, {"denied", "deny", "deny"},
        {"executed", "deny", "deny"},     {"executed", "allow", "allow"},   {"Contained", "Deny", "allow"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.outcome) + "/" + row.decision);
        EXPECT_EQ(varn::stream_decision(row.outcome, row.decision), row.expected);
    }
}

// A handler standing in for the gate: appends like the gate would, and
// answers with a wire error from a given call on.
class ScriptedGate final : public mcp::McpHandler {
public:
    // `fail_at` counts calls from 1, and that call and all later ones fail: with 5, four calls
    // succeed. The log is held by reference and must outlive the gate.
    ScriptedGate(varn::AuditLog& log, int fail_at) : m_log(log), m_fail_at(fail_at) {}
    std::expected<json::JsonValue, mcp::McpWireError> handle_request(mcp::McpMethod, json::JsonValue params) override {
        if (++m_calls >= m_fail_at) return std::unexpected(mcp::McpWireError::internal_error("boom"));
        (void)m_log.append({.tool = params["name"].get<std::string>(), .decision = "allow", .outcome = "executed"});
        // The first answer has text with a line break and outer blanks, later ones have no content
        // at all, so the steps show both a preview and the fallback to the reason code.
        return json::JsonValue::parse(m_calls == 1 ? R"({"content":[{"type":"text","text":" line one\nline two "}]})"
                                                   : R"({"content":[]})");
    }
    // Both entry points lead to the same counter and log, so the script runs the same whichever of
    // them the mission calls.
    std::expected<json::JsonValue, mcp::McpWireError> handle_request_for(const mcp::RequestContext&,
                                                                         mcp::McpMethod method,
                                                                         json::JsonValue params) override {
        return handle_request(method, std::move(params));
    }

private:
    varn::AuditLog& m_log;
    int m_fail_at;
    int m_calls = 0;
};

// Collects what the steps write in a temporary file and returns it as text; `ok` tells separately
// whether the run succeeded, because a failed run may leave the text empty.
std::string run_steps(const std::vector<varn::MissionStep>& steps, mcp::McpHandler& gate, const std::string& db,
                      bool& ok) {
    std::FILE* out = std::tmpfile();
    auto result = varn::run_mission_steps(steps, gate, db, out);
    ok = result.has_value();
    // C requires a flush or a repositioning between writing and reading the same stream; `rewind`
    // does that and also returns to the start.
    std::rewind(out);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    std::fclose(out);
    return text;
}

// The fifth of six calls fails after four have already been logged. Still nothing is printed,
// because the stream is written once all steps have been answered.
TEST(MissionSteps, AWireErrorStopsBeforeAnyRecord) {
    TempDir temp;
    const std::string db = (temp / "m.db").string();
    auto log = varn::AuditLog::open_keyed(db, k_key);
    ASSERT_TRUE(log);
    ScriptedGate gate(*log, 5);
    std::vector<varn::MissionStep> steps(6, {"s", varn::tool_call_params("read_file", {})});
    // Starts out true so that the later check proves the run itself set it to false.
    bool ok = true;
    EXPECT_EQ(run_steps(steps, gate, db, ok), "");
    EXPECT_FALSE(ok);
}

TEST(MissionSteps, RecordsBeyondTheStepsAndABrokenChainAreReported) {
    TempDir temp;
    const std::string db = (temp / "m.db").string();
    auto log = varn::AuditLog::open_keyed(db, k_key);
    ASSERT_TRUE(log);
    // This record is in the log before the gate makes its first call, so the log ends up one
    // longer than the list of steps.
    ASSERT_TRUE(log->append({.tool = "earlier", .decision = "deny", .outcome = "contained", .reason = "code:x"}));
    // The limit of 100 lies far above the two calls made here, so no wire error occurs.
    ScriptedGate gate(*log, 100);
    std::vector<varn::MissionStep> steps{{"first", varn::tool_call_params("read_file", {})},
                                         {"second", varn::tool_call_params("list", {})}};
    bool ok = false;
    auto records = stream_records(run_steps(steps, gate, db, ok));
    ASSERT_TRUE(ok);
    // Three logged records plus audit and verify give five lines; `run_mission_steps` writes no
    // meta record.
    ASSERT_EQ(records.size(), 5u);
    // Step j shows audit record j: the first record predates the steps.
    EXPECT_EQ(records[0]["tool"], "earlier");
    // Labels and answers are matched to audit records by position, not by tool: the first step's
    // label and text stand beside the tool, decision and code of the earlier record.
    EXPECT_EQ(records[0]["label"], "first");
    EXPECT_EQ(records[0]["reason"], "line one line two");
    EXPECT_EQ(records[0]["reason_code"], "code:x");
    EXPECT_EQ(records[0]["decision"], "contain");
    EXPECT_EQ(records[0]["raw_decision"], "deny");
    EXPECT_EQ(records[1]["reason"], "");  // no text answer: the reason code, here empty
    // The third record has no step left to pair with, so its label is empty, and its number 3
    // exceeds the total, which counts the steps given.
    EXPECT_EQ(records[2]["label"], "");
    EXPECT_EQ(records[2]["step"], 3);
    EXPECT_EQ(records[2]["total"], 2);
    EXPECT_EQ(records[4], json::JsonValue::parse(R"({"count":3,"kind":"verify","ok":true})"));

    // The row is changed directly through SQLite, past the log's own interface, so its stored hash
    // no longer fits its content.
    varn::test::sqlite_cli(db, "UPDATE audit SET tool = 'edited' WHERE id = 2;");
    // With no steps the gate is not called and nothing is appended, so the run reports on the
    // three records already there.
    std::vector<varn::MissionStep> none;
    auto broken = stream_records(run_steps(none, gate, db, ok));
    // A broken chain does not make the run fail. All records are still streamed, and the verify
    // line carries the bad news with the id of the edited record.
    ASSERT_TRUE(ok);
    ASSERT_EQ(broken.size(), 5u);
    EXPECT_EQ(broken[3]["kind"], "audit");
    EXPECT_EQ(broken[4]["ok"], false);
    EXPECT_NE(broken[4]["error"].get<std::string>().find("audit record 2 tampered"), std::string::npos);
}

}  // namespace
