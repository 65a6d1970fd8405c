#include "budget.hpp"

#include <limits>

namespace varn {
namespace {

std::uint64_t window_end(const BudgetEntry& e) {
    std::uint64_t end = e.window_start + e.window_secs;
    return end < e.window_start ? std::numeric_limits<std::uint64_t>::max() : end;
}

}  // namespace

std::optional<std::string> Budget::check(std::string_view caller, std::string_view tool, std::uint64_t now) {
    auto it = m_entries.find(std::string(caller));
    if (it == m_entries.end()) {
        BudgetEntry fresh;
        fresh.key = std::string(caller);
        fresh.max_calls = m_max_calls;
        fresh.max_calls_per_tool = m_max_calls_per_tool;
        fresh.rate_per_min = m_rate_per_min;
        fresh.window_secs = m_window_secs;
        it = m_entries.emplace(fresh.key, std::move(fresh)).first;
    }
    BudgetEntry& e = it->second;

    bool in_window = now < window_end(e);
    if (e.rate_per_min) {
        std::uint32_t current = in_window ? e.window_calls : 0;
        if (current >= *e.rate_per_min) return std::string("rate");
    }
    if (e.max_calls && e.calls >= *e.max_calls) return std::string("session");
    auto tool_it = e.per_tool_calls.find(std::string(tool));
    std::uint32_t tool_calls = tool_it == e.per_tool_calls.end() ? 0 : tool_it->second;
    if (e.max_calls_per_tool && tool_calls >= *e.max_calls_per_tool) return "tool:" + std::string(tool);

    // Counters saturate: an unlimited caller must not wrap around into a
    // limited-looking count.
    auto bump = [](std::uint32_t& n) {
        if (n != std::numeric_limits<std::uint32_t>::max()) ++n;
    };
    bump(e.calls);
    if (tool_it == e.per_tool_calls.end()) e.per_tool_calls.emplace(std::string(tool), 1);
    else bump(tool_it->second);
    if (in_window) {
        bump(e.window_calls);
    } else {
        e.window_start = now;
        e.window_calls = 1;
    }
    return std::nullopt;
}

const BudgetEntry* Budget::entry(std::string_view caller) const {
    auto it = m_entries.find(std::string(caller));
    return it == m_entries.end() ? nullptr : &it->second;
}

}  // namespace varn
