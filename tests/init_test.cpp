/*
 * Runs the built `varn` binary's `init` command in a throwaway project and checks exit code,
 * stdout, stderr and the files left on disk. Two plain tests call the helpers for the hook command
 * and the status line directly; the rest go through the fixture's `init()`, which starts a process
 * with a controlled environment and the temporary directory as its working directory. Several
 * tests make more than one run in the same directory, so what an earlier run left behind decides
 * what a later one reports. Expected output is compared mostly as exact text, so a change in
 * wording has to be made here too.
 */
#include "init.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness_events.hpp"
#include "json/json.hpp"
#include "shims.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace varn {
namespace {

namespace fs = std::filesystem;
using test::ProcessOptions;
using test::ProcessResult;
using test::TempDir;

// The program path stays bare when it holds just letters, digits and marks such as `/ . - _ +`. A
// space, a single quote, a `$` or a non-ASCII letter puts the whole path in single quotes, while `
// hook` stays outside them. An empty path must still yield a word, hence `''`.
TEST(ClaudeHookCommand, QuotesOnlyWhenNeeded) {
    struct Row {
        std::string_view program;
        std::string_view command;
    };
    // A single quote cannot be escaped inside single quotes, so `/home/o'neil/varn` closes the
    // quoted part after `o`, adds `\'` and opens a new quoted part for `neil/varn`. The C++
    // literal doubles that backslash.
    const Row rows[] = {
        {"/usr/local/bin/varn", "/usr/local/bin/varn hook"},
        {"varn", "varn hook"},
        {"/opt/v-1.2_x+y/varn", "/opt/v-1.2_x+y/varn hook"},
        {"/opt/my tools/varn", "'/opt/my tools/varn' hook"},
        {"/home/o'neil/varn", "'/home/o'\\''neil/varn' hook"},
        {"/tmp/$x/varn", "'/tmp/$x/varn' hook"},
        {"/tmp/\u00e9/varn", "'/tmp/\u00e9/varn' hook"},
        {"", "'' hook"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.program));
        EXPECT_EQ(claude_hook_command(row.program), row.command);
    }
}

// The path starts 14 columns after the two-space indent: `created` (7) gets 7 blanks and `would
// update` (12) gets 2. A word of 18 characters overflows the column and keeps one blank, so word
// and path still stay apart. A note follows after two blanks, and an empty note leaves no trailing
// blanks.
TEST(StatusLine, PadsTheStatusWord) {
    EXPECT_EQ(status_line("created", ".varn.json", ""), "  created       .varn.json\n");
    EXPECT_EQ(status_line("would update", "a/b", "(note)"), "  would update  a/b  (note)\n");
    EXPECT_EQ(status_line("a-very-long-status", "p", ""), "  a-very-long-status p\n");
}

// GoogleTest builds a new fixture for each test, so tests share no files. The home directory lies
// inside the project directory, which lets one TempDir clean up both; project files sit at its
// root and user-level files below `home`.
class InitCommand : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(home()); }

    fs::path project() const { return dir.path(); }
    fs::path home() const { return dir.path() / "home"; }

    // Runs `varn init` with HOME inside the temporary directory and XDG_CONFIG_HOME unset, so a
    // developer's own configuration is neither read nor changed. `args` is taken by value because
    // the subcommand is inserted in front of the caller's words.
    ProcessResult init(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {}) const {
        std::map<std::string, std::optional<std::string>> full = {{"HOME", home().string()},
                                                                  {"XDG_CONFIG_HOME", std::nullopt}};
        // The caller's entries are applied last and so replace the defaults; a `nullopt` value
        // takes a variable away, which the tests without HOME rely on.
        for (auto& [k, v] : env) full[k] = v;
        args.insert(args.begin(), "init");
        return test::run_varn(ProcessOptions{.args = args, .env = full, .cwd = project().string()});
    }

    std::string read(const fs::path& relative) const { return test::read_file(project() / relative); }

    TempDir dir;
};

// Closing text of a real Claude Code run, on the first run and on a rerun that changes nothing. A
// dry run ends with its own note instead.
const std::string k_next_claude =
    "\nNext:\n"
    "  • Start Claude Code in this directory — its tool calls now route through Varn.\n"
    "  • Prove it: `varn audit` lists every decision; `varn verify` proves the log is intact.\n";
