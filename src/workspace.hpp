#pragma once
// Workspace containment: the file tools may touch only files inside the
// workspace root. A lexical stage refuses absolute paths and climbs above the
// root; a file-system stage follows links and refuses anything whose real
// location lies outside. The file tools then open their file by a walk that
// resolves every component beneath the root itself, so a name swapped for a
// link between the check and the open cannot lead them out.
//
// Paths longer than 4,096 bytes or with more than 1,024 components are
// refused before any walk; every walk is linear in the path's components.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varn {

struct WorkspaceError {
    enum class Kind : std::uint8_t { Denied, Io, TooLarge, NotUtf8 };
    Kind kind = Kind::Denied;
    std::string detail;       // Denied, Io
    std::uint64_t size = 0;   // TooLarge
    std::uint64_t max = 0;    // TooLarge

    static WorkspaceError denied(std::string text) { return {Kind::Denied, std::move(text), 0, 0}; }
    static WorkspaceError io(std::string text) { return {Kind::Io, std::move(text), 0, 0}; }
    static WorkspaceError too_large(std::uint64_t size, std::uint64_t max) { return {Kind::TooLarge, {}, size, max}; }
    static WorkspaceError not_utf8() { return {Kind::NotUtf8, {}, 0, 0}; }

    std::string text() const;
};

// An owned file descriptor, closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The gate's own policy file in the workspace root. A governed write never
// changes it: an agent allowed to write files would otherwise grant itself
// more.
inline constexpr std::string_view k_policy_file_name = ".varn.json";

// The active audit trail's own files: the database, every companion SQLite
// keeps beside it (k_db_file_suffixes) and its anchor file. A governed write
// never changes them, as it never changes the policy file: an agent allowed
// to write files could otherwise empty the trail, or plant a write-ahead log
// or a journal that forges it. Each
// is known by its real folder and its name, so a companion that does not
// exist yet is recognised too, and once it exists by its identity, so that
// no other name for it gets through either.
class GuardedFiles {
public:
    GuardedFiles() = default;
    // `db` as the store names its file; its links are followed here, since
    // the store names its companions after the real file. An empty `db` (a
    // store in memory) guards only the anchor file.
    static GuardedFiles audit_trail(const std::filesystem::path& db, const std::filesystem::path& anchor_file);

    // The guarded file that the entry `name` of the folder open at `dir` is,
    // if it is one (its name, for the refusal).
    std::optional<std::string> match_entry(int dir, std::string_view name) const;
    // The guarded file that the file with status `st` is, if it is one.
    std::optional<std::string> match_file(const struct stat& st) const;
    // Whether some guarded file has this name, in whatever folder.
    bool has_name(std::string_view name) const;
    // Every guarded file's name, in the order they were added.
    std::vector<std::string_view> names() const;
    // Every guarded file's path: its real folder joined to its name.
    std::vector<std::filesystem::path> paths() const;

private:
    struct Entry {
        std::filesystem::path folder;  // absolute, links resolved
        std::string name;
    };
    std::vector<Entry> m_entries;
};

// The refusal of a write to a guarded file; `path` is the caller's text.
WorkspaceError guarded_file_refusal(std::string_view file_name, std::string_view path);

// The refusal of a shell command that names one of the gate's own files.
WorkspaceError gate_file_command_refusal(std::string_view file_name);

// The refusal of a shell command that removes, moves or overwrites what it
// names and names `folder` (the caller's text), which holds `file_name`.
WorkspaceError gate_folder_command_refusal(std::string_view folder, std::string_view file_name);

// Which guarded file a write to `path` (absolute, or relative to the root)
// would change, if any: judged like `targets_policy_file`.
std::optional<std::string> targets_guarded_file(const std::filesystem::path& canonical_root, std::string_view path,
                                                const GuardedFiles& guarded);

// Why these limits: the system's own PATH_MAX, and a depth no real project
// reaches; beyond them a path only serves to make the walk slow.
inline constexpr std::size_t k_max_path_bytes = 4096;
inline constexpr std::size_t k_max_path_components = 1024;

// Canonical absolute form of the root (links resolved); the path must exist.
std::expected<std::filesystem::path, std::error_code> canonical_workspace_root(const std::filesystem::path& path);

// Lexical stage: a path under the root, or Denied.
std::expected<std::filesystem::path, WorkspaceError> resolve_tool_path(const std::filesystem::path& root, std::string_view path);

// File-system stage: the path (or its nearest existing ancestor) must resolve
// inside the canonical root. `shown` is the caller's path text for messages.
std::expected<void, WorkspaceError> check_containment(const std::filesystem::path& canonical_root,
                                                      const std::filesystem::path& path, std::string_view shown);

// Absolute paths are taken as they are, relative ones joined onto the root;
// then the file-system stage. Used by the hook for native tool paths.
std::expected<void, WorkspaceError> resolve_in_workspace(const std::filesystem::path& canonical_root, std::string_view path);

// The policy file refusal for a write to `path` (the caller's text).
WorkspaceError policy_file_refusal(std::string_view path);

// Whether a write to `path` (absolute, or relative to the root) would change
// the policy file: the file itself, a link or another name for it, or the
// file's name in the root when it does not exist yet. Used by the hook.
bool targets_policy_file(const std::filesystem::path& canonical_root, std::string_view path);

enum class Access { Read, Write };

// Opens a file tool's path: the lexical stage, the file-system stage, then a
// walk beneath the root that never follows a link out of it. Read opens an
// existing file read-only. Write creates missing directories and the file
// (mode 0666 before the umask) and opens it for writing without truncating;
// it refuses the policy file, the `guarded` files and a regular file with
// more than one link (a hard link may lead to a file outside the workspace).
// Nothing outside the root is ever created or opened.
std::expected<UniqueFd, WorkspaceError> open_tool_path(const std::filesystem::path& canonical_root,
                                                        std::string_view path, Access access,
                                                        const GuardedFiles& guarded = {});

// Whether `path` equals `root` or lies below it, compared component by
// component.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace varn
