/*
 * Collects a file in chunks of up to 8192 bytes under a size cap, and checks the encoding only
 * once the text is whole, because a multi-byte character may straddle two chunks.
 */
#include "text_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json/text.hpp"

namespace varn {

std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path, std::size_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    std::string text;
    char buffer[8192];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close may overwrite errno, so the read's error is saved first.
            int saved = errno;
            ::close(fd);
            return std::unexpected(std::string(std::strerror(saved)));
        }
        if (n == 0) break;
        // Tested before appending, so text never outgrows max_bytes; a file of exactly max_bytes
        // is accepted.
        if (text.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            return std::unexpected("file is larger than " + std::to_string(max_bytes) + " bytes");
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!json::is_valid_utf8(text)) return std::unexpected(std::string(k_invalid_utf8_text));
    return text;
}

}  // namespace varn
