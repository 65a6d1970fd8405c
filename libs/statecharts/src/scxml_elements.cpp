// The element readers: for each SCXML element, the attributes it reads,
// their defaults and checks, and the record it builds. They work on the
// reader's stacks and frames; scxml_parse.cpp decides when each is called.

#include <string>
#include <utility>

#include "json/text.hpp"
#include "scxml_reader.hpp"
#include "text_util.hpp"

namespace statecharts::detail {
namespace {

// Keeps a missing attribute apart from an empty one and copies the text, so the record does not
// depend on the attribute's storage.
std::optional<std::string> to_text(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return std::string(*value);
}

// One Param per namelist entry, name and expression both the entry.
void append_namelist(std::vector<Param>& params, std::string_view namelist) {
    for (auto name : split_words(namelist)) params.push_back(Param{std::string(name), std::string(name)});
}

}  // namespace

// Of a repeated attribute the first one counts here, while last_attribute takes the last. The
// readers differ in which of the two they use, so exchanging them changes how repeated attributes
// are read.
std::optional<std::string_view> first_attribute(std::span<const XmlAttribute> attributes, std::string_view name) {
    for (const auto& attribute : attributes)
        if (attribute.name == name) return attribute.value;
    return std::nullopt;
}

std::optional<std::string_view> last_attribute(std::span<const XmlAttribute> attributes, std::string_view name) {
    std::optional<std::string_view> found;
    for (const auto& attribute : attributes)
        if (attribute.name == name) found = attribute.value;
    return found;
}

// Adds a frame for the new state and links it to its parent. Numbers start at 1 while frame
// indices start at 0: for the third state, m_id_map holds 3, and the parent's children and
// m_open_states hold 2.
Step ScxmlReader::read_state_element(std::span<const XmlAttribute> attributes, FrameKind kind) {
    auto id = last_attribute(attributes, "id");
    auto initial = last_attribute(attributes, "initial");
    const auto number = static_cast<std::uint32_t>(m_frames.size() + 1);

    std::string text;
    if (id && !id->empty()) {
        // A repeated explicit id replaces the map entry; build reports it.
        text = std::string(*id);
    } else {
        // A missing or empty id gets a generated one, such as "__gen_state_3" for the third frame.
        // Underscores are added while the name is already taken by a state read earlier.
        text = "__gen_state_" + std::to_string(number);
        while (m_id_map.contains(text)) text += '_';
    }
    m_id_map.insert_or_assign(text, number);
    // The parent is looked up before the new state is added to m_open_states, while the parent is
    // still the innermost open one.
    if (auto* parent = innermost_state()) parent->children.push_back(number - 1);

    StateFrame frame;
    frame.id = std::move(text);
    // The initial text is stored unresolved, since the states it names may come later in the
    // document.
    frame.initial_text = to_text(initial);
    frame.kind = kind;
    m_frames.push_back(std::move(frame));
    m_open_states.push_back(number - 1);
    return {};
}

// Where the transition goes depends on the tag form. A start tag leaves it pending so that its
// actions can be collected, and a self-closing one is stored at once. Of repeated attributes the
// last one wins, and unknown attributes are skipped.
Step ScxmlReader::read_transition(std::span<const XmlAttribute> attributes, XmlTagForm form) {
    PendingTransition transition;
    for (const auto& attribute : attributes) {
        if (attribute.name == "event") {
            transition.event = std::string(attribute.value);
        } else if (attribute.name == "cond") {
            transition.cond = std::string(attribute.value);
        } else if (attribute.name == "target") {
            // Clearing first makes a repeated target attribute replace the earlier list instead of
            // adding to it.
            transition.targets.clear();
            for (auto name : split_words(attribute.value)) transition.targets.emplace_back(name);
        } else if (attribute.name == "type") {
            if (attribute.value == "external") transition.kind = TransitionType::External;
            else if (attribute.value == "internal") transition.kind = TransitionType::Internal;
            else return std::unexpected(ParseError{ParseError::UnsupportedTransitionType{std::string(attribute.value)}});
        }
    }

    if (form == XmlTagForm::Start) {
        // With this context set, place_action appends the actions that follow to the pending
        // transition.
        m_pending_transition = std::move(transition);
        m_context = ActionContext::InTransition;
        return {};
    }
    if (m_in_initial) {
        // Inside an initial element just the targets are kept, joined by single spaces, such as "a
        // b". Without targets, m_pending_initial_target keeps its value.
        if (!transition.targets.empty()) {
            std::string joined;
            for (const auto& target : transition.targets) {
                if (!joined.empty()) joined += ' ';
                joined += target;
            }
            m_pending_initial_target = std::move(joined);
        }
        return {};
    }
    auto* state = innermost_state();
    if (!state) return std::unexpected(misplaced("transition", "scxml"));
    state->transitions.push_back(std::move(transition));
    return {};
}

// With ECMAScript the item is stored as text, in the innermost open state or, outside any state,
// in the top-level list. Otherwise the expression has to be a literal and is turned into a value
// while reading.
Step ScxmlReader::read_data(std::string id, std::optional<std::string> expr, std::optional<std::string> src) {
    if (is_ecmascript()) {
        DataItem item{std::move(id), std::move(expr), std::move(src), std::nullopt};
        if (auto* state = innermost_state()) state->data_items.push_back(std::move(item));
        else m_top_data_items.push_back(std::move(item));
        return {};
    }
    Value value;
    if (expr) {
        auto literal = parse_literal_expr(*expr);
        if (!literal) return std::unexpected(ParseError{ParseError::UnsupportedExpression{"data", *expr}});
        value = std::move(*literal);
    }
    // These values share one map whatever state encloses them, so a repeated id keeps the value
    // read last.
    m_data_values.insert_or_assign(std::move(id), std::move(value));
    return {};
}

// The location fills in for whichever of name and expr is missing: location="x" alone gives name
// "x" and expression "x". An empty name counts as missing, but an empty expr is kept as it is.
void ScxmlReader::read_param(std::span<const XmlAttribute> attributes) {
    auto name = last_attribute(attributes, "name");
    auto expr = last_attribute(attributes, "expr");
    auto location = last_attribute(attributes, "location");

    Param param;
    if (name && !name->empty()) param.name = std::string(*name);
    else if (location) param.name = std::string(*location);
    if (expr) param.expr = std::string(*expr);
    else if (location) param.expr = std::string(*location);

    // The order of these checks decides who gets the param: donedata first, then a pending send,
    // then the innermost open invoke.
    if (m_in_donedata) {
        if (auto* state = innermost_state()) state->donedata_params.push_back(std::move(param));
        return;
    }
    if (m_pending_send) {
        m_pending_send->send.params.push_back(std::move(param));
        return;
    }
    if (!m_invokes.empty()) m_invokes.back().params.push_back(std::move(param));
    // A param with nowhere to go is not an error.
}

// Missing attributes become empty strings, apart from type, which falls back to "scxml". The
// record goes on a stack, where read_param and place_action add params and finalize actions until
// close_invoke takes it off.
void ScxmlReader::read_invoke(std::span<const XmlAttribute> attributes) {
    Invoke invoke;
    invoke.id = std::string(first_attribute(attributes, "id").value_or(""));
    invoke.type = std::string(first_attribute(attributes, "type").value_or("scxml"));
    // Letter case is ignored, so "TRUE" turns forwarding on; any other value, "1" included, leaves
    // it off.
    invoke.autoforward = json::ascii_lower(first_attribute(attributes, "autoforward").value_or("")) == "true";
    invoke.idlocation = std::string(first_attribute(attributes, "idlocation").value_or(""));
    invoke.src = std::string(first_attribute(attributes, "src").value_or(""));
    invoke.srcexpr = std::string(first_attribute(attributes, "srcexpr").value_or(""));
    // Namelist entries come before the params of child elements, which are read later.
    if (auto namelist = first_attribute(attributes, "namelist")) append_namelist(invoke.params, *namelist);
    m_invokes.push_back(std::move(invoke));
}

// Moves the finished invoke to the innermost open state. An empty stack is not an error, and
// without an open state the invoke is dropped.
void ScxmlReader::close_invoke() {
    if (m_invokes.empty()) return;
    Invoke invoke = std::move(m_invokes.back());
    m_invokes.pop_back();
    if (auto* state = innermost_state()) state->invokes.push_back(std::move(invoke));
}

// The assignment stays pending because its value may still come from the element's body;
// finish_assign turns it into an action.
void ScxmlReader::read_assign(std::span<const XmlAttribute> attributes) {
    PendingAssign assign;
    assign.location = std::string(last_attribute(attributes, "location").value_or(""));
    assign.expr = to_text(last_attribute(attributes, "expr"));
    m_pending_assign = std::move(assign);
}

// A body takes precedence over the expr attribute. With ECMAScript the result is an expression for
// the engine to evaluate later; otherwise it is a finished value.
Step ScxmlReader::finish_assign(PendingAssign assign) {
    Action action;
    if (assign.body) {
        // The body is text rather than code, so it is quoted to reach the engine as a string
        // literal.
        if (is_ecmascript()) action.v = Action::Assign{std::move(assign.location), json_quote(join_words(*assign.body))};
        else action.v = Action::AssignValue{std::move(assign.location), Value::string(std::move(*assign.body))};
    } else if (is_ecmascript()) {
        action.v = Action::Assign{std::move(assign.location), assign.expr.value_or("")};
    } else {
        // Without ECMAScript the expression has to be a literal, and anything else is a parse
        // error. A missing expr leaves a default Value.
        Value value;
        if (assign.expr) {
            auto literal = parse_literal_expr(*assign.expr);
            if (!literal) return std::unexpected(ParseError{ParseError::UnsupportedExpression{"assign", *assign.expr}});
            value = std::move(*literal);
        }
        action.v = Action::AssignValue{std::move(assign.location), std::move(value)};
    }
    return place_action(std::move(action));
}

Step ScxmlReader::read_elseif(std::span<const XmlAttribute> attributes) {
    // The condition is read first: a bad one is reported even when the
    // element stands in the wrong place.
    auto cond = read_condition(to_text(first_attribute(attributes, "cond")), expression_form());
    if (!cond) return std::unexpected(std::move(cond).error());
    // The innermost open block has to be the If itself. With a foreach still open inside an if,
    // the top is the Foreach and the element counts as misplaced.
    auto* frame = m_blocks.empty() ? nullptr : std::get_if<Action::If>(&m_blocks.back());
    if (!frame) return std::unexpected(misplaced("elseif", "non-if-context"));
    // The new branch becomes the last one, and place_action adds the following actions there.
    frame->branches.push_back(Action::Branch{std::move(*cond), {}});
    return {};
}

Step ScxmlReader::read_else() {
    auto* frame = m_blocks.empty() ? nullptr : std::get_if<Action::If>(&m_blocks.back());
    if (!frame) return std::unexpected(misplaced("else", "non-if-context"));
    // Else is stored as a branch whose condition is True, so it needs no form of its own.
    frame->branches.push_back(Action::Branch{Condition{Condition::True{}}, {}});
    return {};
}

// The loop stays on m_blocks while its body is read, so place_action collects the actions in it. A
// missing index stays unset, whereas a missing array or item becomes an empty string.
void ScxmlReader::open_foreach(std::span<const XmlAttribute> attributes) {
    Action::Foreach foreach;
    foreach.array = std::string(first_attribute(attributes, "array").value_or(""));
    foreach.item = std::string(first_attribute(attributes, "item").value_or(""));
    foreach.index = to_text(first_attribute(attributes, "index"));
    m_blocks.emplace_back(std::move(foreach));
}

Step ScxmlReader::close_foreach() {
    if (m_blocks.empty()) return std::unexpected(misplaced("foreach", "no-compound-context"));
    auto* frame = std::get_if<Action::Foreach>(&m_blocks.back());
    if (!frame) return std::unexpected(misplaced("foreach", "non-foreach-compound"));
    // The frame is moved out before the pop, because the pointer refers into m_blocks. The pop has
    // to come before place_action, or the loop would be placed in what is left of its own frame.
    Action action{std::move(*frame)};
    m_blocks.pop_back();
    return place_action(std::move(action));
}

// Collects the attributes into a send that stays pending for its params and content until
// finish_send. The delay, delayexpr and namelist values are set aside during the loop, so the
// outcome does not depend on the order of the attributes.
Step ScxmlReader::read_send(std::span<const XmlAttribute> attributes) {
    Action::Send send;
    std::optional<std::string_view> delay, delayexpr, namelist;
    for (const auto& attribute : attributes) {
        std::string value(attribute.value);
        if (attribute.name == "event") send.event = std::move(value);
        else if (attribute.name == "eventexpr") send.eventexpr = std::move(value);
        else if (attribute.name == "id") send.id = std::move(value);
        else if (attribute.name == "idlocation") send.idlocation = std::move(value);
        else if (attribute.name == "target") send.target = std::move(value);
        else if (attribute.name == "targetexpr") send.targetexpr = std::move(value);
        else if (attribute.name == "type") send.type = std::move(value);
        else if (attribute.name == "delay") delay = attribute.value;
        else if (attribute.name == "delayexpr") delayexpr = attribute.value;
        else if (attribute.name == "namelist") namelist = attribute.value;
    }

    // An empty delay counts as missing, but one that cannot be parsed is an error.
    if (delay && !delay->empty()) {
        auto ms = parse_delay_ms(*delay);
        if (!ms) return std::unexpected(ParseError{ParseError::UnsupportedExpression{"send.delay", std::string(*delay)}});
        send.delay_ms = *ms;
    }
    if (delayexpr) {
        // A quoted delay is fixed now; any other expression is left for the
        // interpreter to evaluate.
        auto literal = parse_literal_expr(*delayexpr);
        std::optional<std::uint64_t> fixed;
        if (literal && literal->as_string())
            if (auto ms = parse_delay_ms(*literal->as_string())) fixed = *ms;
        // This comes after delay, so a quoted delayexpr overwrites a delay given beside it. A
        // quoted text that is no valid delay is not an error here; it is kept as an expression,
        // and any value from delay stays in delay_ms.
        if (fixed) {
            send.delay_ms = *fixed;
            send.delayexpr.clear();
        } else {
            send.delayexpr = std::string(*delayexpr);
        }
    }
    if (namelist) append_namelist(send.params, *namelist);
    m_pending_send = PendingSend{std::move(send), std::nullopt, std::nullopt};
    return {};
}

// Without a pending send there is nothing to do, and that counts as success. An XML body is
// preferred to a text body as the content.
Step ScxmlReader::finish_send() {
    if (!m_pending_send) return {};
    PendingSend pending = std::move(*m_pending_send);
    // Moving the value out leaves the optional engaged, so without the reset read_param would go
    // on sending later params here.
    m_pending_send.reset();
    if (pending.body_xml) pending.send.content = Value::xml(std::move(*pending.body_xml));
    else if (pending.body_text) pending.send.content = parse_content_value(*pending.body_text);
    return place_action(Action{std::move(pending.send)});
}

// Three spellings of the id attribute fill the same field, and the last one present wins. Nothing
// is read from a body, so the action is placed at once.
Step ScxmlReader::read_cancel(std::span<const XmlAttribute> attributes) {
    Action::Cancel cancel;
    for (const auto& attribute : attributes) {
        if (attribute.name == "sendid" || attribute.name == "send_id" || attribute.name == "id")
            cancel.sendid = std::string(attribute.value);
        else if (attribute.name == "sendidexpr")
            cancel.sendidexpr = std::string(attribute.value);
    }
    return place_action(Action{std::move(cancel)});
}

std::optional<std::string> ScxmlReader::read_content_expr(std::span<const XmlAttribute> attributes) {
    return to_text(first_attribute(attributes, "expr"));
}

// Puts a finished action into the innermost place that collects actions. An open if or foreach
// comes before the context, so nested actions land in the block and the block itself is placed
// when it closes.
Step ScxmlReader::place_action(Action action) {
    if (!m_blocks.empty()) {
        auto& top = m_blocks.back();
        // Actions go to the last branch, so an If has to be on the stack with its first branch
        // already in place.
        if (auto* frame = std::get_if<Action::If>(&top)) frame->branches.back().actions.push_back(std::move(action));
        else std::get<Action::Foreach>(top).body.push_back(std::move(action));
        return {};
    }
    switch (m_context) {
    // Actions from several onentry or onexit elements of one state are appended to the same list
    // in document order.
    case ActionContext::OnEntry:
    case ActionContext::OnExit: {
        auto* state = innermost_state();
        if (!state) return std::unexpected(misplaced("executable", "non-state-context"));
        (m_context == ActionContext::OnEntry ? state->entry : state->exit).push_back(std::move(action));
        return {};
    }
    case ActionContext::InTransition:
        if (!m_pending_transition) return std::unexpected(misplaced("executable", "transition-context-without-pending"));
        m_pending_transition->actions.push_back(std::move(action));
        return {};
    // Finalize actions belong to the innermost invoke, which is still on the stack because
    // close_invoke has not run yet.
    case ActionContext::InFinalize:
        if (m_invokes.empty()) return std::unexpected(misplaced("executable", "finalize-context-without-invoke"));
        m_invokes.back().finalize.push_back(std::move(action));
        return {};
    // Outside a place for actions the switch falls through to the error below.
    case ActionContext::NoAction: break;
    }
    return std::unexpected(misplaced("executable", "non-action-context"));
}

}  // namespace statecharts::detail
