#pragma once
// ChartInterpreter: one running session of a chart. It owns a private copy
// of the chart, the active configuration, the internal and external event
// queues, recorded history, the data map of the non-script data models, the
// pending delayed sends and the child sessions it invoked.
//
// A session is synchronous and single-threaded: every operation runs to
// completion inside the call, child sessions included, and nothing runs in
// the background. The caller serialises all use of a session.
//
// Typical use: construct, `start` once, then any number of
// `enqueue_external` + `run_macrosteps`, asking `is_active` in between.
// Failures inside the chart (a failing expression, an undeliverable send)
// become the events "error.execution" and "error.communication"; only
// structural failures come back as ExecError, and they leave the session as
// the failure found it: steps taken stay taken, queued events stay queued.

#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "statecharts/chart.hpp"
#include "statecharts/event.hpp"
#include "statecharts/exec_error.hpp"
#include "statecharts/extensions.hpp"
#include "statecharts/lint.hpp"
#include "statecharts/value.hpp"

namespace statecharts {

using DataMap = std::map<std::string, Value>;

// One run_macrosteps call carries out at most this many counted steps
// (eventless microsteps that took transitions, plus internal events) and
// processes at most this many external events; a chart that goes on is a
// runaway. The figure is far above what any real workflow needs per call
// and keeps a looping chart to a bounded amount of work.
inline constexpr std::uint64_t k_max_macro_steps = 10001;
inline constexpr std::uint64_t k_max_external_events = 10001;
// A session tree nests at most this deep, and starts at most this many
// invocations over its whole life: together they bound its size.
inline constexpr std::uint64_t k_max_invoke_depth = 32;
inline constexpr std::uint64_t k_invoke_budget = 1024;
// Limits a child chart fetched or computed at run time must pass.
inline constexpr LintLimits k_child_lint_limits{86'400'000, 4};

// A delayed send waiting for its due time.
struct PendingSend {
    Event event;
    std::string sendid;
    std::uint64_t due_ms = 0;
    bool to_parent = false;  // meant for the parent session
    bool operator==(const PendingSend&) const = default;
};

// The effects of an action that needs no script engine; every member is
// optional and absent by default.
struct ActionEffects {
    struct Send {
        Event event;
        std::string sendid;
        std::uint64_t delay_ms = 0;
        bool operator==(const Send&) const = default;
    };
    std::optional<Event> event;  // for the internal queue
    std::optional<std::string> log_line;
    std::optional<Send> send;  // for schedule_send
    std::optional<std::string> cancel_id;
    bool operator==(const ActionEffects&) const = default;
};

class ChartInterpreter;

// One started invocation.
struct InvokedSession {
    std::string invokeid;
    ActionList finalize;
    std::unique_ptr<ChartInterpreter> session;
    bool done = false;  // the child reached a final state and was exited
    bool autoforward = false;
};

class ChartInterpreter {
public:
    // A new session owning `chart`, not yet started: empty queues and
    // configuration, a ManualClock at 0, a fresh invocation budget, and no
    // engine, factory, loader or event I/O processor.
    explicit ChartInterpreter(Chart chart);
    // The same with a script engine installed (used for child sessions).
    static ChartInterpreter with_engine(Chart chart, std::unique_ptr<ScriptEngine> engine);

    ChartInterpreter(ChartInterpreter&&) noexcept;
    ChartInterpreter& operator=(ChartInterpreter&&) noexcept;
    ChartInterpreter(const ChartInterpreter&) = delete;
    ChartInterpreter& operator=(const ChartInterpreter&) = delete;
    ~ChartInterpreter();

    // Host attachments, before `start`. Children inherit the factory, the
    // loader and the event I/O processor.
    void set_engine_factory(EngineFactory factory) { m_engine_factory = std::move(factory); }
    void set_content_loader(std::shared_ptr<ContentLoader> loader) { m_content_loader = std::move(loader); }
    void set_event_io(std::shared_ptr<EventIo> event_io) { m_event_io = std::move(event_io); }
    void set_clock(std::unique_ptr<ChartClock> clock) { m_clock = std::move(clock); }

    // Binds data and runs top-level scripts (with an engine), enters the
    // initial configuration and runs macrosteps until stable. Called once.
    std::expected<void, ExecError> start();
    // Appends to the external queue; nothing runs until run_macrosteps.
    void enqueue_external(Event event);
    // Drains the queues until nothing is left to do; the count of external
    // events processed, or the first structural error.
    std::expected<std::uint64_t, ExecError> run_macrosteps();
    // Whether the state is in the active configuration; ids the chart does
    // not have are never active.
    bool is_active(StateId id) const { return m_configuration.contains(id); }

