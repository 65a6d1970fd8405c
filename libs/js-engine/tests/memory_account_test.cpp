// The run's memory account: what it charges and refuses, the process-wide
// ceiling, and hostile scripts that end within a small budget. The hostile
// runs happen in a child process whose address space is capped, so that a
// fault in the accounting fails the test instead of taking the machine.

#include "runtime/memory_account.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "capped_child.hpp"
#include "collection_mode_scope.hpp"
#include "engine_test_driver.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"
#include "runtime/stack_thread.hpp"

namespace js {
namespace {

constexpr const char k_allocation_limit[] =
    "allocation limit exceeded \xE2\x80\x94 execution aborted (excessive object allocation)";
constexpr const char k_step_limit[] =
    "step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)";

using testing::answer_of;
using testing::in_capped_child;
using testing::k_mib;

// run_code's limits with a memory budget of `memory`, and a CPU budget that
// a sanitizer build's slower runs do not meet first: memory is what these
// tests bound.
RunLimits limits_with(std::uint64_t memory) {
    RunLimits limits = testing::run_code_limits(memory);
    limits.cpu_limit_ms = 600'000;
    return limits;
}

TEST(MemoryAccount, ChargesWhatIsMadeAndReleasesWhatIsFreed) {
    memory::AccountScope scope(64 * k_mib);
    const memory::Account& account = scope.account();
    // Read before any check: the checks allocate too.
    const std::int64_t start = account.live;
    auto block = std::make_unique<char[]>(k_mib);
    const std::int64_t made = account.live;
    block.reset();
    const std::int64_t freed = account.live;
    EXPECT_GE(made - start, static_cast<std::int64_t>(k_mib));
    EXPECT_EQ(freed, start);
    EXPECT_GE(account.peak - start, static_cast<std::int64_t>(k_mib));
    EXPECT_FALSE(memory::refused());
}

// Every form of allocation past the limit is refused without allocating,
// and marks the run refused: a nothrow form answers null, the others throw.
TEST(MemoryAccount, RefusesPastItsLimitWithoutAllocating) {
    constexpr std::align_val_t k_align{64};
    struct Form {
        const char* name;
        // The block, or null when it was refused.
        std::function<void*()> allocate;
        std::function<void(void*)> release;
    };
    const Form forms[] = {
        {"new", [] { return ::operator new(16 * k_mib); }, [](void* block) { ::operator delete(block); }},
        {"new nothrow", [] { return ::operator new(16 * k_mib, std::nothrow); },
         [](void* block) { ::operator delete(block); }},
        {"aligned new", [&] { return ::operator new(16 * k_mib, k_align); },
         [&](void* block) { ::operator delete(block, k_align); }},
        {"aligned new nothrow", [&] { return ::operator new(16 * k_mib, k_align, std::nothrow); },
         [&](void* block) { ::operator delete(block, k_align); }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        memory::AccountScope scope(8 * k_mib);
        const memory::Account& account = scope.account();
        const std::int64_t before = account.live;
        void* block = nullptr;
        bool threw = false;
        try {
            block = form.allocate();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(threw, !std::string_view(form.name).ends_with("nothrow"));
        EXPECT_TRUE(memory::refused());
        EXPECT_EQ(account.live, before);
        // Once the account is closed, nothing is refused but all is charged.
        scope.close_limit();
        block = form.allocate();
        EXPECT_NE(block, nullptr);
        EXPECT_GE(account.live - before, static_cast<std::int64_t>(16 * k_mib));
        form.release(block);
    }
}

TEST(MemoryAccount, AccountsNestAndRestoreTheOuterOne) {
    EXPECT_EQ(memory::current_account(), nullptr);
    {
        memory::AccountScope outer(64 * k_mib);
        {
            memory::AccountScope inner(64 * k_mib);
            EXPECT_EQ(memory::current_account(), &inner.account());
        }
        EXPECT_EQ(memory::current_account(), &outer.account());
    }
    EXPECT_EQ(memory::current_account(), nullptr);
    EXPECT_EQ(memory::process_reserved(), 0u);
}

// A small block freed while a collection frees stays charged, and the next
// request of its size gets it back (a smaller one too, where the allocator
// would give it as many bytes); a block too large to keep, or freed outside
// a collection, goes back to the library and leaves the account.
TEST(MemoryAccount, FreedSmallBlocksStayChargedAndAreMadeAgain) {
    struct Row {
        std::size_t freed;
        std::size_t asked;
        bool collecting;
        bool kept;
        bool reused;
    };
    const Row rows[] = {
        {24, 24, true, true, true},
        {40, 40, true, true, true},
        {56, 56, true, true, true},
        {120, 120, true, true, true},
        // A request past what the kept block holds.
        {24, 25, true, true, false},
        {40, 41, true, true, false},
        {200, 200, true, false, false},
        {40, 40, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.freed) + " freed, " + std::to_string(row.asked) + " asked" +
                     (row.collecting ? "" : ", no collection"));
        memory::AccountScope scope(64 * k_mib);
        const memory::Account& account = scope.account();
        // Read before any check: the checks allocate too.
        void* first = ::operator new(row.freed);
        const auto first_address = reinterpret_cast<std::uintptr_t>(first);
        const std::int64_t charged = account.live;
        {
            std::optional<memory::KeepFreedBlocks> keeping;
            if (row.collecting) keeping.emplace();
            ::operator delete(first);
        }
        const std::int64_t freed = account.live;
        void* second = ::operator new(row.asked);
        const std::int64_t made = account.live;
        const bool reused = reinterpret_cast<std::uintptr_t>(second) == first_address;
        ::operator delete(second);
        EXPECT_EQ(freed == charged, row.kept);
        if (row.kept) {
            EXPECT_EQ(reused, row.reused);
        }
        if (row.reused) {
            EXPECT_EQ(made, charged);
        }
    }
}

// Kept blocks go back to the library before an allocation is refused: a
// run that freed many small blocks may still make a large one within its
// limit, and then holds only what it uses.
TEST(MemoryAccount, KeptBlocksAreGivenBackBeforeARefusal) {
    memory::AccountScope scope(8 * k_mib);
    const memory::Account& account = scope.account();
    std::vector<void*> blocks(120'000);
    for (void*& block : blocks) block = ::operator new(40);
    {
        const memory::KeepFreedBlocks keeping;
        for (void* block : blocks) ::operator delete(block);
    }
    const std::int64_t kept = account.live;
    void* large = ::operator new(4 * k_mib, std::nothrow);
    const bool refused = memory::refused();
    const std::int64_t made = account.live;
    ::operator delete(large);
    EXPECT_GE(kept + static_cast<std::int64_t>(4 * k_mib), static_cast<std::int64_t>(8 * k_mib));
    EXPECT_NE(large, nullptr);
    EXPECT_FALSE(refused);
    EXPECT_LT(made, kept + static_cast<std::int64_t>(4 * k_mib) - static_cast<std::int64_t>(4'000'000));
}

#if defined(__SANITIZE_ADDRESS__)
// Keeping a block hides no use after its free from the address sanitizer.
TEST(MemoryAccountDeathTest, AKeptBlockWrittenAfterItsFreeIsCaught) {
    // A re-run of the binary, not a fork: no other thread's lock comes along.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            memory::AccountScope scope(64 * k_mib);
            void* block = ::operator new(40);
            const auto address = reinterpret_cast<std::uintptr_t>(block);
            {
                const memory::KeepFreedBlocks keeping;
                ::operator delete(block);
            }
            *reinterpret_cast<volatile char*>(address + 16) = 1;
        },
        "use-after-poison");
}
#endif

// What one run holds counts against every other: with the ceiling nearly
// taken by another account, a run well within its own budget is refused,
// and once that account closes, the same run passes.
TEST(MemoryAccount, TheProcessCeilingBoundsRunsTogether) {
    const std::uint64_t saved = process_memory_ceiling();
    set_process_memory_ceiling(64 * k_mib);
    const char* source = "const a = []; for (let i = 0; i < 20; i++) a.push('y'.repeat(2 ** 20) + i); a.length";
    {
        memory::AccountScope other(64 * k_mib);
        std::vector<char> held(48 * k_mib);
        RunOutcome refused = run_script(source, limits_with(64 * k_mib));
        EXPECT_EQ(refused.kind, RunOutcome::Kind::Aborted);
        EXPECT_EQ(refused.message, k_allocation_limit);
    }
    RunOutcome passed = run_script(source, limits_with(64 * k_mib));
    EXPECT_EQ(answer_of(passed), "20");
    set_process_memory_ceiling(saved);
    EXPECT_EQ(memory::process_reserved(), 0u);
}

// Each hostile script ends with a clear error within a 64 MiB budget, the
// run never holds much more than the budget, and the next run answers.
TEST(MemoryBudget, HostileScriptsEndWithinTheBudget) {
    constexpr std::uint64_t k_budget = 64 * k_mib;
    struct Row {
        const char* name;
        std::string source;
        const char* expected;
        std::uint64_t steps = 50'000'000;
    };
    // Eight megabytes of `0;`: its tree outgrows the budget even at the 16
    // bytes of heap per source byte a parse is meant to stay within.
    std::string many_statements;
    for (int i = 0; i < 4'000'000; ++i) many_statements += "0;";
    const std::vector<Row> rows = {
        {"kept BigInts", "let b = 1n << 2000000n; let k = []; for (let i = 0; ; i++) k.push(b + BigInt(i))",
         k_allocation_limit},
        {"arrays of a million slots",
         "let a = []; for (let i = 0; i < 1000; i++) { let x = []; x[1048575] = 1; a.push(x) }", k_allocation_limit},
        {"kept 16 MiB strings", "const a = []; for (;;) a.push('x'.repeat(2 ** 24) + a.length)", k_allocation_limit},
        {"a doubling string", "let s = '\\x01'.repeat(2 ** 24); while (s.length < 2 ** 28) s += s; s",
         k_allocation_limit},
        {"suspended generators", "function* g() { yield 1 } const a = []; for (;;) { const it = g(); it.next(); a.push(it) }",
         k_allocation_limit},
        {"pending promises", "const a = []; for (;;) a.push(new Promise(() => {}))", k_allocation_limit},
        // Each frame waits on a promise whose resolve function is kept.
        {"pending async functions",
         "const a = []; async function f() { await new Promise((r) => a.push(r)) } for (;;) f()",
         k_allocation_limit, 500'000'000},
        {"a Map of BigInts", "const m = new Map(); for (let i = 0n; ; i++) m.set(i, (1n << 100000n) + i)",
         k_allocation_limit},
        {"index-keyed descriptors",
         "const o = {}; for (let i = 0; ; i++) Object.defineProperty(o, i, { value: 'v' + i, enumerable: false })",
         k_allocation_limit},
        {"a deep promise chain", "let p = Promise.resolve(); for (;;) p = p.then(() => {})", k_allocation_limit},
        {"kept closures", "const a = []; for (;;) { let x = a.length; a.push(() => x) }", k_allocation_limit},
        // Every RangeError it catches is an error object the run keeps.
        {"a recursion that catches and recurses",
         "function f(n) { try { return f(n + 1) } catch (e) { return f(n + 1) } } f(0)", k_allocation_limit},
        {"a source whose tree passes the budget", many_statements, k_allocation_limit},
        {"the index keys of a long string", "Object.keys('x'.repeat(2 ** 24)).length", k_allocation_limit},
    };
    in_capped_child(k_budget + 1024 * k_mib, [&] {
        std::string failures;
        for (const Row& row : rows) {
            RunLimits limits = limits_with(k_budget);
            limits.step_limit = row.steps;
            RunOutcome outcome = run_script(row.source, limits);
            if (answer_of(outcome) != row.expected)
                failures += std::string(row.name) + ": ended with \"" + answer_of(outcome) + "\"\n";
            // What unwinding and the answer take beyond the budget is small.
            if (outcome.peak_memory > k_budget + 8 * k_mib)
                failures += std::string(row.name) + ": held " + std::to_string(outcome.peak_memory) + " bytes\n";
            RunOutcome next = run_script("1 + 1", limits_with(k_budget));
            if (answer_of(next) != "2") failures += std::string(row.name) + ": the next run answered " + answer_of(next) + "\n";
        }
        return failures;
    });
}

// Script that runs inside a builtin's callback collects as script anywhere
// does: a loop making garbage inside forEach, map or the iterator a Map is
// built from finishes within a small budget, and its peak stays where a
// quarter of its iterations put it. Past what the run keeps by design (the
// entries a constructor takes whole before it reads the first, and the
// garbage the collector lets pass for scanning them: `kept` bytes an
// iteration at most), four times the iterations hold no more.
TEST(MemoryBudget, CallbackLoopsInsideBuiltinsCollect) {
    struct Row {
        // The program, with `count` for the number of iterations; it
        // answers true.
        const char* loop;
        // The smaller number of iterations.
        std::uint64_t few;
        std::uint64_t kept = 0;
    };
    const Row rows[] = {
        {"var s = 0; var keep;\n"
         "function step(k) {\n"
         "  var v0 = k, v1 = k + 1, v2 = k + 2, v3 = k + 3, v4 = k + 4, v5 = k + 5, v6 = k + 6, v7 = k + 7,"
         " v8 = k + 8, v9 = k + 9;\n"
         "  keep = function (v) { s += v; };\n"
         "  return v0 + v9;\n"
         "}\n"
         "[0].forEach(function () { for (var i = 0; i < count; i++) step(i); });\ntypeof keep === 'function'",
         20'000},
        {"[0].map(() => { let t = 0; for (let i = 0; i < count; i++) t += [i, {i}, 'x' + i].length; return t; })[0]"
         " === 3 * count",
         20'000},
        // The constructor keeps an entry (16 bytes, twice that while its
        // list grows) per iteration, and the collector lets a run allocate
        // four times what a collection scans before the next: each
        // iteration makes much garbage, so that what the list keeps and
        // lets pass stays small beside it.
        {"const e = [1, 2];\n"
         "new Map({[Symbol.iterator]() { let i = 0; return {next() {\n"
         "  let junk = [];\n"
         "  for (let k = 0; k < 8; k++) junk = [[i], {i}, [{i}, {i}], 'x' + i, [i, i, i], junk.length];\n"
         "  return i++ < count ? {value: e, done: junk.length < 0} : {done: true}; }}; }}).size === 1",
         2'000, 32 * 5},
    };
    in_capped_child(1024 * k_mib, [&] {
        testing::use_collection_mode(CollectionMode::WhenDue);
        RunLimits limits = limits_with(64 * k_mib);
        const std::uint64_t empty = run_script("0", limits).peak_memory;
        limits.memory_limit = empty + 4 * k_mib;
        std::string failures;
        for (const Row& row : rows) {
            std::uint64_t peaks[2] = {};
            for (int at = 0; at < 2; ++at) {
                const std::uint64_t count = at == 0 ? row.few : 4 * row.few;
                const RunOutcome outcome =
                    run_script("var count = " + std::to_string(count) + ";\n" + row.loop, limits);
                peaks[at] = outcome.peak_memory > empty ? outcome.peak_memory - empty : 0;
                if (answer_of(outcome) != "true")
                    failures += std::string(row.loop) + "\n  at " + std::to_string(count) + ": ended with \"" +
                                answer_of(outcome) + "\" holding " + std::to_string(outcome.peak_memory) + " bytes\n";
            }
            if (peaks[1] > peaks[0] + peaks[0] / 4 + row.kept * 3 * row.few)
                failures += std::string(row.loop) + "\n  held " + std::to_string(peaks[0]) + " bytes above an empty run at " +
 std::to_string(row.few) + " iterations, " + std::to_string(peaks[1]) + " at four times as many\n";
        }
        return failures;
    });
}

// Loops that keep nothing run to the step limit within a few MiB above an
// empty run, whatever records they make and drop: generator and async
// frames, promise states, combinators, compiled patterns, matchAll and
// iterator-helper state, Temporal values, disposal lists. Without those
// records freed with their objects, each of these passes the budget long
// before the step limit.
TEST(MemoryBudget, GarbageOnlyLoopsEndAtTheStepLimit) {
    const char* const loops[] = {
        "for (;;) ({a: 1})",
        "for (;;) (function* () {})()",
        "for (;;) (async function () {})()",
        "async function f() { await new Promise(() => {}) } for (;;) f()",
        "for (;;) (async function* () {})().next()",
        "for (;;) Promise.resolve(1)",
        "for (;;) new Promise((r) => r(1))",
        "for (;;) Promise.all([])",
        "for (;;) Temporal.Duration.from({days: 1})",
        "for (;;) 'abc'.matchAll(/b/g)",
        "for (;;) [1].values().map((x) => x)",
        "for (;;) Iterator.from({next() {}})",
        "for (;;) Iterator.concat([1])",
        "for (;;) Iterator.zip([[1]])",
        "for (;;) new RegExp('a')",
        "for (let i = 0; ; i++) new RegExp('a' + i)",
        "for (;;) new DisposableStack()",
        "for (;;) { using x = null }",
    };
    in_capped_child(1024 * k_mib, [&] {
        testing::use_collection_mode(CollectionMode::WhenDue);
        RunLimits limits = limits_with(64 * k_mib);
        const std::uint64_t empty = run_script("0", limits).peak_memory;
        limits.memory_limit = empty + 4 * k_mib;
        limits.step_limit = 1'000'000;
        std::string failures;
        for (const char* source : loops) {
            const RunOutcome outcome = run_script(source, limits);
            if (answer_of(outcome) != k_step_limit)
                failures += std::string(source) + ": ended with \"" + answer_of(outcome) + "\" holding " +
                            std::to_string(outcome.peak_memory) + " bytes\n";
        }
        return failures;
    });
}

// A watched word is zeroed by every refusal of the account open when its
// watch was made, whichever other watches come and go, and by nothing once
// that account has closed; a watch made after a refusal zeroes it at once.
TEST(MemoryAccount, ARefusalZeroesTheWordsThatWatchIt) {
    // Refuses one allocation of the account open now.
    const auto refuse_one = [] {
        void* block = ::operator new(std::size_t{1} << 40, std::nothrow);
        EXPECT_EQ(block, nullptr);
    };
    {
        memory::AccountScope scope(8 * k_mib);
        std::atomic<std::uint64_t> first{7};
        std::atomic<std::uint64_t> second{7};
        memory::RefusalWatch watch_first(first);
        {
            memory::RefusalWatch watch_second(second);
        }
        refuse_one();
        EXPECT_EQ(first.load(), 0u);
        // Its watch ended before the refusal.
        EXPECT_EQ(second.load(), 7u);
        // Made after the refusal: zeroed at once.
        std::atomic<std::uint64_t> late{7};
        memory::RefusalWatch watch_late(late);
        EXPECT_EQ(late.load(), 0u);
        // Every refusal zeroes again, the earliest watch's word included.
        first = 7;
        late = 7;
        refuse_one();
        EXPECT_EQ(first.load(), 0u);
        EXPECT_EQ(late.load(), 0u);
    }
    // A watch that outlives its account, and one made with none open.
    std::atomic<std::uint64_t> outliving{7};
    std::optional<memory::RefusalWatch> watch_outliving;
    std::atomic<std::uint64_t> unwatched{7};
    {
        memory::AccountScope scope(8 * k_mib);
        watch_outliving.emplace(outliving);
    }
    memory::RefusalWatch watch_none(unwatched);
    {
        memory::AccountScope next(8 * k_mib);
        refuse_one();
    }
    EXPECT_EQ(outliving.load(), 7u);
    EXPECT_EQ(unwatched.load(), 7u);
    watch_outliving.reset();
}

// starve(): an allocation far past the budget, made with nothrow so that no
// exception carries the refusal to the run's boundary; logs the step count
// at which it was refused and returns as if nothing happened.
JsResult starve(Interpreter& interp, JsValue, std::span<const JsValue>) {
    void* block = ::operator new(std::size_t{1} << 40, std::nothrow);
    if (block) ::operator delete(block);
    interp.console_lines.push_back("refused at " + std::to_string(interp.steps));
    return JsValue::undefined();
}

// A refusal that no exception carries to the run's boundary still ends the
// run, at the very next step, wherever that step is charged: the script's
// next statement, a builtin's loop, a generator's next step; no catch or
// finally sees it.
TEST(MemoryAccount, AnUncarriedRefusalEndsTheRunAtItsNextStep) {
    struct Row {
        const char* source;
        std::vector<std::string> console_before;  // the lines before starve's
    };
    const Row rows[] = {
        {"console.log('a'); starve(); console.log('b')", {"a"}},
        // Every element read after the getter's is a step of indexOf's own.
        {"const a = Array.from({ length: 1000 }, (_, i) => i); Object.defineProperty(a, 1, { get: starve });"
         " a.indexOf(-1); console.log('after')",
         {}},
        {"const a = [3, 2, 1]; a.sort((x, y) => { if (x === 1 || y === 1) starve(); return x - y }); console.log(a)", {}},
        {"function* g() { yield 1; starve(); yield 2 } for (const x of g()) console.log(x)", {"1"}},
        {"async function f() { await 0; starve(); console.log('b') } f()", {}},
        {"try { starve() } catch (e) { console.log('caught') } finally { console.log('finally') }", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        JsExpected<Program> program = parse_program(row.source);
        ASSERT_TRUE(program.has_value());
        std::string text;
        std::vector<std::string> console;
        std::uint64_t steps = 0;
        auto ran = run_with_stack(k_engine_stack_bytes, [&] {
            memory::AccountScope account(256 * k_mib);
            Interpreter interp(RealmSetup::Full);
            interp.set_limits(limits_with(256 * k_mib));
            const std::uint32_t function = *interp.make_native_function(starve, "starve", 0);
            EXPECT_TRUE(interp.objects
                            .define_property(interp.global_object, "starve",
                                             Property::data(JsValue::function(function), true, false, true))
                            .has_value());
            JsResult result = JsValue::undefined();
            try {
                result = interp.run_program(*program);
            } catch (const std::bad_alloc&) {
                result = fatal_error("unwound");
            }
            account.close_limit();
            text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
            console = std::move(interp.console_lines);
            steps = interp.steps;
        });
        ASSERT_TRUE(ran.has_value());
        EXPECT_EQ(text, testing::k_allocation_limit_text);
        std::vector<std::string> expected = row.console_before;
        expected.push_back("refused at " + std::to_string(steps - 1));
        EXPECT_EQ(console, expected);
    }
}

// When the machine itself refuses memory (an address-space limit here), the
// run ends with the allocation-limit error and the process goes on.
TEST(MemoryBudget, AFailedAllocationEndsTheRunNotTheProcess) {
    in_capped_child(256 * k_mib, [] {
        std::string failures;
        // Each new 4 MiB string pays millions of steps for its pages: steps
        // enough to reach the address-space limit.
        RunLimits limits = limits_with(64ULL << 30);
        limits.step_limit = 10'000'000'000;
        RunOutcome outcome = run_script("const a = []; for (;;) a.push('z'.repeat(2 ** 22) + a.length)", limits);
        if (answer_of(outcome) != k_allocation_limit) failures += "ended with \"" + answer_of(outcome) + "\"\n";
        RunOutcome next = run_script("[1, 2].length", limits_with(64 * k_mib));
        if (answer_of(next) != "2") failures += "the next run answered " + answer_of(next) + "\n";
        return failures;
    });
}

}  // namespace
}  // namespace js
