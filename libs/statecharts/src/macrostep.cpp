// Stepping a session: run_macrosteps drains the queues under the runaway
// limits; microstep selects the enabled transitions for one event, resolves
// their conflicts, records history, exits, runs transition content and
// enters the targets. Also guard evaluation, event-descriptor matching and
// the queries over the state tree they rest on.
//
// States are ordered by StateId, which is document order. Where this
// differs from the W3C algorithm it does so on purpose: selection starts
// from every active state (not only atomic ones), entry goes transition by
// transition, a history's default content is not run by a transition that
// reaches its default target, and at most one "error.execution" is raised
// per microstep for failing guards.

#include <algorithm>
#include <string_view>

#include "json/text.hpp"
#include "statecharts/interpreter.hpp"

namespace statecharts {
namespace {

// Final and History states offer no transitions of their own, so when a Final state is active, the
// selection in microstep passes over it and goes on to its parent.
bool offers_transitions(StateKind kind) {
    return kind == StateKind::Atomic || kind == StateKind::Compound || kind == StateKind::Parallel;
}

// The caller must keep i below text.size(). On each path next is set past the character at i, so a
// loop that moves to next makes progress even over bytes that do not decode.
bool is_space_at(std::string_view text, std::size_t i, std::size_t& next) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        next = i + 1;
        return c == ' ' || (c >= '\t' && c <= '\r');
    }
    std::size_t j = i;
    auto decoded = json::decode_utf8(text, j);
    if (!decoded) {
        // A byte that does not decode counts as a one-byte non-space and so stays part of the
        // descriptor around it.
        next = i + 1;
        return false;
    }
    next = j;
    return json::is_unicode_space(*decoded);
}

// The descriptor without a trailing ".*" and then a trailing "."; empty
// or "*" matches everything; otherwise the descriptor's dot-separated parts
// must equal the leading parts of the name.
bool descriptor_matches(std::string_view descriptor, std::string_view name) {
    if (descriptor == "*") return true;
    // The order matters: "a.*" loses ".*" and becomes "a", while "a..*" becomes "a." first and
    // then "a" through the next line. A bare ".*" ends up empty and matches any name.
    if (descriptor.ends_with(".*")) descriptor.remove_suffix(2);
    if (descriptor.ends_with(".")) descriptor.remove_suffix(1);
    if (descriptor.empty()) return true;
    if (!name.starts_with(descriptor)) return false;
    // The character after the prefix must be a dot, so that a part is matched whole: "error"
    // matches "error.execution", where name[5] is '.', but not "errors", where it is 's'.
    return name.size() == descriptor.size() || name[descriptor.size()] == '.';
}

// Whether two lists in descending order share a state.
bool intersects(const std::vector<StateId>& a, const std::vector<StateId>& b) {
    // A merge walk that moves past the larger id, which cannot occur later in the other descending
    // list. For {7,5,2} and {6,5} it skips 7, then 6, and meets at 5. Lists in ascending order
    // would give false misses.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j]) return true;
        if (a[i] > b[j]) ++i;
        else ++j;
    }
    return false;
}

bool contains(const std::vector<StateId>& list, StateId id) { return std::find(list.begin(), list.end(), id) != list.end(); }

}  // namespace

// A transition without an event attribute matches just the eventless step, and one with the
// attribute matches just a named event. The attribute is a space-separated list, and one matching
// descriptor is enough. If it is empty or holds nothing but spaces, the loop finds no descriptor
// and the transition matches nothing.
bool Transition::matches_event(std::optional<std::string_view> event_name) const {
    if (!event) return !event_name;
    if (!event_name) return false;
    std::string_view text = *event;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = 0;
        if (is_space_at(text, i, next)) {
            i = next;
            continue;
        }
        // The span from start to end is one descriptor. In "a.b c.*" the first pass tests "a.b",
        // the outer loop skips the space, and the next pass tests "c.*".
        std::size_t start = i;
        std::size_t end = i;
        while (end < text.size() && !is_space_at(text, end, next)) end = next;
        if (descriptor_matches(text.substr(start, end - start), *event_name)) return true;
        i = end;
    }
    return false;
}

// Lists the nearest parent first and the outermost last, without the state itself. Parent id 0
// means there is no parent and ends the walk here and in the other upward walks.
std::vector<StateId> ChartInterpreter::ancestors_of(StateId state) const {
    std::vector<StateId> out;
    // A chart from the reader is a tree; the bound keeps a hand-built chart
    // with a cycle from looping.
    for (StateId parent = parent_of(state); parent.value != 0 && out.size() <= m_parent_of.size();
         parent = parent_of(parent))
        out.push_back(parent);
    return out;
}

