// Chart lint. Executable content is walked recursively; charts from the
// reader bound its nesting (k_max_element_depth), and inline child charts
// nest at most k_max_document_depth levels.

#include "statecharts/lint.hpp"

#include <algorithm>
#include <functional>
#include <string>

namespace statecharts {
namespace {

// A block's actions with nested Blocks replaced by their contents; If and
// Foreach stay single entries.
void flatten(const ActionList& actions, std::vector<const Action*>& out) {
    // The collected pointers refer into the chart's own action lists, so they are valid only while
    // the chart is unchanged. Order of execution is kept.
    for (const auto& action : actions) {
        if (auto* block = std::get_if<Action::Block>(&action.v)) flatten(block->actions, out);
        else out.push_back(&action);
    }
}

// Every action below `actions`, looking into If branches, Foreach bodies and
// Blocks at any depth.
void visit_deep(const ActionList& actions, const std::function<void(const Action&)>& visit) {
    // The visitor sees a container before its contents, and also sees the If, Foreach or Block
    // itself. All branches of an If are visited, whatever their conditions.
    for (const auto& action : actions) {
        visit(action);
        if (auto* if_action = std::get_if<Action::If>(&action.v)) {
            for (const auto& branch : if_action->branches) visit_deep(branch.actions, visit);
        } else if (auto* foreach = std::get_if<Action::Foreach>(&action.v)) {
            visit_deep(foreach->body, visit);
        } else if (auto* block = std::get_if<Action::Block>(&action.v)) {
            visit_deep(block->actions, visit);
        }
    }
}

// Guards the reading of transitions and invokes throughout this lint; final and history states are
// passed over.
bool takes_transitions(StateKind kind) {
    return kind == StateKind::Atomic || kind == StateKind::Compound || kind == StateKind::Parallel;
}

// The blocks of a state: onentry, onexit and each transition's actions (a
// final state has only the first two, a history pseudo-state none).
std::vector<const ActionList*> blocks_of(const State& state) {
    std::vector<const ActionList*> blocks;
    if (state.kind == StateKind::History) return blocks;
    blocks.push_back(&state.onentry);
    blocks.push_back(&state.onexit);
    if (takes_transitions(state.kind))
        for (const auto& transition : state.transitions) blocks.push_back(&transition.actions);
    return blocks;
}

// Counts levels of inline child charts: 0 for a chart that invokes none, 2 for one whose child
// invokes a grandchild. The deepest invoke decides, and invokes without an inline chart add
// nothing.
std::uint64_t invoke_depth(const Chart& chart) {
    std::uint64_t depth = 0;
    for (const auto& [id, state] : chart.states) {
        if (!takes_transitions(state.kind)) continue;
        for (const auto& invoke : state.invokes)
            if (invoke.chart) depth = std::max(depth, 1 + invoke_depth(**invoke.chart));
    }
    return depth;
}

// ForeachRaise is the one rule that gives a warning; every other rule gives an error and so makes
// the report not ok. A new rule is an error unless it is added here.
Diagnostic finding(StateId state, LintRule rule, std::string message) {
    auto severity = rule == LintRule::ForeachRaise ? k_lint_warning : k_lint_error;
    return Diagnostic{std::move(message), state, severity, static_cast<std::uint8_t>(rule)};
}

}  // namespace

// Collects all findings and does not stop at the first. The per-state checks come first, in the
// order of the states map, and invoke depths follow in a second pass. Inline child charts are
// measured for depth only; their own states are not linted.
LintReport lint_chart(const Chart& chart, const LintLimits& limits) {
    LintReport report;
    auto& out = report.diagnostics;

    for (const auto& [id, state] : chart.states) {
        if ((state.kind == StateKind::Compound || state.kind == StateKind::Parallel) && state.children.empty())
            out.push_back(finding(id, LintRule::EmptyComposite, "compound/parallel state has no children"));

        if (takes_transitions(state.kind)) {
            std::vector<std::string> raised;
            // Raises at any depth count, including those in an If branch that may not run, so a
            // finding means the state can retrigger itself and not that it must.
            visit_deep(state.onentry, [&](const Action& action) {
                if (auto* raise = std::get_if<Action::Raise>(&action.v)) raised.push_back(raise->event);
            });
            for (const auto& transition : state.transitions) {
                bool self = std::find(transition.targets.begin(), transition.targets.end(), id) != transition.targets.end();
                // Eventless transitions are skipped before the event is dereferenced below.
                if (!self || !transition.event) continue;
                // Event names are compared for equality. Each matching self-transition gives its
                // own finding, so two transitions on the same raised event are reported twice.
                if (std::find(raised.begin(), raised.end(), *transition.event) != raised.end())
                    out.push_back(finding(id, LintRule::EntryRetriggers,
                                          "on_entry raises " + *transition.event +
                                              " which the state's self-transition listens for"));
            }
        }

        std::vector<const Action*> listed;
        // Because flatten opens Blocks only, a Foreach wrapped in a Block is examined here, but
        // one inside an If branch is not.
        for (const auto* block : blocks_of(state)) flatten(*block, listed);
        for (const auto* action : listed) {
            auto* foreach = std::get_if<Action::Foreach>(&action->v);
            if (!foreach) continue;
            // Looks at the direct entries of the body. Each Raise among them is reported
            // separately, so a body with two gives two warnings.
            for (const auto& inner : foreach->body)
                if (auto* raise = std::get_if<Action::Raise>(&inner.v))
                    out.push_back(finding(id, LintRule::ForeachRaise,
                                          "Foreach body raises " + raise->event +
                                              " \u2014 N-fold amplification per iteration"));
        }

        for (const auto* block : blocks_of(state)) {
            // Uses visit_deep, so sends inside If branches, Foreach bodies and Blocks are measured
            // as well.
            visit_deep(*block, [&](const Action& action) {
                auto* send = std::get_if<Action::Send>(&action.v);
                // The limit itself is allowed: with a maximum of 1000 ms, a delay of 1000 passes
                // and 1001 is reported.
                if (send && send->delay_ms > limits.max_send_delay_ms)
                    out.push_back(finding(id, LintRule::SendDelay,
                                          "Send " + send->event + " delay " + std::to_string(send->delay_ms) +
                                              "ms exceeds max " + std::to_string(limits.max_send_delay_ms) + "ms"));
            });
        }
    }

    for (const auto& [id, state] : chart.states) {
        if (!takes_transitions(state.kind)) continue;
        for (const auto& invoke : state.invokes) {
            if (!invoke.chart) continue;
            // The 1 stands for the invoked chart itself, so an inline child without invokes has
            // depth 1. Each invoke is measured alone, which lets the finding name the one that
            // goes too deep.
            std::uint64_t depth = 1 + invoke_depth(**invoke.chart);
            if (depth > limits.max_invoke_depth)
                out.push_back(finding(id, LintRule::InvokeDepth,
                                      "invoke " + invoke.id + " reaches depth " + std::to_string(depth) + " > max " +
                                          std::to_string(limits.max_invoke_depth)));
        }
    }

    // Must come after both passes, since it reads the finished list. Warnings alone leave the
    // report ok, as does an empty list.
    report.ok = std::none_of(out.begin(), out.end(), [](const Diagnostic& d) { return d.severity == k_lint_error; });
    return report;
}

}  // namespace statecharts
