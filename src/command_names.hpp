#pragma once
// Which of the gate's own files a shell command would touch. The hook's
// guardrails refuse a command that names one of them whatever it does with
// the file: one `rm` or one `sqlite3` would otherwise empty the audit trail,
// or one redirection rewrite the policy. They refuse as well a command that
// removes, moves or overwrites what it names (`rm`, `mv`, `cp`, `shred`,
// `find -delete`, `git clean`, `rsync`, `tar --remove-files`, a script's
// `os.remove` or `shutil.rmtree`, ...) when it names a folder holding one of
// them, the workspace root included.
//
// This is a check of names, not a sandbox: the command's words are taken the
// way a shell would split, unquote and expand them ($'...' decoded, braces
// expanded, `~` as the home folder), a word that is itself a script (`sh -c`,
// `eval`, an SQL text) is read again the same way, and the runs between
// shell punctuation marks count as words too. A `file:` URI counts as the
// file it names. Each word is resolved as the file tools resolve a path
// (relative to the workspace root, links followed); a wildcard pattern
// counts for the gate files and folders whose paths it matches. A name the
// command only builds at run time (a variable, a `cd` first) is not seen.

#include <filesystem>
#include <optional>
#include <string_view>

#include "workspace.hpp"

namespace varn {

// Why `command` is refused, if it is: it names the policy file in the root
// or one of `guarded` (the audit database, its companions, the anchor file),
// by its name, a link or another hard link to it, or a pattern matching it
// (a pattern of wildcards alone only in a command that changes what it
// names); or it changes what it names and names a folder holding one of
// them that exists. A command nested or expanding past what the reading
// allows is refused too, unread.
std::optional<WorkspaceError> command_gate_file_refusal(const std::filesystem::path& canonical_root,
                                                        std::string_view command, const GuardedFiles& guarded);

}  // namespace varn
