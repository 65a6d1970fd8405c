#pragma once
// Chart lint: patterns that make a chart misbehave at run time. A session
// checks a child chart it fetched or computed at run time before starting
// it; findings of severity 2 block the chart, severity 1 only warns.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "statecharts/chart.hpp"

namespace statecharts {

struct LintLimits {
    std::uint64_t max_send_delay_ms = 86'400'000;  // 24 hours
    std::uint64_t max_invoke_depth = 4;
};

inline constexpr std::uint8_t k_lint_warning = 1;
inline constexpr std::uint8_t k_lint_error = 2;

// Rule codes.
enum class LintRule : std::uint8_t {
    SendDelay = 1,           // a send delayed beyond the limit
    InvokeDepth = 2,         // inline invocations nested beyond the limit
    EmptyComposite = 3,      // a compound or parallel state without children
    EntryRetriggers = 4,     // onentry raises what a self-transition listens for
    ForeachRaise = 5,        // a raise directly in a foreach body (warning)
};

struct Diagnostic {
    std::string message;
    std::optional<StateId> state;  // every rule sets it
    std::uint8_t severity = k_lint_error;
    std::uint8_t rule = 0;
    bool operator==(const Diagnostic&) const = default;
};

struct LintReport {
    std::vector<Diagnostic> diagnostics;  // in the order found
    bool ok = true;                       // no finding of severity 2
};

// Checks the chart; never changes it and never fails.
LintReport lint_chart(const Chart& chart, const LintLimits& limits);

}  // namespace statecharts
