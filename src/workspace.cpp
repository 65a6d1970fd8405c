#include "workspace.hpp"

#include <sys/stat.h>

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

std::expected<fs::path, std::error_code> canonical_workspace_root(const fs::path& path) {
    std::error_code ec;
    if (path.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    auto canonical = fs::canonical(path, ec);
    if (ec) return std::unexpected(ec);
    return canonical;
}

std::expected<fs::path, WorkspaceError> resolve_tool_path(const fs::path& root, std::string_view path) {
    std::string text(path);
    // A NUL byte cannot name a file; the OS would silently cut the path there.
    if (text.find('\0') != std::string::npos) return std::unexpected(WorkspaceError::denied("invalid path: " + text));
    fs::path p(text);
    if (p.is_absolute() || p.has_root_directory() || p.has_root_name())
        return std::unexpected(WorkspaceError::denied("absolute paths are not allowed: " + text));
    fs::path relative;
    std::size_t depth = 0;
    for (const auto& component : p) {
        const auto& c = component.native();
        if (c.empty() || c == ".") continue;  // "a//b" and a trailing "/" give empty parts
        if (c == "..") {
            if (depth == 0) return std::unexpected(WorkspaceError::denied("path escapes the workspace: " + text));
            relative = relative.parent_path();
            --depth;
            continue;
        }
        relative /= component;
        ++depth;
    }
    return relative.empty() ? root : root / relative;
}

bool path_starts_with(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // trailing separator of the root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

namespace {

bool exists_no_follow(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

namespace {

// True when `candidate` (existing, lexically normal) lies below the canonical
// root and none of the components after the root is a symbolic link: then it
// is its own real path, and the few lstat calls here spare a realpath that
// reads every component of the whole path as a link.
bool plainly_inside(const fs::path& canonical_root, const fs::path& candidate) {
    if (!path_starts_with(candidate, canonical_root)) return false;
    auto c = candidate.begin();
    for (auto r = canonical_root.begin(); r != canonical_root.end(); ++r)
        if (!r->empty()) ++c;
    fs::path walked = canonical_root;
    for (; c != candidate.end(); ++c) {
        const auto& part = c->native();
        if (part.empty() || part == "." || part == "..") return false;
        walked /= *c;
        struct stat st;
        if (::lstat(walked.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    }
    return true;
}

// Walks from `path` up to its nearest existing ancestor and checks that
// ancestor's real location.
std::expected<void, WorkspaceError> check_walk(const fs::path& canonical_root, fs::path candidate, const std::string& text) {
    while (true) {
        if (exists_no_follow(candidate)) {
            if (plainly_inside(canonical_root, candidate)) return {};
            std::error_code ec;
            auto real = fs::canonical(candidate, ec);
            if (ec)
                return std::unexpected(
                    WorkspaceError::denied("cannot verify path stays within the workspace (broken symlink?): " + text));
            if (!path_starts_with(real, canonical_root))
                return std::unexpected(WorkspaceError::denied("path resolves outside the workspace (symlink): " + text));
            return {};
        }
        fs::path parent = candidate.parent_path();
        if (parent.empty() || parent == candidate) break;
        candidate = parent;
    }
    return std::unexpected(WorkspaceError::denied("cannot resolve path within the workspace: " + text));
}

}  // namespace

std::expected<void, WorkspaceError> check_containment(const fs::path& canonical_root, const fs::path& path, std::string_view shown) {
    std::string text(shown);
    // The lexical form is checked first, so that "<root>/nope/../../x" is not
    // judged by the existing root when "nope" does not exist. The form as
    // given is checked too: there the OS resolves ".." after following links,
    // which the lexical form cannot see.
    fs::path normal = path.lexically_normal();
    if (auto r = check_walk(canonical_root, normal, text); !r) return r;
    if (normal != path) return check_walk(canonical_root, path, text);
    return {};
}

std::expected<void, WorkspaceError> resolve_in_workspace(const fs::path& canonical_root, std::string_view path) {
    std::string text(path);
    if (text.find('\0') != std::string::npos) return std::unexpected(WorkspaceError::denied("invalid path: " + text));
    fs::path p(text);
    fs::path full = p.is_absolute() ? p : canonical_root / p;
    return check_containment(canonical_root, full, text);
}

}  // namespace varn
