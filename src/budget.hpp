#pragma once
// Usage budgets: how many governed calls a caller may make in total, per
// tool, and per fixed rate window. Lives in the gate behind the budget lock;
// nothing here is thread-safe by itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varn {

struct BudgetEntry {
    std::string key;
    std::optional<std::uint32_t> max_calls;
    std::optional<std::uint32_t> max_calls_per_tool;
    std::unordered_map<std::string, std::uint32_t> per_tool_calls;
    std::uint32_t calls = 0;
    std::optional<std::uint32_t> rate_per_min;
    std::uint64_t window_secs = 60;
    std::uint64_t window_start = 0;
    std::uint32_t window_calls = 0;
};

class Budget {
public:
    static constexpr std::uint64_t k_window_secs = 60;

    Budget() = default;
    Budget(std::optional<std::uint32_t> max_calls, std::optional<std::uint32_t> max_calls_per_tool,
           std::optional<std::uint32_t> rate_per_min)
        : m_max_calls(max_calls), m_max_calls_per_tool(max_calls_per_tool), m_rate_per_min(rate_per_min) {}

    // Counts the call and returns nothing when it is within every budget;
    // otherwise names the exhausted one ("rate", "session", "tool:<name>")
    // and counts nothing. `now` is whole seconds since the epoch.
    std::optional<std::string> check(std::string_view caller, std::string_view tool, std::uint64_t now);

    std::optional<std::uint32_t> max_calls() const { return m_max_calls; }
    std::optional<std::uint32_t> max_calls_per_tool() const { return m_max_calls_per_tool; }
    std::optional<std::uint32_t> rate_per_min() const { return m_rate_per_min; }
    const BudgetEntry* entry(std::string_view caller) const;

private:
    std::optional<std::uint32_t> m_max_calls;
    std::optional<std::uint32_t> m_max_calls_per_tool;
    std::optional<std::uint32_t> m_rate_per_min;
    std::unordered_map<std::string, BudgetEntry> m_entries;
    std::uint64_t m_window_secs = k_window_secs;
};

}  // namespace varn
