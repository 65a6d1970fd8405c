#pragma once
// Reading the process environment. A variable counts as set only when it
// exists and its value is valid UTF-8; anything else reads as unset, so every
// reader of configuration treats undecodable values the same way.

#include <optional>
#include <string>
#include <string_view>

namespace varn {

// The variable's value, untrimmed, when it is set.
std::optional<std::string> env_text(const char* name);

// The variable's value trimmed of Unicode white space, when it is set and
// the trimmed text is not empty.
std::optional<std::string> env_trimmed(const char* name);

}  // namespace varn
