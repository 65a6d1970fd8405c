/*
 * Moves whole files in and out of memory through POSIX descriptors and turns errno into an error
 * value at the call that failed. Writing a file opens it, passes the descriptor to the retry loop
 * and then closes it. A read or write interrupted by a signal is started again.
 */
#include "file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varn {

Result<std::string> read_file_bytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(Error::io(errno));
    std::string out;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The close below may overwrite errno, so the read's error is saved first.
            int saved = errno;
            ::close(fd);
            return std::unexpected(Error::io(saved));
        }
        if (got == 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return out;
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::io(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

Result<void> write_file_bytes(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(Error::io(errno));
    auto written = write_all(fd, bytes);
    // A close error is reported only when the write succeeded; otherwise the earlier write error
    // is returned.
    if (::close(fd) != 0 && written) return std::unexpected(Error::io(errno));
    return written;
}

bool something_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string errno_text(int error_number) { return std::strerror(error_number); }

}  // namespace varn