// Expected when the mode is ride-along. Runs with `--mode GUARD` and `--mode log` are checked to
// lack its first words.
const std::string k_ride_along_hint =
    "\nMode is ride-along (logs everything, blocks nothing — the safe on-ramp).\n"
    "  To watch Varn stop something, set \"mode\": \"guardrails\" in .varn.json and ask the agent\n"
    "  to write to an absolute path outside the project (e.g. /tmp/x.txt) — Varn denies it.\n";
// `word` is the harness as the user typed it, not its canonical name: after `init claude` the hint
// says `varn init claude --global`. The hint belongs to project runs; a `--global` run must not
// print it.
std::string tighten_hint(std::string_view word) {
    return "\nThe project `.varn.json` can be edited by the agent, so it may only TIGHTEN. For a\n"
           "  ceiling it can't loosen, run `varn init " +
           std::string(word) + " --global` (writes ~/.config/varn/config.json).\n";
}

// Each refusal exits 2, keeps stdout empty and explains itself on stderr. Unknown options and
// missing values add the synopsis, whereas a bad value or harness lists the accepted words
// instead.
TEST_F(InitCommand, UsageRefusals) {
    const std::string synopsis =
        "  varn init <claude-code|opencode|pi> [--global] [--mode <m>] [--profile <p>] [--force] [--dry-run]\n";
    const std::string usage = "varn init: which harness?\n" + synopsis;
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    // The rows also fix which complaint wins. A bad `--mode` is reported before a missing or
    // unsupported harness, as `vim --mode bogus` shows. The harness is the first word that is not
    // an option, even if it follows `--mode`: in `--mode guardrails claude-code` that word is
    // `guardrails`. A lone `-` counts as a word, while `-x` counts as an option. Harness names are
    // case-sensitive.
    const Row rows[] = {
        {{}, usage},
        {{"--global", "--force"}, usage},
        {{"--mode", "bogus"}, "varn init: unknown --mode 'bogus' (ride-along | guardrails | containment)\n"},
        {{"vim", "--mode", "bogus"}, "varn init: unknown --mode 'bogus' (ride-along | guardrails | containment)\n"},
        {{"--mode", "guardrails", "claude-code"},
         "varn init: unsupported harness 'guardrails' (claude-code | opencode | pi)\n"},
        {{"Claude-Code"}, "varn init: unsupported harness 'Claude-Code' (claude-code | opencode | pi)\n"},
        {{"cursor"}, "varn init: unsupported harness 'cursor' (claude-code | opencode | pi)\n"},
        {{"-"}, "varn init: unsupported harness '-' (claude-code | opencode | pi)\n"},
        // Options init does not take, and options without their value.
        {{"claude-code", "--forse"}, "varn init: unknown option '--forse'\n" + synopsis},
        {{"claude-code", "--mode=containment"}, "varn init: unknown option '--mode=containment'\n" + synopsis},
        {{"-x", "claude-code"}, "varn init: unknown option '-x'\n" + synopsis},
        {{"claude-code", "--mode"}, "varn init: --mode needs a value\n" + synopsis},
        {{"claude-code", "--profile"}, "varn init: --profile needs a value\n" + synopsis},
        {{"claude-code", "--profile", "admin"}, "varn init: unknown --profile 'admin' (reviewer | builder | ops)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.err);
        ProcessResult r = init(row.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
    }
    // One check after the loop covers all rows, since they share the project directory and a file
    // written by any of them would still be there.
    EXPECT_FALSE(fs::exists(project() / ".varn.json"));
}

// The second run works on the files of the first, so it has to recognise its own hook entry and
// policy file and report both as present rather than add another entry.
TEST_F(InitCommand, ClaudeCodeFirstRunAndRerun) {
    ProcessResult first = init({"claude-code"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, "Setting up Varn for Claude Code — this project:\n\n"
                         "  created       .claude/settings.json  (Varn PreToolUse hook)\n"
                         "  created       .varn.json\n"
                         "\n✓ Varn is wired into Claude Code for this project.\n" +
                             k_next_claude + k_ride_along_hint + tighten_hint("claude-code"));

    auto settings = json::parse(read(".claude/settings.json"));
    ASSERT_TRUE(settings.has_value());
    // The command is built from the path of the binary under test, so the comparison holds
    // wherever the build directory lies, even if its path needs quotes.
    json::JsonValue expected_settings = {
        {"hooks",
         {{"PreToolUse",
           {{{"matcher", "Bash|Read|Edit|Write|MultiEdit|WebFetch"},
             {"hooks", {{{"type", "command"}, {"command", claude_hook_command(test::varn_binary())}, {"timeout", 10}}}}}}}}}};
    // The value comparison comes first because it gives a readable difference when the content is
    // wrong; the text comparison after it also fixes the indentation and the final newline.
    EXPECT_EQ(*settings, expected_settings);
    EXPECT_EQ(read(".claude/settings.json"), json::to_pretty(expected_settings) + "\n");
    EXPECT_EQ(read(".varn.json"), "{\n  \"mode\": \"ride-along\",\n  \"profile\": \"builder\"\n}\n");

    // `claude` is accepted as a second name for `claude-code`. The files match those of the first
    // run, and just the closing hint repeats the shorter word.
    ProcessResult second = init({"claude"});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out, "Setting up Varn for Claude Code — this project:\n\n"
                          "  exists        .claude/settings.json  (Varn PreToolUse hook already present)\n"
                          "  exists        .varn.json  (left as-is)\n"
                          "\n✓ Already set up for Claude Code — nothing to change.\n" +
                              k_next_claude + k_ride_along_hint + tighten_hint("claude"));
}

// Existing settings are merged with, not replaced: foreign keys and foreign hooks stay, and Varn's
// entry is appended unless one is there already. Where the structure leaves no place for the
// entry, or the file cannot be read as JSON text, init refuses and exits 1.
TEST_F(InitCommand, ClaudeSettingsAreExtendedNeverClobbered) {
    // The error is printed as a quoted string with its inner quotes escaped, so the output really
    // contains `\"hooks\"`; the literal needs three backslashes' worth of escaping to say so.
    const std::string not_object = "Error: \"varn init: .claude/settings.json: \\\"hooks\\\" is not an object — won't "
                                   "modify it\"\n";
    struct Row {
        std::string_view name;
        std::string settings;
        int exit_code;
        std::string err;          // exact, for refusals
        std::string status;       // the settings line, when it succeeds
        std::size_t entries = 0;  // PreToolUse entries afterwards
    };
    // An entry counts as Varn's when its command runs `varn hook`, whatever the directory before
    // it or the options after it, so that row stays at one entry. The match is case-sensitive:
    // `VARN HOOK` is taken for a foreign hook and a second entry is added. A `null` under `hooks`
    // is refused like an array and not treated as a missing key.
    const Row rows[] = {
        {"other keys are kept", R"({"model":"x","env":{"A":"1"}})", 0, "",
         "  updated       .claude/settings.json  (Varn PreToolUse hook)\n", 1},
        {"other hooks are kept", R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"lint"}]}],"Stop":[]}})",
         0, "", "  updated       .claude/settings.json  (Varn PreToolUse hook)\n", 2},
        {"an absolute varn path with options counts as present",
         R"({"hooks":{"PreToolUse":[{"hooks":[{"command":"/opt/bin/varn hook --mode guardrails"}]}]}})", 0, "",
         "  exists        .claude/settings.json  (Varn PreToolUse hook already present)\n", 1},
        {"the same words in capitals do not",
         R"({"hooks":{"PreToolUse":[{"hooks":[{"command":"/opt/bin/VARN HOOK"}]}]}})", 0, "",
         "  updated       .claude/settings.json  (Varn PreToolUse hook)\n", 2},
        {"hooks not an object", R"({"hooks": []})", 1, not_object},
        {"hooks null", R"({"hooks": null})", 1, not_object},
        {"PreToolUse not an array", R"({"hooks":{"PreToolUse":{}}})", 1,
         "Error: \"varn init: .claude/settings.json: \\\"hooks.PreToolUse\\\" is not an array — won't modify it\"\n"},
        {"not an object", "[1, 2]", 1,
         "Error: \"varn init: .claude/settings.json is not a JSON object — won't modify it\"\n"},
        {"not JSON", "{\"model\": ", 1,
         "Error: \"varn init: .claude/settings.json is not valid JSON (" + json::parse("{\"model\": ").error().text() +
             "); fix or remove it, then re-run\"\n"},
        {"not UTF-8", "{\"model\": \"\xff\xfe\"}", 1,
         "Error: \"varn init: .claude/settings.json exists but cannot be read as UTF-8 text (stream did not contain "
         "valid UTF-8); won't overwrite it\"\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        // The policy file of an earlier successful row has to go, or the check that a refused run
        // created none would fail for the wrong reason.
        fs::remove(project() / ".varn.json");
        dir.write(".claude/settings.json", row.settings);
        // `--force` is given in every row to show that it does not override a refusal and does not
        // drop foreign settings either.
        ProcessResult r = init({"claude-code", "--force"});
        EXPECT_EQ(r.exit_code, row.exit_code);
        if (row.exit_code != 0) {
            EXPECT_EQ(r.err, row.err);
            EXPECT_EQ(read(".claude/settings.json"), row.settings) << "a refused file is left untouched";
            // Settings are handled before the policy file, so a failure there must leave no
            // `.varn.json` behind.
            EXPECT_FALSE(fs::exists(project() / ".varn.json")) << "the run stops at the failure";
            // The checks below parse the original settings and walk them as an object, which
            // refused rows do not allow.
            continue;
        }
        EXPECT_NE(r.out.find(row.status), std::string::npos) << r.out;
        auto doc = json::parse(read(".claude/settings.json"));
        ASSERT_TRUE(doc.has_value());
        auto original = *json::parse(row.settings);
        // `hooks` is left out because it may have gained an entry; its contents are checked
        // separately below.
        for (const auto& [key, value] : original.items()) {
            if (key != "hooks") {
                EXPECT_EQ((*doc)[key], value) << key;
            }
        }
        // A file without Varn's entry ends with one more than it had: the row with the `lint` hook
        // goes from 1 to 2, the one without hooks from 0 to 1.
        EXPECT_EQ((*doc)["hooks"]["PreToolUse"].size(), row.entries);
        // Applies to the row that has a `Stop` list, whose empty array must survive beside the
        // extended `PreToolUse`.
        if (original.contains("hooks") && original["hooks"].contains("Stop")) {
            EXPECT_EQ((*doc)["hooks"]["Stop"], original["hooks"]["Stop"]);
        }
    }
}

