// The session as a whole: construction, start with early data binding, the
// external queue, and the platform error events. Stepping is in
// macrostep.cpp, executable content in executable_content.cpp, state entry
// in state_entry.cpp, sends and invocations in send_invoke.cpp.

#include "statecharts/interpreter.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "json/text.hpp"
#include "statecharts/expressions.hpp"

namespace statecharts {

// Derives lookup tables from the chart once, so they describe its states as they are at
// construction and do not follow later changes to them.
ChartInterpreter::ChartInterpreter(Chart chart)
    : m_chart(std::move(chart)),
      m_clock(std::make_unique<ManualClock>(0)),
      m_invoke_budget(std::make_shared<std::atomic<std::uint64_t>>(k_invoke_budget)) {
    for (const auto& [id, state] : m_chart.states)
        if (state.kind == StateKind::Compound || state.kind == StateKind::Parallel)
            for (StateId child : state.children) m_parent_of.insert_or_assign(child, id);

    const std::size_t span = m_chart.next_state_id().value;
    // Tables indexed by state id are built only if the ids are not too sparse. Ten states allow a
    // span of up to 4 * 10 + 64 = 104 entries; the constant 64 lets small charts qualify easily.
    m_dense = span <= 4 * m_chart.states.size() + 64;
    if (m_dense) {
        m_state_index.assign(span, nullptr);
        // Holds pointers into m_chart.states, so a state must not be removed while the table is in
        // use. The index is unchecked and relies on each id being below next_state_id().
        for (const auto& [id, state] : m_chart.states) m_state_index[id.value] = &state;
        m_parent_index.assign(span, StateId{});
        for (const auto& [child, parent] : m_parent_of)
            if (child.value < span) m_parent_index[child.value] = parent;
        m_eventless_reach.assign(span, false);
        for (const auto& [id, state] : m_chart.states) {
            // Only these three kinds are asked for transitions; an eventless transition is one
            // whose event is absent.
            bool offers = state.kind == StateKind::Atomic || state.kind == StateKind::Compound ||
                          state.kind == StateKind::Parallel;
            bool eventless = offers && std::any_of(state.transitions.begin(), state.transitions.end(),
                                                   [](const Transition& t) { return !t.event; });
            if (!eventless) continue;
            m_eventless_reach[id.value] = true;
            // Every state below it can reach it.
            std::vector<StateId> below;
            collect_descendants(id, below);
            for (StateId d : below)
                if (d.value < span) m_eventless_reach[d.value] = true;
        }
    }
    // Copied and not moved, so the chart keeps its initial data while the session changes its own.
    m_data = m_chart.data_values;
    m_data_names = m_chart.data_names;
}

// The engine must be in place before start(), which binds data and runs the chart's scripts only
// if it finds one.
ChartInterpreter ChartInterpreter::with_engine(Chart chart, std::unique_ptr<ScriptEngine> engine) {
    ChartInterpreter session(std::move(chart));
    session.m_engine = std::move(engine);
    return session;
}

ChartInterpreter::ChartInterpreter(ChartInterpreter&&) noexcept = default;
ChartInterpreter& ChartInterpreter::operator=(ChartInterpreter&&) noexcept = default;
ChartInterpreter::~ChartInterpreter() = default;

void ChartInterpreter::enqueue_external(Event event) { m_external_queue.push_back(std::move(event)); }

void ChartInterpreter::discard_queued_events() {
    m_internal_queue.clear();
    m_external_queue.clear();
}

// The event goes to the back of the internal queue, so internal events already waiting are handled
// first.
void ChartInterpreter::raise_error_execution() {
    m_internal_queue.push_back(Event::named("error.execution", EventType::Platform));
}

void ChartInterpreter::raise_error_communication() {
    m_internal_queue.push_back(Event::named("error.communication", EventType::Platform));
}

// A cheap filter ahead of eventless selection. False means no active state has an eventless
// transition on itself or an ancestor; true only means there may be one, as conditions are not
// evaluated. Without the dense tables the answer is always true.
bool ChartInterpreter::eventless_step_can_select() const {
    if (!m_dense) return true;
    return std::any_of(m_configuration.begin(), m_configuration.end(), [&](StateId id) {
        return id.value < m_eventless_reach.size() && m_eventless_reach[id.value];
    });
}

ExecError ChartInterpreter::no_engine() const { return ExecError{ExecError::NoScriptEngine{m_chart.datamodel}}; }

// Names follow the order of m_configuration. States without a name are left out, so the result can
// be shorter than the configuration.
std::vector<std::string> ChartInterpreter::active_names() const {
    std::vector<std::string> names;
    names.reserve(m_configuration.size());
    for (StateId id : m_configuration)
        if (const State* state = find_state(id); state && state->name) names.push_back(*state->name);
    return names;
}

// Fetches the text of each item that has a src and returns true if any could not be had, which
// without a loader means every one. A failed item simply has no entry in `loaded`, and the
// remaining items are still tried.
bool ChartInterpreter::load_items(const std::vector<DataItem>& items, std::map<std::string, std::string>& loaded) {
    bool failed = false;
    for (const auto& item : items) {
        if (!item.src) continue;
        std::optional<std::string> text;
        if (m_content_loader) {
            auto result = m_content_loader->load(*item.src);
            // Two levels are checked: the load itself may fail, or succeed without yielding a
            // text.
            if (result && *result) text = std::move(**result);
        }
        if (text) loaded.insert_or_assign(item.id, std::move(*text));
        else failed = true;
    }
    return failed;
}

// Returns true on failure, like load_items. Inline content comes first, then src, then expr. It
// uses m_engine unchecked, so call it only in a session with an engine.
bool ChartInterpreter::bind_item(const DataItem& item, const std::map<std::string, std::string>& loaded) {
    ScriptResult<void> bound;
    if (item.content) {
        bound = m_engine->bind_data_content(item.id, *item.content);
    } else if (item.src) {
        auto it = loaded.find(item.id);
        const bool ecmascript = m_chart.datamodel == "ecmascript";
        if (it == loaded.end()) {
            // The failed load was already counted by load_items, so here the name is only
            // declared.
            bound = m_engine->bind_data(item.id, std::nullopt);
        } else if (auto trimmed = json::trim_unicode(it->second); ecmascript && trimmed.starts_with("<")) {
            bound = m_engine->bind_data_content(item.id, trimmed);
        } else {
            // For ecmascript the text must become an expression: `{"a":1}` is kept as it is, while
            // plain words become a quoted string. Other data models get the loaded text unchanged.
            bound = m_engine->bind_data(item.id, ecmascript ? content_to_expr_text(it->second) : it->second);
        }
    } else {
        bound = m_engine->bind_data(item.id, item.expr);
    }
    if (bound) return false;
    // Declared without a value so later reads find the name.
    (void)m_engine->bind_data(item.id, std::nullopt);
    return true;
}

// With an engine, the order is: load sources, open the session, register the processor, bind data,
// run scripts. Only then are states entered, so their content finds the data bound. A failed
// session or registration aborts the start, while failed data or scripts only lead to an error
// event.
std::expected<void, ExecError> ChartInterpreter::start() {
    if (m_engine) {
        const std::string session_id = "session-" + m_chart.name;
        std::vector<DataItem> items = m_chart.data_items;
        // With late binding, the items belonging to states are left out here and only the chart's
        // own are bound.
        if (m_chart.binding != "late")
            for (const auto& [id, state_items] : m_chart.state_data)
                items.insert(items.end(), state_items.begin(), state_items.end());

        std::map<std::string, std::string> loaded;
        bool failed = load_items(items, loaded);
        std::optional<std::string> location;
        if (m_event_io) location = m_event_io->location_for(session_id);
        if (auto r = m_engine->init_session(session_id, m_chart.name); !r)
            return std::unexpected(ExecError{ExecError::Script{r.error().display_text()}});
        if (location)
            if (auto r = m_engine->register_io_processor("basichttp", *location); !r)
                return std::unexpected(ExecError{ExecError::Script{r.error().display_text()}});
        // bind_item stands left of the || on purpose: the other way round, the first failure would
        // short-circuit and leave all later items undeclared.
        for (const auto& item : items) failed = bind_item(item, loaded) || failed;
        for (const auto& script : m_chart.scripts) {
            // A failing script stops the ones after it, whereas a failing data item does not stop
            // other items.
            if (!m_engine->exec_script(script)) {
                failed = true;
                break;
            }
        }
        // However many items or scripts failed, one event is queued, and it is queued before the
        // initial states are entered, so it precedes events raised by their onentry.
        if (failed) raise_error_execution();
    }

    std::vector<StateId> initials{m_chart.initial};
    initials.insert(initials.end(), m_chart.further_initials.begin(), m_chart.further_initials.end());
    if (auto r = enter_targets(std::nullopt, initials); !r) return r;
    raise_completion_events();
    if (auto r = run_macrosteps(); !r) return std::unexpected(std::move(r).error());
    return {};
}

}  // namespace statecharts
