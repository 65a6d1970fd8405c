// Runs bounded in time: scripts whose natives once did far more work than
// they paid for each end within a small CPU budget with the CPU-time-limit
// error (or, for a compile that needs more than the memory budget, the
// allocation-limit error), in a child process whose address space is
// capped, and the next run answers; one call that takes many seconds (a
// sort, a regexp search) ends at the budget, and at the host's stop; the
// monitor that watches the budgets marks every thread that passes its own,
// and ends once no run needs it; long texts pay where they are made;
// patterns and classes of many names cost their size; pattern literals are
// paid for before a program runs.
//
// The runs that race a CPU budget collect as the server's do, when memory is
// due. This binary's checking mode collects after a number of statements
// instead, ever more rarely as a run goes on, whatever memory it holds: a
// loop that makes garbage keeps more of it the more iterations it makes,
// so whether its CPU budget or its memory budget ends it first would depend
// on how fast the machine runs it. The server's mode is also the only one
// that keeps a run's CPU limit (collection_mode_scope.hpp).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capped_child.hpp"
#include "collection_mode_scope.hpp"
#include "engine_test_driver.hpp"
#include "js/engine.hpp"
#include "js/run_stop.hpp"
#include "runtime/cpu_watch.hpp"

namespace js {
namespace {

using testing::answer_of;
using testing::in_capped_child;
using testing::k_mib;

constexpr const char k_step_limit[] =
    "step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)";
constexpr const char k_allocation_limit[] =
    "allocation limit exceeded \xE2\x80\x94 execution aborted (excessive object allocation)";
constexpr const char k_cpu_limit[] = "CPU time limit exceeded \xE2\x80\x94 execution aborted (excessive CPU time)";

// Runs each source in a capped child under a memory budget of `memory` and
// a CPU budget of `cpu_ms`, with no step limit to speak of: each must end
// with `answer`.
void expect_each_ends_with(std::span<const std::string> sources, std::string_view answer, std::uint64_t memory,
                           std::uint64_t cpu_ms) {
    const testing::CollectionModeScope server_mode(CollectionMode::WhenDue);
    RunLimits limits = testing::run_code_limits(memory);
    limits.step_limit = ~std::uint64_t{0} - 1;
    limits.cpu_limit_ms = cpu_ms;
    in_capped_child(memory + 1024 * k_mib, [&] {
        std::string failures;
        for (const std::string& source : sources) {
            const std::string ended = answer_of(run_script(source, limits));
            if (ended != answer) failures += source.substr(0, 100) + ": ended with \"" + ended.substr(0, 100) + "\"\n";
        }
        return failures;
    });
}

// A costly native and the answer its run ends with.
struct CostlyNative {
    std::string source;
    const char* answer;
};

void PrintTo(const CostlyNative& row, std::ostream* os) { *os << row.source.substr(0, 100); }

std::vector<CostlyNative> costly_natives() {
    // A 16 MiB text; an object whose conversion gives it.
    const std::string s = "let s = 'x'.repeat(2 ** 24); ";
    const std::string o = s + "let o = {toString() { return s }}; ";
    const std::string named = s + "let named = (f) => Object.defineProperty(f, 'name', {value: s}); ";
    return {
        {"let p = 'a'.repeat(2 ** 20); for (;;) new RegExp(p)", k_cpu_limit},
        // The compile of a 7 MiB pattern needs far more than the memory
        // budget of this kind of row.
        {"new RegExp('(?:a|b)'.repeat(2 ** 20))", k_allocation_limit},
        {"let p = 'a'.repeat(2 ** 18); for (let i = 0; ; i++) new RegExp(p + i)", k_cpu_limit},
        {"let r = /x/; let p = '(?:a|b)'.repeat(2 ** 16); for (let i = 0; ; i++) r.compile(p + i)", k_cpu_limit},
        {"let a = new Array(1048575).fill(0); function f() {} for (;;) f.apply(null, a)", k_cpu_limit},
        {"let a = new Array(1048575).fill(0); function f() {} for (;;) f(...a)", k_cpu_limit},
        {"let a = new Array(1048575).fill(0); function f() {} for (;;) Reflect.apply(f, null, a)", k_cpu_limit},
        {"let a = new Array(1048575).fill(0); function F() {} for (;;) Reflect.construct(F, a)", k_cpu_limit},
        {"let o = {}; for (let i = 0; i < 200000; i++) o['k' + i] = i; for (;;) Object.assign({}, o)", k_cpu_limit},
        {"let o = {}; for (let i = 0; i < 200000; i++) o['k' + i] = i; for (;;) ({...o})", k_cpu_limit},
        {s + "for (;;) JSON.stringify(s)", k_cpu_limit},
        {s + "for (;;) s.toUpperCase()", k_cpu_limit},
        {"let s = '\\u00e9'.repeat(2 ** 21); for (;;) encodeURIComponent(s)", k_cpu_limit},
        {"let s = encodeURIComponent('\\u00e9'.repeat(2 ** 21)); for (;;) decodeURIComponent(s)", k_cpu_limit},
        // A pattern that compiles in a fraction of the budget: the loop pays
        // for its source.
        {"let r = new RegExp('a'.repeat(2 ** 18)); for (;;) r.source", k_cpu_limit},
        {"let a = []; for (let i = 0; i < 1048575; i++) a.push(i * 7919 % 1048573); for (;;) a.sort()", k_cpu_limit},
        {s + "for (;;) new Error(s)", k_cpu_limit},
        {"let a = []; for (let i = 0; i < 1048575; i++) a.push(i); for (;;) a.join()", k_cpu_limit},
        // Texts built from long parts.
        {s + "let y = Symbol(s); for (;;) String(y)", k_cpu_limit},
        {s + "let y = Symbol(s); for (;;) y.toString()", k_cpu_limit},
        {s + "for (;;) `${s}${s}`", k_cpu_limit},
        {s + "for (;;) `${s}x`", k_cpu_limit},
        {s + "for (;;) `a${s}b${1}`", k_cpu_limit},
        {o + "for (;;) `${o}${o}`", k_cpu_limit},
        {s + "let t = {[Symbol.toStringTag]: s}; for (;;) Object.prototype.toString.call(t)", k_cpu_limit},
        {named + "let f = named(function () {}); for (;;) String(f)", k_cpu_limit},
        {named + "let f = named(class {}); for (;;) String(f)", k_cpu_limit},
        {named + "let f = named(function () {}.bind()); for (;;) String(f)", k_cpu_limit},
        {named + "let f = named(Math.max); for (;;) String(f)", k_cpu_limit},
        {s + "let r = {source: s, flags: s}; for (;;) RegExp.prototype.toString.call(r)", k_cpu_limit},
        {s + "for (;;) s.replace(/x/, '$&$&')", k_cpu_limit},
        {s + "for (;;) s.replace(/x/, \"$'\")", k_cpu_limit},
        {s + "for (;;) s.replace(/(x)/, '$1$1')", k_cpu_limit},
        {s + "for (;;) s.replace(/(?<n>x)/, '$<n>$<n>')", k_cpu_limit},
    };
}

// Each row runs with no step limit to speak of, so whatever its natives are
// priced at, only its CPU time (or its memory) can end it. A row ends at the
// CPU budget with memory to spare (none holds more than about 150 MiB of
// its 256, however long it runs), or at the memory budget with a CPU budget
// it does not come near; either way the next run answers. Each row is a
// test of its own: every row spends its whole budget, and CTest's shards
// share them out.
class CostlyNatives : public ::testing::TestWithParam<CostlyNative> {};

TEST_P(CostlyNatives, EndWithinTheBudget) {
    const testing::CollectionModeScope server_mode(CollectionMode::WhenDue);
    constexpr std::uint64_t k_budget = 256 * k_mib;
    const CostlyNative& row = GetParam();
    RunLimits limits = testing::run_code_limits(k_budget);
    limits.step_limit = ~std::uint64_t{0} - 1;
    limits.cpu_limit_ms = 1000;
    if (std::string_view(row.answer) == k_allocation_limit) {
        // The 7 MiB compile passes 64 MiB after about half a second of CPU
        // time in the sanitized build, a sixtieth of this budget.
        limits.memory_limit = 64 * k_mib;
        limits.cpu_limit_ms = 30'000;
    }
    in_capped_child(k_budget + 1024 * k_mib, [&] {
        std::string failures;
        const std::string answer = answer_of(run_script(row.source, limits));
        if (answer != row.answer) failures += row.source + ": ended with \"" + answer + "\"\n";
        const RunOutcome next = run_script("1 + 1", limits);
        if (answer_of(next) != "2") failures += row.source + ": the next run answered " + answer_of(next) + "\n";
        return failures;
    });
}

INSTANTIATE_TEST_SUITE_P(CpuBudget, CostlyNatives, ::testing::ValuesIn(costly_natives()), testing::case_name);

// Set-ups for calls that take many seconds: a default sort of two thousand
// texts of 16 MiB, two of them in turn that differ in their last byte,
// compares 16 MiB some fifteen thousand times; a default sort of 128 Mi
// bytes makes some three billion comparisons and moves.
const std::string k_long_texts = "let s = 'x'.repeat(2 ** 24); let u = s + 'b'; let v = s + 'a'; let a = []; "
                                 "for (let i = 0; i < 1024; i++) a.push(u, v); ";
const std::string k_many_bytes = "let b = new Uint8Array(2 ** 27); for (let i = 0; i < 4096; i++) b[i] = i * 7919 % 251; "
                                 "for (let n = 4096; n < b.length; n *= 2) b.copyWithin(n, 0, n); ";

// One call that takes many seconds, the last thing its run does (left to
// finish, the run would answer its result), ends once the run has passed
// its CPU budget, at the call's next charge point, with the CPU-time-limit
// error.
TEST(CpuBudget, OneLongCallEndsWithinTheBudget) {
    constexpr std::uint64_t k_budget = 512 * k_mib;
    const std::string sources[] = {
        k_long_texts + "a.sort()",
        k_long_texts + "a.toSorted()",
        k_long_texts + "a.map((text) => ({toString: () => text})).sort()",
        k_many_bytes + "b.sort()",
        k_many_bytes + "b.toSorted()",
    };
    expect_each_ends_with(sources, k_cpu_limit, k_budget, 500);
}

// Set-ups for one search that takes minutes: a pattern of 64 Ki literal
// characters is looked for by comparing 256 KiB at each of a million
// positions, and one of 1 Ki characters under i (which compares them one
// at a time) by walking them at each.
std::string literal_search(int literal_log2, const char* flags) {
    return "let s = 'a'.repeat(2 ** 20); let r = new RegExp('a'.repeat(2 ** " + std::to_string(literal_log2) +
           ") + 'b', '" + flags + "'); ";
}

// One such search through each method that searches, the last thing its
// run does, ends once the run has passed its CPU budget, inside the search.
TEST(CpuBudget, OneLongMatchEndsWithinTheBudget) {
    const std::string sources[] = {
        literal_search(16, "") + "r.test(s)",
        literal_search(10, "i") + "r.exec(s)",
        literal_search(16, "") + "s.search(r)",
        literal_search(10, "i") + "s.match(r)",
        literal_search(16, "g") + "s.replace(r, 'x')",
        literal_search(10, "gi") + "s.replaceAll(r, 'x')",
        literal_search(16, "g") + "[...s.matchAll(r)]",
        literal_search(10, "i") + "s.split(r)",
        literal_search(16, "") + "s.split(r)",
    };
    expect_each_ends_with(sources, k_cpu_limit, 256 * k_mib, 500);
}

// The CPU time this process has used, in nanoseconds.
std::uint64_t process_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// The host's stop reaches a run inside one long call (a sort, a search),
// or in a loop of calls that each do far more work than their step:
// stopped once the run has used a few tenths of a second (inside the call,
// past its set-up, unless the machine is very slow, when the stop ends it
// sooner), it ends with the stop's error rather than the answer the call
// or the loop gives seconds or hours later. (Five hundred comparisons of 64 MiB texts take some 2,500
// steps: reading the stop only with the clock, every 65,536 steps, the
// loop would most likely finish first.)
TEST(CpuBudget, TheHostsStopEndsOneLongCall) {
    const testing::CollectionModeScope server_mode(CollectionMode::WhenDue);
    constexpr std::uint64_t k_running_ns = 300'000'000;
    const std::string stopped(k_runs_stopped_message);
    const std::string sources[] = {
        k_long_texts + "a.sort()",
        k_many_bytes + "b.sort()",
        "let s = 'x'.repeat(2 ** 24); s += s; s += s; let t = s.slice(1) + 'x'; "
        "for (let i = 0; i < 500; i++) Object.is(s, t); 'compared'",
        literal_search(16, "") + "r.test(s)",
        literal_search(10, "i") + "r.test(s)",
    };
    RunLimits limits = testing::run_code_limits(512 * k_mib);
    limits.step_limit = ~std::uint64_t{0} - 1;
    limits.cpu_limit_ms = 3'600'000;
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        std::atomic<bool> ended{false};
        std::string answer;
        const std::uint64_t begun = process_cpu_ns();
        std::thread run([&] {
            answer = answer_of(run_script(source, limits));
            ended = true;
        });
        while (!ended && process_cpu_ns() - begun < k_running_ns)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        set_runs_stopped(true);
        run.join();
        set_runs_stopped(false);
        EXPECT_EQ(answer.substr(0, 200), stopped);
    }
}

// The limit that ends a run names itself: steps give the step-limit text
// however much CPU time is left, and CPU time the CPU-time-limit text
// however many steps are.
TEST(CpuBudget, TheLimitThatEndsTheRunIsNamed) {
    const testing::CollectionModeScope server_mode(CollectionMode::WhenDue);
    struct Row {
        std::uint64_t steps;
        std::uint64_t cpu_ms;
        const char* answer;
    };
    const Row rows[] = {
        {100'000, 600'000, k_step_limit},
        {~std::uint64_t{0} - 1, 50, k_cpu_limit},
    };
    for (const Row& row : rows) {
        RunLimits limits;
        limits.step_limit = row.steps;
        limits.cpu_limit_ms = row.cpu_ms;
        EXPECT_EQ(answer_of(run_script("for (;;) {}", limits)), row.answer) << row.steps << " steps";
    }
}

// The thread's CPU time, in nanoseconds.
std::uint64_t thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// Work that pays nothing and reads no clock is still stopped: on many
// threads at once, each spinning until its own watch marks it, every watch
// is marked and its trigger zeroed; a thread gives up (and fails) after far
// more CPU time than its budget. Once no watch is left, the monitor ends.
TEST(CpuBudget, TheMonitorMarksEveryThreadPastItsBudget) {
    constexpr int k_threads = 12;
    constexpr std::uint64_t k_budget_ns = 50'000'000;
    constexpr std::uint64_t k_give_up_ns = 30'000'000'000;
    std::vector<int> marked(k_threads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < k_threads; ++i) {
        threads.emplace_back([&marked, i] {
            std::atomic<std::uint64_t> trigger{~std::uint64_t{0}};
            CpuWatch watch(trigger);
            if (!watch.start(k_budget_ns)) return;
            const std::uint64_t begun = thread_cpu_ns();
            while (trigger.load(std::memory_order_relaxed) != 0 && thread_cpu_ns() - begun < k_give_up_ns) {
            }
            marked[static_cast<std::size_t>(i)] = watch.exceeded() && trigger.load() == 0 ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(marked, std::vector<int>(k_threads, 1));
    // It lingers a moment for the next run, then ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (cpu_monitor_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(cpu_monitor_running());
}

// A long text costs its bytes' steps where it is made, whichever path
// builds it: each row builds one text of about 256 KiB (4,096 steps at the
// rate of built text) after a set-up that costs about as much, so 6,000
// steps end it, while the same row completes with 20,000.
TEST(CpuBudget, LongTextsPayWhereTheyAreMade) {
    const std::string set_up = "let s = 'x'.repeat(2 ** 18); let y = Symbol(s); let o = {toString() { return s }}; "
                               "let named = (f) => Object.defineProperty(f, 'name', {value: s}); ";
    struct Row {
        std::string build;
        const char* length;
    };
    const Row rows[] = {
        {"String(y)", "262152"},
        {"y.toString()", "262152"},
        {"`${s}x`", "262145"},
        {"`a${o}b${1}`", "262147"},
        {"Object.prototype.toString.call({[Symbol.toStringTag]: s})", "262153"},
        {"String(named(function () {}.bind()))", "262173"},
        {"String(named(Math.max))", "262173"},
        {"RegExp.prototype.toString.call({source: s, flags: 'g'})", "262147"},
        {"s.replace(/x/, '$&$&')", "262145"},
        {"s.replace(/x/, \"$'\")", "524286"},
        {"s.replace(/(x)/, '$1$1')", "262145"},
        {"s.replace(/(?<n>x)/, '$<n>$<n>')", "262145"},
        {"s + 'x'", "262145"},
    };
    for (const Row& row : rows) {
        const std::string source = set_up + "(" + row.build + ").length";
        SCOPED_TRACE(row.build);
        EXPECT_EQ(testing::run_in_realm(source, testing::step_limit(20'000)).text, row.length);
        EXPECT_EQ(testing::run_in_realm(source, testing::step_limit(6'000)).text, testing::k_step_limit_text);
    }
}

// A pattern's defaults and computed keys are found in constant time each:
// found by a search of the whole pattern, two evaluations of 64,000 of
// them pass a CPU budget that the pattern's own work leaves far from.
// (About 1.5 s a row in the sanitized build; a loaded machine has stretched
// that past 5 s, while the search would take billions of comparisons.)
TEST(CpuBudget, PatternsOfManyDefaultsCostTheirSize) {
    constexpr std::uint64_t k_budget = 256 * k_mib;
    constexpr int k_size = 64000;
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
        return "let sum = 0; for (let i = 0; i < 2; i++) { " + declaration + "; sum += a63999; } sum";
    };
    const std::string rows[] = {
        looped("let {" + object_pattern + "} = {}"),
        looped("let [" + array_pattern + "] = []"),
        looped("let {" + computed_pattern + "} = {a63999: 63999}"),
    };
    expect_each_ends_with(rows, "127998", k_budget, 10'000);
}

// A class's private names are found and checked in constant time each:
// classes of twenty thousand private fields, methods, static fields and
// accessor pairs are made (and instances of them) within a CPU budget that
// their own work leaves far from, where a search of the names met so far
// at each would take some two hundred million comparisons.
TEST(CpuBudget, ClassesOfManyPrivateNamesCostTheirSize) {
    constexpr std::uint64_t k_budget = 512 * k_mib;
    constexpr int k_size = 20000;
    std::string fields, methods, statics, accessors;
    for (int i = 0; i < k_size; ++i) {
        const std::string n = std::to_string(i);
        fields += "#a" + n + " = " + n + "; ";
        methods += "#m" + n + "() { return " + n + " } ";
        statics += "static #s" + n + " = " + n + "; ";
        accessors += "get #g" + n + "() { return " + n + " } set #g" + n + "(v) {} ";
    }
    const std::string rows[] = {
        "class C { " + fields + "static read(o) { return o.#a19999 } } C.read(new C())",
        "class C { " + methods + "static read(o) { return o.#m19999() } } C.read(new C())",
        "class C { " + statics + "static read() { return C.#s19999 } } C.read()",
        "class C { " + accessors + "static read(o) { return o.#g19999 } } C.read(new C())",
    };
    expect_each_ends_with(rows, "19999", k_budget, 5000);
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
