// Waiting for a byte lock with a deadline. F_OFD_SETLKW has no timeout of
// its own; a timer that sends this thread a signal ends the wait with EINTR
// (the handler is installed without SA_RESTART, so the kernel does not
// restart the wait). The timer fires first at the deadline and then every
// few milliseconds until it is deleted, so a signal that arrives just before
// the wait begins is followed by another while it waits.

#include "byte_lock.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace varn {
namespace {

struct flock byte_request(short type, off_t byte) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = byte;
    request.l_len = 1;
    return request;
}

extern "C" void end_byte_lock_wait(int) {}

// The signal that ends a wait: a real-time one nothing else in the program
// uses, installed once.
int byte_lock_wait_signal() {
    static const int signal_number = [] {
        const int chosen = SIGRTMIN + 3;
        struct sigaction action {};
        action.sa_handler = end_byte_lock_wait;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        return ::sigaction(chosen, &action, nullptr) == 0 ? chosen : -1;
    }();
    return signal_number;
}

timespec as_timespec(std::chrono::nanoseconds span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
}

// Arms a timer that signals this thread at `until`, then every few
// milliseconds, for as long as it lives.
class WakeTimer {
public:
    WakeTimer(int signal_number, std::chrono::steady_clock::time_point until) {
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal_number;
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0) return;
        m_armed = true;
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
        itimerspec when{};
        when.it_value = as_timespec(std::max(left, std::chrono::nanoseconds(1)));
        when.it_interval = as_timespec(std::chrono::milliseconds(5));
        if (::timer_settime(m_timer, 0, &when, nullptr) != 0) {
            ::timer_delete(m_timer);
            m_armed = false;
        }
    }
    ~WakeTimer() {
        if (m_armed) ::timer_delete(m_timer);
    }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;
    bool armed() const { return m_armed; }

private:
    timer_t m_timer{};
    bool m_armed = false;
};

// The signal unblocked on this thread for a scope, whatever the thread's
// mask was (a thread that blocks it would otherwise wait past the deadline).
class SignalOpen {
public:
    explicit SignalOpen(int signal_number) {
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, signal_number);
        ::pthread_sigmask(SIG_UNBLOCK, &wake, &m_before);
    }
    ~SignalOpen() { ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    SignalOpen(const SignalOpen&) = delete;
    SignalOpen& operator=(const SignalOpen&) = delete;

private:
    sigset_t m_before{};
};

}  // namespace

ByteLockWait lock_byte(int fd, off_t byte, std::chrono::steady_clock::time_point until) {
    struct flock request = byte_request(F_WRLCK, byte);
    if (::fcntl(fd, F_OFD_SETLK, &request) == 0) return ByteLockWait::Taken;
    if (errno != EAGAIN && errno != EACCES) return ByteLockWait::Unavailable;
    if (std::chrono::steady_clock::now() >= until) return ByteLockWait::TimedOut;
    const int signal_number = byte_lock_wait_signal();
    if (signal_number < 0) return ByteLockWait::Unavailable;
    const SignalOpen open(signal_number);
    const WakeTimer timer(signal_number, until);
    if (!timer.armed()) return ByteLockWait::Unavailable;
    while (true) {
        if (::fcntl(fd, F_OFD_SETLKW, &request) == 0) return ByteLockWait::Taken;
        if (errno != EINTR) return ByteLockWait::Unavailable;
        if (std::chrono::steady_clock::now() >= until) return ByteLockWait::TimedOut;
    }
}

void unlock_byte(int fd, off_t byte) {
    struct flock request = byte_request(F_UNLCK, byte);
    (void)::fcntl(fd, F_OFD_SETLK, &request);
}

}  // namespace varn