    // --- Step machinery (the pieces run_macrosteps is built from). ---

    // One microstep for the event, or the eventless step without one;
    // whether transitions were taken.
    std::expected<bool, ExecError> microstep(const std::optional<Event>& event);
    // Decides a guard against the data map, the active configuration or the
    // script engine. A Script guard without an engine is NoScriptEngine.
    std::expected<bool, ExecError> eval_condition(const Condition& cond);
    std::expected<void, ExecError> exit_state(StateId state);
    // Enters `targets` with their missing ancestors (never `skip`).
    std::expected<void, ExecError> enter_targets(std::optional<StateId> skip, std::span<const StateId> targets);
    // Enters a state fully: data, entry content, invocations, and the
    // states its initial configuration names below it.
    std::expected<void, ExecError> enter_state(StateId state);
    // Only the state's entry content (and a final state's done event).
    std::expected<void, ExecError> run_onentry(StateId state);
    void raise_done_state(StateId final_state);
    void raise_completion_events();
    void raise_error_execution();
    void raise_error_communication();

    // Runs a block under the error rule: a Script error stops the block,
    // queues "error.execution" and counts as success; other errors return.
    std::expected<void, ExecError> run_block(const ActionList& block);
    std::expected<void, ExecError> run_action(const Action& action);

    // Delivers now (zero delay, or a due time already reached) or keeps the
    // send pending.
    void schedule_send(Event event, std::string sendid, std::uint64_t delay_ms);
    std::expected<void, ExecError> start_invoke(StateId state, const std::vector<Invoke>& invokes);
    std::expected<void, ExecError> run_invoked_sessions();
    void autoforward_event(const Event& event);

    // --- State-tree queries. ---

    // Proper ancestors, parent first.
    std::vector<StateId> ancestors_of(StateId state) const;
    bool is_proper_ancestor(StateId ancestor, StateId state) const;
    // The nearest compound state that is a proper ancestor of every state.
    std::optional<StateId> common_ancestor(std::span<const StateId> states) const;
    // Every descendant in pre-order.
    void collect_descendants(StateId state, std::vector<StateId>& out) const;
    // The active states a transition leaves, in descending order.
    std::vector<StateId> compute_exit_set(StateId source, std::span<const StateId> targets, TransitionType kind) const;
    // The states on the way to the targets, root first.
    std::vector<StateId> compute_entry_set(std::span<const StateId> targets, StateId source) const;
    // History pseudo-states replaced by their record or default target.
    std::expected<std::vector<StateId>, ExecError> resolve_history_targets(std::span<const StateId> targets) const;

    // --- Read access. ---

    const Chart& chart() const { return m_chart; }
    const std::set<StateId>& configuration() const { return m_configuration; }
    const std::deque<Event>& internal_queue() const { return m_internal_queue; }
    const std::deque<Event>& external_queue() const { return m_external_queue; }
    const std::vector<std::string>& log_lines() const { return m_log_lines; }
    const std::vector<PendingSend>& delayed_sends() const { return m_delayed_sends; }
    const std::vector<Event>& outbox() const { return m_outbox; }
    const std::map<StateId, std::set<StateId>>& history() const { return m_history; }
    const std::set<StateId>& completed_parallels() const { return m_completed_parallels; }
    const DataMap& data() const { return m_data; }
    const std::set<std::string>& data_names() const { return m_data_names; }
    const std::map<StateId, std::vector<InvokedSession>>& invoked() const { return m_invoked; }
    const std::vector<StateId>& taken_sources() const { return m_taken_sources; }
    const std::vector<std::pair<StateId, std::uint64_t>>& taken_transitions() const { return m_taken_transitions; }
    const std::set<StateId>& bound_states() const { return m_bound_states; }
    std::uint64_t invoke_depth() const { return m_invoke_depth; }
    std::uint64_t invoke_budget_left() const { return m_invoke_budget->load(); }
    ChartClock& clock() { return *m_clock; }

    // Drops every queued event of both queues. A host that gives up on a
    // failed run uses it so that nothing of that run is processed later.
    void discard_queued_events();

private:
    struct EntryPlan;

