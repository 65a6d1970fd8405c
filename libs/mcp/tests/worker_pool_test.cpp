/*
 * Tests a pool that runs jobs for coroutines, and a mutex for coroutines. The usual pattern is a
 * coroutine spawned on a local io_context that awaits `call`, `run` or `run_in_turn`; the test
 * thread then drives the context, so what follows the await runs on that thread. Short jobs and
 * long runs go to separate lanes, and the second serves sessions in turn and limits what may wait.
 * Resetting the pool pointer runs what is still queued and ends the pool, so several tests do it
 * before they check results.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "async_mutex.hpp"
#include "mcp/worker_pool.hpp"

namespace {

using boost::asio::awaitable;

TEST(WorkerPool, RunsJobsOffTheCallerThreadAndResumesOnIt) {
    boost::asio::io_context io;
    auto pool = mcp::WorkerPool::create({.threads = 2});
    ASSERT_TRUE(pool) << pool.error();
    EXPECT_EQ((*pool)->size(), 2u);

    const auto io_thread = std::this_thread::get_id();
    std::thread::id job_thread, resumed_on;
    int result = 0;
    boost::asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            result = co_await (*pool)->call([&] {
                job_thread = std::this_thread::get_id();
                return 42;
            });
            resumed_on = std::this_thread::get_id();
        },
        boost::asio::detached);
    // `run` returns once no work is left, so the pending await has to keep the context busy;
    // otherwise `run` could return before the job is done, with `result` still 0.
    io.run();
    EXPECT_EQ((*pool)->long_run_size(), mcp::usable_processors());
    pool->reset();
    EXPECT_EQ(result, 42);
    EXPECT_NE(job_thread, io_thread);
    EXPECT_EQ(resumed_on, io_thread);
}

// A pool left to size itself counts the processors it may run on, not the
// machine's: made on a thread pinned to one processor (and then two, where
// the process has two), each lane has that many threads.
TEST(WorkerPool, CountsTheProcessorsItMayRunOn) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> processors;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
    for (std::size_t pinned_to : {std::size_t{1}, std::size_t{2}}) {
        if (pinned_to > processors.size()) continue;
        SCOPED_TRACE(pinned_to);
        // The mask is set on a thread of its own, since pid 0 means the calling thread: the test
        // thread keeps its full mask for the next round and for later tests. A failed ASSERT in
        // here leaves just the lambda, but is still recorded.
        std::thread pinned([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < pinned_to; ++i) CPU_SET(processors[i], &set);
            ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
            EXPECT_EQ(mcp::usable_processors(), pinned_to);
            auto pool = mcp::WorkerPool::create({});
            ASSERT_TRUE(pool) << pool.error();
            EXPECT_EQ((*pool)->size(), pinned_to);
            EXPECT_EQ((*pool)->long_run_size(), pinned_to);
        });
        pinned.join();
    }
}

// With the one long-run thread held by a job, later long jobs wait and start
// with their sessions taking turns (a session's own jobs in the order they
// came), a session's fifth waiting job is refused at once without running,
// and a worker job runs meanwhile: the held job is let go only by that
// worker job, so a worker that queued behind the long lane would leave it
// held until its bound.
TEST(WorkerPool, LongRunLaneServesSessionsInTurnWhileWorkersStayFree) {
    boost::asio::io_context io;  // run by this thread alone: coroutines start in spawn order
    auto pool = mcp::WorkerPool::create({.threads = 1, .long_run_threads = 1});
    ASSERT_TRUE(pool) << pool.error();
    ASSERT_EQ((*pool)->long_run_size(), 1u);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool held_until_released = false;
    std::vector<std::string> order;  // written by the long-run thread only
    std::vector<std::string> refused;  // written by this thread only
    int worker_answer = 0;
    boost::asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            // The holder has a session of its own, so it takes none of the four places of session
            // `a`. The wait is bounded, so a pool that keeps workers behind this lane makes the
            // test fail instead of hang.
            auto ran = co_await (*pool)->run_in_turn(
                {"h"}, [&] { held_until_released = released.wait_for(std::chrono::seconds(30)) == std::future_status::ready; });
            EXPECT_TRUE(ran);
        },
        boost::asio::detached);
    // The lane takes one job from each waiting session in turn: a1 b1 c1, then a2 b2, then a3 and
    // a4 as the other sessions have run dry. a1 to a4 fill the four places of their session, so a5
    // is refused, while b1, submitted after it, still gets in.
    const std::vector<std::string> jobs = {"a1", "a2", "a3", "a4", "a5", "b1", "c1", "b2"};
    for (const auto& name : jobs) {
        boost::asio::co_spawn(
            io,
            [&, name]() -> awaitable<void> {
                const std::string session = name.substr(0, 1);
                // Named: g++ 12 may destroy a temporary of a co_await twice.
                std::move_only_function<void()> job = [&, name] { order.push_back(name); };
                auto ran = co_await (*pool)->run_in_turn({session, 100}, std::move(job));
                if (!ran) refused.push_back(name + ": " + ran.error().text());
            },
            boost::asio::detached);
    }
    boost::asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            // Spawned last, so the session jobs have been submitted before this await begins. The
            // promise is set once the worker has answered, and the held job can then finish.
            worker_answer = co_await (*pool)->call([] { return 7; });
            release.set_value();
        },
        boost::asio::detached);
    io.run();
    pool->reset();
    EXPECT_TRUE(held_until_released);
    EXPECT_EQ(worker_answer, 7);
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "c1", "a2", "b2", "a3", "a4"}));
    EXPECT_EQ(refused,
              (std::vector<std::string>{"a5: this session already has 4 runs waiting for their turn (the limit per session)"}));
}

// The byte limit counts what waits across sessions; a job taken by a
// thread no longer counts.
TEST(WorkerPool, LongRunLaneBoundsTheBytesWaiting) {
    boost::asio::io_context io;
    auto pool = mcp::WorkerPool::create(
        {.threads = 1, .long_run_threads = 1, .long_run_limits = {.waiting_runs_per_session = 4, .waiting_bytes = 1000}});
    ASSERT_TRUE(pool) << pool.error();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held = false;
    std::vector<std::string> outcomes;  // written by this thread only
    // The arguments are captured by value, because the coroutine starts when the context is next
    // driven, after `submit` has returned.
    auto submit = [&](std::string name, std::size_t bytes, bool hold = false) {
        boost::asio::co_spawn(
            io,
            [&, name, bytes, hold]() -> awaitable<void> {
                std::move_only_function<void()> job = [&, hold] {
                    if (!hold) return;
                    held = true;
                    released.wait_for(std::chrono::seconds(30));
                };
                auto ran = co_await (*pool)->run_in_turn({name, bytes}, std::move(job));
                outcomes.push_back(name + (ran ? " ran" : " refused"));
            },
            boost::asio::detached);
    };
    submit("held", 900, true);
    io.poll();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!held && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The 900 bytes must have left the queue before the next submissions, otherwise 900 + 600
    // would pass the limit of 1000 and `a` would be refused. Once the holder runs, `a` makes 600
    // bytes waiting, `b` would make 1001 and is refused, and `c` brings the total to exactly 1000,
    // which is allowed.
    ASSERT_TRUE(held);
    submit("a", 600);
    submit("b", 401);  // 1,001 bytes would wait
    submit("c", 400);
    io.poll();
    release.set_value();
    io.run();
    pool->reset();
    // `b` is refused while the lane is still held, so it comes first; the others follow in the
    // order in which the single thread finished them.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"b refused", "held ran", "a ran", "c ran"}));
}

class PoolKinds : public testing::TestWithParam<mcp::WorkerPool::Options> {};

// The exception must cross from the thread of the job to the await with its type and text. It is
// caught inside the coroutine, as `detached` silently drops an exception that leaves it.
TEST_P(PoolKinds, AnExceptionOfTheJobReachesTheCaller) {
    boost::asio::io_context io;
    auto pool = mcp::WorkerPool::create(GetParam());
    ASSERT_TRUE(pool);
    std::string caught;
    boost::asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            try {
                co_await (*pool)->run([] { throw std::runtime_error("job failed"); });
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
        },
        boost::asio::detached);
    io.run();
    pool->reset();
    EXPECT_EQ(caught, "job failed");
}

// Jobs that come just before, around and after the time a worker watches
// for work before it sleeps: none may be left in the queue unseen.
TEST_P(PoolKinds, JobsAtEveryGapAllRun) {
    boost::asio::io_context io;
    auto pool = mcp::WorkerPool::create(GetParam());
    ASSERT_TRUE(pool);
    constexpr int k_jobs = 400;
    const std::chrono::microseconds gaps[] = {std::chrono::microseconds(0), std::chrono::microseconds(20),
                                              std::chrono::microseconds(45), std::chrono::microseconds(55),
                                              std::chrono::microseconds(300)};
    int done = 0;
    boost::asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            for (int i = 0; i < k_jobs; ++i) {
                std::this_thread::sleep_for(gaps[i % std::size(gaps)]);
                done += co_await (*pool)->call([] { return 1; });
            }
        },
        boost::asio::detached);
    // The five gaps take turns over 400 jobs, so the sleeps add up to at least 80 times 420
    // microseconds, about 34 ms. If a job were left unseen, `run_for` would return at its bound
    // and `done` would fall short of 400.
    io.run_for(std::chrono::seconds(60));
    pool->reset();
    EXPECT_EQ(done, k_jobs);
}

INSTANTIATE_TEST_SUITE_P(WorkerPool, PoolKinds,
                         testing::Values(mcp::WorkerPool::Options{.threads = 1},
                                         mcp::WorkerPool::Options{.threads = 3},
                                         mcp::WorkerPool::Options{.on_caller = true}),
                         [](const testing::TestParamInfo<mcp::WorkerPool::Options>& info) {
                             return info.param.on_caller ? std::string("on_caller")
                                                         : "threads_" + std::to_string(info.param.threads);
                         });

TEST(WorkerPool, OnCallerRunsJobsOfBothLanesOnTheAwaitingThread) {
    boost::asio::io_context io;
    auto pool = mcp::WorkerPool::create({.on_caller = true});
    ASSERT_TRUE(pool);
    // No threads are made for either lane, and the test thread drives the context, so both jobs
    // must report its id.
    EXPECT_EQ((*pool)->size(), 0u);
    EXPECT_EQ((*pool)->long_run_size(), 0u);
    std::thread::id worker_job, long_job;
    boost::asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            co_await (*pool)->run([&] { worker_job = std::this_thread::get_id(); });
            auto ran = co_await (*pool)->run_in_turn({"s"}, [&] { long_job = std::this_thread::get_id(); });
            EXPECT_TRUE(ran);
        },
        boost::asio::detached);
    io.run();
    EXPECT_EQ(worker_job, std::this_thread::get_id());
    EXPECT_EQ(long_job, std::this_thread::get_id());
}

TEST(WorkerPool, WorkersHaveTheRequestedStack) {
    // This is 67,108,864 bytes, well above the usual Linux default of 8 MiB, so a pool that
    // ignored the option would normally fail the check.
    constexpr std::size_t k_stack = 64u << 20;
    boost::asio::io_context io;
    auto pool = mcp::WorkerPool::create({.threads = 1, .stack_bytes = k_stack});
    ASSERT_TRUE(pool) << pool.error();
    std::size_t stack = 0;
    boost::asio::co_spawn(
        io,
        [&]() -> awaitable<void> {
            // The attributes are read inside the job, because `pthread_self()` must name the
            // worker and not the test thread.
            co_await (*pool)->run([&] {
                pthread_attr_t attr;
                pthread_getattr_np(pthread_self(), &attr);
                pthread_attr_getstacksize(&attr, &stack);
                pthread_attr_destroy(&attr);
            });
        },
        boost::asio::detached);
    io.run();
    pool->reset();
    EXPECT_GE(stack, k_stack);
}

TEST(WorkerPool, RefusesAnImpossibleStackSize) {
    auto pool = mcp::WorkerPool::create({.threads = 1, .stack_bytes = 1});
    ASSERT_FALSE(pool);
    EXPECT_TRUE(pool.error().starts_with("worker pool: stack size 1: ")) << pool.error();
}

TEST(WorkerPool, DestructionRunsEveryQueuedJob) {
    boost::asio::io_context io;
    auto pool = mcp::WorkerPool::create({.threads = 1, .long_run_threads = 1});
    ASSERT_TRUE(pool);
    std::atomic<int> ran = 0;
    int resumed = 0;
    for (int i = 0; i < 20; ++i) {
        boost::asio::co_spawn(
            io,
            [&, i]() -> awaitable<void> {
                // Ten jobs go to each lane. Each long run uses its number as its session, so the
                // limit per session does not come into play.
                if (i % 2 == 0) {
                    co_await (*pool)->run([&] { ++ran; });
                } else {
                    auto turned = co_await (*pool)->run_in_turn({std::to_string(i)}, [&] { ++ran; });
                    EXPECT_TRUE(turned);
                }
                ++resumed;
            },
            boost::asio::detached);
    }
    io.poll();  // queue every job; none can resume before the next run
    // The reset must not return until the queued jobs have run, since `ran` is checked right after
    // it. The coroutines resume later, in `io.run()`, when the pool is already gone, so their
    // completions may rely on the context but not on the pool.
    pool->reset();
    EXPECT_EQ(ran, 20);
    io.run();
    EXPECT_EQ(resumed, 20);
}

// Coroutine 0 gets the lock and 1, 2 and 3 wait in line. They share one thread, so plain ints do
// as counters. If two held the lock at once, `holders` would reach 2 and `most` would record it.
TEST(AsyncMutex, ExcludesAndAdmitsInArrivalOrder) {
    boost::asio::io_context io;
    mcp::detail::AsyncMutex mutex(io.get_executor());
    std::vector<int> order;
    int holders = 0, most = 0;
    for (int i = 0; i < 4; ++i) {
        boost::asio::co_spawn(
            io,
            [&, i]() -> awaitable<void> {
                auto guard = co_await mutex.lock();
                order.push_back(i);
                most = std::max(most, ++holders);
                // Give the others a chance to run while the lock is held.
                boost::asio::steady_timer timer(io, std::chrono::milliseconds(1));
                // This suspends while the lock is held. Without it each coroutine would run to its
                // end before the next one started, and the test would pass even with no exclusion.
                co_await timer.async_wait(boost::asio::use_awaitable);
                --holders;
            },
            boost::asio::detached);
    }
    io.run();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(most, 1);
}

}  // namespace
