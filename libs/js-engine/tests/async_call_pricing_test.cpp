// Async calls and awaits pay near what they cost: a call that returns
// without awaiting, and an await of a settled value, cost a few plain
// calls' steps, so that agents' async helpers run about as far as plain
// ones; what a chain of calls awaiting each other keeps is paid for as it
// is kept, and such a chain ends at a limit with that limit's own text.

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

// A thousand of each, under the share of run_code's 50,000,000 steps that
// a million of them may take.
constexpr std::uint64_t k_steps_per_call = 50;

TEST(AsyncCallPricing, AwaitedCallsFitTheirShareOfTheSteps) {
    const ScriptCase cases[] = {
        {"let n = 0; async function f() { return 1 }"
         "(async () => { for (let i = 0; i < 1000; i++) n += await f(); console.log(n) })(); 0",
         "0", {"1000"}, step_limit(1000 * k_steps_per_call)},
        {"async function g() {} (async () => { for (let i = 0; i < 1000; i++) await g(); console.log('done') })(); 0",
         "0", {"done"}, step_limit(1000 * k_steps_per_call)},
        {"let n = 0; async function f(x) { const y = await x; return y + 1 }"
         "(async () => { for (let i = 0; i < 1000; i++) n += await f(i); console.log(n) })(); 0",
         "0", {"500500"}, step_limit(2 * 1000 * k_steps_per_call)},
        // Promise.all over async mappers: a hundred thousand in run_code's
        // steps, a thousand in a hundredth of them. The second row's
        // mappers are all suspended when Promise.all waits on their
        // promises.
        {"const rows = Array.from({length: 1000}, (_, i) => i);"
         "(async () => { const out = await Promise.all(rows.map(async (r) => r * 2));"
         " console.log(out.length, out[999]) })(); 0",
         "0", {"1000 1998"}, step_limit(500'000)},
        {"const rows = Array.from({length: 1000}, (_, i) => i);"
         "(async () => { const out = await Promise.all(rows.map(async (r) => (await r) * 2));"
         " console.log(out.length, out[999]) })(); 0",
         "0", {"1000 1998"}, step_limit(500'000)},
        // Reactions on pending promises that nothing reaches any more are
        // freed with them: later ones are not paid for as if all were kept.
        {"let n = 0; for (let i = 0; i < 5000; i++) { new Promise(() => {}).then(() => {}); n++ } n", "5000", {},
         step_limit(600'000)},
    };
    check_script_cases(cases);
}

// Endless loops and chains of async calls meet the step limit, whatever
// they keep: a call that never awaits, awaits of settled values, and
// chains whose levels adopt or await the next level's promise.
TEST(AsyncCallPricing, EndlessAsyncWorkEndsAtTheStepLimit) {
    const ScriptCase cases[] = {
        {"async function f() {} for (;;) f()", k_step_limit_text, {}, step_limit(20'000)},
        {"async function f() { await null } for (;;) f()", k_step_limit_text, {}, step_limit(20'000)},
        {"(async () => { for (;;) await null })()", k_step_limit_text, {}, step_limit(20'000)},
        {"async function g() {} (async () => { for (;;) await g() })()", k_step_limit_text, {}, step_limit(20'000)},
        {"async function f(n) { await null; return f(n + 1) } f(0)", k_step_limit_text, {}, step_limit(20'000)},
        {"async function f(n) { await null; await f(n + 1) } f(0)", k_step_limit_text, {}, step_limit(20'000)},
    };
    check_script_cases(cases);
}

// A chain that grows without end, with no step limit to stop it, ends at
// the memory budget with the allocation-limit text, holding no more than
// the budget: what each level keeps is charged as it is kept.
TEST(AsyncCallPricing, GrowingChainsEndAtTheMemoryBudget) {
    constexpr std::uint64_t k_budget = 8 * testing::k_mib;
    const char* const chains[] = {
        // Each level's promise adopts the next level's.
        "async function f(n) { await null; return f(n + 1) } f(0)",
        // Each level's frame waits on the next level's promise.
        "async function f(n) { await null; await f(n + 1) } f(0)",
        "async function f(n) { await null; return await f(n + 1) } f(0)",
    };
    testing::expect_each_ends_at_memory_budget(chains, k_budget);
}

}  // namespace
}  // namespace js
