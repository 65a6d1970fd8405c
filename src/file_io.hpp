#pragma once
// Whole-file reads and writes with operating-system errors as values.

#include <filesystem>
#include <string>
#include <string_view>

#include "error.hpp"

namespace varn {

// The file's bytes, unchanged. A directory fails with EISDIR.
Result<std::string> read_file_bytes(const std::string& path);

// Creates or replaces the file with exactly these bytes (mode 0644 before the
// umask when it is created).
Result<void> write_file_bytes(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to an open descriptor, retrying short writes and
// interrupted calls; the error is errno.
Result<void> write_all(int fd, std::string_view bytes);

// Something at `path`, following links (a dangling link is nothing).
bool something_exists(const std::filesystem::path& path);

// The system's text for an errno value.
std::string errno_text(int error_number);

}  // namespace varn