// Strict: a state is not its own ancestor. The exit set relies on this to leave the domain itself
// active.
bool ChartInterpreter::is_proper_ancestor(StateId ancestor, StateId state) const {
    if (ancestor == state) return false;
    std::size_t steps = 0;
    for (StateId parent = parent_of(state); parent.value != 0 && steps <= m_parent_of.size();
         parent = parent_of(parent), ++steps)
        if (parent == ancestor) return true;
    return false;
}

// The first state serves as the starting point and the rest as the states to cover. An empty list
// has no ancestor to report.
std::optional<StateId> ChartInterpreter::common_ancestor(std::span<const StateId> states) const {
    if (states.empty()) return std::nullopt;
    return common_ancestor_of(states.front(), states.subspan(1));
}

// Climbs from the parent of first until a compound state lies strictly above all the others. If 3
// is a child of 2, and 2 of compound 1, a transition from 3 to 2 gets 1, because 2 is not above
// itself; state 2 is therefore exited and entered again. With no others the nearest compound
// ancestor is the answer, and nullopt means that no compound state covers them.
std::optional<StateId> ChartInterpreter::common_ancestor_of(StateId first, std::span<const StateId> others) const {
    std::size_t steps = 0;
    for (StateId candidate = parent_of(first); candidate.value != 0 && steps <= m_parent_of.size();
         candidate = parent_of(candidate), ++steps) {
        // Parallel ancestors are skipped, so a transition from one region to another gets a domain
        // outside the parallel state, and the parallel state with its regions is exited.
        if (!is_compound(candidate)) continue;
        if (std::all_of(others.begin(), others.end(), [&](StateId other) { return is_proper_ancestor(candidate, other); }))
            return candidate;
    }
    return std::nullopt;
}

void ChartInterpreter::collect_descendants(StateId state, std::vector<StateId>& out) const {
    // Pre-order with an explicit stack: children are pushed last first, so
    // each pops in document order followed by its own subtree. `seen` keeps
    // a hand-built chart that shares or cycles children from looping.
    std::vector<StateId> stack{state};
    std::set<StateId> seen{state};
    while (!stack.empty()) {
        StateId id = stack.back();
        stack.pop_back();
        // Ids are appended to out, which is not cleared first, and the starting state is left out.
        if (id != state) out.push_back(id);
        const State* s = find_state(id);
        if (!s || (s->kind != StateKind::Compound && s->kind != StateKind::Parallel)) continue;
        // With children {2,5}, 5 is pushed before 2; then 2 pops, its own children go on top of 5,
        // and the whole subtree of 2 comes out before 5.
        for (auto it = s->children.rbegin(); it != s->children.rend(); ++it)
            if (seen.insert(*it).second) stack.push_back(*it);
    }
}

// Returns the active states a transition would leave, in descending order, which intersects needs.
// It reads the current configuration, so it has to run before any state is exited.
std::vector<StateId> ChartInterpreter::compute_exit_set(StateId source, std::span<const StateId> targets,
                                                        TransitionType kind) const {
    // A transition without targets leaves nothing, so it cannot conflict with another one in
    // microstep.
    if (targets.empty()) return {};
    std::optional<StateId> domain;
    // Internal takes effect just when the source is compound and each target lies strictly below
    // it; otherwise the transition is treated as external. Take active states {1,2,3}, where 2 is
    // a compound child of compound 1 and has children 3 and 4. A transition from 2 to 4 exits {3}
    // when internal, but {3,2} when external, since the domain is then 1.
    bool internal = kind == TransitionType::Internal && is_compound(source) &&
                    std::all_of(targets.begin(), targets.end(), [&](StateId t) { return is_proper_ancestor(source, t); });
    if (internal) {
        domain = source;
    } else {
        domain = common_ancestor_of(source, targets);
    }
    // The active descendants of the domain, found from the active side:
    // the configuration is small next to the chart.
    std::vector<StateId> out;
    // Without a domain the whole configuration is exited.
    for (auto it = m_configuration.rbegin(); it != m_configuration.rend(); ++it)
        if (!domain || is_proper_ancestor(*domain, *it)) out.push_back(*it);
    return out;
}

