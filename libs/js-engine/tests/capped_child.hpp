#pragma once
// Hostile runs in a child process whose address space is capped, so that a
// fault in the engine's accounting fails the test instead of taking the
// machine. Used by the memory and CPU budget tests.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "js/engine.hpp"

namespace js::testing {

inline constexpr std::uint64_t k_mib = std::uint64_t{1} << 20;

// The bytes of address space this process has mapped.
inline std::uint64_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    }
    return 0;
}

// The child's side of in_capped_child: caps, runs, exits.
[[noreturn]] inline void run_capped(std::uint64_t headroom, const std::function<std::string()>& body) {
    const std::uint64_t cap_bytes = mapped_bytes() + headroom;
    const rlimit cap{cap_bytes, cap_bytes};
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(3);
    const std::string failures = body();
    if (!failures.empty()) {
        std::fputs(failures.c_str(), stderr);
        std::_Exit(1);
    }
    std::_Exit(0);
}

// Runs `body` in a re-run of this test binary whose address space is capped
// at what it has mapped plus `headroom`; the child fails the test (printing
// `body`'s answer) unless `body` answers an empty text. The address
// sanitizer, when built in, is told to answer a failed allocation with null
// as the allocator does, instead of ending the process.
inline void in_capped_child(std::uint64_t headroom, const std::function<std::string()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* saved = std::getenv("ASAN_OPTIONS");
    const std::string before = saved ? saved : "";
    setenv("ASAN_OPTIONS", (before + (before.empty() ? "" : ":") + "allocator_may_return_null=1").c_str(), 1);
    EXPECT_EXIT(run_capped(headroom, body), ::testing::ExitedWithCode(0), "");
    if (saved) {
        setenv("ASAN_OPTIONS", before.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
}

// run_code's limits with a memory budget of `memory`.
inline RunLimits run_code_limits(std::uint64_t memory) {
    RunLimits limits;
    limits.step_limit = 50'000'000;
    limits.object_limit = 5'000'000;
    limits.buffer_limit = 256 * k_mib;
    limits.memory_limit = memory;
    return limits;
}

// The text a run ended with: its completion, its message.
inline std::string answer_of(const RunOutcome& outcome) {
    return outcome.kind == RunOutcome::Kind::Completed ? outcome.completion.value_or("(none)") : outcome.message;
}

}  // namespace js::testing
