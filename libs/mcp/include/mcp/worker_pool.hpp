#pragma once
// WorkerPool: the threads that run handler operations, apart from the threads
// that run the transports' I/O. A coroutine on an I/O thread hands a blocking
// job to the pool with `run` (or `call`) and is resumed on its own executor
// once the job has finished; the I/O thread serves other work meanwhile.
//
// The pool has two lanes (CallLane): the workers, and the long-run lane for
// jobs that hold a processor for seconds. Each lane has its own queue and
// threads, so however many long jobs wait, a worker job never queues behind
// one. The workers' queue is first come, first served; the long-run lane
// serves sessions in turn (`run_in_turn`) and refuses jobs past its limits.
//
// Lifetime: destroy the pool before the execution contexts whose coroutines
// await it. Its destructor runs every job already queued, then joins.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "mcp/call_lane.hpp"

namespace mcp {

namespace detail {
class ByteLedger;
}

// Bytes of a request body being read, charged against the long-run lane's
// limit on waiting bytes (`LaneLimits::waiting_bytes`) until released or
// destroyed. Move-only; a default-made charge holds nothing and is bound to
// no pool. It keeps the pool's ledger alive, so it may outlive the pool.
class WaitingCharge {
public:
    WaitingCharge() = default;
    explicit WaitingCharge(std::shared_ptr<detail::ByteLedger> ledger);
    ~WaitingCharge();
    WaitingCharge(WaitingCharge&& other) noexcept;
    WaitingCharge& operator=(WaitingCharge&& other) noexcept;
    WaitingCharge(const WaitingCharge&) = delete;
    WaitingCharge& operator=(const WaitingCharge&) = delete;

    // Adds `bytes` to the charge. Refused (BodyBytes), nothing added, when
    // the bytes charged would pass the limit; always refused unbound.
    std::expected<void, LaneRefusal> grow(std::size_t bytes);
    // Gives every byte back; the charge stays bound and may grow again.
    void release();
    std::size_t bytes() const { return m_bytes; }

private:
    std::shared_ptr<detail::ByteLedger> m_ledger;
    std::size_t m_bytes = 0;
};

// The processors the calling thread may run on (its CPU affinity, which
// threads it starts inherit), at least 1: a server pinned to two of eight
// processors runs two threads at once, and sizing its pools by all eight
// only makes every run wait its turn on two.
std::size_t usable_processors();

class WorkerPool {
public:
    struct Options {
        std::size_t threads = 0;  // workers; 0: usable_processors()
        // Threads of the long-run lane; 0: usable_processors(), since more
        // runs at once than processors only slows every one of them.
        std::size_t long_run_threads = 0;
        std::size_t stack_bytes = 0;  // 0: the system's default stack size
        // What may wait on the long-run lane.
        LaneLimits long_run_limits = {};
        // No threads: each job of either lane runs on the awaiting
        // coroutine's own thread.
        // Only for a context that serves nothing else, such as the one
        // session over the standard streams, whose input has a reader
        // thread of its own: there a hand-over would only add latency.
        bool on_caller = false;
    };

    static std::expected<std::unique_ptr<WorkerPool>, std::string> create(Options options);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t size() const;           // worker threads
    std::size_t long_run_size() const;  // long-run lane threads
    std::size_t long_runs_waiting() const;  // jobs waiting on the long-run lane
    // Bytes charged against the long-run lane's waiting limit: the runs
    // waiting and the request bodies being read.
    std::size_t waiting_bytes() const;

    // An empty charge against that limit, for a request body that a
    // transport is about to read: it grows before the bytes are buffered.
    WaitingCharge waiting_charge() const;

    // Runs `job` on a worker, in arrival order, and resumes the caller on
    // its executor when the job is done. An exception escaping the job is
    // rethrown in the caller.
    boost::asio::awaitable<void> run(std::move_only_function<void()> job);

    // `run` for a job with a result.
    template <class F>
    boost::asio::awaitable<std::invoke_result_t<F&>> call(F job) {
        std::optional<std::invoke_result_t<F&>> out;
        std::move_only_function<void()> wrapped = [&out, &job] { out.emplace(job()); };
        co_await run(std::move(wrapped));
        co_return std::move(*out);
    }

    // Where a long run waits: the session it belongs to (any text that
    // tells sessions apart) and the bytes its request holds while it waits.
    struct Turn {
        std::string_view session;
        std::size_t bytes = 0;
    };

    // Runs `job` on the long-run lane when its session's turn comes, like
    // `run` otherwise. Refused at once, without running `job`, when the
    // session already has its limit of runs waiting or the waiting requests
    // would pass their byte limit. With no threads (`on_caller`) the job
    // runs at once and is never refused.
    boost::asio::awaitable<std::expected<void, LaneRefusal>> run_in_turn(Turn turn, std::move_only_function<void()> job);

private:
    struct State;
    explicit WorkerPool(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

}  // namespace mcp
