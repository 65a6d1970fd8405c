#include "cli.hpp"

#include <cstdio>
#include <cstdlib>

namespace varn {
namespace {
std::vector<std::string> g_args;
}

void set_process_args(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
}

const std::vector<std::string>& process_args() { return g_args; }

std::vector<std::string> command_args() {
    if (g_args.size() <= 2) return {};
    return {g_args.begin() + 2, g_args.end()};
}

const std::string_view k_usage_text =
    "varn - self-hosted gate for AI coding agents  (https://varn.example)\n"
    "\n"
    "Usage:\n"
    "  varn [serve]          Run the MCP server (default when no command is given)\n"
    "  varn hook             PreToolUse gate: allow (exit 0) / block (exit 2)\n"
    "  varn hookd            Hook daemon - cross-call exfiltration tracking\n"
    "  varn init <harness>   Wire Varn in: claude-code | opencode | pi\n"
    "  varn verify           Recompute + verify the tamper-evident audit chain\n"
    "  varn audit            Print the audit log\n"
    "  varn report           Write a verifiable HTML audit report\n"
    "  varn export           Export the audit log as JSONL\n"
    "  varn profiles         Print the capability profiles x tools matrix\n"
    "  varn anchor           Commit the audit head to the external anchor file\n"
    "  varn anchor-keygen    Mint an Ed25519 keypair for verifiable anchors\n"
    "  varn demo             Narrated governance demo (offline, ~10s)\n"
    "  varn demo-workflow    Sanctioned-workflow demo\n"
    "\n"
    "  -h, --help            Show this help\n"
    "  -V, --version         Show version\n";

const std::string_view k_version_text = "varn 0.1.0\n";

const std::string_view k_hookd_text =
    "varn hookd needs a unix platform (it uses a unix domain socket); the per-call `varn hook` works everywhere";

const std::string_view k_unknown_command_tail =
    "' (use: varn [serve|verify|audit|tamper-test|hook|hookd|init|anchor|anchor-keygen|demo|demo-workflow|mission|"
    "profiles|report|export]; with -DVARN_FEATURE_CAMEL=ON: "
    "ask|route|manage|trust|voice|models|run-task|conformance|demo-camel)\n";

void refuse_usage(std::string_view command, std::string_view problem, std::string_view usage) {
    std::string text = "varn " + std::string(command) + ": " + std::string(problem) + "\n  " + std::string(usage) + "\n";
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::exit(2);
}

bool is_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

void refuse_unknown_options(std::string_view command, std::initializer_list<std::string_view> options,
                            std::string_view usage) {
    for (const std::string& word : command_args()) {
        if (!is_option(word)) continue;
        bool known = false;
        for (std::string_view option : options) known = known || word == option;
        if (!known) refuse_usage(command, "unknown option '" + word + "'", usage);
    }
}

void not_built(std::string_view command) {
    std::fprintf(stderr, "varn: %.*s is not built yet\n", static_cast<int>(command.size()), command.data());
    std::exit(1);
}

void print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace varn
