// Executable content: blocks under the error rule, the ten actions, the
// effects of the actions that need no script engine, and the data
// conditions of the charts that run without one.
//
// Actions nest (If, Foreach, Block) and are run recursively; the reader
// bounds their nesting by its element-depth limit.

#include <cmath>
#include <limits>
#include <string>

#include "json/text.hpp"
#include "statecharts/expressions.hpp"
#include "statecharts/interpreter.hpp"

namespace statecharts {
namespace {

// An empty string, array or object counts as false here, so a list location can be tested for
// having elements. That differs from ECMAScript, where [] and {} are truthy.
bool is_truthy(const Value& value) {
    switch (value.kind()) {
    case ValueKind::Null: return false;
    case ValueKind::Bool: return *value.as_bool();
    case ValueKind::Number: {
        double n = *value.as_number();
        // NaN needs its own test because NaN != 0 is true.
        return n != 0 && !std::isnan(n);
    }
    case ValueKind::String: return !value.as_string()->empty();
    case ValueKind::Array: return !value.as_array()->empty();
    case ValueKind::Object: return !value.as_object()->empty();
    case ValueKind::Xml: return true;
    }
    return false;
}

// The whole location text is one map key; a dotted name is looked up as it stands and not walked
// as a path. Null means the name has no entry, which differs from an entry holding a null Value.
// The pointer refers into the map and lasts only as long as that entry.
const Value* find(const std::map<std::string, Value>& data, const std::string& location) {
    auto it = data.find(location);
    return it == data.end() ? nullptr : &it->second;
}

// The number comparison of LessThan and GreaterThan; none unless both sides
// are numbers.
std::optional<std::pair<double, double>> numbers(const std::map<std::string, Value>& data, const std::string& location,
                                                 const Value& literal) {
    // With none returned, LessThan and GreaterThan are both false for a missing or non-numeric
    // side. A false LessThan therefore does not imply greater or equal.
    const Value* stored = find(data, location);
    if (!stored || !stored->as_number() || !literal.as_number()) return std::nullopt;
    return std::pair{*stored->as_number(), *literal.as_number()};
}

// Sorts a send by its target: "#_internal" becomes an event for the internal queue, anything else
// a Send for the scheduler. Only the second form carries delay_ms. The send id is kept in the
// event itself in both cases.
ActionEffects send_effects(const Action::Send& send) {
    Event event;
    event.name = send.event;
    event.sendid = send.id;
    event.data = send.content;
    ActionEffects effects;
    if (send.target == "#_internal") {
        event.type = EventType::Internal;
        effects.event = std::move(event);
    } else {
        event.type = EventType::External;
        effects.send = ActionEffects::Send{std::move(event), send.id, send.delay_ms};
    }
    return effects;
}

// Flattens an engine error to text under the Script alternative. That alternative is the one
// run_block absorbs, so wrapping an error here decides that it ends a block and not the whole run.
ExecError script_error(const ScriptError& error) { return ExecError{ExecError::Script{error.display_text()}}; }

}  // namespace

// Evaluates the condition from the data map alone, recursing through And, Or and Not. Nothing is
// reported as an error: a missing location or an unsuitable type just gives a truth value.
bool Condition::eval_on_data(const std::map<std::string, Value>& data) const {
    return std::visit(
        [&](const auto& c) -> bool {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, True>) {
                return true;
            } else if constexpr (std::is_same_v<T, False>) {
                return false;
            } else if constexpr (std::is_same_v<T, Equals>) {
                const Value* stored = find(data, c.location);
                return stored && *stored == c.literal;
            } else if constexpr (std::is_same_v<T, NotEquals>) {
                const Value* stored = find(data, c.location);
                // A missing location counts as unequal, which keeps NotEquals the exact opposite
                // of Equals.
                return !stored || !(*stored == c.literal);
            } else if constexpr (std::is_same_v<T, LessThan>) {
                auto pair = numbers(data, c.location, c.literal);
                return pair && pair->first < pair->second;
            } else if constexpr (std::is_same_v<T, GreaterThan>) {
                auto pair = numbers(data, c.location, c.literal);
                return pair && pair->first > pair->second;
            } else if constexpr (std::is_same_v<T, Truthy>) {
                const Value* stored = find(data, c.location);
                return stored && is_truthy(*stored);
            } else if constexpr (std::is_same_v<T, Contains>) {
                // Both operands are locations, so the item sought is itself read from the data and
                // not taken as a literal.
                const Value* list = find(data, c.array_location);
                const Value* item = find(data, c.item_location);
                if (!list || !item || !list->as_array()) return false;
                for (const auto& element : *list->as_array())
                    if (element == *item) return true;
                return false;
            } else if constexpr (std::is_same_v<T, And>) {
                return c.left->eval_on_data(data) && c.right->eval_on_data(data);
            } else if constexpr (std::is_same_v<T, Or>) {
                return c.left->eval_on_data(data) || c.right->eval_on_data(data);
            } else if constexpr (std::is_same_v<T, Not>) {
                return !c.inner->eval_on_data(data);
            } else {
                return false;  // In and Script need a session
            }
        },
        v);
}

