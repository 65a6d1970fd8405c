#pragma once
// Runs a program as a child process for end-to-end tests: arguments, an
// environment overlay, bytes on standard input; collects both output streams
// and the exit status. A run that outlives its timeout is killed.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn::test {

struct ProcessResult {
    int exit_code = -1;  // -1 when killed by a signal
    int signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::vector<std::string> args;                          // after the program path
    std::map<std::string, std::optional<std::string>> env;  // nullopt removes a variable
    std::string input;
    std::string cwd;
    bool clear_varn_env = true;  // drop inherited VARN_* variables first
    std::chrono::milliseconds timeout{60000};
};

ProcessResult run_process(const std::string& program, const ProcessOptions& options);

// The varn binary under test.
ProcessResult run_varn(const ProcessOptions& options);
std::string varn_binary();

// The first executable `name` in a directory of PATH.
std::optional<std::string> find_on_path(std::string_view name);

// The lines of a program's output, without their line breaks.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace varn::test
