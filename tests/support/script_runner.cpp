// A program that only runs scripts, as the engine benchmark does: one
// run_sandboxed_js call on its first argument, its console lines and how it
// ended on standard output. What it links is checked by run_path_test.cpp.

#include <cstdio>
#include <string>

#include "tools.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const varn::SandboxOutcome outcome = varn::run_sandboxed_js(argv[1], varn::RunLimits{});
    for (const std::string& line : outcome.console) std::printf("%s\n", line.c_str());
    if (outcome.kind != varn::SandboxOutcome::Kind::Completed) {
        std::printf("ended: %s\n", outcome.message.c_str());
        return 1;
    }
    std::printf("completed: %s\n", outcome.completion.value_or("undefined").c_str());
    return 0;
}
