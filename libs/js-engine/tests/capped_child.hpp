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
#include <span>
#include <string>

#include "collection_mode_scope.hpp"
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

// Each source, run with no step limit to stop it and a memory budget of
// `budget`, ends at the allocation limit holding no more than the budget
// (what it keeps is charged as it is kept), and the next run still
// answers. In a child whose address space is capped, so that memory the
// account missed fails the test instead of the machine; the CPU budget is
// far above what filling the budget takes. Collected as a server collects:
// the checking mode's collection every few safe points would make the
// filling slow.
inline void expect_each_ends_at_memory_budget(std::span<const char* const> sources, std::uint64_t budget) {
    RunLimits limits = run_code_limits(budget);
    limits.step_limit = ~std::uint64_t{0} - 1;
    limits.cpu_limit_ms = 600'000;
    in_capped_child(budget + 1024 * k_mib, [&] {
        use_collection_mode(CollectionMode::WhenDue);
        std::string failures;
        for (const char* source : sources) {
            const RunOutcome outcome = run_script(source, limits);
            if (answer_of(outcome) != "allocation limit exceeded \xE2\x80\x94 execution aborted (excessive object allocation)")
                failures += std::string(source) + ": ended with \"" + answer_of(outcome) + "\"\n";
            if (outcome.peak_memory > budget + 4 * k_mib)
                failures += std::string(source) + ": held " + std::to_string(outcome.peak_memory) + " bytes\n";
            if (answer_of(run_script("1 + 1", limits)) != "2") failures += std::string(source) + ": the next run failed\n";
        }
        return failures;
    });
}

}  // namespace js::testing
