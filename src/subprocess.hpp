#pragma once
// Runs `sh -c <command>` for the shell tool: empty standard input, both output
// streams captured whole (drained concurrently, so a child that fills one
// pipe while we wait on the other cannot deadlock), no other descriptor of
// this process, no time limit.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

struct ShellResult {
    std::optional<int> exit_code;  // absent when a signal ended the child
    int signal = 0;
    std::string out;
    std::string err;
};

// `drop_env`: variable names removed from the child's environment (the
// parent's environment is inherited otherwise). Fails with the system's error
// text when the child cannot be started.
std::expected<ShellResult, std::string> run_shell(std::string_view command, const std::filesystem::path& cwd,
                                                  const std::vector<std::string>& drop_env);

}  // namespace varn
