// The pool's threads are plain POSIX threads so that the caller can choose
// their stack size; each lane's queue sits under one mutex, which is plenty
// for requests that each do real work: the workers' is a deque, the long-run
// lane's a TurnQueue.
//
// A worker that has just finished a job watches the queue for a few tens of
// microseconds before it sleeps: a session's next call usually follows its
// answer that closely, and a sleep and wake-up costs more than the wait. The
// long-run lane does not watch: its jobs are seconds apart, not microseconds.

#include "mcp/worker_pool.hpp"

#include "byte_ledger.hpp"
#include "turn_queue.hpp"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace mcp {
namespace {

// The workers' queue: first come, first served.
class FifoQueue {
public:
    using Job = std::move_only_function<void()>;

    void push(Job job) { m_jobs.push_back(std::move(job)); }
    std::optional<Job> pop() {
        if (m_jobs.empty()) return std::nullopt;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        return job;
    }
    bool empty() const { return m_jobs.empty(); }

private:
    std::deque<Job> m_jobs;
};

// A queue and the threads that serve it.
template <class Queue>
struct Lane {
    static constexpr std::chrono::microseconds k_watch{50};

    template <class... QueueArgs>
    explicit Lane(bool watch, QueueArgs&&... args) : watch_after_job(watch), queue(std::forward<QueueArgs>(args)...) {}

    const bool watch_after_job;
    std::mutex mutex;  // guards `queue`, `stopping` and `sleepers`
    std::condition_variable wake;
    Queue queue;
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
            std::optional<std::move_only_function<void()>> job;
            {
                std::unique_lock lock(mutex);
                ++sleepers;
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                --sleepers;
                job = queue.pop();
                if (!job) return;  // stopping, and nothing left to run
                queued.fetch_sub(1, std::memory_order_relaxed);
            }
            (*job)();  // jobs come from `run` and `run_in_turn`, which catch everything
            job.reset();
            if (watch_after_job) watch_briefly();
        }
    }

    // Calls `add` with the queue under the lock. `add` answers whether it
    // queued a job (anything that tests as a bool); a queued job wakes a
    // sleeping thread.
    template <class Add>
    auto enqueue(Add&& add) {
        bool someone_sleeps = false;
        auto added = [&] {
            std::lock_guard lock(mutex);
            auto outcome = add(queue);
            if (outcome) {
                queued.fetch_add(1, std::memory_order_release);
                someone_sleeps = sleepers > 0;
            }
            return outcome;
        }();
        // A watching worker takes the job without being woken.
        if (someone_sleeps) wake.notify_one();
        return added;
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

std::size_t or_processors(std::size_t threads) { return threads != 0 ? threads : usable_processors(); }

}  // namespace

