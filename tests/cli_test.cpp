// Command dispatch of the varn binary: exit codes and exact texts.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using varn::test::ProcessOptions;
using varn::test::run_varn;

// Rows open the quote and add the rejected word themselves; everything after that word comes from
// this constant.
const std::string k_unknown_tail(varn::k_unknown_command_tail);
const std::string k_mission_usage =
    "varn mission: use `varn mission --json [--example <name>]` (structured NDJSON for the Tessmere)\n";
const std::string k_mission_needs_name =
    "varn mission: --example needs a name (tidy-folder | summarize-local | approve-payment | review-code)\n";

// One command line with all that is compared: exit code and both streams in full, so stray output
// on either stream fails the row.
struct DispatchRow {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
};

class Dispatch : public testing::TestWithParam<DispatchRow> {};

TEST_P(Dispatch, ExitCodeAndTexts) {
    const auto& row = GetParam();
    auto r = run_varn(ProcessOptions{.args = row.args});
    EXPECT_EQ(r.exit_code, row.exit_code);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);
}

const std::string k_usage(varn::k_usage_text);

// Words match by exact case and dashes, so "HELP" and "-help" are unknown, while a plain extra
// word after "help" is ignored. An empty argument counts as an unknown subcommand, not as a
// missing one. "mission" wants --json first: the same options in the other order get the usage
// text. Misuse exits 2, the hookd platform message exits 1.
INSTANTIATE_TEST_SUITE_P(
    Words, Dispatch,
    testing::Values(
        DispatchRow{{"help"}, 0, k_usage, ""},
        DispatchRow{{"-h"}, 0, k_usage, ""},
        DispatchRow{{"--help"}, 0, k_usage, ""},
        DispatchRow{{"help", "x"}, 0, k_usage, ""},
        DispatchRow{{"version"}, 0, "varn 0.1.0\n", ""},
        DispatchRow{{"-V"}, 0, "varn 0.1.0\n", ""},
        DispatchRow{{"--version"}, 0, "varn 0.1.0\n", ""},
        DispatchRow{{""}, 2, "", "varn: unknown subcommand '" + k_unknown_tail},
        DispatchRow{{"Serve"}, 2, "", "varn: unknown subcommand 'Serve" + k_unknown_tail},
        DispatchRow{{"HELP"}, 2, "", "varn: unknown subcommand 'HELP" + k_unknown_tail},
        DispatchRow{{"-help"}, 2, "", "varn: unknown subcommand '-help" + k_unknown_tail},
        DispatchRow{{"--Version"}, 2, "", "varn: unknown subcommand '--Version" + k_unknown_tail},
        DispatchRow{{"hookd"}, 1, "",
                    "Error: \"varn hookd needs a unix platform (it uses a unix domain socket); the per-call `varn hook` "
                    "works everywhere\"\n"},
        DispatchRow{{"mission"}, 2, "", k_mission_usage},
        DispatchRow{{"mission", "--example", "tidy-folder", "--json"}, 2, "", k_mission_usage},
        DispatchRow{{"mission", "-json"}, 2, "", k_mission_usage},
        DispatchRow{{"mission", "--json", "--example"}, 2, "", k_mission_needs_name}),
    // The arguments spelt out: "--help" gives "__help", no arguments "empty".
    [](const testing::TestParamInfo<DispatchRow>& info) {
        std::string name;
        for (const std::string& arg : info.param.args) {
            if (!name.empty()) name += '_';
            // The cast matters because isalnum is undefined for negative char values. Every other
            // character becomes '_', as gtest accepts only letters, digits and underscores in
            // these names.
            for (char c : arg) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        // The row holding one empty argument also lands here as "empty". Names must be unique
        // within the suite, so adding a row with no arguments at all would clash with it.
        return name.empty() ? std::string("empty") : name;
    });

// Each command refuses an option it does not take before doing anything
// else: nothing is opened, created or written, and the command's usage line
// follows the refusal.
TEST(UnknownOptions, AreRefusedWithTheUsageLine) {
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    // Builds the two-line refusal: the message, then the usage line indented by two spaces. The
    // command is passed apart from the arguments because aliases are reported under their main
    // name: "-V --json" is refused as "varn version".
    auto refusal = [](std::string_view command, std::string_view word, std::string_view usage) {
        return "varn " + std::string(command) + ": unknown option '" + std::string(word) + "'\n  " + std::string(usage) +
               "\n";
    };
    // The word reported is the first one the command does not take. "audit --json --jsno" passes
    // over the valid --json, and "--help x -v" passes over the plain word x. The mission row
    // expects that command's own usage text instead of the common refusal form.
    const Row rows[] = {
        {{"serve", "--stdio"}, refusal("serve", "--stdio", "varn [serve]")},
        {{"verify", "--db", "audit.db"}, refusal("verify", "--db", "varn verify")},
        {{"audit", "--json", "--jsno"}, refusal("audit", "--jsno", "varn audit [--json]")},
        {{"report", "-o", "r.html"}, refusal("report", "-o", "varn report [file]")},
        {{"export", "--out=x.jsonl"}, refusal("export", "--out=x.jsonl", "varn export [file]")},
        {{"profiles", "--all"}, refusal("profiles", "--all", "varn profiles")},
        {{"anchor", "--key", "k"}, refusal("anchor", "--key", "varn anchor")},
        {{"anchor-keygen", "--force"}, refusal("anchor-keygen", "--force", "varn anchor-keygen [file]")},
        {{"tamper-test", "--yes"}, refusal("tamper-test", "--yes", "varn tamper-test")},
        {{"demo", "--fast"}, refusal("demo", "--fast", "varn demo")},
        {{"demo-workflow", "-v"}, refusal("demo-workflow", "-v", "varn demo-workflow")},
        {{"mission", "--json", "--exmaple", "tidy-folder"}, k_mission_usage},
        {{"help", "--bogus"}, refusal("help", "--bogus", "varn help | -h | --help")},
        {{"--help", "x", "-v"}, refusal("help", "-v", "varn help | -h | --help")},
        {{"version", "--bogus"}, refusal("version", "--bogus", "varn version | -V | --version")},
        {{"-V", "--json"}, refusal("version", "--json", "varn version | -V | --version")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0]);
        varn::test::TempDir dir;
        // The empty directory serves as both TMPDIR and working directory, so a file created
        // through either one is caught by the emptiness check below.
        auto r = run_varn(ProcessOptions{.args = row.args, .env = {{"TMPDIR", dir.path().string()}},
                                         .cwd = dir.path().string()});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, row.err);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// Only the two ends are pinned here, so the command list between them can change freely. The
// ending also fixes that nothing follows the version option.
TEST(UsageText, FirstAndLastLines) {
    std::string usage(varn::k_usage_text);
    EXPECT_TRUE(usage.starts_with("varn - self-hosted gate for AI coding agents  (")) << usage;
    EXPECT_TRUE(usage.ends_with("\n\n  -h, --help            Show this help\n  -V, --version         Show version\n"));
}

}  // namespace
