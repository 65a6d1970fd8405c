#pragma once
// `varn init <claude-code|opencode|pi>`: wires the hook into one harness (the
// PreToolUse entry in Claude Code's settings, or the TypeScript shim for
// OpenCode and Pi) and writes a starting policy file. It adds to what the user
// wrote and never rewrites it: an existing shim that differs is skipped
// unless --force, an existing policy file is left as it is, and a settings or
// shim file that cannot be read as UTF-8 (or as JSON, for settings) is refused
// rather than overwritten.

#include <filesystem>
#include <string>
#include <string_view>

#include "error.hpp"

namespace varn {

// The settings file's hook command: the program's path, single-quoted for
// the shell when it holds anything but plain path characters, then " hook".
std::string claude_hook_command(std::string_view program);

// The running executable's full path when the platform reports it as UTF-8,
// else "varn".
std::string current_program();

// "  <status padded to 13> <path>[  <note>]\n"
std::string status_line(std::string_view status, const std::filesystem::path& path, std::string_view note);

// The command. Usage errors (an unknown option among them) print to
// standard error and end the process with code 2; other failures return an
// error for the entry. When an existing policy file keeps another mode or
// profile in force than --mode or --profile asked for, it says so on
// standard error and ends the process with code 1.
Result<void> cmd_init();

}  // namespace varn
