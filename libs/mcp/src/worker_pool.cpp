// The pool's threads are plain POSIX threads so that the caller can choose
// their stack size (script runs need a large one); the queue is a deque under
// one mutex, which is plenty for requests that each do real work.

#include "mcp/worker_pool.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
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
    std::mutex mutex;  // guards `queue` and `stopping`
    std::condition_variable wake;
    std::deque<std::move_only_function<void()>> queue;
    bool stopping = false;
    std::vector<pthread_t> threads;

    void work() {
        for (;;) {
            std::move_only_function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty()) return;  // stopping, and nothing left to run
                job = std::move(queue.front());
                queue.pop_front();
            }
            job();  // jobs come from `run`, which catches everything
        }
    }

    void stop_and_join() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (pthread_t t : threads) pthread_join(t, nullptr);
        threads.clear();
    }
};

WorkerPool::WorkerPool(std::unique_ptr<State> state) : m_state(std::move(state)) {}

WorkerPool::~WorkerPool() { m_state->stop_and_join(); }

std::expected<std::unique_ptr<WorkerPool>, std::string> WorkerPool::create(Options options) {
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
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(job));
    }
    m_state->wake.notify_one();
}

boost::asio::awaitable<void> WorkerPool::run(std::move_only_function<void()> job) {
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
