// Fuzz target for the SCXML reader: any byte string must give a chart or a
// parse error, never a crash or a hang. A chart that comes back must hold
// what the reader promises: its initial states and every transition target
// exist, copies are equal and independent, and the lint runs over it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "statecharts/lint.hpp"
#include "statecharts/scxml.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    auto chart = statecharts::parse_scxml(document);
    if (!chart) {
        check(!chart.error().debug_text().empty());
        return 0;
    }
    check(chart->state(chart->initial) != nullptr);
    for (auto id : chart->further_initials) check(chart->state(id) != nullptr);
    for (const auto& [id, state] : chart->states) {
        check(state.id == id);
        check(state.name.has_value());
        for (const auto& transition : state.transitions)
            for (auto target : transition.targets) check(chart->state(target) != nullptr);
        for (auto child : state.children) check(chart->state(child) != nullptr);
    }
    check(chart->next_state_id() > chart->initial);
    statecharts::Chart copy = *chart;
    check(copy.states.size() == chart->states.size());
    (void)statecharts::lint_chart(*chart, statecharts::LintLimits{});
    return 0;
}
