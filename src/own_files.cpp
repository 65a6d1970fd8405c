/*
 * Vets an entry by link, type and owner before it is used, created, emptied or removed. Path
 * checks use lstat, so a link is judged itself and not its target; opening then judges the
 * descriptor again, because the name may have changed in between. Both looks share one set of
 * rules, and claiming and writing share one opener, whose descriptor they must close.
 */
#include "own_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "file_io.hpp"

namespace varn {
namespace {

namespace fs = std::filesystem;

enum class Kind { Folder, File };

Error refusal(const fs::path& path, std::string_view why) {
    return Error::chain("refusing to use " + path.string() + ": " + std::string(why) +
                        "; remove it, or set TMPDIR to a folder of your own");
}

// Links are judged first: their owner and type say nothing about what they
// lead to.
Result<void> judge(const fs::path& path, const struct stat& st, Kind kind) {
    if (S_ISLNK(st.st_mode)) return std::unexpected(refusal(path, "it is a symbolic link"));
    // The effective user is compared because it is the one that files created here will belong to.
    if (st.st_uid != ::geteuid())
        return std::unexpected(
            refusal(path, "it is owned by another user (uid " + std::to_string(st.st_uid) + ")"));
    if (kind == Kind::Folder && !S_ISDIR(st.st_mode)) return std::unexpected(refusal(path, "it is not a folder"));
    if (kind == Kind::File && !S_ISREG(st.st_mode)) return std::unexpected(refusal(path, "it is not a regular file"));
    return {};
}

// The claimed file open for writing; the caller closes it.
Result<int> open_own_file(const fs::path& path) {
    VARN_TRY(check_own_file(path));
    // Not truncated here: a file that turns out not to be ours must be left
    // exactly as it was.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader: it fails instead, and
    // the error is returned below.
    if (fd < 0) {
        // O_NOFOLLOW reports a link at the last path component as ELOOP, so one that appeared
        // after the check gets the same refusal.
        if (errno == ELOOP) return std::unexpected(refusal(path, "it is a symbolic link"));
        return std::unexpected(Error::io(errno, path.string()));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Captured before close, which may overwrite errno.
        Error error = Error::io(errno, path.string());
        ::close(fd);
        return std::unexpected(std::move(error));
    }
    // The descriptor stays on one file whatever happens to the name, so this verdict holds for the
    // later writes.
    if (auto judged = judge(path, st, Kind::File); !judged) {
        ::close(fd);
        return std::unexpected(judged.error());
    }
    return fd;
}

}  // namespace

Result<void> make_own_folder(const fs::path& path) {
    // An existing entry is no error yet; it goes through the same judgement as a new folder.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(Error::io(errno, path.string()));
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::unexpected(Error::io(errno, path.string()));
    return judge(path, st, Kind::Folder);
}

Result<void> check_own_file(const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        // A missing parent folder also gives ENOENT and passes here; a later open then reports it.
        if (errno == ENOENT) return {};
        return std::unexpected(Error::io(errno, path.string()));
    }
    return judge(path, st, Kind::File);
}

Result<void> remove_own_file(const fs::path& path) {
    VARN_TRY(check_own_file(path));
    (void)::unlink(path.c_str());
    return {};
}

Result<void> claim_own_file(const fs::path& path) {
    int fd = VARN_TRY(open_own_file(path));
    if (::close(fd) != 0) return std::unexpected(Error::io(errno, path.string()));
    return {};
}

Result<void> write_own_file(const fs::path& path, std::string_view bytes) {
    int fd = VARN_TRY(open_own_file(path));
    Result<void> written;
    // Emptying waits until the opener has accepted the file.
    if (::ftruncate(fd, 0) != 0) written = std::unexpected(Error::io(errno, path.string()));
    if (written) written = write_all(fd, bytes);
    // close comes first in the condition so that it runs even after a failed write; its own error
    // counts only when no earlier one exists.
    if (::close(fd) != 0 && written) written = std::unexpected(Error::io(errno, path.string()));
    return written;
}

}  // namespace varn
