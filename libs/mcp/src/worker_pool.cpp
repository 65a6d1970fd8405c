// The pool's threads are plain POSIX threads so that the caller can choose
// their stack size (script runs need a large one); the queue is a deque under
// one mutex, which is plenty for requests that each do real work.
//
// A worker that has just finished a job watches the queue for a few tens of
// microseconds before it sleeps: a session's next call usually follows its
// answer that closely, and a sleep and wake-up costs more than the wait.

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

struct WorkerPool::State {
    static constexpr std::chrono::microseconds k_watch{50};

    std::mutex mutex;  // guards `queue`, `stopping` and `sleepers`
    std::condition_variable wake;
    std::deque<std::move_only_function<void()>> queue;
    bool stopping = false;
    std::size_t sleepers = 0;  // workers inside `wake.wait`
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
            watch_briefly();
        }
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

WorkerPool::WorkerPool(std::unique_ptr<State> state) : m_state(std::move(state)) {}

WorkerPool::~WorkerPool() { m_state->stop_and_join(); }

std::expected<std::unique_ptr<WorkerPool>, std::string> WorkerPool::create(Options options) {
    if (options.on_caller) return std::unique_ptr<WorkerPool>(new WorkerPool(std::make_unique<State>()));
    std::size_t threads = options.threads;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());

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

    auto* worker_main = +[](void* s) -> void* {
        static_cast<State*>(s)->work();
        return nullptr;
    };
    auto state = std::make_unique<State>();
    state->threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        pthread_t t;
        if (int rc = pthread_create(&t, &attr, worker_main, state.get()); rc != 0) {
            pthread_attr_destroy(&attr);
            state->stop_and_join();
            return std::unexpected("worker pool: starting a thread: " + std::string(std::strerror(rc)));
        }
        state->threads.push_back(t);
    }
    pthread_attr_destroy(&attr);
    return std::unique_ptr<WorkerPool>(new WorkerPool(std::move(state)));
}

std::size_t WorkerPool::size() const { return m_state->threads.size(); }

void WorkerPool::enqueue(std::move_only_function<void()> job) {
    bool someone_sleeps = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(job));
        m_state->queued.fetch_add(1, std::memory_order_release);
        someone_sleeps = m_state->sleepers > 0;
    }
    // A watching worker takes the job without being woken.
    if (someone_sleeps) m_state->wake.notify_one();
}

boost::asio::awaitable<void> WorkerPool::run(std::move_only_function<void()> job) {
    if (m_state->threads.empty()) {
        job();
        co_return;
    }
    std::exception_ptr failure;
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [this, &job, &failure](auto handler) {
            // Keep the caller's context from running out of work while the job
            // is away, and resume the caller there.
            auto home = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                            boost::asio::execution::outstanding_work.tracked);
            enqueue([job = std::move(job), &failure, handler = std::move(handler), home = std::move(home)]() mutable {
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