// For each target, lists the path from the outermost ancestor down to it, so parents come before
// children. With source 6 and targets 4 and 5, where 4 and 5 are children of 2, and 2 and 6 are
// children of compound 1, the domain is 1 and the result is {2,4,5}; 2 is listed once though both
// paths pass through it.
std::vector<StateId> ChartInterpreter::compute_entry_set(std::span<const StateId> targets, StateId source) const {
    auto domain = common_ancestor_of(source, targets);
    std::vector<StateId> out;
    std::vector<StateId> chain;
    for (StateId target : targets) {
        chain.clear();
        chain.push_back(target);
        for (StateId parent = parent_of(target); parent.value != 0 && chain.size() <= m_parent_of.size();
             parent = parent_of(parent))
            chain.push_back(parent);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if ((!domain || *it != *domain) && !contains(out, *it)) out.push_back(*it);
    }
    return out;
}

// Replaces each history target by real states and keeps the order of the targets. The result can
// be longer than the input, as one history may stand for several recorded states. One unknown
// target fails the whole list.
std::expected<std::vector<StateId>, ExecError> ChartInterpreter::resolve_history_targets(
    std::span<const StateId> targets) const {
    std::vector<StateId> out;
    for (StateId target : targets) {
        const State* state = find_state(target);
        if (!state) return std::unexpected(ExecError{ExecError::UnknownState{target}});
        if (state->kind != StateKind::History) {
            out.push_back(target);
            continue;
        }
        // A record that exists but is empty counts as no record, so the default target is used in
        // both cases.
        auto recorded = m_history.find(target);
        if (recorded != m_history.end() && !recorded->second.empty())
            out.insert(out.end(), recorded->second.begin(), recorded->second.end());
        else
            out.push_back(state->default_target);
    }
    return out;
}

std::expected<void, ExecError> ChartInterpreter::exit_state(StateId id) {
    const State* state = find_state(id);
    if (!state) return std::unexpected(ExecError{ExecError::UnknownState{id}});
    // The onexit block runs while the state is still in m_configuration. If the block fails, the
    // function returns before the erasures, and the state stays active.
    if (auto r = run_block(state->onexit); !r) return r;
    m_completed_parallels.erase(id);
    m_invoked.erase(id);
    m_configuration.erase(id);
    return {};
}

// Walks the condition tree recursively. And and Or stop at the left side when it settles the
// result or fails, so an error on the right side does not show up when the left side has already
// decided.
std::expected<bool, ExecError> ChartInterpreter::eval_condition(const Condition& cond) {
    return std::visit(
        [&](const auto& c) -> std::expected<bool, ExecError> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Condition::And>) {
                auto left = eval_condition(*c.left);
                // One return covers two cases: an error is passed up, and a false left side is the
                // answer of the whole And.
                if (!left || !*left) return left;
                return eval_condition(*c.right);
            } else if constexpr (std::is_same_v<T, Condition::Or>) {
                auto left = eval_condition(*c.left);
                if (!left || *left) return left;
                return eval_condition(*c.right);
            } else if constexpr (std::is_same_v<T, Condition::Not>) {
                auto inner = eval_condition(*c.inner);
                if (!inner) return inner;
                return !*inner;
            } else if constexpr (std::is_same_v<T, Condition::In>) {
                // The test goes by name over the active states, so a state without a name cannot
                // be found by it.
                for (StateId id : m_configuration) {
                    const State* state = find_state(id);
                    if (state && state->name && *state->name == c.state_name) return true;
                }
                return false;
            } else if constexpr (std::is_same_v<T, Condition::Script>) {
                if (!m_engine) return std::unexpected(no_engine());
                // The active names are handed over before each script expression, so it is judged
                // against the states active at this moment rather than those at the start of the
                // microstep.
                if (auto r = m_engine->set_configuration(active_names()); !r)
                    return std::unexpected(ExecError{ExecError::Script{r.error().display_text()}});
                auto result = m_engine->eval_bool(c.expr);
                if (!result) return std::unexpected(ExecError{ExecError::Script{result.error().display_text()}});
                return *result;
            } else {
                return cond.eval_on_data(m_data);
            }
        },
        cond.v);
}

