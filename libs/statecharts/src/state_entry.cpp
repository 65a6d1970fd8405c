// State entry: adding states to the configuration, late data binding,
// entry content, invocations, descent into initial states, and the done
// events of final states and completed parallel states.
//
// Entry works from an explicit stack of tasks instead of recursing per
// level, so a deep state tree costs heap rather than native stack. Tasks
// pop in the order the recursive description would run them: a state's
// subtree is finished before its next sibling starts, and every "not yet
// active" test is made when the task pops, after the earlier entries.

#include <algorithm>
#include <string>

#include "statecharts/interpreter.hpp"

namespace statecharts {
namespace {

// The regions of a parallel state are its children other than history
// pseudo-states: a history child is never entered as a region (it would
// show as active) and never has to complete. A child missing from the
// chart stays a region, so entering it reports the unknown state.
bool is_region(const State* child) { return !child || child->kind != StateKind::History; }

}  // namespace

struct ChartInterpreter::EntryPlan {
    enum class Kind : std::uint8_t {
        Enter,            // enter the state fully
        EnterIfInactive,  // the same, unless it is active by now
        Join,             // unless active: add it and run its entry content only
    };
    struct Task {
        Kind kind;
        StateId state;
        // Join only: the regions of a parallel state that this entry reaches
        // by another way and so must not be entered from the parallel state.
        std::size_t exclusion;
    };
    static constexpr std::size_t k_no_exclusion = SIZE_MAX;

    std::vector<Task> stack;
    std::vector<std::vector<StateId>> exclusions;

