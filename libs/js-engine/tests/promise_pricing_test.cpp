// What promise work costs a run as it grows: a thousand links, queued jobs
// or pipeline items pay their share of run_code's steps and hold their
// share of its memory, so that a hundred thousand of them fit one run; and
// work that waits without end meets a limit with that limit's own text.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "capped_child.hpp"
#include "engine_test_driver.hpp"
#include "js/engine.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::k_step_limit_text;
using testing::ScriptCase;
using testing::step_limit;

// A thousand items of each shape, with the steps and bytes each may cost:
// a hundred thousand of them must fit run_code's 50,000,000 steps with room
// for the script around them, and its memory budget many times over. The
// lower bound on steps is the price of what waits: holding it is paid for.
struct ScaledRow {
    const char* name;
    std::string source;
    std::string expected;
    std::uint64_t least_steps_per_item;
    std::uint64_t most_steps_per_item;
    std::uint64_t most_bytes_per_item;
};

constexpr std::uint64_t k_items = 1000;

TEST(PromisePricing, AThousandItemsCostTheirShare) {
    const ScaledRow rows[] = {
        {"then links held", "const f = () => {}; let settle; let p = new Promise((r) => { settle = r });"
                            "for (let i = 0; i < 1000; i++) p = p.then(f); 0",
         "0", 60, 100, 200},
        {"then jobs queued", "const f = () => {}; const q = Promise.resolve(0);"
                             "for (let i = 0; i < 1000; i++) q.then(f); 0",
         "0", 60, 100, 250},
        {"pipeline items",
         "const N = 1000; const items = Array.from({ length: N }, (_, i) => ({ id: i, v: i % 97 }));"
         "Promise.all(items.map((x) => Promise.resolve(x).then((r) => ({ ...r, w: r.v * 2 })).then((r) => r.w + 1)"
         ".then((n) => n % 7))).then((a) => console.log(a.length, a.reduce((s, n) => s + n, 0))); 0",
         "0", 200, 450, 1500},
        {"async mapper items",
         "const N = 1000; const items = Array.from({ length: N }, (_, i) => ({ id: i, v: i % 97 }));"
         "async function step(i) { const r = await items[i]; return r.v * 2 + 1 }"
         "Promise.all(items.map((_, i) => step(i).then((n) => n % 7)))"
         ".then((a) => console.log(a.length, a.reduce((s, n) => s + n, 0))); 0",
         "0", 250, 450, 2000},
        {"Promise.all of reactions", "const ps = []; for (let i = 0; i < 1000; i++) ps.push(Promise.resolve(i).then((x) => x * 2));"
                                     "Promise.all(ps).then((a) => console.log(a.length, a[999])); 0",
         "0", 120, 250, 800},
    };
    for (const ScaledRow& row : rows) {
        SCOPED_TRACE(row.name);
        const testing::RunCost cost = testing::run_after("0", row.source);
        EXPECT_EQ(cost.outcome.text, row.expected);
        EXPECT_GE(cost.steps, row.least_steps_per_item * k_items);
        EXPECT_LE(cost.steps, row.most_steps_per_item * k_items);
        EXPECT_LE(testing::peak_above_empty_run(row.source, row.expected), row.most_bytes_per_item * k_items);
    }
}

// Work that waits without end, and work that queues without end, meets the
// step limit: what waits is paid for as it is held.
TEST(PromisePricing, EndlessWaitingEndsAtTheStepLimit) {
    const ScriptCase cases[] = {
        {"let p = new Promise(() => {}); for (;;) p = p.then(() => {})", k_step_limit_text, {}, step_limit(200'000)},
        {"const q = Promise.resolve(); for (;;) q.then(() => {})", k_step_limit_text, {}, step_limit(200'000)},
        {"const q = new Promise(() => {}); for (;;) q.then(() => {})", k_step_limit_text, {}, step_limit(200'000)},
        {"for (;;) queueMicrotask(() => {})", k_step_limit_text, {}, step_limit(200'000)},
        {"const t = { then(r) { r(1) } }; for (;;) Promise.resolve(t)", k_step_limit_text, {}, step_limit(200'000)},
        {"let p = new Promise(() => {}); for (;;) p = Promise.all([p, p])", k_step_limit_text, {}, step_limit(200'000)},
        {"(async () => { for (;;) Promise.resolve().then(() => {}) })()", k_step_limit_text, {}, step_limit(200'000)},
    };
    check_script_cases(cases);
}

// With no step limit to stop it, a growing chain of reactions or queue of
// jobs ends at the memory budget with the allocation-limit text, holding no
// more than the budget: what each keeps is charged as it is kept.
TEST(PromisePricing, GrowingWaitingWorkEndsAtTheMemoryBudget) {
    constexpr std::uint64_t k_budget = 8 * testing::k_mib;
    // The first promise of the chain is kept settleable: the chain is held
    // by design, whatever the collector finds.
    const char* const sources[] = {
        "let settle; let p = new Promise((r) => { settle = r }); for (;;) p = p.then(() => {})",
        "const q = Promise.resolve(); for (;;) q.then(() => {})",
        "const items = []; for (let i = 0; ; i++) items.push(Promise.resolve(i).then((x) => x * 2))",
    };
    testing::expect_each_ends_at_memory_budget(sources, k_budget);
}

}  // namespace
}  // namespace js