// AssignValue is the one action that writes to `data` directly; the others shown here only
// describe their effect, for the caller to carry out. Kinds without a branch, such as If or
// Foreach, give empty effects.
ActionEffects Action::to_effects(std::map<std::string, Value>& data) const {
    ActionEffects effects;
    if (auto* raise = std::get_if<Raise>(&v)) {
        Event event = Event::named(raise->event, EventType::Internal);
        event.data = raise->data;
        effects.event = std::move(event);
    } else if (auto* assign = std::get_if<AssignValue>(&v)) {
        data.insert_or_assign(assign->location, assign->value);
    } else if (auto* log = std::get_if<Log>(&v)) {
        effects.log_line = log->text;
    } else if (auto* send = std::get_if<Send>(&v)) {
        effects = send_effects(*send);
    } else if (auto* cancel = std::get_if<Cancel>(&v)) {
        effects.cancel_id = cancel->sendid;
    }
    return effects;
}

// Takes the effects by value so that their strings and events can be moved into the queues. Absent
// members are skipped, so empty effects change nothing.
std::expected<void, ExecError> ChartInterpreter::apply_effects(ActionEffects effects) {
    if (effects.event) m_internal_queue.push_back(std::move(*effects.event));
    if (effects.log_line) m_log_lines.push_back(std::move(*effects.log_line));
    if (effects.send) schedule_send(std::move(effects.send->event), std::move(effects.send->sendid), effects.send->delay_ms);
    if (effects.cancel_id) cancel_sends(*effects.cancel_id);
    return {};
}

// Applies the error rule. A script error skips the rest of this block, queues error.execution and
// is reported as success; any other error goes to the caller unchanged. If the second of three
// actions fails in a script, the first one's effects stay and the third never runs.
std::expected<void, ExecError> ChartInterpreter::run_block(const ActionList& block) {
    for (const auto& action : block) {
        auto result = run_action(action);
        if (result) continue;
        if (!std::holds_alternative<ExecError::Script>(result.error().v)) return result;
        raise_error_execution();
        return {};
    }
    return {};
}

