/*
 * Keeps paths named by tools inside a workspace root and writes away from the gate's own files. In
 * open_tool_path the text is first reduced to plain components, then probe follows links from "/"
 * to see where the path leads, and finally BeneathWalk opens it anew from the root, component by
 * component through directory descriptors. The probe describes one moment, so the walk relies on
 * none of its findings. Files are recognised by device and inode as well as by name. The root
 * handed in must be canonical, since real locations are compared with it component by component.
 */
#include "workspace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "file_io.hpp"
#include "audit.hpp"

namespace varn {

namespace fs = std::filesystem;

std::string WorkspaceError::text() const {
    switch (kind) {
    case Kind::Denied: return "denied (workspace containment): " + detail;
    case Kind::Io: return "io error: " + detail;
    case Kind::TooLarge: return "file too large: " + std::to_string(size) + " bytes (max " + std::to_string(max) + ")";
    case Kind::NotUtf8: return "file is not valid UTF-8";
    }
    return detail;
}

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) ::close(m_fd);
}

// Closes what it held before taking over, and leaves -1 in the source so that one object alone
// closes the descriptor. Without the self test, assigning an object to itself would close its own
// descriptor.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

WorkspaceError policy_file_refusal(std::string_view path) {
    return WorkspaceError::denied("the gate's own policy file " + std::string(k_policy_file_name) +
                                  " is not writable: " + std::string(path));
}

// The root must exist, or canonical fails. Its result is absolute and free of links, "." and "..",
// which the comparisons in path_starts_with depend on.
std::expected<fs::path, std::error_code> canonical_workspace_root(const fs::path& path) {
    std::error_code ec;
    if (path.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    auto canonical = fs::canonical(path, ec);
    if (ec) return std::unexpected(ec);
    return canonical;
}

namespace {

// The parts of a path text between slashes; empty parts ("a//b", a trailing
// slash) are dropped.
std::vector<std::string_view> split_components(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // For "a//b/" the rounds start at 0, 2, 3 and 5 and yield "a", nothing, "b" and nothing. The
    // views point into `text`, which must outlive them.
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > start) parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Refuses, before any walk, a path too long to be worth one; and a NUL byte,
// at which the system would silently cut the path.
std::expected<void, WorkspaceError> check_path_text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(WorkspaceError::denied("invalid path: " + std::string(text)));
    std::size_t components = 0;
    // Counts the places where a component begins, without building a list: "a//b" has two. "." and
    // ".." count as well, since this runs on the raw text.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '/' && (i == 0 || text[i - 1] == '/')) ++components;
    if (text.size() > k_max_path_bytes || components > k_max_path_components)
        return std::unexpected(WorkspaceError::denied("path too long (more than " + std::to_string(k_max_path_bytes) +
                                                      " bytes or " + std::to_string(k_max_path_components) +
                                                      " components): " + std::string(text)));
    return {};
}

// The lexical stage's result: the components below the root, none of them
// "." or "..".
std::expected<std::vector<std::string>, WorkspaceError> tool_path_components(std::string_view path) {
    std::string text(path);
    if (auto ok = check_path_text(text); !ok) return std::unexpected(ok.error());
    fs::path p(text);
    if (p.is_absolute() || p.has_root_directory() || p.has_root_name())
        return std::unexpected(WorkspaceError::denied("absolute paths are not allowed: " + text));
    std::vector<std::string> relative;
    // ".." takes back the component before it, on the text alone: "a/../b" leaves "b", while
    // "a/../../b" finds nothing left to take back and is refused. A lone "." leaves an empty list,
    // which BeneathWalk::open answers with EISDIR.
    for (std::string_view c : split_components(text)) {
        if (c == ".") continue;
        if (c == "..") {
            if (relative.empty()) return std::unexpected(WorkspaceError::denied("path escapes the workspace: " + text));
            relative.pop_back();
            continue;
        }
        relative.emplace_back(c);
    }
    return relative;
}

// The kernel's own bound on links followed in one lookup.
constexpr int k_max_link_follows = 40;

// A component still to be resolved; `from_link` marks the parts of a link's
// target.
struct Pending {
    std::string name;
    bool from_link = false;
};

// Components to resolve, the next one at the back.
class PendingStack {
public:
    // Pushed in reverse, so "a/b" comes off as a, then b. A link's parts land on top of what was
    // left and are resolved first.
    void push_path(std::string_view text, bool from_link) {
        auto parts = split_components(text);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) m_items.push_back(Pending{std::string(*it), from_link});
    }
    bool empty() const { return m_items.empty(); }
    const Pending& next() const { return m_items.back(); }
    Pending pop() {
        Pending p = std::move(m_items.back());
        m_items.pop_back();
        return p;
    }

private:
    std::vector<Pending> m_items;
};

