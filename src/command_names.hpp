#pragma once
// Which of the gate's own files a shell command names. The hook's guardrails
// refuse such a command whatever it does with the file: one `rm` or one
// `sqlite3` would otherwise empty the audit trail, or one redirection rewrite
// the policy.
//
// This is a check of names, not a sandbox: the command's words are taken
// the way a shell would split and unquote them (and, for words a shell never
// splits, such as the body of a quoted script, at every shell punctuation
// mark as well), and each word is resolved as the file tools resolve a path
// (relative to the workspace root, links followed). A name the command only
// builds at run time (a variable, a `cd` first) is not seen.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "workspace.hpp"

namespace varn {

// The gate's own file that `command` names, if any: the policy file in the
// root, or one of `guarded` (the audit database, its companions, the anchor
// file). Besides plain names, a word counts that is a link or another hard
// link to one of them, and a wildcard pattern that matches one of their
// names in its folder, unless the pattern is made of wildcards alone (a bare
// `*` singles out no file). Gives the file's name, for the refusal.
std::optional<std::string> command_names_gate_file(const std::filesystem::path& canonical_root,
                                                   std::string_view command, const GuardedFiles& guarded);

}  // namespace varn
