// Engine threads: the stack they get, reused from run to run without
// keeping what a deep run touched.

#include "runtime/stack_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <barrier>
#include <cstdint>
#include <thread>
#include <vector>

namespace js {
namespace {

struct StackBounds {
    std::uintptr_t low = 0;
    std::size_t size = 0;
};

// `low` is the lowest address, so the stack's top is low + size. If the attributes cannot be read,
// both fields stay 0.
StackBounds current_stack() {
    StackBounds bounds;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return bounds;
    void* low = nullptr;
    pthread_attr_getstack(&attributes, &low, &bounds.size);
    bounds.low = reinterpret_cast<std::uintptr_t>(low);
    pthread_attr_destroy(&attributes);
    return bounds;
}

// Touches about `bytes` of stack below the caller.
[[gnu::noinline]] std::uint64_t touch_stack(std::size_t bytes) {
    // Volatile keeps the writes from being optimised away; one write every 4096 bytes is enough to
    // touch each page of that size.
    volatile char frame[64 << 10];
    for (std::size_t i = 0; i < sizeof(frame); i += 4096) frame[i] = static_cast<char>(i);
    if (bytes <= sizeof(frame)) return frame[0];
    // The addition after the call keeps each frame alive below the last, so 16 MiB takes 256
    // frames of 64 KiB. The values written are the low bytes of multiples of 4096, all 0, so the
    // sum is 0.
    return touch_stack(bytes - sizeof(frame)) + frame[4096];
}

// Resident pages of [low, low + bytes).
std::size_t resident_pages(std::uintptr_t low, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> flags(bytes / page);
    // A failed query returns the largest size_t, which cannot pass for zero resident pages.
    if (mincore(reinterpret_cast<void*>(low), bytes, flags.data()) != 0) return ~std::size_t{0};
    std::size_t resident = 0;
    for (unsigned char flag : flags) resident += flag & 1;
    return resident;
}

TEST(StackThread, GivesTheRequestedStackAndReusesItForTheNextRun) {
    StackBounds first;
    StackBounds second;
    ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] { first = current_stack(); }));
    ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] { second = current_stack(); }));
    EXPECT_GE(first.size, k_engine_stack_bytes);
    EXPECT_EQ(first.low, second.low);
    EXPECT_EQ(first.size, second.size);
}

TEST(StackThread, AKeptStackGivesBackTheDeepPagesARunTouched) {
    StackBounds deep;
    std::size_t deep_resident = 0;
    ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] {
        deep = current_stack();
        EXPECT_NE(touch_stack(std::size_t{16} << 20), 1u);
        // Stacks grow downwards, so leaving out 4 MiB at the high end skips the top. The 16 MiB
        // touched reach about 12 MiB into the measured range.
        deep_resident = resident_pages(deep.low, deep.size - (std::size_t{4} << 20));
    }));
    ASSERT_GT(deep_resident, 0u);
    // The next run on the same stack sees nothing resident below the top
    // the engine keeps (which the first megabytes below the top hold).
    std::size_t resident = 0;
    StackBounds again;
    ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] {
        again = current_stack();
        resident = resident_pages(again.low, again.size - (std::size_t{4} << 20));
    }));
    // A zero count means something only on the very stack that the deep run used.
    ASSERT_EQ(again.low, deep.low);
    EXPECT_EQ(resident, 0u);
}

TEST(StackThread, ConcurrentRunsHaveStacksOfTheirOwn) {
    constexpr int k_threads = 4;
    std::barrier meet(k_threads);
    std::vector<std::uintptr_t> lows(k_threads);
    std::vector<std::thread> callers;
    for (int i = 0; i < k_threads; ++i) {
        callers.emplace_back([&, i] {
            auto ran = run_with_stack(k_engine_stack_bytes, [&] {
                lows[i] = current_stack().low;
                // The barrier keeps all four runs alive at once. Without it a finished run's stack
                // could serve the next one, and equal addresses would be no error. Each run writes
                // its own element of a vector sized beforehand, so no lock is needed.
                meet.arrive_and_wait();
            });
            EXPECT_TRUE(ran);
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (int i = 0; i < k_threads; ++i)
        for (int j = i + 1; j < k_threads; ++j) EXPECT_NE(lows[i], lows[j]);
}

}  // namespace
}  // namespace js