// The target of the link open (O_PATH) at `fd`; none when it cannot be read,
// is empty or is longer than a path may be.
std::optional<std::string> link_target(int fd) {
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlinkat(fd, "", buffer, sizeof buffer);
    // readlinkat adds no terminating NUL, so the length comes from `n`. A result that fills the
    // buffer may have been cut and is treated as unreadable.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

// O_PATH with O_NOFOLLOW opens a link itself instead of failing, so callers can fstat it, see
// S_ISLNK and read its target. It needs no read permission on the file.
UniqueFd open_path_no_follow(int dir, const std::string& name) {
    return UniqueFd(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where a path really leads, found the way the system resolves it, one
// component at a time from "/": the real path of the path itself or of its
// nearest existing ancestor.
struct Probe {
    enum class Kind { Resolved, BrokenLink, Unresolvable };
    Kind kind = Kind::Resolved;
    fs::path real;                   // Resolved: the real location reached
    bool complete = false;           // Resolved: the whole path exists; `last` is it
    UniqueFd last;                   // complete only
    std::vector<std::string> rest;   // not complete: the components after `real`
};

// Creates nothing. `pending` holds what is left to resolve, `dirs` and `names` the directories
// reached so far, so ".." is a pop and needs no lookup. The walk starts at "/", so a relative path
// would be taken as if it began there.
Probe probe(const fs::path& path) {
    Probe result;
    UniqueFd top_level(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top_level) {
        result.kind = Probe::Kind::Unresolvable;
        return result;
    }
    std::vector<UniqueFd> dirs;  // below "/", parallel to `names`
    std::vector<std::string> names;
    auto top = [&] { return dirs.empty() ? top_level.get() : dirs.back().get(); };
    auto real_path = [&] {
        fs::path real = "/";
        for (const auto& n : names) real /= n;
        return real;
    };

    PendingStack pending;
    pending.push_path(path.native(), false);
    int links = 0;
    while (!pending.empty()) {
        Pending c = pending.pop();
        if (c.name == ".") continue;
        if (c.name == "..") {
            if (!dirs.empty()) {
                dirs.pop_back();
                names.pop_back();
            }
            continue;
        }
        UniqueFd fd = open_path_no_follow(top(), c.name);
        struct stat st;
        if (!fd || ::fstat(fd.get(), &st) != 0) {
            // A link whose target does not resolve: the system cannot say
            // where it leads.
            if (c.from_link) {
                result.kind = Probe::Kind::BrokenLink;
                return result;
            }
            // With /ws present and "new" missing, /ws/new/f ends with `real` = /ws and `rest` =
            // new, f. None of `rest` comes from a link, because link parts lie above the caller's
            // own and have been used up by now.
            result.real = real_path();
            result.rest.push_back(std::move(c.name));
            while (!pending.empty()) result.rest.push_back(pending.pop().name);
            return result;
        }
        if (S_ISLNK(st.st_mode)) {
            auto target = link_target(fd.get());
            // The count covers the whole path: 40 links are followed and the next one gives up,
            // which also ends a cycle of links.
            if (!target || ++links > k_max_link_follows) {
                result.kind = Probe::Kind::BrokenLink;
                return result;
            }
            // An absolute target restarts at "/". A relative one goes on from the directory
            // holding the link, which is still on top because the link was not pushed.
            if (target->front() == '/') {
                dirs.clear();
                names.clear();
            }
            pending.push_path(*target, true);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            dirs.push_back(std::move(fd));
            names.push_back(std::move(c.name));
            continue;
        }
        // Not a directory: the path ends here, or its longer prefixes do not
        // exist. A link's target that runs on through it does not resolve.
        if (!pending.empty() && pending.next().from_link) {
            result.kind = Probe::Kind::BrokenLink;
            return result;
        }
        // A file joins `names` but not `dirs`: /ws/a.txt/x ends with `real` = /ws/a.txt and `rest`
        // = x, while /ws/a.txt alone is complete.
        names.push_back(std::move(c.name));
        result.real = real_path();
        if (pending.empty()) {
            result.complete = true;
            result.last = std::move(fd);
        } else {
            while (!pending.empty()) result.rest.push_back(pending.pop().name);
        }
        return result;
    }
    result.real = real_path();
    result.complete = true;
    result.last = dirs.empty() ? std::move(top_level) : std::move(dirs.back());
    return result;
}

fs::path absolute_form(const fs::path& path) {
    if (path.is_absolute()) return path;
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? path : cwd / path;
}

// The file-system stage for one form of the path.
std::expected<void, WorkspaceError> check_walk(const fs::path& canonical_root, const fs::path& path,
                                               const std::string& text) {
    Probe found = probe(absolute_form(path));
    switch (found.kind) {
    case Probe::Kind::Unresolvable:
        return std::unexpected(WorkspaceError::denied("cannot resolve path within the workspace: " + text));
    case Probe::Kind::BrokenLink:
        return std::unexpected(
            WorkspaceError::denied("cannot verify path stays within the workspace (broken symlink?): " + text));
    case Probe::Kind::Resolved: break;
    }
    // For a path that does not exist yet, `real` is its nearest existing ancestor, so /ws/new/f
    // passes for the root /ws even before "new" is created.
    if (!path_starts_with(found.real, canonical_root))
        return std::unexpected(WorkspaceError::denied("path resolves outside the workspace (symlink): " + text));
    return {};
}

}  // namespace

std::expected<fs::path, WorkspaceError> resolve_tool_path(const fs::path& root, std::string_view path) {
    auto relative = tool_path_components(path);
    if (!relative) return std::unexpected(relative.error());
    fs::path resolved = root;
    for (const auto& c : *relative) resolved /= c;
    return resolved;
}

// Compares whole components, not characters: /work/space2 does not lie under /work/space. A path
// equal to the root counts as inside. ".." and links are not interpreted, so real locations must
// be resolved beforehand.
bool path_starts_with(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // trailing separator of the root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

std::expected<void, WorkspaceError> check_containment(const fs::path& canonical_root, const fs::path& path, std::string_view shown) {
    std::string text(shown);
    if (auto ok = check_path_text(text); !ok) return ok;
    // The lexical form is checked first, so that "<root>/nope/../../x" is not
    // judged by the existing root when "nope" does not exist. The form as
    // given is checked too: there ".." is resolved after following links,
    // which the lexical form cannot see.
    fs::path normal = path.lexically_normal();
    if (auto r = check_walk(canonical_root, normal, text); !r) return r;
    // With /ws/link leading to /etc/ssl, /ws/link/../x is /ws/x in the lexical form but /etc/x as
    // the system resolves it, and this second walk refuses it. When both forms agree, one walk is
    // enough.
    if (normal != path) return check_walk(canonical_root, path, text);
    return {};
}

// Accepts an absolute path, unlike resolve_tool_path, and joins a relative one to the root rather
// than to the working directory.
std::expected<void, WorkspaceError> resolve_in_workspace(const fs::path& canonical_root, std::string_view path) {
    std::string text(path);
    if (auto ok = check_path_text(text); !ok) return ok;
    fs::path p(text);
    fs::path full = p.is_absolute() ? p : canonical_root / p;
    return check_containment(canonical_root, full, text);
}

bool targets_policy_file(const fs::path& canonical_root, std::string_view path) {
    fs::path p(path);
    fs::path full = p.is_absolute() ? p : canonical_root / p;
    Probe found = probe(full.lexically_normal());
    if (found.kind != Probe::Kind::Resolved) return false;
    // The policy file may not exist yet: the path then matches if its last component alone is
    // missing, has that file's name and would stand directly in the root.
    if (!found.complete)
        return found.rest.size() == 1 && found.rest[0] == k_policy_file_name && found.real == canonical_root;
    // Compares the files themselves, so a link or hard link under another name is recognised too.
    struct stat target, policy;
    const fs::path policy_path = canonical_root / k_policy_file_name;
    return ::fstat(found.last.get(), &target) == 0 && ::stat(policy_path.c_str(), &policy) == 0 &&
           same_file(target, policy);
}

// Paths are made absolute once, here, so a later change of working directory does not move the
// entries. An empty path adds none.
GuardedFiles GuardedFiles::audit_trail(const fs::path& db, const fs::path& anchor_file) {
    GuardedFiles guarded;
    auto add = [&](const fs::path& path, std::string_view suffix) {
        if (path.empty()) return;
        std::error_code ec;
        // weakly_canonical resolves the part that exists and normalises the rest, so the files may
        // still be missing. With /srv as working directory and no links, data/a.db gives the
        // folder /srv/data and the name a.db plus the suffix.
        fs::path real = fs::weakly_canonical(absolute_form(path), ec);
        if (ec) real = absolute_form(path).lexically_normal();
        guarded.m_entries.push_back(Entry{real.parent_path(), real.filename().string() + std::string(suffix)});
    };
    for (std::string_view suffix : k_db_file_suffixes) add(db, suffix);
    add(anchor_file, "");
    return guarded;
}

// Works whether or not a file of that name exists, so it can be asked before one is created.
// Folders are compared by identity, so the route by which `dir` was reached does not matter.
std::optional<std::string> GuardedFiles::match_entry(int dir, std::string_view name) const {
    struct stat here;
    bool known = false;
    for (const Entry& entry : m_entries) {
        if (entry.name != name) continue;
        if (!known && ::fstat(dir, &here) != 0) return std::nullopt;
        known = true;
        struct stat folder;
        if (::stat(entry.folder.c_str(), &folder) == 0 && same_file(here, folder)) return entry.name;
    }
    return std::nullopt;
}

// Finds an existing file by identity, under whatever name it was opened. Entries whose file does
// not exist are passed over, which is why match_entry is needed besides.
std::optional<std::string> GuardedFiles::match_file(const struct stat& st) const {
    for (const Entry& entry : m_entries) {
        struct stat file;
        if (::stat((entry.folder / entry.name).c_str(), &file) == 0 && same_file(st, file)) return entry.name;
    }
    return std::nullopt;
}

bool GuardedFiles::has_name(std::string_view name) const {
    for (const Entry& entry : m_entries)
        if (entry.name == name) return true;
    return false;
}

// The views point into m_entries and last as long as this object is neither changed nor destroyed.
std::vector<std::string_view> GuardedFiles::names() const {
    std::vector<std::string_view> out;
    out.reserve(m_entries.size());
    for (const Entry& entry : m_entries) out.push_back(entry.name);
    return out;
}

std::vector<fs::path> GuardedFiles::paths() const {
    std::vector<fs::path> out;
    out.reserve(m_entries.size());
    for (const Entry& entry : m_entries) out.push_back(entry.folder / entry.name);
    return out;
}

WorkspaceError guarded_file_refusal(std::string_view file_name, std::string_view path) {
    return WorkspaceError::denied("the gate's own audit trail file " + std::string(file_name) +
                                  " is not writable: " + std::string(path));
}

WorkspaceError gate_file_command_refusal(std::string_view file_name) {
    return WorkspaceError::denied("a shell command may not name the gate's own file " + std::string(file_name));
}

WorkspaceError gate_folder_command_refusal(std::string_view folder, std::string_view file_name) {
    return WorkspaceError::denied("a shell command that removes, moves or overwrites what it names may not name " +
                                  std::string(folder) + ", which holds the gate's own file " + std::string(file_name));
}

// An existing target is compared by identity, one that lacks its last component alone by folder
// and name. With more missing, the parent folder does not exist either and match_entry has nothing
// to compare. A path that cannot be resolved yields no match.
std::optional<std::string> targets_guarded_file(const fs::path& canonical_root, std::string_view path,
                                                const GuardedFiles& guarded) {
    fs::path p(path);
    fs::path full = p.is_absolute() ? p : canonical_root / p;
    Probe found = probe(full.lexically_normal());
    if (found.kind != Probe::Kind::Resolved) return std::nullopt;
    if (found.complete) {
        struct stat st;
        if (::fstat(found.last.get(), &st) != 0) return std::nullopt;
        return guarded.match_file(st);
    }
    if (found.rest.size() != 1) return std::nullopt;
    UniqueFd folder(::open(found.real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::nullopt;
    return guarded.match_entry(folder.get(), found.rest[0]);
}

namespace {

// A walk from the root that resolves each component itself, relative to
// descriptors of directories it has already reached, never by a path: no
// rename or link made meanwhile can move it above the root. ".." at the root
// and a link to an absolute place outside the root are refusals.
class BeneathWalk {
public:
    // Keeps references to the root and the guard list and a view of `shown`, so it must not
    // outlive them. One object serves one open, since the directories, pending parts and link
    // count are not reset.
    BeneathWalk(const fs::path& canonical_root, std::string_view shown, Access access, const GuardedFiles& guarded)
        : m_root(canonical_root), m_shown(shown), m_access(access), m_guarded(guarded) {}

    std::expected<UniqueFd, WorkspaceError> open(const std::vector<std::string>& components) {
        UniqueFd root(::open(m_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root) return std::unexpected(WorkspaceError::io(errno_text(errno)));
        m_dirs.push_back(std::move(root));
        for (auto it = components.rbegin(); it != components.rend(); ++it) m_pending.push_back(*it);
        if (m_pending.empty()) return std::unexpected(WorkspaceError::io(errno_text(EISDIR)));

        while (!m_pending.empty()) {
            std::string c = std::move(m_pending.back());
            m_pending.pop_back();
            // These come from link targets, as tool_path_components has removed them from the
            // caller's path. Popping returns to the directory actually passed through; at the root
            // there is nothing to go back to.
            if (c == "." || c == "..") {
                if (c == "..") {
                    if (m_dirs.size() == 1) return std::unexpected(outside());
                    m_dirs.pop_back();
                }
                if (m_pending.empty()) return std::unexpected(WorkspaceError::io(errno_text(EISDIR)));
                continue;
            }
            if (m_pending.empty()) {
                auto opened = open_last(c);
                if (!opened) return std::unexpected(opened.error());
                if (*opened) return std::move(*opened);
                continue;  // it was a link, now being followed
            }
            if (auto stepped = step_into(c); !stepped) return std::unexpected(stepped.error());
        }
        // Reached when the last link leads to the root itself: follow then adds no parts and
        // nothing is left to open.
        return std::unexpected(WorkspaceError::io(errno_text(EISDIR)));
    }

private:
    WorkspaceError outside() const {
        return WorkspaceError::denied("path resolves outside the workspace (symlink): " + std::string(m_shown));
    }

    int top() const { return m_dirs.back().get(); }
    bool at_root() const { return m_dirs.size() == 1; }

    // Puts the target of the link open at `fd` in front of what is left.
    std::expected<void, WorkspaceError> follow(int fd) {
        // Counted over the whole walk, so links that lead to each other end in ELOOP at the 41st.
        if (++m_links > k_max_link_follows) return std::unexpected(WorkspaceError::io(errno_text(ELOOP)));
        auto target = link_target(fd);
        if (!target) return std::unexpected(WorkspaceError::io(errno_text(ENOENT)));
        std::string_view rest = *target;
        if (rest.front() == '/') {
            fs::path absolute(*target);
            // This looks at the text alone: for the root /srv/ws, /srv/ws/../x passes, and its
            // ".." is refused by open once the walk stands at the root.
            if (!path_starts_with(absolute, m_root)) return std::unexpected(outside());
            // The walk restarts at the root, so the root's own parts are dropped: for /srv/ws, the
            // target /srv/ws/a/b queues a and b, ahead of whatever followed the link.
            std::size_t root_parts = split_components(m_root.native()).size();
            auto parts = split_components(rest);
            m_dirs.resize(1);
            for (auto it = parts.rbegin(); it != parts.rend() - static_cast<std::ptrdiff_t>(root_parts); ++it)
                m_pending.emplace_back(*it);
            return {};
        }
        auto parts = split_components(rest);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) m_pending.emplace_back(*it);
        return {};
    }

    // A directory on the way, created when missing and writing.
    std::expected<void, WorkspaceError> step_into(const std::string& name) {
        UniqueFd fd = open_path_no_follow(top(), name);
        if (!fd && errno == ENOENT && m_access == Access::Write) {
            // EEXIST means that something else made the entry meanwhile. It is then opened and
            // examined like one that was there from the start, so a link put in its place is
            // followed under the same rules.
            if (::mkdirat(top(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return std::unexpected(WorkspaceError::io(errno_text(errno)));
            fd = open_path_no_follow(top(), name);
        }
        if (!fd) return std::unexpected(WorkspaceError::io(errno_text(errno)));
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return std::unexpected(WorkspaceError::io(errno_text(errno)));
        if (S_ISLNK(st.st_mode)) return follow(fd.get());
        if (!S_ISDIR(st.st_mode)) return std::unexpected(WorkspaceError::io(errno_text(ENOTDIR)));
        m_dirs.push_back(std::move(fd));
        return {};
    }

    // The last component: the opened file, or an empty descriptor when it
    // was a link whose target now follows.
    std::expected<UniqueFd, WorkspaceError> open_last(const std::string& name) {
        const bool writing = m_access == Access::Write;
        // Refused by name before the open, since O_CREAT would create a policy file that does not
        // exist yet.
        if (writing && at_root() && name == k_policy_file_name) return std::unexpected(policy_file_refusal(m_shown));
        // Judged before the open, which would create a missing companion.
        if (writing)
            if (auto guarded = m_guarded.match_entry(top(), name))
                return std::unexpected(guarded_file_refusal(*guarded, m_shown));
        // O_NONBLOCK keeps the open of a FIFO from waiting for its other end. Without O_TRUNC the
        // checks below run before any content is lost.
        int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (writing ? O_WRONLY | O_CREAT : O_RDONLY);
        UniqueFd fd(::openat(top(), name.c_str(), flags, 0666));
        if (!fd) {
            // Saved at once, because the calls that look at the link may overwrite errno and the
            // first cause is what gets reported.
            int error = errno;
            // O_NOFOLLOW refuses a link as the last component with ELOOP.
            if (error == ELOOP) {
                UniqueFd link = open_path_no_follow(top(), name);
                struct stat st;
                if (link && ::fstat(link.get(), &st) == 0 && S_ISLNK(st.st_mode)) {
                    if (auto followed = follow(link.get()); !followed) return std::unexpected(followed.error());
                    return UniqueFd();
                }
            }
            return std::unexpected(WorkspaceError::io(errno_text(error)));
        }
        if (writing) {
            struct stat st, policy;
            if (::fstat(fd.get(), &st) != 0) return std::unexpected(WorkspaceError::io(errno_text(errno)));
            if (!S_ISREG(st.st_mode)) return std::unexpected(WorkspaceError::io("not a regular file"));
            // A count above one means the same content is reachable under another name, possibly
            // outside the root; a file just created has one.
            if (st.st_nlink > 1)
                return std::unexpected(WorkspaceError::denied(
                    "path has other hard links outside the workspace's control: " + std::string(m_shown)));
            // Catches a policy file that is itself a link to a file with another name, since
            // fstatat with flags 0 follows it. A missing policy file matches nothing.
            if (::fstatat(m_dirs.front().get(), std::string(k_policy_file_name).c_str(), &policy, 0) == 0 &&
                same_file(st, policy))
                return std::unexpected(policy_file_refusal(m_shown));
            if (auto guarded = m_guarded.match_file(st))
                return std::unexpected(guarded_file_refusal(*guarded, m_shown));
        }
        return fd;
    }

    const fs::path& m_root;
    std::string_view m_shown;
    Access m_access;
    const GuardedFiles& m_guarded;
    std::vector<UniqueFd> m_dirs;        // m_dirs[0] is the root
    std::vector<std::string> m_pending;  // next at the back
    int m_links = 0;
};

}  // namespace

// `guarded` has an effect for Access::Write alone. The temporary walk closes its directory
// descriptors when it ends, while the opened file's descriptor passes to the caller.
std::expected<UniqueFd, WorkspaceError> open_tool_path(const fs::path& canonical_root, std::string_view path,
                                                        Access access, const GuardedFiles& guarded) {
    auto relative = tool_path_components(path);
    if (!relative) return std::unexpected(relative.error());
    fs::path resolved = canonical_root;
    for (const auto& c : *relative) resolved /= c;
    if (auto c = check_containment(canonical_root, resolved, path); !c) return std::unexpected(c.error());
    return BeneathWalk(canonical_root, path, access, guarded).open(*relative);
}

}  // namespace varn
