#include "freed_memory.hpp"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace varn {
namespace {

using Clock = std::chrono::steady_clock;

// A run that held this much gives its memory back at once: its own work
// dwarfs the trim and the faults it costs, and under a steady load of such
// runs the arenas would otherwise keep each one's peak.
constexpr std::uint64_t k_trim_at_once_bytes = std::uint64_t{64} << 20;
// How long the runs must have stopped before the rest is given back: long
// enough that a client sending runs one after another pays nothing.
constexpr Clock::duration k_idle_before_trim = std::chrono::milliseconds(500);

// Shared by every run and the trimming thread. Never destroyed: the thread
// may still wait on it while the process exits.
struct Trimmer {
    std::mutex mutex;  // guards everything below
    std::condition_variable changed;
    std::uint64_t in_progress = 0;
    bool freed_since_trim = false;  // a run has ended since the last trim
    Clock::time_point last_end;
    bool thread_started = false;

    // The thread's body: trims once the runs have stopped for a moment
    // after one has ended, then waits for the next to end.
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return freed_since_trim && in_progress == 0; });
            const Clock::time_point due = last_end + k_idle_before_trim;
            if (Clock::now() < due) {
                changed.wait_until(lock, due);
                continue;  // look again: a run may have started or ended meanwhile
            }
            freed_since_trim = false;
            lock.unlock();
            malloc_trim(0);
            lock.lock();
        }
    }

    // Called with `mutex` held. False when no thread could be started.
    bool ensure_thread() {
        if (thread_started) return true;
        try {
            std::thread([this] { run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        thread_started = true;
        return true;
    }
};

Trimmer& trimmer() {
    static auto* t = new Trimmer();
    return *t;
}

}  // namespace

RunMemory::RunMemory() {
    Trimmer& t = trimmer();
    std::lock_guard lock(t.mutex);
    ++t.in_progress;
}

void RunMemory::ended(std::uint64_t peak_bytes) { m_peak = peak_bytes; }

RunMemory::~RunMemory() {
    Trimmer& t = trimmer();
    bool trim_now = m_peak >= k_trim_at_once_bytes;
    {
        std::lock_guard lock(t.mutex);
        --t.in_progress;
        t.last_end = Clock::now();
        t.freed_since_trim = true;
        // Without the thread, nothing would give the memory back later.
        if (!t.ensure_thread()) trim_now = true;
    }
    t.changed.notify_one();
    if (trim_now) malloc_trim(0);
}

}  // namespace varn
