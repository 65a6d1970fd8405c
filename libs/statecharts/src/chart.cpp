// ChartBuilder validation and the small accessors of the chart model.

#include "statecharts/chart.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace statecharts {
namespace {

// Collects the parts of a chart through chained setters and releases it only once its references
// between states hold together. Each setter replaces the whole value it is given, while add_state
// accumulates states and remembers repeated ids. Nothing is checked until build, which consumes
// the builder and returns either the finished chart or the first defect it meets. The compound
// checks in build rely on the descendant walk, and a ChartError turns its kind and two ids into
// text on demand.
bool has_children(StateKind kind) { return kind == StateKind::Compound || kind == StateKind::Parallel; }

// Whether `target` lies below `root`, walking depth-first from the root's
// children (last child first) and descending only into compound and
// parallel states. Ids missing from the chart and ids already visited are
// skipped, so a builder fed a cyclic or shared structure still terminates.
// The walk uses an explicit stack: charts may nest deeply.
bool is_descendant(const std::map<StateId, State>& states, const State& root, StateId target) {
    // Seeding with the children leaves the root out, so a compound that names itself as its
    // initial state fails unless a cycle leads back to it. With children 2 and 3, where compound 3
    // holds 4, the walk pops 3, then 4, and finds target 4 without looking at 2.
    std::vector<StateId> stack(root.children.begin(), root.children.end());
    std::unordered_set<std::uint32_t> visited;
    while (!stack.empty()) {
        StateId id = stack.back();
        stack.pop_back();
        auto it = states.find(id);
        if (it == states.end() || !visited.insert(id.value).second) continue;
        if (id == target) return true;
        if (has_children(it->second.kind))
            stack.insert(stack.end(), it->second.children.begin(), it->second.children.end());
    }
    return false;
}

}  // namespace

std::string StateId::debug_text() const { return "StateId(" + std::to_string(value) + ")"; }

// The pointer refers to the map node inside this chart, so it stays valid only while that entry
// exists. Null means the id is unknown.
const State* Chart::state(StateId id) const {
    auto it = states.find(id);
    return it == states.end() ? nullptr : &it->second;
}

// Takes the largest key of the ordered map plus one, so ids 1 and 7 give 8 and gaps are not
// refilled. Numbering starts at 1, which keeps 0 free for the interpreter's "no parent" value.
StateId Chart::next_state_id() const {
    if (states.empty()) return StateId{1};
    return StateId{states.rbegin()->first.value + 1};
}

std::string ChartError::message() const {
    const std::string s = state.debug_text();
    const std::string o = other.debug_text();
    switch (kind) {
    case ChartErrorKind::MissingInitial: return "no top-level initial state declared";
    case ChartErrorKind::InitialNotInStates: return "initial state " + s + " not in states map";
    case ChartErrorKind::MissingTransitionTarget: return "transition from " + s + " targets missing state " + o;
    case ChartErrorKind::CompoundInitialNotInStates: return "compound " + s + " initial " + o + " not in states";
    case ChartErrorKind::CompoundInitialNotDescendant:
        return "compound " + s + " initial " + o + " is not one of its children";
    case ChartErrorKind::CompoundChildNotInStates: return "compound " + s + " child " + o + " not in states";
    case ChartErrorKind::ParallelRegionNotInStates: return "parallel " + s + " region " + o + " not in states";
    case ChartErrorKind::DuplicateStateId: return "state id " + s + " declared more than once";
    }
    return {};
}

ChartBuilder::ChartBuilder(std::string name) { m_chart.name = std::move(name); }

ChartBuilder& ChartBuilder::with_data_items(std::vector<DataItem> items) {
    m_chart.data_items = std::move(items);
    return *this;
}

ChartBuilder& ChartBuilder::with_data_values(std::map<std::string, Value> values, std::set<std::string> names) {
    m_chart.data_values = std::move(values);
    m_chart.data_names = std::move(names);
    return *this;
}

ChartBuilder& ChartBuilder::with_scripts(std::vector<std::string> scripts) {
    m_chart.scripts = std::move(scripts);
    return *this;
}

ChartBuilder& ChartBuilder::set_action_map(std::map<StateId, ActionList> initial_actions) {
    m_chart.initial_actions = std::move(initial_actions);
    return *this;
}