// Returns true if a transition was taken, false if none was enabled, and an error otherwise. The
// phases run in a fixed order, since each rests on the configuration the one before it left.
// Nothing is rolled back: an error in a later phase leaves the states exited so far out of the
// configuration.
std::expected<bool, ExecError> ChartInterpreter::microstep(const std::optional<Event>& event) {
    // Nothing active can take an eventless transition: the selection below
    // would find nothing and evaluate no guard. (With an engine the step
    // also hands the engine the configuration, so it is not skipped.)
    if (!event && !m_engine && !eventless_step_can_select()) return false;

    std::optional<std::string_view> event_name;
    if (event) event_name = event->name;
    if (m_engine) {
        // The engine gets the event and the active names before selection, because guards
        // evaluated there may refer to them.
        if (event)
            if (auto r = m_engine->set_event(event_to_json(*event)); !r)
                return std::unexpected(ExecError{ExecError::Script{r.error().display_text()}});
        if (auto r = m_engine->set_configuration(active_names()); !r)
            return std::unexpected(ExecError{ExecError::Script{r.error().display_text()}});
    }

    // Selection fills in source, index and transition; conflict resolution adds the rest. An error
    // in unresolved is held back until the candidate has been accepted.
    struct Candidate {
        StateId source;
        std::size_t index = 0;
        const Transition* transition = nullptr;
        std::vector<StateId> targets;  // history resolved
        std::vector<StateId> exit;     // descending
        std::optional<ExecError> unresolved;
    };

    // Selection: from every active state up through its ancestors, the
    // first enabled transition.
    std::vector<Candidate> candidates;
    bool condition_error = false;
    for (StateId active : m_configuration) {
        StateId walk = active;
        bool found = false;
        // The counter bounds the upward walk when a hand-built chart has a cycle of parents.
        for (std::size_t guard = 0; !found && guard <= m_parent_of.size(); ++guard) {
            const State* state = find_state(walk);
            if (!state) return std::unexpected(ExecError{ExecError::UnknownState{walk}});
            if (offers_transitions(state->kind)) {
                for (std::size_t i = 0; i < state->transitions.size(); ++i) {
                    const Transition& transition = state->transitions[i];
                    // The event is compared before the guard, so guards of transitions for other
                    // events are not evaluated.
                    if (!transition.matches_event(event_name)) continue;
                    auto holds = eval_condition(transition.cond);
                    if (!holds) {
                        // A script error makes the guard count as false and the search goes on
                        // with the next transition. Other kinds of error end the microstep.
                        if (!std::holds_alternative<ExecError::Script>(holds.error().v))
                            return std::unexpected(std::move(holds).error());
                        condition_error = true;
                        continue;
                    }
                    if (!*holds) continue;
                    found = true;
                    // Ancestors are active too, so one transition can be reached several times:
                    // with 1 and its child 2 active, 1 finds its own transition, and 2 reaches the
                    // same one if it has none enabled itself. It is recorded once, though its
                    // guard is evaluated on both walks.
                    bool repeated = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
                        return c.source == walk && c.index == i;
                    });
                    if (!repeated) candidates.push_back(Candidate{walk, i, &transition, {}, {}});
                    break;
                }
            }
            if (found) break;
            walk = parent_of(walk);
            if (walk.value == 0) break;
        }
    }
    // Raised after selection, once for however many guards failed, and even when no transition is
    // taken in the end.
    if (condition_error) raise_error_execution();

    // Conflict resolution: overlapping exit sets keep the earlier
    // transition unless the later one's source lies below it.
    std::vector<Candidate> accepted;
    for (auto& candidate : candidates) {
        auto resolved = resolve_history_targets(candidate.transition->targets);
        if (resolved) {
            candidate.exit = compute_exit_set(candidate.source, *resolved, candidate.transition->kind);
            candidate.targets = std::move(*resolved);
        } else {
            // The exit set stays empty here, so the candidate overlaps with nothing, is accepted,
            // and its error ends the microstep below.
            candidate.unresolved = std::move(resolved).error();
        }
        bool dropped = false;
        // Indices are collected first and erased after the loop, because a later overlap may still
        // drop the candidate, and then the accepted list must stay as it was.
        std::vector<std::size_t> removed;
        for (std::size_t j = 0; j < accepted.size(); ++j) {
            if (!intersects(candidate.exit, accepted[j].exit)) continue;
            // Candidates come in order of active state, so an ancestor's transition is often
            // accepted first. If 2 was accepted and 3 lies below it with an overlapping exit set,
            // 3 takes its place. If neither source lies above the other, the one accepted earlier
            // stays.
            if (candidate.source != accepted[j].source && is_proper_ancestor(accepted[j].source, candidate.source)) {
                removed.push_back(j);
            } else {
                dropped = true;
                break;
            }
        }
        if (dropped) continue;
        // Erasing from the back keeps the remaining indices valid: for {0,2}, index 2 goes first
        // and 0 still names the same entry.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            accepted.erase(accepted.begin() + static_cast<std::ptrdiff_t>(*it));
        accepted.push_back(std::move(candidate));
    }
    if (accepted.empty()) return false;

    // Conflict resolution counted an unresolvable target as none; taking
    // the transition needs it resolved.
    std::vector<StateId> exit_set;  // ascending, no repeats
    for (auto& transition : accepted) {
        if (transition.unresolved) return std::unexpected(std::move(*transition.unresolved));
        exit_set.insert(exit_set.end(), transition.exit.begin(), transition.exit.end());
    }
    // Descending sets such as {5,4} and {8,7} become {4,5,7,8}. The loops below walk this
    // backwards, so a child, which has a higher id than its parent, is handled before the parent.
    std::sort(exit_set.begin(), exit_set.end());
    exit_set.erase(std::unique(exit_set.begin(), exit_set.end()), exit_set.end());

    // History is recorded before anything is exited.
    for (auto it = exit_set.rbegin(); it != exit_set.rend(); ++it) {
        const State* state = find_state(*it);
        if (!state || (state->kind != StateKind::Compound && state->kind != StateKind::Parallel)) continue;
        for (StateId child : state->children) {
            const State* history = find_state(child);
            if (!history || history->kind != StateKind::History) continue;
            // Suppose state 2 is exited while its child 4 and the atomic child 5 of 4 are active.
            // A deep history of 2 records {5}, the innermost states; a shallow one records {4},
            // the direct child.
            std::set<StateId> recorded;
            for (StateId active : m_configuration) {
                if (history->deep) {
                    const State* a = find_state(active);
                    if (a && (a->kind == StateKind::Atomic || a->kind == StateKind::Final) &&
                        is_proper_ancestor(*it, active))
                        recorded.insert(active);
                } else if (parent_of(active) == *it) {
                    recorded.insert(active);
                }
            }
            // Each exit of the parent replaces the earlier record.
            m_history[child] = std::move(recorded);
        }
    }

    for (auto it = exit_set.rbegin(); it != exit_set.rend(); ++it)
        if (auto r = exit_state(*it); !r) return std::unexpected(std::move(r).error());

    // The content of all accepted transitions runs between the last exit and the first entry, so
    // it sees a configuration without the exited states and without the new ones.
    for (const auto& transition : accepted)
        if (auto r = run_block(transition.transition->actions); !r) return std::unexpected(std::move(r).error());

    for (const auto& transition : accepted) {
        // A transition without targets has done its work once its actions have run.
        if (transition.targets.empty()) continue;
        if (auto r = enter_along(compute_entry_set(transition.targets, transition.source), transition.targets); !r)
            return std::unexpected(std::move(r).error());
    }

    // Comes after the last transition has entered its targets, when the new configuration is
    // complete.
    raise_completion_events();

    // Reached only when each phase succeeded. The lists grow across microsteps until the next
    // run_macrosteps clears them.
    for (const auto& transition : accepted) {
        m_taken_sources.push_back(transition.source);
        m_taken_transitions.emplace_back(transition.source, transition.index);
    }
    return true;
}

