#pragma once
// Reading the process environment. A variable counts as set only when it
// exists and its value is valid UTF-8; anything else reads as unset, so every
// reader of configuration treats undecodable values the same way.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace varn {

// The audit and anchor secrets: no child process may see them.
inline constexpr std::array<const char*, 4> k_secret_variables{"VARN_AUDIT_KEY", "VARN_AUDIT_KEY_FILE", "VARN_ANCHOR_KEY",
                                                               "VARN_ANCHOR_KEY_FILE"};

// Takes the secret variables out of the process: keeps their values for
// `env_text`, overwrites them in the environment block the process started
// with (which any process of the same user can read back through
// /proc/<pid>/environ, a spawned command included), removes them from the
// environment, and marks the process non-dumpable so that neither that block
// nor the memory holding the kept values can be read from outside. Call once,
// first thing in `main`, before any thread starts.
void seal_secret_variables();

// The variable's value, untrimmed, when it is set. After
// `seal_secret_variables`, a secret variable reads as it was at sealing.
std::optional<std::string> env_text(const char* name);

// The variable's value trimmed of Unicode white space, when it is set and
// the trimmed text is not empty.
std::optional<std::string> env_trimmed(const char* name);

}  // namespace varn
