// Program entry and command dispatch.

#include <cstdio>
#include <string>
#include <string_view>

#include "anchor.hpp"
#include "audit_commands.hpp"
#include "cli.hpp"
#include "demo.hpp"
#include "demo_workflow.hpp"
#include "env.hpp"
#include "error.hpp"
#include "hook.hpp"
#include "init.hpp"
#include "mission.hpp"
#include "runtime.hpp"
#include "serve.hpp"
#include "tool_registry.hpp"

namespace varn {
namespace {

void print_out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Usage and version take no options: one they are given is refused as
// every command refuses an option it does not take.
void print_usage() {
    refuse_unknown_options("help", {}, "varn help | -h | --help");
    print_out(k_usage_text);
}

void print_version() {
    refuse_unknown_options("version", {}, "varn version | -V | --version");
    print_out(k_version_text);
}

[[noreturn]] void exit_with(std::string_view message_line, int code) {
    std::fwrite(message_line.data(), 1, message_line.size(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

Result<void> async_main(Runtime& runtime) {
    const auto& args = process_args();
    if (args.size() < 2) return cmd_serve(runtime);
    const std::string& word = args[1];

    if (word == "serve") return cmd_serve(runtime);
    if (word == "hook") cmd_hook();
    if (word == "hookd") return std::unexpected(Error::plain(std::string(k_hookd_text)));
    if (word == "init") return cmd_init();
    if (word == "verify") return cmd_verify();
    if (word == "audit") return cmd_audit();
    if (word == "report") return cmd_report();
    if (word == "export") return cmd_export();
    if (word == "profiles") return cmd_profiles();
    if (word == "anchor") return cmd_anchor();
    if (word == "anchor-keygen") return cmd_anchor_keygen();
    if (word == "tamper-test") return cmd_tamper_test();
    if (word == "demo") return cmd_demo();
    if (word == "demo-workflow") return cmd_demo_workflow();
    if (word == "-h" || word == "--help" || word == "help") {
        print_usage();
        return {};
    }
    if (word == "-V" || word == "--version" || word == "version") {
        print_version();
        return {};
    }
    exit_with("varn: unknown subcommand '" + word + std::string(k_unknown_command_tail), 2);
}

// The exit status: 0, or the status a command chose itself (a usage error,
// an unknown example), returned here so the runtime is shut down first; a
// failure goes back as the error.
Result<int> run_command(Runtime& runtime) {
    const auto& args = process_args();
    if (args.size() >= 2 && args[1] == "mission") return cmd_mission(command_args());
    VARN_TRY(async_main(runtime));
    return 0;
}

}  // namespace
}  // namespace varn

int main(int argc, char** argv) {
    varn::seal_secret_variables();
    varn::set_process_args(argc, argv);
    // `hook` runs once per native tool call of an agent, never touches the
    // runtime and ends the process itself; starting a thread per processor
    // would cost it more than its whole decision and audit append.
    if (argc >= 2 && std::string_view(argv[1]) == "hook") varn::cmd_hook();
    // Usage and version print a fixed text: starting the runtime's threads
    // for them would make `varn version` measure the thread pool instead of
    // the program's start-up.
    if (argc >= 2) {
        const std::string_view word = argv[1];
        const bool usage = word == "-h" || word == "--help" || word == "help";
        const bool version = word == "-V" || word == "--version" || word == "version";
        if (usage || version) {
            usage ? varn::print_usage() : varn::print_version();
            return 0;
        }
    }
    auto runtime = varn::Runtime::create();
    if (!runtime) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", runtime.error().c_str());
        return 101;
    }
    auto result = varn::run_command(**runtime);
    (*runtime)->shutdown();
    std::fflush(stdout);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().diagnostic().c_str());
        return 1;
    }
    return *result;
}
