// The SCXML reader: one pass over the document's XML events. Each element
// is dispatched by its local name; bodies of `script`, `data` and `content`
// are collected as text or cut out of the document as raw XML; a `scxml`
// inside an `invoke` or `assign` is cut out and read by a reader of its own.
// At the end of the input the state ids are resolved and the chart is built.
//
// Nothing here recurses with the depth of the document except nested
// documents, which are bounded by k_max_document_depth.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "json/text.hpp"
#include "scxml_reader.hpp"
#include "text_util.hpp"

namespace statecharts {
namespace detail {
namespace {

// Used for malformed input, for the document limits and for build failures alike, so a caller sees
// the Xml kind in all these cases and tells them apart by the reason text.
ParseError xml_error(std::string reason) { return ParseError{ParseError::Xml{std::move(reason)}}; }

ParseError unknown_element(std::string_view name) { return ParseError{ParseError::UnknownElement{std::string(name)}}; }

// Returns a view into the caller's characters, so the result must not outlive them. Text made up
// only of these four whitespace characters comes back empty.
std::string_view trim_space(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Start, empty and end tags share this test, so the set of names that open a state and the set
// that closes one stay the same. `initial` is left out because it adds no frame and has its own
// handling.
std::optional<FrameKind> state_kind(std::string_view name) {
    if (name == "state") return FrameKind::State;
    if (name == "parallel") return FrameKind::Parallel;
    if (name == "final") return FrameKind::Final;
    if (name == "history") return FrameKind::History;
    return std::nullopt;
}

// onentry (or onexit) content as the State wants it: one element's actions
// directly, or one Block per element when there were several. Actions placed
// before the first element's mark join the first block.
ActionList group_blocks(ActionList actions, const std::vector<std::size_t>& marks) {
    // With no mark or one mark there is nothing to separate, so the list stays flat and is not
    // wrapped in a Block.
    if (marks.size() < 2) return actions;
    ActionList blocks;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        // For marks {0, 2} and five actions, the blocks cover [0, 2) and [2, 5). Starting the
        // first at 0 rather than at its mark keeps actions that came earlier.
        std::size_t from = i == 0 ? 0 : marks[i];
        std::size_t to = i + 1 < marks.size() ? marks[i + 1] : actions.size();
        from = std::min(from, actions.size());
        // The clamps keep from <= to <= size, so the iterator pair below is a valid range. Two
        // equal marks, left by an element without actions, give an empty Block.
        to = std::clamp(to, from, actions.size());
        Action::Block block;
        block.actions.assign(std::make_move_iterator(actions.begin() + static_cast<std::ptrdiff_t>(from)),
                             std::make_move_iterator(actions.begin() + static_cast<std::ptrdiff_t>(to)));
        blocks.push_back(Action{std::move(block)});
    }
    return blocks;
}

}  // namespace

// The reader works on views and slices of the document, so its text must outlive the reader. The
// element budget is taken by reference so that nested documents draw on the same count as the
// outer one.
ScxmlReader::ScxmlReader(std::string_view document, std::size_t depth, std::size_t& elements_left)
    : m_document(document), m_depth(depth), m_elements_left(elements_left) {}

// Drives the whole read: read_xml calls back into on_tag, on_end_tag and on_text, which fill the
// reader's members, and finish then turns those into a Chart. Call it once per reader, since
// finish moves the collected parts out.
std::expected<Chart, ParseError> ScxmlReader::run() {
    auto xml = read_xml(m_document, *this);
    // Checked before the XML result because a handler that fails stops the read by returning
    // false. Its own error tells the cause, whatever read_xml reports for the stopped read.
    if (m_error) return std::unexpected(std::move(*m_error));
    if (!xml) {
        const auto& failure = xml.error();
        switch (failure.kind) {
        // Leaving the switch leads to finish, where m_root_seen is still false, so empty input is
        // reported as MissingScxmlRoot and not as an XML error.
        case XmlFailureKind::NoElement: break;  // nothing at all: the end of the input
        case XmlFailureKind::Truncated:
            // An unclosed element inside a capture would otherwise surface as a general truncation
            // message, so the capture state is used to name the body that was cut short.
            if (m_capture == Capture::InlineXml)
                return std::unexpected(xml_error("unexpected EOF inside inline <data> XML"));
            if (m_capture == Capture::NestedScxml)
                return std::unexpected(xml_error("unexpected EOF inside inline <scxml> child"));
            return std::unexpected(xml_error(failure.message));
        case XmlFailureKind::Malformed: return std::unexpected(xml_error(failure.message));
        }
    }
    return finish();
}

// Handlers report through Step, while the XML reader only understands true or false. The error is
// parked in m_error for run to pick up, and false ends the read.
bool ScxmlReader::on_tag(const XmlTag& tag) {
    auto step = handle_tag(tag);
    if (step) return true;
    m_error = std::move(step).error();
    return false;
}

// `end` is the offset just past the end tag; the capture code uses it as the end of its slices, so
// the closing tag is included.
bool ScxmlReader::on_end_tag(std::string_view name, std::size_t end) {
    auto step = handle_end(name, end);
    if (step) return true;
    m_error = std::move(step).error();
    return false;
}

bool ScxmlReader::on_text(std::string_view text) {
    // Captured text needs no collecting: it is already part of the raw slice that is cut from the
    // document when the capture ends.
    if (m_capture != Capture::None) return true;
    // Text is appended because one body can arrive in several runs: `a<b/>c` gives "ac". Text
    // outside these three bodies is dropped.
    if (m_in_script) m_script_text += text;
    else if (m_in_data) m_data_text += text;
    else if (m_in_content) m_content_text += text;
    return true;
}

void ScxmlReader::keep_captured_xml(std::string_view raw) {
    // Only the first child element of a body is kept; later ones are read
    // over and dropped.
    if (!m_captured_xml) m_captured_xml = std::string(trim_space(raw));
}

// The order of the tests matters. A running capture takes the tag first, then an open `data` or
// `content` body may start one, and only tags of the state machine itself reach the limits and the
// dispatch. A captured nested document is counted when its own reader goes over it.
Step ScxmlReader::handle_tag(const XmlTag& tag) {
    if (m_capture == Capture::NestedScxml) {
        // Only `scxml` tags are counted, since handle_end looks for the matching `scxml` end tag.
        // One further `scxml` inside takes the depth from 1 to 2 and back, and the capture ends at
        // 0.
        if (tag.form == XmlTagForm::Start && tag.name == "scxml") ++m_capture_depth;
        return {};
    }
    if (m_capture == Capture::InlineXml) {
        // Here start tags of any name count, because any end tag counts down. For
        // `<a><b/><c></c></a>` the depth is 1 at a, unchanged at b, 2 at c, 1 after c and 0 at the
        // end of a.
        if (tag.form == XmlTagForm::Start) ++m_capture_depth;
        return {};
    }
    if (m_in_data || m_in_content) {
        // An empty element is complete in one tag, so its slice can be kept at once. A start tag
        // only records where the slice begins; handle_end cuts it at the matching end.
        if (tag.form == XmlTagForm::Empty) {
            keep_captured_xml(m_document.substr(tag.begin, tag.end - tag.begin));
        } else {
            m_capture = Capture::InlineXml;
            m_capture_begin = tag.begin;
            m_capture_depth = 1;
        }
        return {};
    }

    // Testing before the decrement allows exactly k_max_elements elements and keeps the unsigned
    // counter from wrapping around at zero.
    if (m_elements_left == 0)
        return std::unexpected(xml_error("document exceeds the " + std::to_string(k_max_elements) + "-element limit"));
    --m_elements_left;

    // Empty elements leave before the nesting count is raised, because no end tag follows to lower
    // it again.
    if (tag.form == XmlTagForm::Empty) return handle_empty(tag);
    if (++m_open_elements > k_max_element_depth)
        return std::unexpected(
            xml_error("element nesting exceeds the " + std::to_string(k_max_element_depth) + "-level depth limit"));
    return handle_start(tag);
}

// Works on the last frame, so it must run right after read_state_element has added the history
// state. A missing type leaves the frame's default in place; a value other than the exact words
// `deep` and `shallow` is an error.
Step ScxmlReader::handle_history_type(std::span<const XmlAttribute> attributes) {
    auto type = first_attribute(attributes, "type");
    if (!type) return {};
    if (*type == "deep") m_frames.back().deep_history = true;
    else if (*type == "shallow") m_frames.back().deep_history = false;
    else return std::unexpected(ParseError{ParseError::UnsupportedHistoryType{std::string(*type)}});
    return {};
}

// Pushes an unfinished `if` with its first branch onto m_blocks, where it stays until close_if
// takes it off. A missing cond is handed on as nullopt, so read_condition decides what that means.
Step ScxmlReader::open_if(std::span<const XmlAttribute> attributes) {
    auto cond_text = first_attribute(attributes, "cond");
    auto cond = read_condition(cond_text ? std::optional<std::string>(*cond_text) : std::nullopt, expression_form());
    if (!cond) return std::unexpected(std::move(cond).error());
    Action::If frame;
    frame.branches.push_back(Action::Branch{std::move(*cond), {}});
    m_blocks.emplace_back(std::move(frame));
    return {};
}

Step ScxmlReader::close_if() {
    if (m_blocks.empty()) return std::unexpected(misplaced("if", "no-compound-context"));
    auto* frame = std::get_if<Action::If>(&m_blocks.back());
    if (!frame) return std::unexpected(misplaced("if", "non-if-compound"));
    // The finished `if` must be off the stack before place_action runs, so that the action goes to
    // whatever encloses it and not into itself. It is moved out first because pop_back destroys
    // the entry.
    Action action{std::move(*frame)};
    m_blocks.pop_back();
    return place_action(std::move(action));
}

// A missing event attribute gives an empty event name, not an error. The raised event carries null
// as its data.
Step ScxmlReader::read_raise(std::span<const XmlAttribute> attributes) {
    auto event = first_attribute(attributes, "event");
    return place_action(Action{Action::Raise{std::string(event.value_or("")), Value::null()}});
}

// A label fills the message only while it is still empty, but an expr overwrites it. With label
// "a" and expr "'b'" the message comes from expr in either attribute order; an expr that yields
// nothing leaves room for a label after it.
Step ScxmlReader::read_log(std::span<const XmlAttribute> attributes) {
    std::string message;
    for (const auto& attribute : attributes) {
        if (attribute.name == "label") {
            if (message.empty()) message = std::string(attribute.value);
        } else if (attribute.name == "expr") {
            auto parsed = json::parse(attribute.value);
            // A JSON string literal is decoded with its escapes. Text that is not JSON, such as
            // 'hi', and JSON that is not a string, such as 42, is logged as written after
            // strip_quotes.
            if (parsed && parsed->is_string()) message = parsed->get<std::string>();
            else message = std::string(strip_quotes(attribute.value));
        }
    }
    return place_action(Action{Action::Log{std::move(message)}});
}

// For `send` and `donedata` the body itself is the value, so text collection is switched on and
// content_end stores the result. Otherwise the element must belong to an open invoke, which takes
// the expr here, while an inline `scxml` body is attached later by finish_nested.
Step ScxmlReader::content_start(std::span<const XmlAttribute> attributes) {
    if (m_pending_send || m_in_donedata) {
        m_content_text.clear();
        m_in_content = true;
        return {};
    }
    if (m_invokes.empty()) return std::unexpected(misplaced("content", "non-invoke"));
    if (auto expr = read_content_expr(attributes)) m_invokes.back().content_expr = std::move(*expr);
    return {};
}

// There is no body to wait for, so expr is the only possible source. Without it the field in the
// state or invoke keeps the value it had.
void ScxmlReader::content_empty(std::span<const XmlAttribute> attributes) {
    auto expr = read_content_expr(attributes);
    if (m_in_donedata) {
        auto* state = innermost_state();
        if (state && expr) state->donedata_expr = std::move(*expr);
        return;
    }
    if (!m_invokes.empty() && expr) m_invokes.back().content_expr = std::move(*expr);
}

void ScxmlReader::content_end() {
    // A `content` inside an invoke did not set this flag in content_start, so its end tag has
    // nothing to store.
    if (!m_in_content) return;
    m_in_content = false;
    auto* state = innermost_state();
    // A captured child element takes precedence over text in the same body. The capture is reset
    // here even if no owner takes it, or it would turn up in the next `data` or `content`.
    if (m_captured_xml) {
        std::string xml = std::move(*m_captured_xml);
        m_captured_xml.reset();
        if (m_pending_send) m_pending_send->body_xml = std::move(xml);
        else if (m_in_donedata && state) state->donedata_content = Value::xml(std::move(xml));
        return;
    }
    std::string text = std::move(m_content_text);
    m_content_text.clear();
    // The trimmed result is used as a view of the local `text`, which must therefore stay alive
    // and unchanged until the end of the function.
    auto trimmed = json::trim_unicode(text);
    if (trimmed.empty()) return;
    // A send keeps its body as plain text, while donedata is turned into a value right away by
    // parse_content_value.
    if (m_pending_send) m_pending_send->body_text = std::string(trimmed);
    else if (m_in_donedata && state) state->donedata_content = parse_content_value(trimmed);
}

// Takes over the id and text collected since the start tag and clears the members before any
// return, so the next `data` starts empty.
Step ScxmlReader::data_end() {
    if (!m_in_data) return {};
    m_in_data = false;
    std::string id = std::move(m_data_id);
    std::string text = std::move(m_data_text);
    m_data_id.clear();
    m_data_text.clear();
    if (m_captured_xml) {
        std::string xml = std::move(*m_captured_xml);
        m_captured_xml.reset();
        // In the ecmascript data model the XML is kept as an item of the innermost open state, or
        // of the chart when no state is open. Otherwise it becomes a string value under its id,
        // and a later entry with the same id replaces the earlier one.
        if (is_ecmascript()) {
            DataItem item{std::move(id), std::nullopt, std::nullopt, std::move(xml)};
            if (auto* state = innermost_state()) state->data_items.push_back(std::move(item));
            else m_top_data_items.push_back(std::move(item));
        } else {
            m_data_values.insert_or_assign(std::move(id), Value::string(std::move(xml)));
        }
        return {};
    }
    auto trimmed = json::trim_unicode(text);
    std::optional<std::string> expr;
    // A body of whitespace alone passes no expression at all, which read_data can tell apart from
    // an empty one. The text is converted with content_to_expr_text only for ecmascript.
    if (!trimmed.empty()) expr = is_ecmascript() ? content_to_expr_text(trimmed) : std::string(trimmed);
    return read_data(std::move(id), std::move(expr), std::nullopt);
}

Step ScxmlReader::handle_start(const XmlTag& tag) {
    const auto name = tag.name;
    const auto attributes = tag.attributes;

    if (name == "scxml") {
        // An `scxml` counts as nested only while an invoke or assign is open; otherwise it is
        // treated as the root. The slice starts at this tag's first character because the nested
        // reader needs to see the root element itself.
        if (!m_invokes.empty() || m_pending_assign) {
            // A nested document: read on to its matching end tag.
            m_capture = Capture::NestedScxml;
            m_capture_begin = tag.begin;
            m_capture_depth = 1;
            // The nested element is not an open element of this document.
            --m_open_elements;
            return {};
        }
        // Values are stored as written and checked in finish. Attributes with other names are
        // ignored.
        for (const auto& attribute : attributes) {
            if (attribute.name == "name") m_chart_name = std::string(attribute.value);
            else if (attribute.name == "datamodel") m_root_datamodel = std::string(attribute.value);
            else if (attribute.name == "initial") m_root_initial = std::string(attribute.value);
            else if (attribute.name == "binding") m_root_binding = std::string(attribute.value);
        }
        m_root_seen = true;
        return {};
    }
    if (auto kind = state_kind(name)) {
        if (auto step = read_state_element(attributes, *kind); !step) return step;
        if (*kind == FrameKind::History) return handle_history_type(attributes);
        return {};
    }
    if (name == "initial") {
        // While this is set, the end of a transition supplies the state's initial target and
        // actions instead of adding to its transitions.
        m_in_initial = true;
        return {};
    }
    if (name == "transition") return read_transition(attributes, XmlTagForm::Start);
    if (name == "onentry" || name == "onexit") {
        bool entry = name == "onentry";
        m_context = entry ? ActionContext::OnEntry : ActionContext::OnExit;
        // Marks where this element's actions start, so that several such
        // elements can become separate blocks.
        if (auto* state = innermost_state()) {
            if (entry) state->entry_marks.push_back(state->entry.size());
            else state->exit_marks.push_back(state->exit.size());
        }
        return {};
    }
    if (name == "datamodel") {
        m_in_datamodel = true;
        return {};
    }
    if (name == "data") {
        // Position is judged by the open `datamodel`, not by the direct parent, and the id is kept
        // until data_end because the value is known only after the body.
        if (!m_in_datamodel) return std::unexpected(misplaced("data", "scxml"));
        m_data_id = std::string(first_attribute(attributes, "id").value_or(""));
        m_data_text.clear();
        m_in_data = true;
        return {};
    }
    if (name == "donedata") {
        m_in_donedata = true;
        return {};
    }
    if (name == "content") return content_start(attributes);
    if (name == "param") {
        read_param(attributes);
        return {};
    }
    if (name == "invoke") {
        read_invoke(attributes);
        return {};
    }
    if (name == "finalize") {
        m_context = ActionContext::InFinalize;
        return {};
    }
    if (name == "script") {
        // Under the other data models `script` is reported as unknown, the same answer that a name
        // outside the vocabulary gets.
        if (!is_ecmascript()) return std::unexpected(unknown_element("script"));
        m_script_text.clear();
        m_in_script = true;
        return {};
    }
    if (name == "assign") {
        read_assign(attributes);
        return {};
    }
    if (name == "if") return open_if(attributes);
    if (name == "elseif") return read_elseif(attributes);
    if (name == "else") return read_else();
    if (name == "foreach") {
        open_foreach(attributes);
        return {};
    }
    if (name == "send") return read_send(attributes);
    if (name == "cancel") return read_cancel(attributes);
    // raise, log and every name outside the vocabulary.
    return std::unexpected(unknown_element(name));
}

// No end tag follows an empty element, so a branch that opens something must also close it before
// returning; handle_end will not do it.
Step ScxmlReader::handle_empty(const XmlTag& tag) {
    const auto name = tag.name;
    const auto attributes = tag.attributes;

    if (auto kind = state_kind(name)) {
        if (auto step = read_state_element(attributes, *kind); !step) return step;
        if (*kind == FrameKind::History)
            if (auto step = handle_history_type(attributes); !step) return step;
        // Takes the state off the open stack, as its end tag would have done. Without this, the
        // elements that follow would be read as its children. On an error the read stops, so the
        // early returns need no such cleanup.
        m_open_states.pop_back();
        return {};
    }
    if (name == "initial" || name == "donedata" || name == "finalize") return {};
    if (name == "transition") return read_transition(attributes, XmlTagForm::Empty);
    if (name == "datamodel") {
        m_in_datamodel = false;
        return {};
    }
    if (name == "data") {
        if (!m_in_datamodel) return std::unexpected(misplaced("data", "scxml"));
        auto src = first_attribute(attributes, "src");
        auto expr = first_attribute(attributes, "expr");
        return read_data(std::string(first_attribute(attributes, "id").value_or("")),
                         expr ? std::optional<std::string>(*expr) : std::nullopt,
                         src ? std::optional<std::string>(*src) : std::nullopt);
    }
    if (name == "content") {
        content_empty(attributes);
        return {};
    }
    if (name == "param") {
        read_param(attributes);
        return {};
    }
    if (name == "invoke") {
        read_invoke(attributes);
        close_invoke();
        return {};
    }
    if (name == "script") {
        if (!is_ecmascript()) return std::unexpected(unknown_element("script"));
        // There is no text to run, so nothing is recorded, but the data model check above still
        // applies.
        return {};
    }
    if (name == "raise") return read_raise(attributes);
    if (name == "log") return read_log(attributes);
    if (name == "assign") {
        read_assign(attributes);
        // read_assign leaves its result in m_pending_assign. It has to be cleared, because
        // handle_start takes an `scxml` seen while it is set as a nested document.
        PendingAssign assign = std::move(*m_pending_assign);
        m_pending_assign.reset();
        return finish_assign(std::move(assign));
    }
    if (name == "elseif") return read_elseif(attributes);
    if (name == "else") return read_else();
    if (name == "foreach") {
        // Opens and closes the loop at once, so an empty foreach is still placed as an action and
        // goes through the same checks as one with a body.
        open_foreach(attributes);
        return close_foreach();
    }
    if (name == "send") {
        if (auto step = read_send(attributes); !step) return step;
        return finish_send();
    }
    if (name == "cancel") return read_cancel(attributes);
    // scxml, onentry, onexit, if and every name outside the vocabulary.
    return std::unexpected(unknown_element(name));
}

// Cuts the nested document out of the outer text, from its start tag up to `end`, and reads it
// with a new reader. An error inside it ends the outer read too.
Step ScxmlReader::finish_nested(std::size_t end) {
    m_capture = Capture::None;
    std::string_view text = trim_space(m_document.substr(m_capture_begin, end - m_capture_begin));
    // The nested reader would run at m_depth + 1. As the outermost runs at 0, the deepest one
    // permitted has depth k_max_document_depth - 1.
    if (m_depth + 1 >= k_max_document_depth)
        return std::unexpected(xml_error("inline <scxml> nesting exceeds the " + std::to_string(k_max_document_depth) +
                                         "-level parse-depth limit"));
    // Read on the heap: only the pull reader's frames stay on the stack per level.
    auto nested = std::make_unique<ScxmlReader>(text, m_depth + 1, m_elements_left);
    auto chart = nested->run();
    if (!chart) return std::unexpected(std::move(chart).error());
    // An open invoke takes the built chart. An assign takes only the source text, so there the
    // read serves to reject a document that does not parse or build.
    if (!m_invokes.empty()) m_invokes.back().chart = Box<Chart>(std::move(*chart));
    else if (m_pending_assign) m_pending_assign->body = std::string(text);
    return {};
}

// Mirrors handle_tag: a running capture gets the end tag first, so names such as `state` inside
// captured XML do not close anything in this document.
Step ScxmlReader::handle_end(std::string_view name, std::size_t end) {
    if (m_capture == Capture::NestedScxml) {
        // The name is tested first, so the depth goes down only for `scxml` end tags, matching the
        // start tags counted in handle_tag.
        if (name == "scxml" && --m_capture_depth == 0) return finish_nested(end);
        return {};
    }
    if (m_capture == Capture::InlineXml) {
        if (--m_capture_depth == 0) {
            m_capture = Capture::None;
            // The slice holds the child element with both its tags. The enclosing `data` or
            // `content` is still open, and its own end tag then picks up the result.
            keep_captured_xml(m_document.substr(m_capture_begin, end - m_capture_begin));
        }
        return {};
    }
    if (m_open_elements > 0) --m_open_elements;

    if (state_kind(name)) {
        // Only the stack of open states shrinks. The frame stays in m_frames, where finish reads
        // it by index.
        if (!m_open_states.empty()) m_open_states.pop_back();
        return {};
    }
    if (name == "initial") {
        // The target found in the inner transition replaces whatever initial_text the state
        // already had. If the transition named no target, the earlier value stands.
        if (m_pending_initial_target) {
            if (auto* state = innermost_state()) state->initial_text = std::move(*m_pending_initial_target);
            m_pending_initial_target.reset();
        }
        m_in_initial = false;
        return {};
    }
    if (name == "transition") {
        if (m_pending_transition) {
            PendingTransition transition = std::move(*m_pending_transition);
            m_pending_transition.reset();
            auto* state = innermost_state();
            // The transition of an `initial` element is not one the state can take on an event.
            // Its targets are joined with spaces, so a and b become "a b", the form that finish
            // splits again, and its actions are kept apart as the initial actions.
            if (m_in_initial) {
                if (!transition.targets.empty()) {
                    std::string joined;
                    for (const auto& target : transition.targets) {
                        if (!joined.empty()) joined += ' ';
                        joined += target;
                    }
                    m_pending_initial_target = std::move(joined);
                }
                if (state) state->initial_actions = std::move(transition.actions);
            } else if (state) {
                state->transitions.push_back(std::move(transition));
            }
        }
        // Without this reset, actions read after the transition would still be placed as if they
        // belonged to it.
        m_context = ActionContext::NoAction;
        return {};
    }
    if (name == "onentry" || name == "onexit" || name == "finalize") {
        m_context = ActionContext::NoAction;
        return {};
    }
    if (name == "datamodel") {
        m_in_datamodel = false;
        return {};
    }
    if (name == "data") return data_end();
    if (name == "donedata") {
        m_in_donedata = false;
        return {};
    }
    if (name == "content") {
        content_end();
        return {};
    }
    if (name == "invoke") {
        close_invoke();
        return {};
    }
    if (name == "script") {
        m_in_script = false;
        std::string text = std::move(m_script_text);
        m_script_text.clear();
        // Inside a state or an action element a script is an action like the others. Only a script
        // outside both is collected for the chart as a whole.
        if (m_context != ActionContext::NoAction || innermost_state())
            return place_action(Action{Action::Script{std::move(text)}});
        m_top_scripts.push_back(std::move(text));
        return {};
    }
    if (name == "assign") {
        if (!m_pending_assign) return {};
        PendingAssign assign = std::move(*m_pending_assign);
        m_pending_assign.reset();
        return finish_assign(std::move(assign));
    }
    if (name == "if") return close_if();
    if (name == "foreach") return close_foreach();
    if (name == "send") return finish_send();
    // `param`, `cancel`, `elseif`, `else` and the root `scxml` did all their work at the start
    // tag, so their end tags only lower the nesting count.
    return {};
}

// Runs after the last event because ids can be resolved only when all states are known. It fixes
// the initial states first, then turns the frames into States in order, and hands the collected
// data and scripts to the builder. It moves out of the frames as it goes.
std::expected<Chart, ParseError> ScxmlReader::finish() {
    if (!m_root_seen) return std::unexpected(ParseError{ParseError::MissingScxmlRoot{}});
    // A missing datamodel attribute is accepted here and becomes "kelp-typed" below, while an
    // attribute with any other name than these three is rejected.
    if (m_root_datamodel && *m_root_datamodel != "null" && *m_root_datamodel != "kelp-typed" &&
        *m_root_datamodel != "ecmascript")
        return std::unexpected(ParseError{ParseError::UnsupportedDataModel{*m_root_datamodel}});

    auto lookup = [&](std::string_view name) -> std::optional<StateId> {
        auto it = m_id_map.find(std::string(name));
        if (it == m_id_map.end()) return std::nullopt;
        return StateId{it->second};
    };

    // The chart's initial states: the root's attribute, else the first
    // top-level state (one whose id is no state's child).
    std::string initial_text;
    if (m_root_initial) {
        initial_text = *m_root_initial;
    } else {
        // The set holds views of the ids inside m_frames, so the frames must not change while it
        // is in use. For a with child b, followed by c, the set is {b} and a is chosen.
        std::unordered_set<std::string_view> child_ids;
        for (const auto& frame : m_frames)
            for (auto child : frame.children) child_ids.insert(m_frames[child].id);
        auto top = std::find_if(m_frames.begin(), m_frames.end(),
                                [&](const StateFrame& frame) { return !child_ids.contains(frame.id); });
        // Reached when the document has no states at all; a root without states gives the same
        // error as a missing root.
        if (top == m_frames.end()) return std::unexpected(ParseError{ParseError::MissingScxmlRoot{}});
        initial_text = top->id;
    }
    auto initial_names = split_words(initial_text);
    // Catches an initial attribute that is empty or blank. Past this point `initials` has at least
    // one entry, which the front() and begin() + 1 further down rely on.
    if (initial_names.empty()) return std::unexpected(ParseError{ParseError::MissingScxmlRoot{}});
    std::vector<StateId> initials;
    for (auto name : initial_names) {
        auto id = lookup(name);
        if (!id) return std::unexpected(ParseError{ParseError::UnknownTransitionTarget{std::string(name)}});
        initials.push_back(*id);
    }

    ChartBuilder builder(m_chart_name);
    builder.set_datamodel(m_root_datamodel.value_or("kelp-typed"));
    std::map<StateId, ActionList> initial_actions;
    std::map<StateId, std::vector<StateId>> initial_sets;
    std::map<StateId, std::vector<DataItem>> state_data;
    const ExpressionForm form = expression_form();

    for (std::size_t index = 0; index < m_frames.size(); ++index) {
        StateFrame& frame = m_frames[index];
        // Through the id map: a repeated explicit id makes both frames
        // resolve to the later StateId, which build then reports.
        const StateId sid = *lookup(frame.id);

        // Targets are kept as names until now because a transition may point to a state that comes
        // later in the document. One unknown name fails the whole parse.
        std::vector<Transition> transitions;
        for (auto& pending : frame.transitions) {
            Transition transition;
            for (const auto& name : pending.targets) {
                auto target = lookup(name);
                if (!target) return std::unexpected(ParseError{ParseError::UnknownTransitionTarget{name}});
                transition.targets.push_back(*target);
            }
            auto cond = read_condition(pending.cond, form);
            if (!cond) return std::unexpected(std::move(cond).error());
            transition.cond = std::move(*cond);
            transition.event = std::move(pending.event);
            transition.kind = pending.kind;
            transition.actions = std::move(pending.actions);
            transitions.push_back(std::move(transition));
        }

        // Only states that have initial actions or data get an entry, so the maps stay empty for a
        // plain chart. The moves leave the frame without these parts.
        if (!frame.initial_actions.empty()) initial_actions[sid] = std::move(frame.initial_actions);
        if (!frame.data_items.empty()) state_data[sid] = std::move(frame.data_items);

        State state;
        state.id = sid;
        // Copied and not moved: the error reports below still read frame.id, and a parent's child
        // lookup goes through the same field.
        state.name = frame.id;
        std::vector<StateId> children;
        for (auto child : frame.children) children.push_back(*lookup(m_frames[child].id));

        switch (frame.kind) {
        case FrameKind::State:
        case FrameKind::Parallel:
            state.onentry = group_blocks(std::move(frame.entry), frame.entry_marks);
            state.onexit = group_blocks(std::move(frame.exit), frame.exit_marks);
            state.transitions = std::move(transitions);
            state.invokes = std::move(frame.invokes);
            if (frame.kind == FrameKind::Parallel) {
                state.kind = StateKind::Parallel;
                // A parallel state records no initial choice, so any initial_text in its frame is
                // not looked at.
                state.children = std::move(children);
            } else if (children.empty()) {
                state.kind = StateKind::Atomic;  // an initial attribute has nothing to name
            } else {
                state.kind = StateKind::Compound;
                if (frame.initial_text) {
                    auto names = split_words(*frame.initial_text);
                    if (names.empty())
                        return std::unexpected(ParseError{ParseError::UnknownInitial{frame.id, *frame.initial_text}});
                    std::vector<StateId> named;
                    for (auto name : names) {
                        auto id = lookup(name);
                        if (!id) return std::unexpected(ParseError{ParseError::UnknownInitial{frame.id, std::string(name)}});
                        named.push_back(*id);
                    }
                    // A State holds a single initial id, so the first name goes there and the full
                    // list goes to initial_sets when there are two or more. For "a b" the state
                    // gets a and the set {a, b}. The front must be read before the list is moved
                    // away.
                    state.initial = named.front();
                    if (named.size() >= 2) initial_sets[sid] = std::move(named);
                } else {
                    // Without an initial the first child is used. This has to come before the
                    // children are moved into the state just below.
                    state.initial = children.front();
                }
                state.children = std::move(children);
            }
            break;
        // Besides entry and exit actions, only the donedata parts are carried over. Transitions
        // read inside such a state are not, though their targets and conditions were still
        // resolved above and can fail the parse.
        case FrameKind::Final:
            state.kind = StateKind::Final;
            state.onentry = group_blocks(std::move(frame.entry), frame.entry_marks);
            state.onexit = group_blocks(std::move(frame.exit), frame.exit_marks);
            state.donedata_params = std::move(frame.donedata_params);
            state.donedata_expr = std::move(frame.donedata_expr);
            state.donedata_content = std::move(frame.donedata_content);
            break;
        case FrameKind::History:
            state.kind = StateKind::History;
            state.deep = frame.deep_history;
            // A history state has one default, so only the first transition counts, and of its
            // targets only the first. Without a transition both default fields stay as they are in
            // a new State.
            if (!transitions.empty()) {
                auto& first = transitions.front();
                if (!first.targets.empty()) state.default_target = first.targets.front();
                state.default_actions = std::move(first.actions);
            }
            break;
        }
        builder.add_state(std::move(state));
    }

    if (!m_data_values.empty()) builder.with_data_values(std::move(m_data_values), {});
    if (!m_top_data_items.empty()) builder.with_data_items(std::move(m_top_data_items));
    if (!m_top_scripts.empty()) builder.with_scripts(std::move(m_top_scripts));
    // The first initial state is passed by itself and the rest as further initials: "a b c" gives
    // a, then {b, c}. A single name gives an empty further list.
    builder.set_action_map(std::move(initial_actions))
        .set_id_map(std::move(initial_sets))
        .set_further_initials(std::vector<StateId>(initials.begin() + 1, initials.end()))
        .set_binding(m_root_binding.value_or(""))
        .set_text_map(std::move(state_data))
        .set_initial(initials.front());

    // build consumes the builder, so nothing can be added after this. A failure, such as a
    // repeated state id, is passed on as an Xml error holding the builder's message.
    auto chart = std::move(builder).build();
    if (!chart) return std::unexpected(xml_error(chart.error().message()));
    return std::move(*chart);
}

}  // namespace detail

// Gives the error's name followed by its fields in braces, for example UnknownInitial { compound:
// ..., initial: ... }, with the values passed through json::debug_quote.
std::string ParseError::debug_text() const {
    using Fields = std::vector<std::pair<std::string_view, const std::string*>>;
    struct Form {
        std::string_view name;
        Fields fields;
    };
    // The visitor returns pointers to the strings inside `v` instead of copies, which is fine
    // because they are used only during this call. The last branch stands for UnknownElement, so a
    // new error kind needs a branch of its own before it.
    auto form = std::visit(
        [](const auto& d) -> Form {
            using T = std::decay_t<decltype(d)>;
            if constexpr (std::is_same_v<T, Xml>) return {"Xml", {{"reason", &d.reason}}};
            else if constexpr (std::is_same_v<T, MissingScxmlRoot>) return {"MissingScxmlRoot", {}};
            else if constexpr (std::is_same_v<T, UnknownTransitionTarget>)
                return {"UnknownTransitionTarget", {{"target", &d.target}}};
            else if constexpr (std::is_same_v<T, UnknownInitial>)
                return {"UnknownInitial", {{"compound", &d.compound}, {"initial", &d.initial}}};
            else if constexpr (std::is_same_v<T, UnsupportedExpression>)
                return {"UnsupportedExpression", {{"context", &d.context}, {"expr", &d.expr}}};
            else if constexpr (std::is_same_v<T, UnsupportedTransitionType>)
                return {"UnsupportedTransitionType", {{"value", &d.value}}};
            else if constexpr (std::is_same_v<T, UnsupportedHistoryType>)
                return {"UnsupportedHistoryType", {{"value", &d.value}}};
            else if constexpr (std::is_same_v<T, MisplacedElement>)
                return {"MisplacedElement", {{"element", &d.element}, {"parent", &d.parent}}};
            else if constexpr (std::is_same_v<T, UnsupportedDataModel>)
                return {"UnsupportedDataModel", {{"name", &d.name}}};
            else return {"UnknownElement", {{"name", &d.name}}};
        },
        v);
    std::string out(form.name);
    // A kind without fields, such as MissingScxmlRoot, is printed as its bare name without braces.
    if (form.fields.empty()) return out;
    out += " { ";
    bool first = true;
    for (const auto& [field, value] : form.fields) {
        if (!first) out += ", ";
        first = false;
        out += field;
        out += ": ";
        out += json::debug_quote(*value);
    }
    out += " }";
    return out;
}

std::expected<Chart, ParseError> parse_scxml(std::string_view document) {
    // The budget lives here so that it outlasts the outer reader and the nested ones made during
    // run. Depth 0 marks the outermost document.
    std::size_t elements_left = k_max_elements;
    detail::ScxmlReader reader(document, 0, elements_left);
    return reader.run();
}

}  // namespace statecharts
