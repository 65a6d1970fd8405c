#pragma once
// Which of the gate's own files a shell command would touch. The hook's
// guardrails refuse a command that names one of them whatever it does with
// the file: one `rm` or one `sqlite3` would otherwise empty the audit trail,
// or one redirection rewrite the policy. They refuse as well a command that
// removes, moves or overwrites what it names (`rm`, `mv`, `cp`, `shred`,
// `find -delete`, `git clean`, `git stash -u`, `rsync`, `tar -x` or
// `unzip` into a folder, `zip -m`, compressors that remove what they take,
// a script's `os.remove`, `shutil.rmtree`, `os.truncate`, `open(..., 'w')`,
// `fs.writeFileSync`, Perl's `rmtree`, ...) when it names a folder holding
// one of them, the workspace root included.
//
// This is a check of names, not a sandbox: the command's words are taken the
// way a shell would split, unquote and expand them ($'...' decoded, braces
// expanded, tilde prefixes resolved, patterns matched as the `shopt`
// options the command mentions would have them), a word that is itself a
// script (`sh -c`, `eval`, an SQL text, a Python or Perl one) is read again
// the same way, and the runs between its punctuation marks count too. The
// arguments of `echo`, `printf` and `grep` are text: what they say does not
// remove anything, unless the command also runs a shell or an interpreter
// that could run it, or the text stands in a command substitution. A `file:` URI counts as the file it names. Each word is
// resolved as the file tools resolve a path (relative to the workspace root,
// links followed); a wildcard pattern counts for the gate files and folders
// whose paths it matches. A name the command only builds at run time (a
// variable, a `cd` first, the entries of an archive) is not seen.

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
// them that exists. A command whose scripts nest deeper than the reading
// goes is refused too, unread. Braces that would expand past the bounds of
// a word or of the whole command count as the pattern with "*" for them,
// a leading dot included. Where such a group may lead out of the folders
// the word names (it may hold "/", make a folder ".." or drop one, or make
// a tilde prefix or a `file:` URI) the word counts, as "~1/..." does, under
// any folder: for every gate file whose path ends as the word does after
// that group and, in a command that changes what it names, for every
// folder holding one.
std::optional<WorkspaceError> command_gate_file_refusal(const std::filesystem::path& canonical_root,
                                                        std::string_view command, const GuardedFiles& guarded);

}  // namespace varn
