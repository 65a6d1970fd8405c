// The TypeScript shims run under Node.js (compiled by the TypeScript compiler
// in tests/shims), against a fake varn that records what it was given and
// answers with a chosen exit status, and against the real varn.

#include "shims.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "json/json.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace varn {
namespace {

namespace fs = std::filesystem;
using test::find_on_path;
using test::ProcessOptions;
using test::ProcessResult;
using test::TempDir;

// Holds the runner script `run_shim.cjs` and the `node_modules` tree with the TypeScript compiler.
// The base comes from a build-time macro, not from the directory the tests are started in.
const fs::path k_shim_dir = fs::path(VARN_SOURCE_DIR) / "tests" / "shims";

// A stand-in for varn: records its arguments and standard input, writes
// FAKE_STDERR to standard error and exits with FAKE_EXIT.
constexpr std::string_view k_fake_varn = R"(#!/bin/sh
printf '%s\n' "$*" > "$FAKE_LOG/args"
cat > "$FAKE_LOG/stdin"
printf '%b' "$FAKE_STDERR" >&2
exit "$FAKE_EXIT"
)";

// What one hook call left behind. The optionals separate "did not happen" from "was empty": a fake
// that ran but read nothing gives an empty `stdin`, while one that never ran leaves `args` and
// `stdin` as nullopt. Both also stay nullopt with the real varn, which writes no such log.
struct ShimCall {
    std::string returned;  // compact JSON, "null" when nothing came back
    std::optional<std::string> threw;
    std::optional<std::string> args;   // what the fake varn was run with
    std::optional<std::string> stdin;  // what it read
};

// Fixture with two lifetimes. The compiled shims are static and shared by the suite, while the
// fake varn and its log directory belong to one test, since GoogleTest builds a new fixture object
// for each. Tests go through `call`, which runs one hook in a fresh Node.js process and gathers
// the outcome.
class Shims : public testing::Test {
protected:
    // The shims are compiled once for the suite; loading the compiler is the
    // slowest step of a run.
    static void SetUpTestSuite() {
        // Returns quietly when a tool is missing, leaving the static paths empty. `SetUp` repeats
        // both checks for each test, and there a missing node skips while a missing compiler
        // fails.
        auto found = find_on_path("node");
        if (!found || !fs::exists(k_shim_dir / "node_modules" / "typescript")) return;
        s_node = *found;
        // Must exist before `compile` runs, because `compile` writes both its source and its
        // output there.
        s_build = new TempDir();
        s_pi = compile(k_pi_shim, "pi");
        s_opencode = compile(k_opencode_shim, "opencode");
    }
    static void TearDownTestSuite() {
        // Also runs after an early return from the suite setup; deleting the null pointer is then
        // a no-op.
        delete s_build;
        s_build = nullptr;
    }

    // What `init` writes, compiled to CommonJS; empty when it does not compile.
    static fs::path compile(std::string_view text, std::string_view name) {
        // Each shim gets its own subdirectory because both sources are called `varn.ts`. For "pi"
        // the source is `pi/varn.ts` and the output `pi.cjs`, next to that directory.
        fs::path source = s_build->write(std::string(name) + "/varn.ts", text);
        fs::path out = s_build->path() / (std::string(name) + ".cjs");
        ProcessResult r = test::run_process(
            s_node, ProcessOptions{.args = {(k_shim_dir / "run_shim.cjs").string(), "compile", source.string(), out.string()},
                                   .env = {{"NODE_PATH", (k_shim_dir / "node_modules").string()}}});
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. The empty path returned on failure is what `SetUp` then stops on.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.exit_code == 0 ? out : fs::path();
    }

