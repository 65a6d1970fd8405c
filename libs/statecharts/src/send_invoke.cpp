// How a session communicates: the routes of a send (itself, its parent, its
// invoked children, a "basichttp" event I/O processor), delayed sends and
// their cancellation, the invocation of child sessions on state entry, the
// stepping of those children and the routing of what they produce.
//
// Children are full sessions owned by their parent and stepped inside the
// parent's macrosteps on the same thread. A session tree nests at most
// k_max_invoke_depth deep and shares one budget of k_invoke_budget
// invocations, so a chart that invokes itself cannot grow without bound.

#include <algorithm>
#include <limits>
#include <string>

#include "json/text.hpp"
#include "statecharts/expressions.hpp"
#include "statecharts/interpreter.hpp"
#include "statecharts/lint.hpp"
#include "statecharts/scxml.hpp"

namespace statecharts {
namespace {

// The W3C SCXML namespace, which also names the SCXML invoke type.
constexpr std::string_view k_scxml_namespace = "http://www.w3.org/TR/scxml";

// Compares b with the room left above a, so the wrapping sum is never formed. With a five below
// the maximum and b = 10, 10 > 5 holds and the result is the maximum; a plain sum would wrap to 4,
// a due time long past, and the send would go out at once.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

ExecError script_error(const ScriptError& error) { return ExecError{ExecError::Script{error.display_text()}}; }

// Grows by one with each level of nesting; exit_all_states uses it only to order states, so just
// the comparison between two depths matters.
int state_depth(const ChartInterpreter& session, StateId id) {
    return static_cast<int>(session.ancestors_of(id).size());
}

}  // namespace

// A zero delay makes the due time equal to now, so the event skips the delayed list and joins the
// external queue directly. Such an event can no longer be cancelled.
void ChartInterpreter::schedule_send(Event event, std::string sendid, std::uint64_t delay_ms) {
    std::uint64_t due = saturating_add(m_clock->now_ms(), delay_ms);
    if (m_clock->now_ms() < due) {
        // The closing flag is false for a send that stays in this session and true for one that
        // parent_send has delayed.
        m_delayed_sends.push_back(PendingSend{std::move(event), std::move(sendid), due, false});
        return;
    }
    m_external_queue.push_back(std::move(event));
}

// Removes each pending send with this id, parent-bound ones included, since both kinds share the
// list. An id that matches nothing is not an error.
void ChartInterpreter::cancel_sends(std::string_view sendid) {
    std::erase_if(m_delayed_sends, [&](const PendingSend& pending) { return pending.sendid == sendid; });
}

// Needs m_engine to be set; local_send and parent_send test it first. The first expression that
// fails discards the whole object, and when a name occurs twice the later value wins.
std::expected<Value, ExecError> ChartInterpreter::eval_params(const std::vector<Param>& params) {
    Value::Object object;
    for (const auto& param : params) {
        auto value = m_engine->eval_value(param.expr);
        if (!value) return std::unexpected(script_error(value.error()));
        object.insert_or_assign(param.name, std::move(*value));
    }
    return Value::object(std::move(object));
}

std::expected<void, ExecError> ChartInterpreter::run_send(const Action::Send& send) {
    std::string_view type = json::trim_unicode(send.type);
    // A "basichttp" send without an event I/O processor is not refused: it passes the type test
    // below and is routed by its target like an ordinary send.
    const bool basichttp = type == "basichttp" || type.find("BasicHTTPEventProcessor") != std::string_view::npos;
    if (basichttp && m_event_io) return basichttp_send(send);
    // An unsupported type such as "foo" becomes an error event in this session while the call
    // itself succeeds, unlike the unresolvable target at the end, which is returned as an error.
    if (!(type.empty() || type == "scxml" || type.find("://") != std::string_view::npos || basichttp)) {
        raise_error_execution();
        return {};
    }

    const std::string& target = send.target;
    const bool hash = target.starts_with("#_");
    // "#_internal" has to be recognised here, and "#_parent" just below, before the general "#_"
    // case, which would take them for children with the ids "internal" and "parent".
    if (target.empty() || target == "#_internal" || (!hash && target.find("://") != std::string::npos))
        return local_send(send);
    if (target == "#_parent") return parent_send(send);
    if (hash) {
        // Dropping the two-character prefix leaves the invoke id, so "#_player" addresses the
        // child "player".
        child_send(send, std::string_view(target).substr(2));
        return {};
    }
    return std::unexpected(ExecError{ExecError::Script{"unresolvable <send> target: " + target}});
}

std::expected<void, ExecError> ChartInterpreter::local_send(const Action::Send& send) {
    // With nothing to evaluate, the send goes through the ordinary effects path, which is why a
    // plain send works in a session that has no script engine.
    if (send.params.empty() && send.idlocation.empty() && send.eventexpr.empty() && send.delayexpr.empty())
        return apply_effects(Action{send}.to_effects(m_data));
    if (!m_engine) return std::unexpected(no_engine());

    std::string sendid = send.id;
    // An id is generated only when the chart asks to have it stored and gives none itself; an
    // explicit id is stored as it stands.
    if (!send.idlocation.empty() && sendid.empty()) sendid = "sendid_" + std::to_string(++m_next_send_id);

    std::string name = send.event;
    if (!send.eventexpr.empty()) {
        auto value = m_engine->eval_value(send.eventexpr);
        if (!value) return std::unexpected(script_error(value.error()));
        // A result that is not a string leaves the static event name in place.
        if (auto* text = value->as_string()) name = *text;
    }
    std::uint64_t delay_ms = send.delay_ms;
    if (!send.delayexpr.empty()) {
        auto value = m_engine->eval_value(send.delayexpr);
        if (!value) return std::unexpected(script_error(value.error()));
        // Text that does not parse as a delay counts as 0, so the event is queued without waiting.
        if (auto* text = value->as_string()) delay_ms = parse_delay_ms(*text).value_or(0);
    }
    // The id is stored before the params are evaluated, so a param expression can already read it.
    // It is quoted because assign takes expression text, not a value.
    if (!send.idlocation.empty())
        if (auto r = m_engine->assign(send.idlocation, json_quote(sendid)); !r)
            return std::unexpected(script_error(r.error()));
    Value data = send.content;
    if (!send.params.empty()) {
        auto object = eval_params(send.params);
        if (!object) return std::unexpected(std::move(object).error());
        data = std::move(*object);
    }

    Event event = Event::named(std::move(name), EventType::External);
    event.sendid = sendid;
    event.data = std::move(data);
    if (send.target == "#_internal") {
        event.type = EventType::Internal;
        m_internal_queue.push_back(std::move(event));
        return {};
    }
    schedule_send(std::move(event), std::move(sendid), delay_ms);
    return {};
}

// Leaves the event in this session's outbox. The parent collects it in run_invoked_sessions,
// stamps it with the invoke id and runs the matching finalize block before queueing it.
std::expected<void, ExecError> ChartInterpreter::parent_send(const Action::Send& send) {
    Value data = send.content;
    if (!send.params.empty()) {
        if (!m_engine) return std::unexpected(no_engine());
        auto object = eval_params(send.params);
        if (!object) return std::unexpected(std::move(object).error());
        data = std::move(*object);
    }
    Event event = Event::named(send.event, EventType::External);
    event.sendid = send.id;
    event.data = std::move(data);
    // The delayed event waits in the child's own list, so the child can still cancel it, and it is
    // dropped if the child finishes first.
    if (send.delay_ms > 0) {
        std::uint64_t due = saturating_add(m_clock->now_ms(), send.delay_ms);
        m_delayed_sends.push_back(PendingSend{std::move(event), send.id, due, true});
        return {};
    }
    m_outbox.push_back(std::move(event));
    return {};
}

// Looks through the sessions of all invoking states without stopping at the first match, so
// children that share an id each receive the event. The event is therefore not moved from inside
// the loop.
void ChartInterpreter::child_send(const Action::Send& send, std::string_view invokeid) {
    Event event = Event::named(send.event, EventType::External);
    event.sendid = send.id;
    event.data = send.content;
    bool delivered = false;
    for (auto& [state, sessions] : m_invoked) {
        for (auto& invoked : sessions) {
            if (invoked.invokeid != invokeid) continue;
            invoked.session->enqueue_external(event);
            delivered = true;
        }
    }
    if (!delivered) raise_error_communication();
}

// Called only when m_event_io is set, which run_send checks. Failed expressions are returned as
// errors, while a missing target or a failed exchange becomes a communication error event and the
// call succeeds.
std::expected<void, ExecError> ChartInterpreter::basichttp_send(const Action::Send& send) {
    BasicHttpRequest request;
    request.target = send.target;
    if (request.target.empty() && !send.targetexpr.empty()) {
        if (!m_engine) return std::unexpected(no_engine());
        auto value = m_engine->eval_value(send.targetexpr);
        if (!value) return std::unexpected(script_error(value.error()));
        if (auto* text = value->as_string()) request.target = *text;
    }
    // Also reached when targetexpr gave something other than a string.
    if (request.target.empty()) {
        raise_error_communication();
        return {};
    }
    request.event = send.event;
    if (!send.eventexpr.empty()) {
        if (!m_engine) return std::unexpected(no_engine());
        auto value = m_engine->eval_value(send.eventexpr);
        if (!value) return std::unexpected(script_error(value.error()));
        request.event = value->to_text();
    }
    for (const auto& param : send.params) {
        if (!m_engine) return std::unexpected(no_engine());
        auto value = m_engine->eval_value(param.expr);
        if (!value) return std::unexpected(script_error(value.error()));
        // Params are appended in document order, so repeated names are all kept, whereas
        // eval_params would keep only the last.
        request.params.emplace_back(param.name, value->to_text());
    }
    if (!send.content.is_null()) request.content = send.content.to_text();

    auto reply = m_event_io->send("session-" + m_chart.name, request);
    if (!reply) {
        raise_error_communication();
        return {};
    }
    // The reply has two layers: the outer one says whether the exchange worked, the inner one
    // whether it brought an event back. An empty inner layer is a normal outcome.
    if (*reply) {
        Event event = Event::named((*reply)->name, EventType::External);
        event.raw = (*reply)->raw;
        event.data = (*reply)->data;
        m_external_queue.push_back(std::move(event));
    }
    return {};
}

// A failed exchange reloads left with the current count, and the loop then tests it for zero
// again. The count thus never drops below zero, where an unconditional decrement would wrap to a
// huge budget.
bool ChartInterpreter::take_invoke_budget() {
    std::uint64_t left = m_invoke_budget->load();
    while (left > 0)
        if (m_invoke_budget->compare_exchange_weak(left, left - 1)) return true;
    return false;
}

std::optional<Chart> ChartInterpreter::child_chart(const Invoke& invoke) {
    // Returns a copy, so start_invoke can write params into the data items without altering the
    // chart held by the invoke.
    if (invoke.chart) return **invoke.chart;

    // The document text, evaluated or fetched; failures to evaluate are
    // execution errors, unusable documents communication errors.
    std::optional<std::string> document;
    std::optional<std::string> location;
    if (!invoke.content_expr.empty() || !invoke.srcexpr.empty()) {
        if (!m_engine) {
            raise_error_execution();
            return std::nullopt;
        }
        // content_expr takes precedence over srcexpr. Its string is the document itself, while the
        // string from srcexpr is a location still to be loaded.
        auto value = m_engine->eval_value(invoke.content_expr.empty() ? invoke.srcexpr : invoke.content_expr);
        if (!value || !value->as_string()) {
            raise_error_execution();
            return std::nullopt;
        }
        if (invoke.content_expr.empty()) location = *value->as_string();
        else document = *value->as_string();
    } else if (!invoke.src.empty()) {
        location = invoke.src;
    } else {
        return std::nullopt;
    }

    if (location) {
        if (m_content_loader) {
            auto loaded = m_content_loader->load(*location);
            if (loaded && *loaded) document = std::move(**loaded);
        }
        // A missing loader, a failed load and an empty result all end up here and raise the same
        // event.
        if (!document) {
            raise_error_communication();
            return std::nullopt;
        }
    }
    auto chart = parse_scxml(*document);
    if (!chart || !lint_chart(*chart, k_child_lint_limits).ok) {
        raise_error_communication();
        return std::nullopt;
    }
    return std::move(*chart);
}

// Problems with single invocations become error events and the call still succeeds, so the state
// stays entered with whichever children did start.
std::expected<void, ExecError> ChartInterpreter::start_invoke(StateId id, const std::vector<Invoke>& invokes) {
    if (invokes.empty()) return {};
    if (m_invoke_depth >= k_max_invoke_depth) {
        raise_error_execution();
        return {};
    }
    const State* state = find_state(id);
    std::vector<InvokedSession> started;
    for (std::size_t k = 0; k < invokes.size(); ++k) {
        const Invoke& invoke = invokes[k];
        std::string_view type = invoke.type;
        while (type.ends_with('/')) type.remove_suffix(1);
        if (type != "scxml" && type != k_scxml_namespace) continue;
        // The unit is taken before the chart is loaded, so an invocation that fails later has
        // still used one. Running out ends the loop, but children already started are kept.
        if (!take_invoke_budget()) {
            raise_error_execution();
            break;
        }
        auto chart = child_chart(invoke);
        if (!chart) continue;

        if (m_engine && !invoke.params.empty()) {
            bool failed = false;
            for (const auto& param : invoke.params) {
                auto value = m_engine->eval_value(param.expr);
                if (!value) {
                    failed = true;
                    break;
                }
                // The param is evaluated in the parent and written as JSON text over the child's
                // initial expression. A name that matches no data item of the child has no effect.
                auto item = std::find_if(chart->data_items.begin(), chart->data_items.end(),
                                         [&](const DataItem& d) { return d.id == param.name; });
                if (item != chart->data_items.end()) item->expr = value->to_json_text();
            }
            if (failed) {
                raise_error_execution();
                continue;
            }
        }

        std::unique_ptr<ScriptEngine> engine;
        // Must come before the next line, which moves the chart away along with its datamodel.
        if (m_engine_factory) engine = m_engine_factory(chart->datamodel);
        auto child = std::make_unique<ChartInterpreter>(std::move(*chart));
        child->m_engine = std::move(engine);
        child->m_engine_factory = m_engine_factory;
        child->m_content_loader = m_content_loader;
        child->m_event_io = m_event_io;
        child->m_invoke_budget = m_invoke_budget;
        child->m_invoke_depth = m_invoke_depth + 1;
        // The engine, loader, budget and depth are all set by now because starting enters the
        // child's initial states, which may themselves invoke sessions.
        if (!child->start()) {
            raise_error_execution();
            continue;
        }

        std::string invokeid = invoke.id;
        if (invokeid.empty()) {
            std::string owner = state && state->name ? *state->name : "state" + std::to_string(id.value);
            // k is the position in the invoke list, counting skipped entries: the first invoke of
            // state "s1" gets "s1.0", the second of an unnamed state 7 gets "state7.1".
            invokeid = owner + "." + std::to_string(k);
        }
        if (m_engine && !invoke.idlocation.empty())
            if (!m_engine->assign(invoke.idlocation, json_quote(invokeid))) raise_error_execution();
        started.push_back(InvokedSession{std::move(invokeid), invoke.finalize, std::move(child), false, invoke.autoforward});
    }
    if (!started.empty()) m_invoked.insert_or_assign(id, std::move(started));
    return {};
}

bool ChartInterpreter::has_active_final() const {
    return std::any_of(m_configuration.begin(), m_configuration.end(), [&](StateId id) {
        const State* state = find_state(id);
        return state && state->kind == StateKind::Final;
    });
}

std::expected<void, ExecError> ChartInterpreter::exit_all_states() {
    // Works on a snapshot, so the loop does not depend on a configuration that changes as states
    // are exited.
    std::vector<StateId> order(m_configuration.begin(), m_configuration.end());
    std::vector<int> depth;
    depth.reserve(order.size());
    for (StateId id : order) depth.push_back(state_depth(*this, id));
    std::vector<std::size_t> index(order.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    // Deepest first; ascending ids among equals (the list is ascending).
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
    for (std::size_t i : index)
        if (auto r = exit_state(order[i]); !r) return r;
    return {};
}

// Steps all children first and only collects their output; the parent's queues are touched after
// the loop. Those then receive the failures, the routed events and the completion events, in that
// order.
std::expected<void, ExecError> ChartInterpreter::run_invoked_sessions() {
    if (m_invoked.empty()) return {};
    struct Routed {
        Event event;
        ActionList finalize;
    };
    std::vector<Routed> routed;
    std::vector<std::string> finished;
    std::size_t failures = 0;
    for (auto& [state, sessions] : m_invoked) {
        for (auto& invoked : sessions) {
            ChartInterpreter& child = *invoked.session;
            if (!child.run_macrosteps()) {
                ++failures;
                continue;
            }
            // The done flag makes sure completion is announced once. The exit runs before the
            // outbox is read, so events the child sends to its parent while exiting are still
            // routed.
            if (!invoked.done && child.has_active_final()) {
                invoked.done = true;
                if (!child.exit_all_states()) ++failures;
                child.m_delayed_sends.clear();
                finished.push_back(invoked.invokeid);
            }
            for (auto& event : child.m_outbox) {
                if (event.invokeid.empty()) event.invokeid = invoked.invokeid;
                routed.push_back(Routed{std::move(event), invoked.finalize});
            }
            child.m_outbox.clear();
        }
    }

    for (std::size_t i = 0; i < failures; ++i) raise_error_execution();
    for (auto& [event, finalize] : routed) {
        if (!finalize.empty()) {
            // The event has to be visible to the engine before the finalize block runs, because
            // that block may read its data.
            if (m_engine) (void)m_engine->set_event(event_to_json(event));
            if (auto r = run_block(finalize); !r) return r;
        }
        m_external_queue.push_back(std::move(event));
    }
    // Queued after all routed events, so the parent sees a child's last messages before, for
    // example, "done.invoke.s1.0".
    for (auto& invokeid : finished) {
        Event event = Event::named("done.invoke." + invokeid, EventType::External);
        event.invokeid = invokeid;
        m_external_queue.push_back(std::move(event));
    }
    return {};
}

void ChartInterpreter::autoforward_event(const Event& event) {
    for (auto& [state, sessions] : m_invoked)
        for (auto& invoked : sessions)
            if (invoked.autoforward) invoked.session->enqueue_external(event);
}

}  // namespace statecharts