    // Appends tasks so that they run in the given order, before anything
    // already planned.
    void push_in_order(std::vector<Task> tasks) { stack.insert(stack.end(), tasks.rbegin(), tasks.rend()); }
    std::size_t add_exclusion(std::vector<StateId> states) {
        exclusions.push_back(std::move(states));
        return exclusions.size() - 1;
    }
};

void ChartInterpreter::plan_entry_set(EntryPlan& plan, std::vector<StateId> entry_set,
                                      std::span<const StateId> targets) const {
    auto is_target = [&](StateId id) { return std::find(targets.begin(), targets.end(), id) != targets.end(); };
    std::vector<EntryPlan::Task> tasks;
    const std::size_t exclusion = plan.exclusions.size();
    for (StateId id : entry_set)
        if (!is_target(id)) tasks.push_back({EntryPlan::Kind::Join, id, exclusion});
    plan.add_exclusion(std::move(entry_set));
    for (StateId target : targets) tasks.push_back({EntryPlan::Kind::EnterIfInactive, target, EntryPlan::k_no_exclusion});
    plan.push_in_order(std::move(tasks));
}

std::expected<void, ExecError> ChartInterpreter::run_entry(EntryPlan& plan) {
    while (!plan.stack.empty()) {
        EntryPlan::Task task = plan.stack.back();
        plan.stack.pop_back();
        if (task.kind != EntryPlan::Kind::Enter && m_configuration.contains(task.state)) continue;
        if (task.kind != EntryPlan::Kind::Join) {
            if (auto r = enter_one(task.state, plan); !r) return r;
            continue;
        }
        const State* state = find_state(task.state);
        if (!state) return std::unexpected(ExecError{ExecError::UnknownState{task.state}});
        m_configuration.insert(task.state);
        if (auto r = run_onentry(task.state); !r) return r;
        if (state->kind != StateKind::Parallel) continue;
        std::vector<EntryPlan::Task> regions;
        for (StateId child : state->children) {
            if (!is_region(find_state(child))) continue;
            bool excluded = task.exclusion != EntryPlan::k_no_exclusion &&
                            std::find(plan.exclusions[task.exclusion].begin(), plan.exclusions[task.exclusion].end(),
                                      child) != plan.exclusions[task.exclusion].end();
            if (!excluded) regions.push_back({EntryPlan::Kind::EnterIfInactive, child, EntryPlan::k_no_exclusion});
        }
        plan.push_in_order(std::move(regions));
    }
    return {};
}

std::expected<void, ExecError> ChartInterpreter::enter_one(StateId id, EntryPlan& plan) {
    const State* state = find_state(id);
    if (!state) return std::unexpected(ExecError{ExecError::UnknownState{id}});
    m_configuration.insert(id);
    if (m_chart.binding == "late" && !m_bound_states.contains(id)) {
        bind_state_data(id);
        m_bound_states.insert(id);
    }

    switch (state->kind) {
    case StateKind::Atomic:
        if (auto r = run_block(state->onentry); !r) return r;
        return start_invoke(id, state->invokes);

    case StateKind::Compound: {
        if (auto r = run_block(state->onentry); !r) return r;
        if (auto r = start_invoke(id, state->invokes); !r) return r;
        if (auto it = m_chart.initial_actions.find(id); it != m_chart.initial_actions.end())
            if (auto r = run_block(it->second); !r) return r;
        if (auto it = m_chart.initial_sets.find(id); it != m_chart.initial_sets.end()) {
            plan_entry_set(plan, compute_entry_set(it->second, id), it->second);
            return {};
        }
        StateId initial = state->initial;
        const State* initial_state = find_state(initial);
        auto recorded = m_history.find(initial);
        bool has_record = recorded != m_history.end() && !recorded->second.empty();
        if (!has_record && initial_state && initial_state->kind == StateKind::History)
            if (auto r = run_block(initial_state->default_actions); !r) return r;
        auto targets = resolve_history_targets(std::span<const StateId>(&initial, 1));
        if (!targets) return std::unexpected(std::move(targets).error());

        // Each target with its ancestors below this state, nearest first.
        // The regions of a parallel state on the way that lead to a target
        // are entered through that target, never from the parallel state
        // as well, so a restored deep history does not also enter a
        // region's initial state beside the restored one.
        std::vector<std::vector<StateId>> paths;
        std::vector<StateId> on_paths;
        for (StateId target : *targets) {
            std::vector<StateId> path;
            auto ancestors = ancestors_of(target);
            auto below = std::find(ancestors.begin(), ancestors.end(), id);
            if (below != ancestors.end()) path.assign(ancestors.begin(), below);
            std::reverse(path.begin(), path.end());
            on_paths.insert(on_paths.end(), path.begin(), path.end());
            on_paths.push_back(target);
            paths.push_back(std::move(path));
        }
        std::size_t exclusion = plan.add_exclusion(std::move(on_paths));
        std::vector<EntryPlan::Task> tasks;
        for (std::size_t i = 0; i < targets->size(); ++i) {
            for (StateId ancestor : paths[i]) tasks.push_back({EntryPlan::Kind::Join, ancestor, exclusion});
            tasks.push_back({EntryPlan::Kind::Enter, (*targets)[i], EntryPlan::k_no_exclusion});
        }
        plan.push_in_order(std::move(tasks));
        return {};
    }

    case StateKind::Parallel: {
        if (auto r = run_block(state->onentry); !r) return r;
        if (auto r = start_invoke(id, state->invokes); !r) return r;
        std::vector<EntryPlan::Task> regions;
        for (StateId child : state->children)
            if (is_region(find_state(child))) regions.push_back({EntryPlan::Kind::Enter, child, EntryPlan::k_no_exclusion});
        plan.push_in_order(std::move(regions));
        return {};
    }

    case StateKind::Final:
        if (auto r = run_block(state->onentry); !r) return r;
        raise_done_state(id);
        return {};

    case StateKind::History: return {};
    }
    return {};
}

std::expected<void, ExecError> ChartInterpreter::enter_state(StateId id) {
    EntryPlan plan;
    plan.stack.push_back({EntryPlan::Kind::Enter, id, EntryPlan::k_no_exclusion});
    return run_entry(plan);
}

std::expected<void, ExecError> ChartInterpreter::enter_targets(std::optional<StateId> skip,
                                                               std::span<const StateId> targets) {
    // The targets with their ancestors, root first. Naming the targets here
    // too keeps a target that is a region of a parallel ancestor from being
    // entered once as a region and once as a target.
    std::vector<StateId> entry_set;
    for (StateId target : targets) {
        auto chain = ancestors_of(target);
        std::reverse(chain.begin(), chain.end());
        chain.push_back(target);
        for (StateId id : chain)
            if (id != skip && std::find(entry_set.begin(), entry_set.end(), id) == entry_set.end())
                entry_set.push_back(id);
    }
    return enter_along(std::move(entry_set), targets);
}

std::expected<void, ExecError> ChartInterpreter::enter_along(std::vector<StateId> entry_set,
                                                             std::span<const StateId> targets) {
    EntryPlan plan;
    plan_entry_set(plan, std::move(entry_set), targets);
    return run_entry(plan);
}

std::expected<void, ExecError> ChartInterpreter::run_onentry(StateId id) {
    const State* state = find_state(id);
    if (!state) return std::unexpected(ExecError{ExecError::UnknownState{id}});
    if (state->kind == StateKind::History) return {};
    if (auto r = run_block(state->onentry); !r) return r;
    if (state->kind == StateKind::Final) raise_done_state(id);
    return {};
}

void ChartInterpreter::raise_done_state(StateId final_state) {
    const State* state = find_state(final_state);
    if (!state) return;
    StateId parent = parent_of(final_state);
    if (parent.value == 0 || !is_compound(parent)) return;
    const State* compound = find_state(parent);
    std::string name = "done.state." + (compound->name ? *compound->name : std::to_string(parent.value));

    Value data;
    if (!state->donedata_params.empty()) {
        Value::Object object;
        bool failed = false;
        if (m_engine) {
            for (const auto& param : state->donedata_params) {
                auto value = m_engine->eval_value(param.expr);
                if (!value) {
                    raise_error_execution();
                    failed = true;
                    break;
                }
                object.insert_or_assign(param.name, std::move(*value));
            }
        }
        if (!failed) data = Value::object(std::move(object));
    } else if (state->donedata_expr) {
        if (m_engine) {
            auto value = m_engine->eval_value(*state->donedata_expr);
            if (value) data = std::move(*value);
            else raise_error_execution();
        }
    } else if (state->donedata_content) {
        data = *state->donedata_content;
    }

    Event event = Event::named(std::move(name), EventType::Internal);
    event.data = std::move(data);
    m_internal_queue.push_back(std::move(event));
}

void ChartInterpreter::raise_completion_events() {
    std::vector<StateId> complete;
    for (StateId id : m_configuration) {
        if (m_completed_parallels.contains(id)) continue;
        const State* state = find_state(id);
        if (!state || state->kind != StateKind::Parallel) continue;
        bool all = std::all_of(state->children.begin(), state->children.end(), [&](StateId region) {
            if (!is_region(find_state(region))) return true;
            const State* r = find_state(region);
            if (r && r->kind == StateKind::Final && m_configuration.contains(region)) return true;
            return std::any_of(m_configuration.begin(), m_configuration.end(), [&](StateId active) {
                const State* a = find_state(active);
                return a && a->kind == StateKind::Final && is_proper_ancestor(region, active);
            });
        });
        if (all) complete.push_back(id);
    }
    for (StateId id : complete) {
        m_completed_parallels.insert(id);
        const State* state = find_state(id);
        std::string name = "done.state." + (state->name ? *state->name : std::to_string(id.value));
        m_internal_queue.push_back(Event::named(std::move(name), EventType::Internal));
    }
}

void ChartInterpreter::bind_state_data(StateId id) {
    auto items = m_chart.state_data.find(id);
    if (items == m_chart.state_data.end()) return;
    std::map<std::string, std::string> loaded;
    bool failed = load_items(items->second, loaded);
    if (m_engine)
        for (const auto& item : items->second) failed = bind_item(item, loaded) || failed;
    if (failed) raise_error_execution();
}

}  // namespace statecharts