// Runs one action and hands its error back without queuing an event for it in most branches,
// because the enclosing run_block does that. If and Foreach come back here for their contents.
std::expected<void, ExecError> ChartInterpreter::run_action(const Action& action) {
    return std::visit(
        [&](const auto& a) -> std::expected<void, ExecError> {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Action::Raise> || std::is_same_v<T, Action::AssignValue> ||
                          std::is_same_v<T, Action::Log>) {
                return apply_effects(action.to_effects(m_data));
            } else if constexpr (std::is_same_v<T, Action::Send>) {
                return run_send(a);
            } else if constexpr (std::is_same_v<T, Action::Cancel>) {
                return run_cancel(a);
            } else if constexpr (std::is_same_v<T, Action::If>) {
                for (const auto& branch : a.branches) {
                    // Conditions are tested in order and the first that holds ends the search, so
                    // later conditions are not evaluated. An error in a condition ends the If at
                    // once.
                    auto holds = eval_condition(branch.cond);
                    if (!holds) return std::unexpected(std::move(holds).error());
                    if (!*holds) continue;
                    // Inner actions go through run_action and not run_block, so a script error in
                    // a branch reaches the block around the If and stops that one too.
                    for (const auto& inner : branch.actions)
                        if (auto r = run_action(inner); !r) return r;
                    return {};
                }
                return {};
            } else if constexpr (std::is_same_v<T, Action::Foreach>) {
                return run_foreach(a);
            } else if constexpr (std::is_same_v<T, Action::Script>) {
                // The missing engine is not a Script error, so run_block passes it on to its
                // caller and does not turn it into error.execution.
                if (!m_engine) return std::unexpected(no_engine());
                if (auto r = m_engine->exec_script(a.text); !r) return std::unexpected(script_error(r.error()));
                return {};
            } else if constexpr (std::is_same_v<T, Action::Assign>) {
                if (!m_engine) return std::unexpected(no_engine());
                if (auto r = m_engine->assign(a.location, a.expr); !r) return std::unexpected(script_error(r.error()));
                return {};
            } else {
                // A nested Block has its own error scope: run_block absorbs a script error inside
                // it, and the actions after the Block still run.
                return run_block(a.actions);
            }
        },
        action.v);
}

// A non-empty sendidexpr takes precedence over the literal sendid and needs the engine.
std::expected<void, ExecError> ChartInterpreter::run_cancel(const Action::Cancel& cancel) {
    if (cancel.sendidexpr.empty()) {
        cancel_sends(cancel.sendid);
        return {};
    }
    if (!m_engine) return std::unexpected(no_engine());
    auto value = m_engine->eval_value(cancel.sendidexpr);
    if (!value) return std::unexpected(script_error(value.error()));
    // An expression that yields something other than a string, or an empty string, cancels nothing
    // and is no error.
    if (auto* sendid = value->as_string(); sendid && !sendid->empty()) cancel_sends(*sendid);
    return {};
}

std::expected<void, ExecError> ChartInterpreter::run_foreach(const Action::Foreach& foreach) {
    if (!m_engine) {
        const Value* array = find(m_data, foreach.array);
        // Without an engine, a missing or non-array location means zero rounds.
        if (!array || !array->as_array()) return {};
        const Value::Array elements = *array->as_array();  // the body may reassign the array
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // Item and index are ordinary data entries: they overwrite values of the same name and
            // keep those of the last round after the loop. For three elements the index ends as 2.
            m_data.insert_or_assign(foreach.item, elements[i]);
            if (foreach.index) m_data.insert_or_assign(*foreach.index, Value::number(static_cast<double>(i)));
            for (const auto& inner : foreach.body)
                if (auto r = run_action(inner); !r) return r;
        }
        return {};
    }

    // One expression does both the type check and the count: an array of three gives 3, a
    // non-array gives -1. A failed evaluation leaves `number` null, so both failures meet in the
    // test below.
    auto length = m_engine->eval_value("Array.isArray(" + foreach.array + ") ? (" + foreach.array + ").length : -1");
    const double* number = length ? length->as_number() : nullptr;
    if (!number || std::isnan(*number) || *number < 0) {
        raise_error_execution();
        return {};
    }
    // Converting a double of 2^64 or more to uint64_t is undefined behaviour, hence the clamp
    // before the cast.
    std::uint64_t count = *number >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                           : static_cast<std::uint64_t>(*number);
    // The count is fixed before the first round, but each element is read from the engine when its
    // turn comes. A change the body makes to a later element is therefore seen, unlike in the
    // branch above, which iterates over a copy.
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string digits = std::to_string(i);
        // The parentheses keep an array expression with operators together: for `a || b` and i = 2
        // the text is `(a || b)[2]`, where without them the index would bind to b alone.
        if (auto r = m_engine->assign(foreach.item, "(" + foreach.array + ")[" + digits + "]"); !r)
            return std::unexpected(script_error(r.error()));
        if (foreach.index)
            if (auto r = m_engine->assign(*foreach.index, digits); !r) return std::unexpected(script_error(r.error()));
        for (const auto& inner : foreach.body)
            if (auto r = run_action(inner); !r) return r;
    }
    return {};
}

}  // namespace statecharts
