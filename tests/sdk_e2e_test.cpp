// End to end with a real MCP client: the TypeScript SDK's client drives
// `varn serve` over standard streams (tests/e2e/sdk_client.mjs), once as it
// comes and once asking for an earlier protocol revision. Skipped when
// Node.js or the pinned packages (npm ci in tests/e2e) are missing.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audit.hpp"
#include "json/json.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace varn {
namespace {

namespace fs = std::filesystem;
using test::find_on_path;

// Both tests run a Node.js script from this directory, handing it the server binary, a workspace
// and an audit database as arguments. The script prints one JSON summary on standard output, which
// the test parses and compares field by field, mostly as compact text. The first test looks at a
// whole session and then opens the database to see what was recorded; the second sends a table of
// run_code calls and compares the answers by position. The path is absolute in effect because the
// scripts run with a temporary directory as their working directory.
const fs::path k_e2e_dir = fs::path(VARN_SOURCE_DIR) / "tests" / "e2e";

TEST(SdkClient, ListsCallsAndPingsOverStandardStreams) {
    auto node = find_on_path("node");
    // Skipping returns from the test, so node holds a value from here on.
    if (!node) GTEST_SKIP() << "node is not installed";
    if (!fs::exists(k_e2e_dir / "node_modules" / "@modelcontextprotocol" / "sdk"))
        GTEST_SKIP() << "the MCP SDK is not installed (npm ci in tests/e2e)";

    // A client that asks for an earlier revision is offered the server's and
    // goes on with it.
    for (std::optional<std::string> pinned : {std::optional<std::string>(), std::optional<std::string>("2025-06-18")}) {
        SCOPED_TRACE(pinned.value_or("the SDK's own version"));
        // Made anew on each pass: with a shared database the second pass would find four records
        // instead of two.
        test::TempDir dir;
        dir.write("ws/notes.txt", "hello\n");
        const fs::path db = dir / "audit.db";
        std::vector<std::string> args = {(k_e2e_dir / "sdk_client.mjs").string(), test::varn_binary(),
                                         (dir / "ws").string(), db.string()};
        // The revision is a trailing argument that is left out, not passed empty, when the client
        // should use its own.
        if (pinned) args.push_back(*pinned);
        auto run = test::run_process(*node, test::ProcessOptions{.args = args, .cwd = dir.path().string()});
        // Checked before parsing, so that a script that failed shows its standard error and not a
        // JSON error.
        ASSERT_EQ(run.exit_code, 0) << run.err;
        auto summary = json::parse(run.out);
        ASSERT_TRUE(summary) << run.out;
        const json::JsonValue& s = *summary;

        EXPECT_EQ(json::to_compact(s["serverInfo"]), R"({"name":"varn","version":"0.1.0"})");
        EXPECT_EQ(s["instructions"],
                  "Varn governs every tool call: deny-by-default capability gating with a tamper-evident audit trail. "
                  "Allowed calls are executed and recorded; denied calls are refused and recorded.");
        EXPECT_TRUE(s["capabilities"].contains("tools"));

        std::vector<std::string> names;
        for (const auto& tool : s["tools"]) names.push_back(tool["name"]);
        // All five tools are listed although the reviewer profile may not write, fetch or run
        // commands: the list is not filtered by profile, and a refusal comes only with the call.
        EXPECT_EQ(names, (std::vector<std::string>{"read_file", "write_file", "http_fetch", "run_code", "run_command"}));
        // Index 1 is write_file, by the order checked just above.
        EXPECT_EQ(json::to_compact(s["tools"][1]["inputSchema"]),
                  R"({"properties":{"content":{"type":"string"},"path":{"type":"string"}},"required":["path","content"],"type":"object"})");

        EXPECT_EQ(json::to_compact(s["allowed"]), R"({"content":[{"text":"hello\n","type":"text"}]})");
        // A denial is an ordinary tool result with isError set, not a protocol error, so the
        // client gets the reason as text.
        EXPECT_EQ(json::to_compact(s["denied"]),
                  R"({"content":[{"text":"denied: write_file — missing_capability:fs.write","type":"text"}],"isError":true})");
        // The liveness check answers an empty result.
        EXPECT_EQ(json::to_compact(s["pong"]), "{}");
        if (pinned) {
            // The client asked for 2025-06-18; the server answers with its own revision and the
            // session still completes.
            EXPECT_EQ(s["initializeAnswer"]["protocolVersion"], "2025-11-25");
        } else {
            EXPECT_TRUE(s["initializeAnswer"].is_null());
        }

        // The client closed its end: the server ended on its own, with success.
        EXPECT_EQ(json::to_compact(s["exit"]), R"({"code":0,"signal":null})");
        // The whole of standard error is compared, so one more notice at start-up or at the end
        // fails the test.
        EXPECT_EQ(s["stderr"],
                  "varn: capability profile 'reviewer' — read-only + sandboxed compute; no writes, no network, no shell\n"
                  "varn: audit log is UNKEYED — tamper-evident against casual edits only. Set VARN_AUDIT_KEY (hex, ≥16 "
                  "bytes) or VARN_AUDIT_KEY_FILE for a forgery-resistant keyed chain.\n");

        // The refusal came before the tool touched the workspace.
        EXPECT_FALSE(fs::exists(dir / "ws" / "out.txt"));
        // Opened without a key, which fits the unkeyed notice above.
        auto log = AuditLog::open(db.string(), std::nullopt);
        ASSERT_TRUE(log);
        auto records = log->records();
        ASSERT_TRUE(records);
        // Only the two tool calls leave records; listing the tools and the ping add none. The
        // check must stop the test, since the lines below index both records.
        ASSERT_EQ(records->size(), 2u);
        EXPECT_EQ((*records)[0].tool, "read_file");
        EXPECT_EQ((*records)[0].outcome, "executed");
        EXPECT_EQ((*records)[1].tool, "write_file");
        EXPECT_EQ((*records)[1].outcome, "denied");
    }
}

// run_code through a real client: each outcome's answer, and the argument
// checks that come before the engine.
TEST(SdkClient, RunsCodeInTheSandbox) {
    auto node = find_on_path("node");
    if (!node) GTEST_SKIP() << "node is not installed";
    if (!fs::exists(k_e2e_dir / "node_modules" / "@modelcontextprotocol" / "sdk"))
        GTEST_SKIP() << "the MCP SDK is not installed (npm ci in tests/e2e)";

    struct Row {
        json::JsonValue arguments;
        std::string answer;  // the compact result
    };
    // The raw strings need the j delimiter: several answers contain a parenthesis followed by a
    // quote, which would end a plain raw string. The first row leaves out the language and still
    // runs, ending in 1 + 2 + 3 + 4 = 10. The endless loop sits in a try block to show that a
    // script cannot catch the step limit. For "let" the error position 3..3 is the end of the
    // three-character source. The last two rows are refused for their arguments.
    const Row rows[] = {
        {{{"source", "console.log('a', [1, , 'x']); console.log({k: 'v'}); [1, 2, 3, 4].reduce((a, b) => a + b, 0)"}},
         R"j({"content":[{"text":"sandboxed run completed.\nconsole:\na [ 1, <1 empty item>, 'x' ]\n{ k: 'v' }\nresult: 10","type":"text"}]})j"},
        {{{"language", "js"}, {"source", "x; let x = 1"}},
         R"j({"content":[{"text":"sandboxed code threw: Uncaught ReferenceError: Cannot access 'x' before initialization","type":"text"}],"isError":true})j"},
        {{{"source", "try { while (true) {} } catch (e) {}"}},
         R"j({"content":[{"text":"sandboxed execution aborted (resource ceiling): step limit exceeded — execution aborted (possible non-terminating computation)","type":"text"}],"isError":true})j"},
        {{{"source", "with (null) {}"}},
         R"j({"content":[{"text":"sandboxed code threw: Uncaught TypeError: Cannot convert undefined or null to object","type":"text"}],"isError":true})j"},
        {{{"source", "let"}},
         R"j({"content":[{"text":"sandboxed code has a syntax error: SyntaxError: expected an identifier in declaration (at 3..3)","type":"text"}],"isError":true})j"},
        {{{"language", "python"}, {"source", "1"}},
         R"j({"content":[{"text":"run_code: unsupported language 'python' — P0 supports javascript.","type":"text"}],"isError":true})j"},
        {{{"language", "javascript"}},
         R"j({"content":[{"text":"run_code: missing 'source' string argument.","type":"text"}],"isError":true})j"},
    };
    // Built in row order, because the answers are matched to the rows by index alone.
    json::JsonValue calls = json::JsonValue::array();
    for (const Row& row : rows) calls.push_back({{"name", "run_code"}, {"arguments", row.arguments}});

    test::TempDir dir;
    // Writing the file brings the ws directory into being.
    dir.write("ws/.keep", "");
    // All calls travel as one command-line argument. Linux caps a single argument at 128 KiB, so
    // long sources do not belong in this table.
    std::vector<std::string> args = {(k_e2e_dir / "sdk_calls.mjs").string(), test::varn_binary(),
                                     (dir / "ws").string(), (dir / "audit.db").string(), json::to_compact(calls)};
    // One run carries every row, so the rows after the step-limit one also show that the abort did
    // not end the session.
    auto run = test::run_process(*node, test::ProcessOptions{.args = args, .cwd = dir.path().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto summary = json::parse(run.out);
    ASSERT_TRUE(summary) << run.out;
    const json::JsonValue& results = (*summary)["results"];
    // Must stop the test on a mismatch, as the loop indexes both lists by the same i.
    ASSERT_EQ(results.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(json::to_compact(rows[i].arguments));
        EXPECT_EQ(json::to_compact(results[i]), rows[i].answer);
    }
}

}  // namespace
}  // namespace varn