    void SetUp() override {
        if (!find_on_path("node")) GTEST_SKIP() << "node is not installed";
        if (!fs::exists(k_shim_dir / "node_modules" / "typescript"))
            FAIL() << "the TypeScript compiler is missing: run scripts/install-deps.sh (npm ci in tests/shims)";
        // Turns a compile failure from the suite setup into a failure of the test itself, before
        // any hook is run with an empty shim path.
        ASSERT_FALSE(s_pi.empty());
        ASSERT_FALSE(s_opencode.empty());
        pi_shim = s_pi;
        opencode_shim = s_opencode;
        // Named plain `varn` in a `bin` directory so that it can be found through PATH as well as
        // by full path. It needs the execute bit set below to be started as a program.
        fake = dir.write("bin/varn", k_fake_varn);
        ::chmod(fake.c_str(), 0755);
        // The fake redirects into this directory, and a shell redirection creates the file but not
        // its parent.
        fs::create_directories(log());
    }

    fs::path log() const { return dir.path() / "log"; }

    // Runs one hook of a shim. `exit_code` and `stderr_text` drive the fake;
    // `varn_bin` nullopt leaves VARN_BIN unset.
    ShimCall call(const fs::path& shim, std::string_view kind, std::string_view hook, std::string_view args_json,
                  std::optional<std::string> varn_bin, int exit_code = 0, std::string stderr_text = "",
                  std::map<std::string, std::optional<std::string>> env = {}) {
        // Tests make several calls against one log directory. Without this, a call whose shim
        // never starts the fake would report the previous call's records. Removing a file that
        // isn't there is not an error.
        fs::remove(log() / "args");
        fs::remove(log() / "stdin");
        // These assignments come after the caller's map is taken, so they win over entries of the
        // same name. `env` is a by-value copy, which lets a caller reuse its own map afterwards.
        env["FAKE_LOG"] = log().string();
        env["FAKE_EXIT"] = std::to_string(exit_code);
        env["FAKE_STDERR"] = stderr_text;
        env["VARN_BIN"] = varn_bin;
        env["NODE_PATH"] = (k_shim_dir / "node_modules").string();
        ProcessResult r = test::run_process(
            s_node, ProcessOptions{.args = {(k_shim_dir / "run_shim.cjs").string(), "call", shim.string(),
                                            std::string(kind), std::string(hook), std::string(args_json)},
                                 .env = env});
        // This is the runner's own status, not the fake's `exit_code`. A hook that throws must
        // still end in 0 here, because the exception is reported in the JSON on standard output.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ShimCall out;
        auto result = json::parse(r.out);
        EXPECT_TRUE(result.has_value()) << r.out << r.err;
        if (result) {
            // Compact form gives one string without layout, so tests can compare a whole result
            // object with a literal.
            out.returned = json::to_compact((*result)["returned"]);
            if ((*result)["threw"].is_string()) out.threw = (*result)["threw"].get<std::string>();
        }
        // The existence checks keep "never started" as nullopt instead of reading a missing file.
        if (fs::exists(log() / "args")) out.args = test::read_file(log() / "args");
        if (fs::exists(log() / "stdin")) out.stdin = test::read_file(log() / "stdin");
        return out;
    }

    static inline std::string s_node;
    // A pointer, so the directory object lives from suite setup to suite teardown rather than from
    // program start to exit.
    static inline TempDir* s_build = nullptr;
    static inline fs::path s_pi, s_opencode;

    TempDir dir;
    fs::path pi_shim, opencode_shim, fake;
};

