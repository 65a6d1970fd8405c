#include "runtime/cpu_watch.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "js/run_stop.hpp"

namespace js {

namespace {

// How long the monitor waits for a new watch after the last one stops
// before its thread ends: back-to-back runs keep one thread.
constexpr std::chrono::nanoseconds k_linger{1'000'000'000};
// Bounds of one sleep: a watch starting later wakes the monitor itself, so
// the upper one only keeps a long budget's reckoning fresh.
constexpr std::uint64_t k_min_sleep_ns = 1'000'000;
constexpr std::uint64_t k_max_sleep_ns = 1'000'000'000;
// How often a trigger is zeroed again while its run has not stopped: the
// run may have set it afresh between the monitor's reading and its own.
constexpr std::uint64_t k_repeat_ns = 10'000'000;
// The monitor's stack: it calls nothing deep.
constexpr std::size_t k_monitor_stack_bytes = std::size_t{256} << 10;

std::atomic<bool> g_runs_stopped{false};

std::uint64_t to_ns(const timespec& t) {
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

}  // namespace

struct CpuMonitor {
    std::mutex mutex;
    std::condition_variable changed;
    CpuWatch* first = nullptr;
    bool running = false;
    std::uint64_t generation = 1;

    static void* thread_main(void* self) {
        static_cast<CpuMonitor*>(self)->run();
        return nullptr;
    }

    // Under the lock: starts the monitor thread, detached (it ends itself).
    bool start_thread() {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return false;
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, k_monitor_stack_bytes);
        pthread_t thread{};
        const int error = pthread_create(&thread, &attributes, thread_main, this);
        pthread_attr_destroy(&attributes);
        running = error == 0;
        return running;
    }

    // Under the lock: ends every watched run at its next charge point.
    void stop_every_run() {
        for (CpuWatch* watch = first; watch; watch = watch->m_next) {
            watch->m_give_up.store(true, std::memory_order_relaxed);
            watch->m_trigger->store(0, std::memory_order_relaxed);
        }
    }

    void unlink(CpuWatch& watch) {
        if (watch.m_prev)
            watch.m_prev->m_next = watch.m_next;
        else
            first = watch.m_next;
        if (watch.m_next) watch.m_next->m_prev = watch.m_prev;
        watch.m_prev = watch.m_next = nullptr;
        watch.m_listed = false;
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (!first && !changed.wait_for(lock, k_linger, [&] { return first != nullptr; })) {
                running = false;
                return;
            }
            std::uint64_t sleep_ns = k_max_sleep_ns;
            if (g_runs_stopped.load(std::memory_order_relaxed)) {
                stop_every_run();
                sleep_ns = k_repeat_ns;
            }
            for (CpuWatch* watch = first; watch; watch = watch->m_next) {
                timespec now{};
                if (clock_gettime(watch->m_clock, &now) != 0) continue;
                const std::uint64_t used = to_ns(now);
                if (used >= watch->m_deadline_ns) {
                    watch->m_exceeded.store(true, std::memory_order_relaxed);
                    watch->m_give_up.store(true, std::memory_order_relaxed);
                    watch->m_trigger->store(0, std::memory_order_relaxed);
                    sleep_ns = std::min(sleep_ns, k_repeat_ns);
                } else {
                    // The thread's CPU time grows no faster than wall time.
                    sleep_ns = std::min(sleep_ns, watch->m_deadline_ns - used);
                }
            }
            changed.wait_for(lock, std::chrono::nanoseconds(std::max(sleep_ns, k_min_sleep_ns)));
        }
    }
};

namespace {

alignas(CpuMonitor) unsigned char g_monitor_storage[sizeof(CpuMonitor)];
std::once_flag g_monitor_once;

CpuMonitor& monitor_now() { return *std::launder(reinterpret_cast<CpuMonitor*>(g_monitor_storage)); }

// Around a fork: the lock is held across it, so the child's copy of the
// state is whole; the child has no monitor thread, and takes a fresh
// monitor of a new generation (the old one's lock and condition are the
// parent's and stay unused).
void before_fork() { monitor_now().mutex.lock(); }
void after_fork_parent() { monitor_now().mutex.unlock(); }
void after_fork_child() {
    const std::uint64_t generation = monitor_now().generation + 1;
    new (g_monitor_storage) CpuMonitor();
    monitor_now().generation = generation;
}

// Never destroyed: runs may end while the process exits.
CpuMonitor& monitor() {
    std::call_once(g_monitor_once, [] {
        new (g_monitor_storage) CpuMonitor();
        pthread_atfork(before_fork, after_fork_parent, after_fork_child);
    });
    return monitor_now();
}

}  // namespace

bool CpuWatch::start(std::uint64_t budget_ns) noexcept {
    clockid_t clock{};
    timespec now{};
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0 || clock_gettime(clock, &now) != 0) {
        stop();
        return false;
    }
    const std::uint64_t used = to_ns(now);
    CpuMonitor& state = monitor();
    std::lock_guard lock(state.mutex);
    m_exceeded.store(false, std::memory_order_relaxed);
    m_give_up.store(g_runs_stopped.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_clock = clock;
    m_deadline_ns = budget_ns > ~std::uint64_t{0} - used ? ~std::uint64_t{0} : used + budget_ns;
    if (!m_listed || m_generation != state.generation) {
        m_prev = nullptr;
        m_next = state.first;
        if (m_next) m_next->m_prev = this;
        state.first = this;
        m_listed = true;
        m_generation = state.generation;
    }
    if (!state.running && !state.start_thread()) {
        state.unlink(*this);
        return false;
    }
    state.changed.notify_one();
    return true;
}

void CpuWatch::stop() noexcept {
    if (!m_listed) return;
    CpuMonitor& state = monitor();
    std::lock_guard lock(state.mutex);
    if (m_listed && m_generation == state.generation) state.unlink(*this);
    m_listed = false;
}

void set_runs_stopped(bool stopped) noexcept {
    g_runs_stopped.store(stopped, std::memory_order_relaxed);
    if (!stopped) return;
    CpuMonitor& state = monitor();
    std::lock_guard lock(state.mutex);
    state.stop_every_run();
    // Wakes the monitor, which zeroes the triggers again while the stop
    // holds: a run may have set its trigger afresh after this zeroed it.
    state.changed.notify_one();
}

bool runs_stopped() noexcept { return g_runs_stopped.load(std::memory_order_relaxed); }

bool cpu_monitor_running() noexcept {
    CpuMonitor& state = monitor();
    std::lock_guard lock(state.mutex);
    return state.running;
}

}  // namespace js