// Three runs build on each other: the first creates the files, the second meets a hand-edited shim
// and leaves it alone, the third replaces it because of `--force`.
TEST_F(InitCommand, OpenCodeShimsHandEditedAndForced) {
    ProcessResult first = init({"opencode"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out, "Setting up Varn for OpenCode — this project:\n\n"
                         "  created       .opencode/plugin/varn.ts\n"
                         "  created       .opencode/plugins/varn.ts\n"
                         "  created       .varn.json\n"
                         "\n✓ Varn is wired into OpenCode for this project.\n"
                         "\nNext:\n"
                         "  • Start OpenCode in this directory — its tool calls now route through Varn.\n"
                         "  • `varn` must be on the agent's PATH; if the gate doesn't fire, set\n"
                         "    VARN_BIN=/abs/path/to/varn in the agent's environment.\n"
                         "  • Prove it: `varn audit` lists every decision; `varn verify` proves the log is intact.\n" +
                             k_ride_along_hint + tighten_hint("opencode"));
    // The same shim goes into both `plugin` and `plugins`, so a change to `k_opencode_shim`
    // reaches two files.
    EXPECT_EQ(read(".opencode/plugin/varn.ts"), k_opencode_shim);
    EXPECT_EQ(read(".opencode/plugins/varn.ts"), k_opencode_shim);

    // Editing just one of the two copies lets a single run show both outcomes, `identical` and
    // `exists & differs`.
    dir.write(".opencode/plugins/varn.ts", "// my own edits\n");
    ProcessResult rerun = init({"opencode"});
    ASSERT_EQ(rerun.exit_code, 0) << rerun.err;
    // A skipped file is no error: the run exits 0 and counts as having changed nothing, although
    // the shim on disk differs.
    EXPECT_NE(rerun.out.find("  exists        .opencode/plugin/varn.ts  (identical)\n"
                             "  skip          .opencode/plugins/varn.ts  (exists & differs — re-run with --force to "
                             "overwrite)\n"
                             "  exists        .varn.json  (left as-is)\n"
                             "\n✓ Already set up for OpenCode — nothing to change.\n"),
              std::string::npos)
        << rerun.out;
    EXPECT_EQ(read(".opencode/plugins/varn.ts"), "// my own edits\n");

    ProcessResult forced = init({"--force", "opencode"});
    ASSERT_EQ(forced.exit_code, 0) << forced.err;
    // Force touches what differs. The identical copy is still reported as existing, and the policy
    // file is left as it is even now.
    EXPECT_NE(forced.out.find("  exists        .opencode/plugin/varn.ts  (identical)\n"
                              "  updated       .opencode/plugins/varn.ts\n"
                              "  exists        .varn.json  (left as-is)\n"
                              "\n✓ Varn is wired into OpenCode for this project.\n"),
              std::string::npos)
        << forced.out;
    EXPECT_EQ(read(".opencode/plugins/varn.ts"), k_opencode_shim);
}

// `--force` replaces a shim that differs as text, but a file that is not valid UTF-8 is refused
// with exit 1 and keeps its bytes.
TEST_F(InitCommand, UnreadableShimIsNeverOverwritten) {
    // 0x89 cannot start a UTF-8 sequence, so decoding fails at the first byte. The literal holds
    // no zero byte, which matters because the string is built from a C string and would end there.
    const std::string binary = "\x89PNG\r\n\x1a\n\xff\xff";
    dir.write(".pi/extensions/varn.ts", binary);
    ProcessResult r = init({"pi", "--force"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Error: \"varn init: .pi/extensions/varn.ts exists but cannot be read as UTF-8 text (stream did not "
                     "contain valid UTF-8); won't overwrite it\"\n");
    EXPECT_EQ(read(".pi/extensions/varn.ts"), binary);
}

// A dry run reports what it would do with `would create` and `would update`, exits 0 and leaves
// the disk alone, for new files as well as existing ones.
TEST_F(InitCommand, DryRunWritesNothing) {
    // `--print` is a second spelling of `--dry-run`. The second pass would also reveal files left
    // by the first, since it must again say `would create`.
    for (std::string flag : {"--dry-run", "--print"}) {
        SCOPED_TRACE(flag);
        ProcessResult r = init({"pi", flag});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "Setting up Varn for Pi — this project:\n\n"
                         "  would create  .pi/extensions/varn.ts\n"
                         "  would create  .varn.json\n"
                         "\n(dry run — nothing written.)\n");
        // Checking the top folder shows that not even the parent directories of the shim were
        // made.
        EXPECT_FALSE(fs::exists(project() / ".pi"));
        EXPECT_FALSE(fs::exists(project() / ".varn.json"));
    }

    dir.write(".claude/settings.json", R"({"model":"x"})");
    ProcessResult r = init({"claude-code", "--dry-run"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("  would update  .claude/settings.json  (Varn PreToolUse hook)\n"), std::string::npos) << r.out;
    EXPECT_EQ(read(".claude/settings.json"), R"({"model":"x"})");

    // A hand-edited shim would be overwritten only with --force.
    dir.write(".pi/extensions/varn.ts", "// mine\n");
    // Both flags together preview the overwrite: the line reads `would update`, as a forced run
    // would, yet the edited file stays.
    r = init({"pi", "--dry-run", "--force"});
    EXPECT_NE(r.out.find("  would update  .pi/extensions/varn.ts\n"), std::string::npos) << r.out;
    EXPECT_EQ(read(".pi/extensions/varn.ts"), "// mine\n");
}

// The mode is matched without regard to case and also by short names, but the policy file gets the
// word exactly as typed: `GUARD` is not rewritten to `guardrails`.
TEST_F(InitCommand, ModeWordIsWrittenAsGiven) {
    ProcessResult r = init({"pi", "--mode", "GUARD"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read(".pi/extensions/varn.ts"), k_pi_shim);
    EXPECT_EQ(read(".varn.json"), "{\n  \"mode\": \"GUARD\",\n  \"profile\": \"builder\"\n}\n");
    EXPECT_EQ(r.out.find("Mode is ride-along"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with(tighten_hint("pi"))) << r.out;

    // An existing policy file is left as it is, so without this removal the second run could not
    // write `log`.
    fs::remove(project() / ".varn.json");
    // The constant holds another accepted name for the Pi harness. The shim from the first run is
    // still in place and needs no change.
    r = init({std::string(k_pi_host_name), "--mode", "log"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read(".varn.json"), "{\n  \"mode\": \"log\",\n  \"profile\": \"builder\"\n}\n");
    EXPECT_EQ(r.out.find("Mode is ride-along"), std::string::npos);
}

// `Ops` is accepted although the usage text lists `ops`, and its capital letter is kept in the
// file.
TEST_F(InitCommand, ProfileIsWrittenAsGiven) {
    ProcessResult r = init({"claude-code", "--profile", "Ops", "--mode", "guardrails"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read(".varn.json"), "{\n  \"mode\": \"guardrails\",\n  \"profile\": \"Ops\"\n}\n");
}

// An existing policy file is never rewritten. When it keeps another mode or
// profile in force than the one asked for, init says so, says how to change
// it, prints no success line and exits 1; the settings entry is still made.
TEST_F(InitCommand, AnExistingPolicyFileThatDiffersFromTheAskIsReported) {
    const std::string tail = ", or remove the file and run this command again.\n";
    struct Row {
        std::string name;
        std::string existing;  // .varn.json before the run
        std::vector<std::string> args;
        std::string err;  // empty: exit 0 and the success line
    };
    // Messages use canonical names, not the user's words: `lockdown` is reported as `containment`,
    // and `guard` in the file as `guardrails`. A file without a mode, or with one the hook does
    // not know, leaves ride-along in force. The mismatch in the row with `capabilities` is told as
    // `capabilities [fs.read]` against `profile 'ops'`, because that file lists capabilities and
    // names no profile. `BUILDER` and `builder` count as the same profile, so that row succeeds.
    const std::vector<Row> rows = {
        {"containment asked over ride-along", R"({"mode": "ride-along", "profile": "builder"})",
         {"claude-code", "--mode", "containment"},
         "varn init: .varn.json was left as it is, so mode 'ride-along' stays in force, not mode 'containment' as "
         "asked.\n  To change it, set \"mode\": \"containment\" in .varn.json" + tail},
        {"--force does not apply to the policy file", R"({"mode": "ride-along"})",
         {"claude-code", "--mode", "lockdown", "--force"},
         "varn init: .varn.json was left as it is, so mode 'ride-along' stays in force, not mode 'containment' as "
         "asked.\n  To change it, set \"mode\": \"containment\" in .varn.json" + tail},
        {"a file without a mode keeps the default", R"({"profile": "builder"})",
         {"claude-code", "--mode", "guardrails"},
         "varn init: .varn.json was left as it is, so mode 'ride-along' stays in force, not mode 'guardrails' as "
         "asked.\n  To change it, set \"mode\": \"guardrails\" in .varn.json" + tail},
        {"profile and mode both differ", R"({"mode": "guard", "capabilities": ["fs.read"]})",
         {"claude-code", "--profile", "ops", "--mode", "containment"},
         "varn init: .varn.json was left as it is, so mode 'guardrails' and capabilities [fs.read] stay in force, "
         "not mode 'containment' and profile 'ops' as asked.\n  To change it, set \"mode\": \"containment\" and "
         "\"profile\": \"ops\" in .varn.json" + tail},
        {"a file the hook cannot use", R"({"mode": "sideways"})",
         {"claude-code", "--mode", "guardrails"},
         "varn init: .varn.json was left as it is (the hook cannot use it: unknown mode \"sideways\"), so mode 'ride-along' stays in force, not mode 'guardrails' as asked.\n  To change it, set \"mode\": "
             "\"guardrails\" in .varn.json" + tail},
        {"a dry run says so too", R"({"mode": "ride-along"})",
         {"claude-code", "--mode", "containment", "--dry-run"},
         "varn init: .varn.json was left as it is, so mode 'ride-along' stays in force, not mode 'containment' as "
         "asked.\n  To change it, set \"mode\": \"containment\" in .varn.json" + tail},
        {"the same mode by another name", R"({"mode": "containment", "profile": "builder"})",
         {"claude-code", "--mode", "lockdown", "--profile", "BUILDER"}, ""},
        {"nothing asked", R"({"mode": "guardrails"})", {"claude-code"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, later rows would find the hook entry of an earlier one and print `Already
        // set up` in place of the success line they are checked for.
        fs::remove_all(project() / ".claude");
        dir.write(".varn.json", row.existing);
        ProcessResult r = init(row.args);
        EXPECT_EQ(r.exit_code, row.err.empty() ? 0 : 1);
        EXPECT_EQ(r.err, row.err);
        EXPECT_NE(r.out.find("  exists        .varn.json  (left as-is)\n"), std::string::npos) << r.out;
        // When a mismatch is reported, no check mark may appear in the output at all; otherwise
        // the first one has to belong to the success line.
        EXPECT_EQ(r.out.find("✓"), row.err.empty() ? r.out.find("✓ Varn is wired") : std::string::npos) << r.out;
        EXPECT_EQ(read(".varn.json"), row.existing);
    }
}

// `--global` writes to user-level locations. The Claude and Pi files go below HOME, while
// OpenCode's plugins and Varn's own policy follow XDG_CONFIG_HOME when it is set and `~/.config`
// when it is not.
TEST_F(InitCommand, GlobalPaths) {
    const fs::path xdg = dir.path() / "xdg";
    struct Row {
        std::string_view name;
        std::string harness;
        std::map<std::string, std::optional<std::string>> env;
        std::vector<fs::path> written;
    };
    // The last row unsets HOME as well, which shows that OpenCode does not need it once
    // XDG_CONFIG_HOME is given.
    const Row rows[] = {
        {"claude under HOME", "claude-code", {},
         {home() / ".claude" / "settings.json", home() / ".config" / "varn" / "config.json"}},
        {"pi under HOME", "pi", {},
         {home() / ".pi" / "agent" / "extensions" / "varn.ts", home() / ".config" / "varn" / "config.json"}},
        {"opencode under HOME", "opencode", {},
         {home() / ".config" / "opencode" / "plugin" / "varn.ts", home() / ".config" / "opencode" / "plugins" / "varn.ts"}},
        {"opencode and policy under XDG_CONFIG_HOME", "opencode", {{"XDG_CONFIG_HOME", xdg.string()}, {"HOME", std::nullopt}},
         {xdg / "opencode" / "plugin" / "varn.ts", xdg / "opencode" / "plugins" / "varn.ts", xdg / "varn" / "config.json"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name));
        // Both roots are emptied so that every row can expect `created`; files of the previous row
        // would be reported as existing. Home is made again here because SetUp runs once per test,
        // not per row.
        fs::remove_all(home());
        fs::remove_all(xdg);
        fs::create_directories(home());
        ProcessResult r = init({row.harness, "--global"}, row.env);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(r.out.find("every project (user-level):\n") != std::string::npos) << r.out;
        EXPECT_TRUE(r.out.find("The project `.varn.json`") == std::string::npos) << r.out;
        for (const auto& path : row.written) {
            EXPECT_TRUE(fs::exists(path)) << path;
            EXPECT_NE(r.out.find("  created       " + path.string()), std::string::npos) << r.out;
        }
        EXPECT_FALSE(fs::exists(project() / ".varn.json"));
    }

    // The fixture already leaves XDG_CONFIG_HOME unset, so without HOME no harness has a base
    // directory left. An empty HOME fails with the same exit code.
    for (std::string harness : {"claude-code", "pi", "opencode"}) {
        SCOPED_TRACE(harness);
        ProcessResult r = init({harness, "--global"}, {{"HOME", std::nullopt}});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "Error: \"varn init: $HOME is not set — cannot resolve the --global path\"\n");
        r = init({harness, "--global"}, {{"HOME", ""}});
        EXPECT_EQ(r.exit_code, 1);
    }
}

// A plain file named `.claude` makes it impossible to create `settings.json` below it. Unlike a
// read-only directory, this also fails when the tests run as root.
TEST_F(InitCommand, WriteFailureCarriesTheSystemError) {
    dir.write(".claude", "a file where the folder should be");
    ProcessResult r = init({"claude-code"});
    EXPECT_EQ(r.exit_code, 1);
    // Just the prefix is compared, since the error number and its text depend on the platform.
    EXPECT_TRUE(r.err.starts_with("Error: os error ")) << r.err;
    EXPECT_FALSE(fs::exists(project() / ".varn.json"));
}

}  // namespace
}  // namespace varn