    // Entry runs from an explicit work list rather than by recursion, so a
    // deep state tree costs heap, not native stack.
    std::expected<void, ExecError> run_entry(EntryPlan& plan);
    std::expected<void, ExecError> enter_one(StateId state, EntryPlan& plan);
    // Plans the entry of `targets` along `entry_set` (their ancestors, root
    // first): each ancestor not yet active joins with its entry content,
    // then each target not yet active is entered fully.
    void plan_entry_set(EntryPlan& plan, std::vector<StateId> entry_set, std::span<const StateId> targets) const;
    std::expected<void, ExecError> enter_along(std::vector<StateId> entry_set, std::span<const StateId> targets);

    const State* find_state(StateId id) const {
        if (m_dense) return id.value < m_state_index.size() ? m_state_index[id.value] : nullptr;
        return m_chart.state(id);
    }
    // StateId{0} when the state has no parent.
    StateId parent_of(StateId id) const {
        if (m_dense) return id.value < m_parent_index.size() ? m_parent_index[id.value] : StateId{};
        auto it = m_parent_of.find(id);
        return it == m_parent_of.end() ? StateId{} : it->second;
    }
    bool is_compound(StateId id) const {
        const State* state = find_state(id);
        return state && state->kind == StateKind::Compound;
    }
    bool eventless_step_can_select() const;
    // common_ancestor of `first` followed by `others`.
    std::optional<StateId> common_ancestor_of(StateId first, std::span<const StateId> others) const;

    ExecError no_engine() const;
    std::vector<std::string> active_names() const;
    std::expected<void, ExecError> apply_effects(ActionEffects effects);
    std::expected<void, ExecError> run_foreach(const Action::Foreach& foreach);
    std::expected<void, ExecError> run_cancel(const Action::Cancel& cancel);
    void cancel_sends(std::string_view sendid);

    // Data binding through the engine; true when the item failed to bind.
    bool bind_item(const DataItem& item, const std::map<std::string, std::string>& loaded);
    // Loads the `src` of each item; true when one could not be loaded.
    bool load_items(const std::vector<DataItem>& items, std::map<std::string, std::string>& loaded);
    void bind_state_data(StateId state);

    std::expected<void, ExecError> run_send(const Action::Send& send);
    std::expected<void, ExecError> local_send(const Action::Send& send);
    std::expected<void, ExecError> parent_send(const Action::Send& send);
    void child_send(const Action::Send& send, std::string_view invokeid);
    std::expected<void, ExecError> basichttp_send(const Action::Send& send);
    // The params evaluated into an Object, each failure a script error.
    std::expected<Value, ExecError> eval_params(const std::vector<Param>& params);

    std::optional<Chart> child_chart(const Invoke& invoke);
    bool take_invoke_budget();
    bool has_active_final() const;
    std::expected<void, ExecError> exit_all_states();

    Chart m_chart;
    std::deque<Event> m_internal_queue;
    std::deque<Event> m_external_queue;
    std::vector<std::string> m_log_lines;
    std::vector<PendingSend> m_delayed_sends;
    std::vector<StateId> m_taken_sources;
    std::vector<std::pair<StateId, std::uint64_t>> m_taken_transitions;
    std::vector<Event> m_outbox;
    std::unique_ptr<ChartClock> m_clock;
    std::shared_ptr<std::atomic<std::uint64_t>> m_invoke_budget;
    // The chart's tree, derived once at construction (the chart never
    // changes): the parent of every child of a compound or parallel state.
    // Charts from the reader number their states densely, and then the
    // lookups of every step go through vectors indexed by StateId value;
    // a hand-built chart with scattered ids uses the map.
    std::map<StateId, StateId> m_parent_of;
    bool m_dense = false;
    // Dense only. Points into m_chart's map nodes, which stay put when the
    // session is moved.
    std::vector<const State*> m_state_index;
    std::vector<StateId> m_parent_index;      // dense only; StateId{0}: none
    // Dense only: the state or one of its ancestors has an eventless
    // transition. Without such an active state the eventless step can
    // select nothing.
    std::vector<bool> m_eventless_reach;
    std::set<StateId> m_configuration;
    std::map<StateId, std::set<StateId>> m_history;
    std::set<StateId> m_completed_parallels;
    DataMap m_data;
    std::set<std::string> m_data_names;
    std::map<StateId, std::vector<InvokedSession>> m_invoked;
    std::unique_ptr<ScriptEngine> m_engine;
    std::uint64_t m_next_send_id = 0;
    EngineFactory m_engine_factory;
    std::set<StateId> m_bound_states;
    std::shared_ptr<ContentLoader> m_content_loader;
    std::shared_ptr<EventIo> m_event_io;
    std::uint64_t m_invoke_depth = 0;
};

}  // namespace statecharts
