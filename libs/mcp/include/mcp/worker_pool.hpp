#pragma once
// WorkerPool: the threads that run handler operations, apart from the threads
// that run the transports' I/O. A coroutine on an I/O thread hands a blocking
// job to the pool with `run` (or `call`) and is resumed on its own executor
// once the job has finished; the I/O thread serves other work meanwhile.
//
// The pool has two lanes (CallLane): the workers, and the long-run lane for
// jobs that hold a processor for seconds. Each lane has its own FIFO queue
// and threads, so however many long jobs wait, a worker job never queues
// behind one.
//
// Lifetime: destroy the pool before the execution contexts whose coroutines
// await it. Its destructor runs every job already queued, then joins.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "mcp/call_lane.hpp"

namespace mcp {

class WorkerPool {
public:
    struct Options {
        std::size_t threads = 0;  // workers; 0: the number of processors
        // Threads of the long-run lane; 0: the number of processors, since
        // more runs at once than processors only slows every one of them.
        std::size_t long_run_threads = 0;
        std::size_t stack_bytes = 0;  // 0: the system's default stack size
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

    // Runs `job` on a thread of `lane`, in the lane's arrival order, and
    // resumes the caller on its executor when the job is done. An exception
    // escaping the job is rethrown in the caller.
    boost::asio::awaitable<void> run(std::move_only_function<void()> job, CallLane lane = CallLane::Worker);

    // `run` for a job with a result.
    template <class F>
    boost::asio::awaitable<std::invoke_result_t<F&>> call(F job, CallLane lane = CallLane::Worker) {
        std::optional<std::invoke_result_t<F&>> out;
        std::move_only_function<void()> wrapped = [&out, &job] { out.emplace(job()); };
        co_await run(std::move(wrapped), lane);
        co_return std::move(*out);
    }

private:
    struct State;
    explicit WorkerPool(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

}  // namespace mcp
