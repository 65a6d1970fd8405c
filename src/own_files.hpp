#pragma once
// Entries at fixed names in a folder that other users may write to: the
// demos and missions keep their workspaces, databases, reports and anchor
// files under fixed names in the shared temporary folder. Anyone can plant
// something at such a name before a run, so an entry is used only when it is
// this user's own: a symbolic link (wherever it leads), an entry owned by
// another user, or one of the wrong type is refused, and nothing behind it is
// read, written or removed. In a sticky temporary folder no other user can
// swap an entry of ours afterwards, so a name checked here stays ours.

#include <filesystem>
#include <string_view>

#include "error.hpp"

namespace varn {

// A folder of this user at `path`: created (mode 0700, its parent must
// exist) when missing; an existing entry must be a real folder, not a link
// to one, owned by the effective user.
Result<void> make_own_folder(const std::filesystem::path& path);

// Refuses an entry at `path` that is a link, owned by another user, or not a
// regular file. Nothing there is fine.
Result<void> check_own_file(const std::filesystem::path& path);

// Removes the file at `path` once `check_own_file` accepts it. A missing
// file is fine, and a removal that fails otherwise is ignored: whatever then
// opens the name finds the user's own file.
Result<void> remove_own_file(const std::filesystem::path& path);

// Makes `path` name a regular file of this user, as `check_own_file` states
// it: created empty (mode 0644 before the umask) when missing, else left as
// it is. Opened without following a link, and checked again on the opened
// file, so a link planted after the first look is not followed either.
Result<void> claim_own_file(const std::filesystem::path& path);

// `claim_own_file`, then replaces the whole content with `bytes`.
Result<void> write_own_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace varn