std::size_t usable_processors() {
    // A set as large as the kernel's own: start from the library's size and
    // double while the kernel says it is too small.
    for (std::size_t count = CPU_SETSIZE; count <= (std::size_t{1} << 20); count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(bytes, set);
        const int rc = sched_getaffinity(0, bytes, set);
        const int error = errno;
        const int usable = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0) return static_cast<std::size_t>(std::max(1, usable));
        if (error != EINVAL) break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

struct WorkerPool::State {
    explicit State(LaneLimits limits)
        : ledger(std::make_shared<detail::ByteLedger>(limits.waiting_bytes)), long_runs(false, limits, ledger) {}

    // Shared by the long-run lane's queue and the transports' charges.
    std::shared_ptr<detail::ByteLedger> ledger;
    Lane<FifoQueue> workers{true};
    Lane<detail::TurnQueue> long_runs;

    void stop_and_join() {
        workers.stop_and_join();
        long_runs.stop_and_join();
    }
};

WorkerPool::WorkerPool(std::unique_ptr<State> state) : m_state(std::move(state)) {}

WorkerPool::~WorkerPool() { m_state->stop_and_join(); }

std::expected<std::unique_ptr<WorkerPool>, std::string> WorkerPool::create(Options options) {
    if (options.on_caller)
        return std::unique_ptr<WorkerPool>(new WorkerPool(std::make_unique<State>(options.long_run_limits)));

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

    auto state = std::make_unique<State>(options.long_run_limits);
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

std::size_t WorkerPool::long_runs_waiting() const {
    std::lock_guard lock(m_state->long_runs.mutex);
    return m_state->long_runs.queue.waiting();
}

std::size_t WorkerPool::waiting_bytes() const { return m_state->ledger->charged(); }

WaitingCharge WorkerPool::waiting_charge() const { return WaitingCharge(m_state->ledger); }

WaitingCharge::WaitingCharge(std::shared_ptr<detail::ByteLedger> ledger) : m_ledger(std::move(ledger)) {}

WaitingCharge::~WaitingCharge() { release(); }

WaitingCharge::WaitingCharge(WaitingCharge&& other) noexcept
    : m_ledger(std::move(other.m_ledger)), m_bytes(std::exchange(other.m_bytes, 0)) {}

WaitingCharge& WaitingCharge::operator=(WaitingCharge&& other) noexcept {
    if (this != &other) {
        release();
        m_ledger = std::move(other.m_ledger);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

std::expected<void, LaneRefusal> WaitingCharge::grow(std::size_t bytes) {
    if (!m_ledger) return std::unexpected(LaneRefusal{LaneRefusal::Limit::BodyBytes, 0});
    if (!m_ledger->try_charge(bytes))
        return std::unexpected(LaneRefusal{LaneRefusal::Limit::BodyBytes, m_ledger->limit()});
    m_bytes += bytes;
    return {};
}

void WaitingCharge::release() {
    if (m_ledger && m_bytes != 0) m_ledger->release(m_bytes);
    m_bytes = 0;
}

namespace {

// Hands `job` to `lane` through `push`, which answers whether the lane took
// it, and resumes the caller on its executor once the job has run, or at
// once when the lane refused it. What `push` answers is the outcome; an
// exception of the job is rethrown in the caller.
template <class L, class Push>
auto hand_over(L& lane, std::move_only_function<void()>& job, Push push)
    -> boost::asio::awaitable<std::invoke_result_t<Push&, decltype(lane.queue)&, std::move_only_function<void()>&>> {
    using Outcome = std::invoke_result_t<Push&, decltype(lane.queue)&, std::move_only_function<void()>&>;
    std::exception_ptr failure;
    std::optional<Outcome> outcome;
    bool refused = false;  // written before the lane could see the job, or never
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [&lane, &job, &failure, &outcome, &refused, &push](auto handler) {
            // Keep the caller's context from running out of work while the job
            // is away, and resume the caller there.
            auto home = boost::asio::prefer(boost::asio::get_associated_executor(handler),
                                            boost::asio::execution::outstanding_work.tracked);
            std::move_only_function<void()> queued = [&job, &failure, &refused, handler = std::move(handler),
                                                      home = std::move(home)]() mutable {
                if (!refused) {
                    try {
                        job();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                boost::asio::post(home, std::move(handler));
            };
            outcome.emplace(lane.enqueue([&](auto& queue) { return push(queue, queued); }));
            // Refused: `queued` is still here, and only resumes the caller.
            if (!*outcome) {
                refused = true;
                queued();
            }
        },
        boost::asio::use_awaitable);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*outcome);
}

}  // namespace

boost::asio::awaitable<void> WorkerPool::run(std::move_only_function<void()> job) {
    auto& lane = m_state->workers;
    if (lane.threads.empty()) {
        job();
        co_return;
    }
    auto push = [](FifoQueue& queue, std::move_only_function<void()>& queued) {
        queue.push(std::move(queued));
        return true;
    };
    co_await hand_over(lane, job, push);
}

boost::asio::awaitable<std::expected<void, LaneRefusal>> WorkerPool::run_in_turn(Turn turn,
                                                                                std::move_only_function<void()> job) {
    auto& lane = m_state->long_runs;
    if (lane.threads.empty()) {
        job();
        co_return std::expected<void, LaneRefusal>{};
    }
    auto push = [&turn](detail::TurnQueue& queue, std::move_only_function<void()>& queued) {
        return queue.push(turn.session, turn.bytes, queued);
    };
    co_return co_await hand_over(lane, job, push);
}

}  // namespace mcp
