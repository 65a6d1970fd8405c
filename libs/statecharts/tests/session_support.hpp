/*
 * Takes a test from SCXML text to a ChartInterpreter and turns the session's state back into plain
 * strings to compare. chart_of() parses the text, and started() and with_fake() build a session on
 * the result, though only started() also starts it. From there fire() pushes one external event
 * through, while active() and queue_names() read the outcome. A bad document or unknown state name
 * is recorded as a test failure without stopping the test, so the helpers still return a default
 * value. FakeEngine is owned by the session, and the test steers it through a plain pointer.
 */
#pragma once
// Helpers for the interpreter tests: sessions from documents, state lookup
// by name, and a scriptable fake of the script-engine interface (the
// product installs no engine; the engine paths are tested through this).

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "statecharts/interpreter.hpp"
#include "statecharts/scxml.hpp"

namespace statecharts::testing {

inline Chart chart_of(std::string_view document) {
    auto chart = parse_scxml(document);
    if (!chart) {
        ADD_FAILURE() << chart.error().debug_text();
        return Chart{};
    }
    return std::move(*chart);
}

inline StateId id_of(const Chart& chart, std::string_view name) {
    // States without a name are skipped, and if two share a name the first in iteration order
    // wins.
    for (const auto& [id, state] : chart.states)
        if (state.name && *state.name == name) return id;
    ADD_FAILURE() << "no state named " << name;
    return StateId{};
}

// The names of the active states, in StateId order.
inline std::vector<std::string> active(const ChartInterpreter& session) {
    std::vector<std::string> names;
    for (StateId id : session.configuration()) {
        const State* state = session.chart().state(id);
        // A state without a name appears as "#" and its id, for example "#7", so the list keeps
        // one entry for each active state.
        names.push_back(state && state->name ? *state->name : "#" + std::to_string(id.value));
    }
    return names;
}

// A started session of the document; start must succeed.
inline std::unique_ptr<ChartInterpreter> started(std::string_view document) {
    auto session = std::make_unique<ChartInterpreter>(chart_of(document));
    auto result = session->start();
    // The message after << is evaluated only when the check fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(result) << result.error().debug_text();
    return session;
}

inline std::expected<std::uint64_t, ExecError> fire(ChartInterpreter& session, std::string_view name) {
    session.enqueue_external(Event::named(std::string(name), EventType::External));
    // The result is passed on so that the caller can assert on it; an interpreter error is not
    // reported here.
    return session.run_macrosteps();
}

// Reads the queue without removing anything, so a test can go on to check the events themselves.
inline std::vector<std::string> queue_names(const std::deque<Event>& queue) {
    std::vector<std::string> names;
    for (const auto& event : queue) names.push_back(event.name);
    return names;
}

inline Action log_action(std::string text) { return Action{Action::Log{std::move(text)}}; }
inline Action script_action(std::string text) { return Action{Action::Script{std::move(text)}}; }

// Answers from tables; anything not in a table fails. Records every call
// as "operation(arguments)".
class FakeEngine final : public ScriptEngine {
public:
    std::map<std::string, Value> values;    // eval_value answers
    std::map<std::string, bool> bools;      // eval_bool answers
    std::set<std::string> failing_scripts;  // exec_script fails for these
    // Makes every assign() fail; the call is still recorded first.
    bool fail_assign = false;
    // Kept in call order. set_event(), set_configuration() and register_io_processor() add no
    // entry.
    std::vector<std::string> calls;

    ScriptResult<void> bind_data(std::string_view id, const std::optional<std::string>& expr) override {
        // A missing expression is recorded as "-", as in "bind_data(x,-)".
        calls.push_back("bind_data(" + std::string(id) + "," + expr.value_or("-") + ")");
        return {};
    }
    ScriptResult<void> bind_data_content(std::string_view id, std::string_view content) override {
        calls.push_back("bind_data_content(" + std::string(id) + "," + std::string(content) + ")");
        return {};
    }
    ScriptResult<void> init_session(std::string_view session_id, std::string_view name) override {
        calls.push_back("init_session(" + std::string(session_id) + "," + std::string(name) + ")");
        return {};
    }
    ScriptResult<void> set_event(std::string_view json) override {
        // Only the latest event is kept; each call overwrites the one before.
        last_event = std::string(json);
        return {};
    }
    ScriptResult<void> set_configuration(const std::vector<std::string>&) override { return {}; }
    ScriptResult<void> register_io_processor(std::string_view, std::string_view) override { return {}; }
    ScriptResult<bool> eval_bool(std::string_view expr) override {
        // Recorded before the lookup, so an evaluation that fails also shows up in `calls`.
        calls.push_back("eval_bool(" + std::string(expr) + ")");
        auto it = bools.find(std::string(expr));
        if (it == bools.end()) return std::unexpected(ScriptError{ScriptError::EvalFailed{"no answer"}});
        return it->second;
    }
    ScriptResult<Value> eval_value(std::string_view expr) override {
        calls.push_back("eval_value(" + std::string(expr) + ")");
        auto it = values.find(std::string(expr));
        // The error carries the expression itself, so a failing test shows which entry is missing
        // from `values`.
        if (it == values.end()) return std::unexpected(ScriptError{ScriptError::UnboundVariable{std::string(expr)}});
        return it->second;
    }
    ScriptResult<void> assign(std::string_view location, std::string_view expr) override {
        calls.push_back("assign(" + std::string(location) + "," + std::string(expr) + ")");
        if (fail_assign) return std::unexpected(ScriptError{ScriptError::EvalFailed{"assign refused"}});
        return {};
    }
    ScriptResult<void> exec_script(std::string_view script) override {
        calls.push_back("exec_script(" + std::string(script) + ")");
        // Scripts succeed unless listed, the reverse of the two eval functions, which fail unless
        // they find an answer.
        if (failing_scripts.contains(std::string(script)))
            return std::unexpected(ScriptError{ScriptError::EvalFailed{"script threw"}});
        return {};
    }

    std::string last_event;
};

// A session of `document` with a fake engine installed; `engine` points at
// it for the test to arrange and inspect.
inline ChartInterpreter with_fake(std::string_view document, FakeEngine*& engine) {
    auto fake = std::make_unique<FakeEngine>();
    // The pointer must be taken before the move empties `fake`. It is valid only while the
    // returned session, which owns the engine, is alive.
    engine = fake.get();
    return ChartInterpreter::with_engine(chart_of(document), std::move(fake));
}

}  // namespace statecharts::testing