ChartBuilder& ChartBuilder::set_id_map(std::map<StateId, std::vector<StateId>> initial_sets) {
    m_chart.initial_sets = std::move(initial_sets);
    return *this;
}

ChartBuilder& ChartBuilder::set_text_map(std::map<StateId, std::vector<DataItem>> state_data) {
    m_chart.state_data = std::move(state_data);
    return *this;
}

ChartBuilder& ChartBuilder::set_datamodel(std::string datamodel) {
    m_chart.datamodel = std::move(datamodel);
    return *this;
}

ChartBuilder& ChartBuilder::set_binding(std::string binding) {
    m_chart.binding = std::move(binding);
    return *this;
}

ChartBuilder& ChartBuilder::set_initial(StateId initial) {
    m_initial = initial;
    return *this;
}

ChartBuilder& ChartBuilder::set_further_initials(std::vector<StateId> further_initials) {
    m_chart.further_initials = std::move(further_initials);
    return *this;
}

// A repeated id overwrites the earlier state here; the call still succeeds, and the recorded id
// makes build refuse the chart later.
ChartBuilder& ChartBuilder::add_state(State state) {
    StateId id = state.id;
    auto [it, inserted] = m_chart.states.insert_or_assign(id, std::move(state));
    if (!inserted) m_duplicates.push_back(id);
    return *this;
}

// States are visited in ascending id order, so the same input yields the same first error.
// Transition targets of all checked states come before any compound or parallel check.
std::expected<Chart, ChartError> ChartBuilder::build() && {
    const auto& states = m_chart.states;
    if (!m_initial) return std::unexpected(ChartError{ChartErrorKind::MissingInitial, {}, {}});
    if (!m_duplicates.empty()) return std::unexpected(ChartError{ChartErrorKind::DuplicateStateId, m_duplicates.front(), {}});
    if (!states.contains(*m_initial)) return std::unexpected(ChartError{ChartErrorKind::InitialNotInStates, *m_initial, {}});

    for (const auto& [id, state] : states) {
        // Transitions held by final and history states are passed over, so a successful build says
        // nothing about their targets.
        if (state.kind == StateKind::Final || state.kind == StateKind::History) continue;
        for (const auto& transition : state.transitions)
            for (StateId target : transition.targets)
                if (!states.contains(target))
                    return std::unexpected(ChartError{ChartErrorKind::MissingTransitionTarget, id, target});
    }

    for (const auto& [id, state] : states) {
        if (state.kind == StateKind::Compound) {
            if (!states.contains(state.initial))
                return std::unexpected(ChartError{ChartErrorKind::CompoundInitialNotInStates, id, state.initial});
            std::vector<StateId> initials{state.initial};
            // The extra initial states join the declared one without repeats: initial 3 with the
            // set 3, 4 gives 3, 4. An extra id absent from the chart is reported as not a
            // descendant, because the walk skips unknown ids.
            if (auto it = m_chart.initial_sets.find(id); it != m_chart.initial_sets.end())
                for (StateId extra : it->second)
                    if (std::find(initials.begin(), initials.end(), extra) == initials.end()) initials.push_back(extra);
            for (StateId target : initials)
                if (!is_descendant(states, state, target))
                    return std::unexpected(ChartError{ChartErrorKind::CompoundInitialNotDescendant, id, target});
            for (StateId child : state.children)
                if (!states.contains(child))
                    return std::unexpected(ChartError{ChartErrorKind::CompoundChildNotInStates, id, child});
        } else if (state.kind == StateKind::Parallel) {
            for (StateId child : state.children)
                if (!states.contains(child))
                    return std::unexpected(ChartError{ChartErrorKind::ParallelRegionNotInStates, id, child});
        }
    }

    // The initial id is kept in an optional until now, so that a forgotten set_initial can be told
    // apart from any real id.
    m_chart.initial = *m_initial;
    if (m_chart.datamodel.empty()) m_chart.datamodel = "kelp-typed";
    if (m_chart.binding.empty()) m_chart.binding = "early";
    // A member is not moved implicitly on return; without the explicit move the whole chart would
    // be copied. The builder is left moved-from, which is why build requires an rvalue.
    return std::move(m_chart);
}

}  // namespace statecharts
