#pragma once
// Process arguments and the fixed texts of the command line.

#include <string>
#include <string_view>
#include <vector>

namespace varn {

// The two non-ASCII marks of the commands' texts.
inline constexpr std::string_view k_dash = "\xe2\x80\x94";      // U+2014
inline constexpr std::string_view k_ellipsis = "\xe2\x80\xa6";  // U+2026

// Writes `text` to standard output and flushes it, so that a narrated
// demo's lines appear as they happen.
void print(std::string_view text);

// Set once by the entry, before any command runs.
void set_process_args(int argc, char** argv);
const std::vector<std::string>& process_args();
// The arguments after the program path and the command word.
std::vector<std::string> command_args();

extern const std::string_view k_usage_text;
extern const std::string_view k_version_text;
extern const std::string_view k_hookd_text;
extern const std::string_view k_unknown_command_tail;

// Prints "varn: <command> is not built yet" on standard error and ends the
// process with exit code 1. For commands whose subsystem is not in this build.
[[noreturn]] void not_built(std::string_view command);

}  // namespace varn
