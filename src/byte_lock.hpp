#pragma once
// A lock of the operating system's on one byte of a file, waited for in the
// kernel: an open-file-description lock (F_OFD_SETLKW), owned by the open
// file the descriptor refers to rather than by the process, so two
// descriptors of one process exclude each other like two processes do, and
// the kernel lets it go when that open file is closed (a holder that dies
// releases it). Advisory: it orders only those who take it.

#include <sys/types.h>

#include <chrono>

namespace varn {

enum class ByteLockWait {
    Taken,
    TimedOut,
    // The descriptor cannot take the lock (not open for writing, or a file
    // system or kernel without such locks).
    Unavailable,
};

// Takes the write lock on byte `byte` of the file open as `fd`. While
// another holds it, sleeps in the kernel until it is let go or `until`
// passes; the waiting thread is woken at `until` by a timer signal (a
// real-time signal whose handler does nothing), so no other thread is
// disturbed.
ByteLockWait lock_byte(int fd, off_t byte, std::chrono::steady_clock::time_point until);

// Lets go of the lock `lock_byte` took.
void unlock_byte(int fd, off_t byte);

}  // namespace varn
