/*
 * Replays scripted calls against varn::Budget and compares each answer with the refusal label
 * expected at that point. A table row builds one budget from three optional limits and feeds it
 * calls in order, because each answer depends on what earlier calls used up. A separate test reads
 * a caller's stored entry to check its limits and counters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "budget.hpp"

namespace {

struct Call {
    std::string caller;
    std::string tool;
    std::uint64_t now;
    std::optional<std::string> refused;  // nullopt = allowed and counted
};

struct BudgetCase {
    std::string name;
    // nullopt leaves a limit off, unlike 0, which refuses the very first call.
    std::optional<std::uint32_t> max_calls, per_tool, rate;
    std::vector<Call> calls;
};

class BudgetTable : public testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetTable, Sequence) {
    const auto& c = GetParam();
    varn::Budget budget(c.max_calls, c.per_tool, c.rate);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        const auto& call = c.calls[i];
        EXPECT_EQ(budget.check(call.caller, call.tool, call.now), call.refused);
    }
}

// In rate_window the limit is 2: the window opened at 160 still refuses at 219 and is over at 220,
// so it spans 60 units. In window_end_saturates, UINT64_MAX - 5 plus 60 would wrap to 54, and the
// second call would wrongly look past the window's end.
INSTANTIATE_TEST_SUITE_P(
    Windows, BudgetTable,
    testing::Values(
        BudgetCase{"zero_total_refuses_first", 0, std::nullopt, std::nullopt, {{"", "read_file", 1, "session"}}},
        BudgetCase{"rate_window",
                   std::nullopt,
                   std::nullopt,
                   2,
                   {{"", "read_file", 100, {}},
                    {"", "read_file", 101, {}},
                    {"", "read_file", 120, "rate"},
                    {"", "read_file", 160, {}},
                    {"", "read_file", 161, {}},
                    {"", "read_file", 219, "rate"},
                    {"", "read_file", 220, {}}}},
        BudgetCase{"rate_named_before_total", 2, std::nullopt, 2,
                   {{"", "a", 10, {}}, {"", "a", 10, {}}, {"", "a", 11, "rate"}}},
        BudgetCase{"per_tool",
                   std::nullopt,
                   1,
                   std::nullopt,
                   {{"", "read_file", 1, {}}, {"", "read_file", 2, "tool:read_file"}, {"", "run_code", 3, {}}}},
        BudgetCase{"refusals_do_not_count", 2, 1, std::nullopt,
                   {{"", "a", 1, {}}, {"", "a", 1, "tool:a"}, {"", "a", 1, "tool:a"}, {"", "b", 1, {}},
                    {"", "c", 1, "session"}}},
        BudgetCase{"callers_apart", 1, std::nullopt, std::nullopt,
                   {{"", "a", 1, {}}, {"alice", "a", 1, {}}, {"", "a", 1, "session"}, {"alice", "b", 1, "session"}}},
        BudgetCase{"window_end_saturates", std::nullopt, std::nullopt, 1,
                   {{"", "a", UINT64_MAX - 5, {}}, {"", "a", UINT64_MAX - 1, "rate"}}}),
    [](const auto& info) { return info.param.name; });

TEST(Budget, EntryTakesLimitsAtCreation) {
    varn::Budget budget(5, 3, 7);
    ASSERT_EQ(budget.check("x", "t", 1000), std::nullopt);
    const auto* e = budget.entry("x");
    // Fatal, because the lines below dereference the pointer.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->max_calls, 5u);
    EXPECT_EQ(e->max_calls_per_tool, 3u);
    EXPECT_EQ(e->rate_per_min, 7u);
    EXPECT_EQ(e->calls, 1u);
    EXPECT_EQ(e->window_start, 1000u);
    EXPECT_EQ(e->window_calls, 1u);
    EXPECT_EQ(e->per_tool_calls.at("t"), 1u);
}

}  // namespace