// Runs until both queues are empty and returns the number of external events handled. Eventless
// transitions go first, then internal events, then invoked sessions, and an external event is
// taken when nothing else is left to do.
std::expected<std::uint64_t, ExecError> ChartInterpreter::run_macrosteps() {
    m_taken_sources.clear();
    m_taken_transitions.clear();
    std::uint64_t steps = 0;
    std::uint64_t externals = 0;
    for (;;) {
        auto eventless = microstep(std::nullopt);
        if (!eventless) return std::unexpected(std::move(eventless).error());
        // After an eventless step the loop starts over without touching the queue, so a queued
        // internal event waits until no eventless transition is enabled.
        if (*eventless || !m_internal_queue.empty()) {
            if (!*eventless) {
                Event event = std::move(m_internal_queue.front());
                m_internal_queue.pop_front();
                if (auto r = microstep(event); !r) return std::unexpected(std::move(r).error());
            }
            // Counts eventless steps and internal events together over the whole call, with no
            // reset between external events. The step that reaches the limit has already run when
            // the error is returned: with a limit of 3, that is the third.
            if (++steps >= k_max_macro_steps) return std::unexpected(ExecError{ExecError::RunawayLoop{externals}});
            continue;
        }
        if (auto r = run_invoked_sessions(); !r) return std::unexpected(std::move(r).error());
        // Running the invoked sessions may leave internal events behind, and these go before the
        // next external one.
        if (!m_internal_queue.empty()) continue;
        if (m_external_queue.empty()) return externals;
        Event event = std::move(m_external_queue.front());
        m_external_queue.pop_front();
        // Invoked sessions are offered the event before this session takes its own step on it.
        autoforward_event(event);
        if (auto r = microstep(event); !r) return std::unexpected(std::move(r).error());
        // The event that reaches the limit has been processed but is not counted as a success:
        // with a limit of 3, two events can complete and the third ends in the error.
        if (externals + 1 >= k_max_external_events)
            return std::unexpected(ExecError{ExecError::RunawayLoop{k_max_external_events}});
        ++externals;
    }
}

}  // namespace statecharts
