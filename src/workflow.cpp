// A started statechart session behind the gate's Workflow interface.
//
// The current state is the first state, in document order, that has an id,
// is atomic, final or a history pseudo-state, and is active; compound and
// parallel states never name the state. A top-level final state stays
// active, so a finished workflow keeps reporting it.

#include "workflow.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "statecharts/interpreter.hpp"
#include "statecharts/scxml.hpp"

namespace varn {
namespace {

using statecharts::StateId;
using statecharts::StateKind;

// The reader names a state without an id "__gen_state_" and its number,
// with "_" appended while that text is taken. Such a name is no id: a
// workflow whose active state has none reports "unknown".
bool is_generated_name(std::string_view name, StateId id) {
    std::string stem = "__gen_state_" + std::to_string(id.value);
    if (!name.starts_with(stem)) return false;
    name.remove_prefix(stem.size());
    return name.find_first_not_of('_') == std::string_view::npos;
}

struct StateName {
    std::optional<std::string> id;
    bool counts = false;  // atomic, final or history: may be the current state
};

class StatechartWorkflow final : public Workflow {
public:
    StatechartWorkflow(statecharts::ChartInterpreter interpreter, std::map<StateId, StateName> state_names)
        : m_interpreter(std::move(interpreter)), m_state_names(std::move(state_names)) {}

    std::string current_state_name() const override {
        for (const auto& [id, name] : m_state_names)
            if (name.id && name.counts && m_interpreter.is_active(id)) return *name.id;
        return "unknown";
    }

    bool fire(std::string_view event) override {
        m_interpreter.enqueue_external(statecharts::Event::named(std::string(event), statecharts::EventType::External));
        if (m_interpreter.run_macrosteps()) return true;
        // The call that failed is contained; nothing it left queued (its own
        // event included) may run later and move the workflow on behalf of
        // another call. The configuration stays where the failure left it.
        m_interpreter.discard_queued_events();
        return false;
    }

private:
    statecharts::ChartInterpreter m_interpreter;
    std::map<StateId, StateName> m_state_names;
};

}  // namespace

std::expected<std::unique_ptr<Workflow>, std::string> load_workflow(std::string_view scxml) {
    auto chart = statecharts::parse_scxml(scxml);
    if (!chart) return std::unexpected("parse: " + chart.error().debug_text());

    std::map<StateId, StateName> state_names;
    for (const auto& [id, state] : chart->states) {
        bool counts = state.kind == StateKind::Atomic || state.kind == StateKind::Final || state.kind == StateKind::History;
        std::optional<std::string> name = state.name;
        if (name && is_generated_name(*name, id)) name.reset();
        state_names.emplace(id, StateName{std::move(name), counts});
    }

    statecharts::ChartInterpreter interpreter(std::move(*chart));
    if (auto started = interpreter.start(); !started) return std::unexpected("start: " + started.error().debug_text());
    return std::make_unique<StatechartWorkflow>(std::move(interpreter), std::move(state_names));
}

}  // namespace varn
