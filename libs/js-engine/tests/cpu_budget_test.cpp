// Runs bounded in time: scripts whose natives once did far more work than
// they paid for each end with the step-limit error (or, where what they keep
// passes the memory budget first, the allocation-limit error) within a small
// CPU budget, in a child process whose address space is capped, and the next
// run answers; a pattern's defaults cost its size; pattern literals are paid
// for before a program runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capped_child.hpp"
#include "js/engine.hpp"

namespace js {
namespace {

using testing::answer_of;
using testing::in_capped_child;
using testing::k_mib;

constexpr const char k_step_limit[] =
    "step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)";
constexpr const char k_allocation_limit[] =
    "allocation limit exceeded \xE2\x80\x94 execution aborted (excessive object allocation)";

TEST(CpuBudget, CostlyNativesEndWithinTheBudget) {
    constexpr std::uint64_t k_budget = 256 * k_mib;
    const std::vector<std::string> rows = {
        "let p = 'a'.repeat(2 ** 20); for (;;) new RegExp(p)",
        "new RegExp('(?:a|b)'.repeat(2 ** 20))",
        "let p = 'a'.repeat(2 ** 18); for (let i = 0; ; i++) new RegExp(p + i)",
        "let r = /x/; let p = '(?:a|b)'.repeat(2 ** 16); for (let i = 0; ; i++) r.compile(p + i)",
        "let a = new Array(1048575).fill(0); function f() {} for (;;) f.apply(null, a)",
        "let a = new Array(1048575).fill(0); function f() {} for (;;) f(...a)",
        "let a = new Array(1048575).fill(0); function f() {} for (;;) Reflect.apply(f, null, a)",
        "let a = new Array(1048575).fill(0); function F() {} for (;;) Reflect.construct(F, a)",
        "let o = {}; for (let i = 0; i < 200000; i++) o['k' + i] = i; for (;;) Object.assign({}, o)",
        "let o = {}; for (let i = 0; i < 200000; i++) o['k' + i] = i; for (;;) ({...o})",
        "let s = 'x'.repeat(2 ** 24); for (;;) JSON.stringify(s)",
        "let s = 'x'.repeat(2 ** 24); for (;;) s.toUpperCase()",
        "let s = '\\u00e9'.repeat(2 ** 21); for (;;) encodeURIComponent(s)",
        "let s = encodeURIComponent('\\u00e9'.repeat(2 ** 21)); for (;;) decodeURIComponent(s)",
        "let r = new RegExp('a'.repeat(2 ** 22)); for (;;) r.source",
        "let a = []; for (let i = 0; i < 1048575; i++) a.push(i * 7919 % 1048573); for (;;) a.sort()",
        "let s = 'x'.repeat(2 ** 24); for (;;) new Error(s)",
        "async function f(n) { await null; return f(n + 1) } f(0)",
        "let a = []; for (let i = 0; i < 1048575; i++) a.push(i); for (;;) a.join()",
    };
    RunLimits limits = testing::run_code_limits(k_budget);
    limits.cpu_limit_ms = 1000;
    in_capped_child(k_budget + 1024 * k_mib, [&] {
        std::string failures;
        for (const std::string& source : rows) {
            const RunOutcome outcome = run_script(source, limits);
            const std::string answer = answer_of(outcome);
            if (answer != k_step_limit && answer != k_allocation_limit)
                failures += source + ": ended with \"" + answer + "\"\n";
            const RunOutcome next = run_script("1 + 1", limits);
            if (answer_of(next) != "2") failures += source + ": the next run answered " + answer_of(next) + "\n";
        }
        return failures;
    });
}

// A pattern's defaults and computed keys are found in constant time each:
// found by a search of the whole pattern, four evaluations of 32,000 of
// them pass a CPU budget that the pattern's own work leaves far from.
TEST(CpuBudget, PatternsOfManyDefaultsCostTheirSize) {
    constexpr std::uint64_t k_budget = 256 * k_mib;
    constexpr int k_size = 32000;
    std::string object_pattern;
    std::string array_pattern;
    std::string computed_pattern;
    for (int i = 0; i < k_size; ++i) {
        const std::string n = std::to_string(i);
        const std::string comma = i == 0 ? "" : ", ";
        object_pattern += comma + "a" + n + " = " + n;
        array_pattern += comma + "a" + n + " = " + n;
        computed_pattern += comma + "['a' + " + n + "]: a" + n;
    }
    const auto looped = [](const std::string& declaration) {
        return "let sum = 0; for (let i = 0; i < 4; i++) { " + declaration + "; sum += a31999; } sum";
    };
    const std::string rows[] = {
        looped("let {" + object_pattern + "} = {}"),
        looped("let [" + array_pattern + "] = []"),
        looped("let {" + computed_pattern + "} = {a31999: 31999}"),
    };
    RunLimits limits = testing::run_code_limits(k_budget);
    limits.step_limit = ~std::uint64_t{0} - 1;
    limits.cpu_limit_ms = 2000;
    in_capped_child(k_budget + 1024 * k_mib, [&] {
        std::string failures;
        for (const std::string& source : rows) {
            const std::string answer = answer_of(run_script(source, limits));
            if (answer != "127996") failures += source.substr(0, 60) + ": ended with \"" + answer + "\"\n";
        }
        return failures;
    });
}

// A program's pattern literals are paid for before its first statement. One
// whose compile would pass the run's steps is not even compiled with the
// parse: a long literal costs the parse nothing, and a bad one ends the run
// at the step limit, as a good one that long does, rather than as a syntax
// error.
TEST(CpuBudget, PatternLiteralsPayBeforeTheRun) {
    const std::string pattern(2000, 'a');
    struct Row {
        std::string source;
        std::uint64_t steps;
        RunOutcome::Kind kind;
        std::string answer;
        std::vector<std::string> console;
    };
    const Row rows[] = {
        {"console.log(1); /" + pattern + "/.source.length", 100'000, RunOutcome::Kind::Aborted, k_step_limit, {}},
        {"console.log(1); /" + pattern + "/.source.length", 10'000'000, RunOutcome::Kind::Completed, "2000", {"1"}},
        {"/(" + pattern + "/", 100'000, RunOutcome::Kind::Aborted, k_step_limit, {}},
        {"/(" + pattern + "/", 10'000'000, RunOutcome::Kind::SyntaxError,
         "SyntaxError: unterminated group in regular expression (at 0..2003)", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source.substr(0, 24) + " with " + std::to_string(row.steps) + " steps");
        RunLimits limits;
        limits.step_limit = row.steps;
        const RunOutcome outcome = run_script(row.source, limits);
        EXPECT_EQ(outcome.kind, row.kind);
        EXPECT_EQ(answer_of(outcome), row.answer);
        EXPECT_EQ(outcome.console_lines, row.console);
    }
}

}  // namespace
}  // namespace js