// Only status 2 blocks in these rows. Status 1 with text on standard error counts as a failure of
// varn, not as a verdict, and the call goes ahead.
TEST_F(Shims, PiToolCall) {
    struct Row {
        std::string_view name;
        std::string_view event;
        int exit_code;
        std::string stderr_text;
        std::string returned;
        std::optional<std::string> stdin;
    };
    // The JSON array is the hook's argument list: Pi's hooks take one event, OpenCode's take two
    // objects.
    const std::string bash = R"([{"toolName":"bash","input":{"command":"rm -rf /"}}])";
    // In the stderr column `\\n` is a backslash and an n, which the fake's `printf '%b'` turns
    // into a newline. The first row thus checks trimming at both ends: two leading spaces and the
    // final newline vanish from the reason. The read row shows that `offset` isn't forwarded.
    const Row rows[] = {
        {"status 2 blocks with the trimmed reason", bash, 2, "  Varn blocked this call (guardrails): no\\n",
         R"({"block":true,"reason":"Varn blocked this call (guardrails): no"})", R"({"tool":"bash","command":"rm -rf /"})"},
        {"status 2 without a reason", bash, 2, "", R"({"block":true,"reason":"Varn blocked this call"})",
         R"({"tool":"bash","command":"rm -rf /"})"},
        {"status 0 lets the call run", bash, 0, "", "null", R"({"tool":"bash","command":"rm -rf /"})"},
        {"status 1 lets the call run", bash, 1, "boom", "null", R"({"tool":"bash","command":"rm -rf /"})"},
        {"read sends its path", R"([{"toolName":"read","input":{"path":"src/a.ts","offset":3}}])", 0, "", "null",
         R"({"tool":"read","path":"src/a.ts"})"},
        {"missing input", R"([{"toolName":"grep"}])", 0, "", "null", R"({"tool":"grep"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        ShimCall c = call(pi_shim, "pi", "tool_call", row.event, fake.string(), row.exit_code, row.stderr_text);
        EXPECT_EQ(c.returned, row.returned);
        EXPECT_EQ(c.threw, std::nullopt);
        // The fake joins its arguments with spaces and adds the newline, so this fixes both their
        // order and their number.
        EXPECT_EQ(c.args, "hook --harness pi\n");
        EXPECT_EQ(c.stdin, row.stdin);
    }
}

TEST_F(Shims, PiToolResult) {
    // Text parts are joined in order: "a", nothing for the image, then "b", which counts although
    // it has no `type`. Status 2 is given on purpose, and the null result shows that it can't
    // block a tool that has already run.
    ShimCall c = call(pi_shim, "pi", "tool_result",
                      R"([{"toolName":"read","content":[{"type":"text","text":"a"},{"type":"image"},{"text":"b"}]}])",
                      fake.string(), 2, "ignored");
    EXPECT_EQ(c.returned, "null");
    EXPECT_EQ(c.threw, std::nullopt);
    EXPECT_EQ(c.args, "hook --post --harness pi\n");
    EXPECT_EQ(c.stdin, R"({"tool":"read","result":"ab"})");

    // A malformed event is swallowed: reporting never throws into Pi.
    c = call(pi_shim, "pi", "tool_result", R"([{"toolName":"read","content":5}])", fake.string());
    EXPECT_EQ(c.threw, std::nullopt);
    // The fake would create this file even for empty input, so nullopt means that the shim gave up
    // before running it.
    EXPECT_EQ(c.stdin, std::nullopt);
}

// OpenCode is blocked by an exception, not by a return value, so these rows check `threw`.
// Whichever path spelling the tool uses, varn receives it under the single key `path`.
TEST_F(Shims, OpenCodeBefore) {
    struct Row {
        std::string_view name;
        std::string_view args;
        int exit_code;
        std::string stderr_text;
        std::optional<std::string> threw;
        std::string stdin;
    };
    // The "  " row trims to nothing and so gets the default reason, while status 1 with "x"
    // doesn't throw. In the patch row `\n` is a JSON escape inside a raw string, so the same two
    // characters are expected in what the fake reads.
    const Row rows[] = {
        {"filePath wins over path", R"([{"tool":"read"},{"args":{"filePath":"a","path":"b","file_path":"c"}}])", 0, "",
         std::nullopt, R"({"tool":"read","path":"a"})"},
        {"path before file_path", R"([{"tool":"read"},{"args":{"path":"b","file_path":"c"}}])", 0, "", std::nullopt,
         R"({"tool":"read","path":"b"})"},
        {"file_path last", R"([{"tool":"write"},{"args":{"file_path":"c","content":"x"}}])", 0, "", std::nullopt,
         R"({"tool":"write","path":"c"})"},
        {"url passes through", R"([{"tool":"webfetch"},{"args":{"url":"https://a.test"}}])", 1, "x", std::nullopt,
         R"({"tool":"webfetch","url":"https://a.test"})"},
        {"status 2 throws the reason", R"([{"tool":"bash"},{"args":{"command":"rm -rf /"}}])", 2,
         "Varn blocked this call (containment): missing_capability:proc.exec\\n",
         "Varn blocked this call (containment): missing_capability:proc.exec", R"({"tool":"bash","command":"rm -rf /"})"},
        {"status 2 without a reason", R"([{"tool":"bash"},{"args":{"command":"x"}}])", 2, "  ",
         "Varn blocked this call", R"({"tool":"bash","command":"x"})"},
        {"missing args", R"([{"tool":"glob"},{}])", 0, "", std::nullopt, R"({"tool":"glob"})"},
        {"patch text passes through", R"([{"tool":"apply_patch"},{"args":{"patchText":"*** Add File: a\n+x"}}])", 0, "",
         std::nullopt, R"({"tool":"apply_patch","patchText":"*** Add File: a\n+x"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        ShimCall c = call(opencode_shim, "opencode", "tool.execute.before", row.args, fake.string(), row.exit_code,
                          row.stderr_text);
        EXPECT_EQ(c.threw, row.threw);
        EXPECT_EQ(c.args, "hook --harness opencode\n");
        EXPECT_EQ(c.stdin, row.stdin);
    }
}

TEST_F(Shims, OpenCodeAfter) {
    struct Row {
        std::string_view args;
        std::string stdin;
    };
    // A string is sent as it is, and other values as their JSON text. Missing and null differ: no
    // `output` gives a result of two quote characters, the JSON form of an empty string, while
    // null gives the word null.
    const Row rows[] = {
        {R"([{"tool":"read"},{"output":"file text"}])", R"({"tool":"read","result":"file text"})"},
        {R"([{"tool":"read"},{"output":{"a":1}}])", R"({"tool":"read","result":"{\"a\":1}"})"},
        {R"([{"tool":"read"},{"title":"t"}])", R"({"tool":"read","result":"\"\""})"},
        {R"([{"tool":"read"},{"output":null}])", R"({"tool":"read","result":"null"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.args));
        // Status 2 with a message would block in the before hook; here it must not throw.
        ShimCall c = call(opencode_shim, "opencode", "tool.execute.after", row.args, fake.string(), 2, "no");
        EXPECT_EQ(c.threw, std::nullopt);
        EXPECT_EQ(c.args, "hook --post --harness opencode\n");
        EXPECT_EQ(c.stdin, row.stdin);
    }
}

// A varn that can't be started must not stop the agent: the before hooks allow the call and the
// after hooks stay silent.
TEST_F(Shims, MissingProgramLetsEveryCallRun) {
    const std::string missing = (dir.path() / "no-such-varn").string();
    EXPECT_EQ(call(pi_shim, "pi", "tool_call", R"([{"toolName":"bash","input":{"command":"ls"}}])", missing).returned,
              "null");
    EXPECT_EQ(call(pi_shim, "pi", "tool_result", R"([{"toolName":"bash","content":[]}])", missing).threw, std::nullopt);
    EXPECT_EQ(call(opencode_shim, "opencode", "tool.execute.before", R"([{"tool":"bash"},{"args":{"command":"ls"}}])",
                   missing)
                  .threw,
              std::nullopt);
    EXPECT_EQ(call(opencode_shim, "opencode", "tool.execute.after", R"([{"tool":"bash"},{"output":"x"}])", missing).threw,
              std::nullopt);
}

TEST_F(Shims, UnsetVarnBinRunsVarnFromThePath) {
    // The fake's directory goes first so that it wins over an installed varn. The rest of PATH is
    // kept because the fake itself needs `cat`.
    std::string path = (dir.path() / "bin").string() + ":" + std::string(std::getenv("PATH"));
    ShimCall c = call(pi_shim, "pi", "tool_call", R"([{"toolName":"bash","input":{"command":"ls"}}])", std::nullopt, 2,
                      "from path", {{"PATH", path}});
    // The reason is text that only the fake was told to print, which proves that it was the
    // program found.
    EXPECT_EQ(c.returned, R"({"block":true,"reason":"from path"})");
    EXPECT_EQ(c.args, "hook --harness pi\n");
}

TEST_F(Shims, RealVarnBlocksThroughBothShims) {
    TempDir ws;
    // One map for the whole test, so every call shares a workspace and an audit database. Pointing
    // HOME at the workspace and clearing XDG_CONFIG_HOME keeps the developer's own settings from
    // changing the verdicts.
    std::map<std::string, std::optional<std::string>> env = {
        {"VARN_HOOK_MODE", "guardrails"},
        {"VARN_WORKSPACE", ws.path().string()},
        {"VARN_AUDIT_DB", (ws.path() / "audit.db").string()},
        {"HOME", ws.path().string()},
        {"XDG_CONFIG_HOME", std::nullopt},
    };
    // The 0 and the empty text steer only the fake; the block here comes from the real program's
    // exit status and standard error.
    ShimCall pi = call(pi_shim, "pi", "tool_call", R"([{"toolName":"bash","input":{"command":"rm -rf /"}}])",
                       test::varn_binary(), 0, "", env);
    EXPECT_EQ(pi.returned,
              R"({"block":true,"reason":"Varn blocked this call (guardrails): destructive_command:rm-rf-root"})");
    ShimCall allowed = call(pi_shim, "pi", "tool_call", R"([{"toolName":"read","input":{"path":"notes.md"}}])",
                            test::varn_binary(), 0, "", env);
    EXPECT_EQ(allowed.returned, "null");

    ShimCall oc = call(opencode_shim, "opencode", "tool.execute.before", R"([{"tool":"write"},{"args":{"filePath":"/etc/x"}}])",
                       test::varn_binary(), 0, "", env);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(oc.threw.has_value());
    EXPECT_TRUE(oc.threw->starts_with("Varn blocked this call (guardrails): workspace_escape:")) << *oc.threw;
    EXPECT_EQ(call(opencode_shim, "opencode", "tool.execute.after", R"([{"tool":"write"},{"output":"ok"}])",
                   test::varn_binary(), 0, "", env)
                  .threw,
              std::nullopt);

    // apply_patch: decided on the files its patch text names.
    ShimCall patch_inside = call(
        opencode_shim, "opencode", "tool.execute.before",
        R"([{"tool":"apply_patch"},{"args":{"patchText":"*** Begin Patch\n*** Update File: notes.md\n@@\n-a\n+b\n*** End Patch"}}])",
        test::varn_binary(), 0, "", env);
    // The relative `notes.md` counts as inside the workspace, although the test never creates that
    // file.
    EXPECT_EQ(patch_inside.threw, std::nullopt);
    ShimCall patch_outside = call(
        opencode_shim, "opencode", "tool.execute.before",
        R"([{"tool":"apply_patch"},{"args":{"patchText":"*** Begin Patch\n*** Add File: /etc/varn-added.txt\n+x\n*** End Patch"}}])",
        test::varn_binary(), 0, "", env);
    ASSERT_TRUE(patch_outside.threw.has_value());
    EXPECT_TRUE(patch_outside.threw->starts_with("Varn blocked this call (guardrails): workspace_escape:"))
        << *patch_outside.threw;
    // The reason must name the offending file taken from the patch text, as the hook's arguments
    // hold no separate path.
    EXPECT_TRUE(patch_outside.threw->ends_with("/etc/varn-added.txt")) << *patch_outside.threw;

    ProcessResult v = test::run_varn(ProcessOptions{.args = {"verify"}, .env = env});
    EXPECT_EQ(v.exit_code, 0) << v.err;
    // Six hook calls ran above, five before a tool and one after, yet five records are expected. A
    // call added to this test may therefore change the number.
    EXPECT_NE(v.out.find("5 records"), std::string::npos) << v.out;
}

}  // namespace
}  // namespace varn
