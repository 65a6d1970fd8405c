#pragma once
// A run's CPU budget, watched from outside the run. A native that does a
// great deal of work without paying for it never reaches the interpreter's
// own reading of the clock; so one monitor thread per process reads the
// CPU clock of every thread with a budget in force and, once one passes its
// budget, marks its watch exceeded and zeroes the run's step trigger. The
// run's next step, or the next charge point of a native, then ends it: the
// overrun is at most one bounded piece of work, whatever it costs.
//
// The monitor sleeps until the earliest moment any watched thread could
// pass its budget (a thread's CPU time grows no faster than wall time), so
// it costs a wake-up per budget, not per tick; it ends a second after the
// last watch stops and starts again with the next. A fork leaves the child
// a monitor of its own, started when the child first watches.
//
// The host's stop (js/run_stop.hpp) reaches every run the same way: it
// zeroes the trigger of every watch, and the monitor zeroes them again
// while the stop holds, so that a run inside a long native ends at its
// next charge point as it would past its budget.

#include <atomic>
#include <cstdint>
#include <ctime>

namespace js {

class CpuWatch {
public:
    // Zeroes `trigger` (relaxed) when the budget passes; the word must
    // outlive the watch.
    explicit CpuWatch(std::atomic<std::uint64_t>& trigger) noexcept : m_trigger(&trigger) {}
    CpuWatch(const CpuWatch&) = delete;
    CpuWatch& operator=(const CpuWatch&) = delete;
    ~CpuWatch() { stop(); }

    // Watches the calling thread from now on: its CPU time past now plus
    // `budget_ns` exceeds the budget. Restarts a watch already running, and
    // clears its mark. Answers whether the monitor watches it: when the
    // monitor thread cannot be had, it does not, and the run's own readings
    // of its clock are all that bound it.
    bool start(std::uint64_t budget_ns) noexcept;
    // No longer watched; the mark stays until the next start.
    void stop() noexcept;
    // The budget has passed.
    bool exceeded() const noexcept { return m_exceeded.load(std::memory_order_relaxed); }
    // Set once the budget has passed or the host stopped every run, for
    // work that pays nothing as it goes and polls it instead.
    const std::atomic<bool>& give_up_flag() const noexcept { return m_give_up; }

private:
    friend struct CpuMonitor;

    std::atomic<std::uint64_t>* m_trigger;
    std::atomic<bool> m_exceeded{false};
    std::atomic<bool> m_give_up{false};
    // The rest belongs to the monitor and is read and written under its lock.
    clockid_t m_clock{};
    std::uint64_t m_deadline_ns = 0;
    // The monitor's generation when listed: a fork starts a new one, and a
    // watch listed before it is in no list of the child's.
    std::uint64_t m_generation = 0;
    bool m_listed = false;
    CpuWatch* m_prev = nullptr;
    CpuWatch* m_next = nullptr;
};

// Whether the monitor thread is running now (for tests).
bool cpu_monitor_running() noexcept;

}  // namespace js
