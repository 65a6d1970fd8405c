#pragma once
// Reads a whole small text file (policy and configuration files) as UTF-8.
// The error is the text that goes after "reading {path}: " in a message: the
// operating system's error, the invalid-UTF-8 error, or the size refusal.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace varn {

// Configuration files are a few hundred bytes; the cap keeps a path such as
// /dev/zero from eating memory forever.
inline constexpr std::size_t k_max_text_file_bytes = 16u << 20;

inline constexpr const char* k_invalid_utf8_text = "stream did not contain valid UTF-8";

std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path,
                                                       std::size_t max_bytes = k_max_text_file_bytes);

}  // namespace varn
