#pragma once
// Workspace containment: the file tools may touch only files inside the
// workspace root. A lexical stage refuses absolute paths and climbs above the
// root; a file-system stage follows links and refuses anything whose real
// location lies outside.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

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

// Whether `path` equals `root` or lies below it, compared component by
// component.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace varn
