// The pool's threads are plain POSIX threads so that the caller can choose
// their stack size; each lane's queue is a deque under one mutex, which is
// plenty for requests that each do real work.
//
// A worker that has just finished a job watches the queue for a few tens of
// microseconds before it sleeps: a session's next call usually follows its
// answer that closely, and a sleep and wake-up costs more than the wait. The
// long-run lane does not watch: its jobs are seconds apart, not microseconds.

#include "mcp/worker_pool.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace mcp {
namespace {

// One FIFO queue and the threads that serve it.
struct Lane {
    static constexpr std::chrono::microseconds k_watch{50};

    explicit Lane(bool watch) : watch_after_job(watch) {}

    const bool watch_after_job;
    std::mutex mutex;  // guards `queue`, `stopping` and `sleepers`
    std::condition_variable wake;
    std::deque<std::move_only_function<void()>> queue;
    bool stopping = false;
    std::size_t sleepers = 0;  // threads inside `wake.wait`
    // Read without the lock while a worker watches for work.
    std::atomic<std::size_t> queued{0};
    std::atomic<bool> stop_seen{false};
    std::vector<pthread_t> threads;

    void watch_briefly() const {
        const auto until = std::chrono::steady_clock::now() + k_watch;
        while (queued.load(std::memory_order_acquire) == 0 && !stop_seen.load(std::memory_order_relaxed)) {
            if (std::chrono::steady_clock::now() >= until) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

    void work() {
        for (;;) {
            std::move_only_function<void()> job;
            {
                std::unique_lock lock(mutex);
                ++sleepers;
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                --sleepers;
                if (queue.empty()) return;  // stopping, and nothing left to run
                job = std::move(queue.front());
                queue.pop_front();
                queued.fetch_sub(1, std::memory_order_relaxed);
            }
            job();  // jobs come from `run`, which catches everything
            if (watch_after_job) watch_briefly();
        }
    }

    void enqueue(std::move_only_function<void()> job) {
        bool someone_sleeps = false;
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(job));
            queued.fetch_add(1, std::memory_order_release);
            someone_sleeps = sleepers > 0;
        }
        // A watching worker takes the job without being woken.
        if (someone_sleeps) wake.notify_one();
    }

    // Starts `count` threads with `attr`; the error number of a failed start.
    int start(std::size_t count, const pthread_attr_t& attr) {
        auto* lane_main = +[](void* lane) -> void* {
            static_cast<Lane*>(lane)->work();
            return nullptr;
        };
        threads.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            pthread_t t;
            if (int rc = pthread_create(&t, &attr, lane_main, this); rc != 0) return rc;
            threads.push_back(t);
        }
        return 0;
    }

    void stop_and_join() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        stop_seen.store(true, std::memory_order_relaxed);
        wake.notify_all();
        for (pthread_t t : threads) pthread_join(t, nullptr);
        threads.clear();
    }
};

std::size_t or_processors(std::size_t threads) {
    return threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

struct WorkerPool::State {
    Lane workers{true};
    Lane long_runs{false};

    Lane& lane(CallLane which) { return which == CallLane::LongRun ? long_runs : workers; }

    void stop_and_join() {
        workers.stop_and_join();
        long_runs.stop_and_join();
    }
};

WorkerPool::WorkerPool(std::unique_ptr<State> state) : m_state(std::move(state)) {}

WorkerPool::~WorkerPool() { m_state->stop_and_join(); }

std::expected<std::unique_ptr<WorkerPool>, std::string> WorkerPool::create(Options options) {
    if (options.on_caller) return std::unique_ptr<WorkerPool>(new WorkerPool(std::make_unique<State>()));

    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected("worker pool: " + std::string(std::strerror(rc)));
    if (options.stack_bytes != 0) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = (options.stack_bytes + page - 1) / page * page;
        if (int rc = pthread_attr_setstacksize(&attr, bytes); rc != 0) {
            pthread_attr_destroy(&attr);
            return std::unexpected("worker pool: stack size " + std::to_string(options.stack_bytes) + ": " +
                                   std::strerror(rc));
        }
    }

    auto state = std::make_unique<State>();
    int rc = state->workers.start(or_processors(options.threads), attr);
    if (rc == 0) rc = state->long_runs.start(or_processors(options.long_run_threads), attr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        state->stop_and_join();
        return std::unexpected("worker pool: starting a thread: " + std::string(std::strerror(rc)));
    }
    return std::unique_ptr<WorkerPool>(new WorkerPool(std::move(state)));
}

std::size_t WorkerPool::size() const { return m_state->workers.threads.size(); }

std::size_t WorkerPool::long_run_size() const { return m_state->long_runs.threads.size(); }

boost::asio::awaitable<void> WorkerPool::run(std::move_only_function<void()> job, CallLane which) {
    Lane& lane = m_state->lane(which);
    if (lane.threads.empty()) {
        job();
        co_return;
    }
    std::exception_ptr failure;
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [&lane, &job, &failure](auto handler) {
            // Keep the caller's context from running out of work while the job
            // is away, and resume the caller there.
            auto home = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                            boost::asio::execution::outstanding_work.tracked);
            lane.enqueue([job = std::move(job), &failure, handler = std::move(handler), home = std::move(home)]() mutable {
                try {
                    job();
                } catch (...) {
                    failure = std::current_exception();
                }
                boost::asio::post(home, std::move(handler));
            });
        },
        boost::asio::use_awaitable);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace mcp
