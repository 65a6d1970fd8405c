#pragma once
// ScxmlReader: the state of one reading of one SCXML document. It receives
// the document's XML events in order, keeps the open states, blocks and
// invocations on explicit stacks, and at the end of the input resolves
// state ids and hands the collected states to ChartBuilder.
//
// scxml_parse.cpp holds the event loop, the element table, bodies, nested
// documents and the finishing step; scxml_elements.cpp the readers of the
// individual elements' attributes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "statecharts/chart.hpp"
#include "statecharts/expressions.hpp"
#include "statecharts/scxml.hpp"
#include "xml_events.hpp"

namespace statecharts::detail {

using Step = std::expected<void, ParseError>;

// An element where its parent does not allow it.
inline ParseError misplaced(std::string_view element, std::string_view parent) {
    return ParseError{ParseError::MisplacedElement{std::string(element), std::string(parent)}};
}

// Where a finished action goes when no block is open.
enum class ActionContext : std::uint8_t { OnEntry, OnExit, InTransition, InFinalize, NoAction };

enum class FrameKind : std::uint8_t { State, Parallel, Final, History };

struct PendingTransition {
    std::vector<std::string> targets;
    std::optional<std::string> event;
    std::optional<std::string> cond;  // read when the chart is finished
    TransitionType kind = TransitionType::External;
    ActionList actions;
};

// One state under construction. Ids stay unresolved text until the end.
struct StateFrame {
    std::string id;
    std::vector<std::uint32_t> children;  // indices into the state frames
    std::vector<PendingTransition> transitions;
    ActionList entry;
    std::vector<std::size_t> entry_marks;  // entry length at each `onentry` start
    ActionList exit;
    std::vector<std::size_t> exit_marks;
    ActionList initial_actions;  // of the transition inside `initial`
    std::vector<Invoke> invokes;
    std::vector<DataItem> data_items;
    std::vector<Param> donedata_params;
    std::optional<std::string> donedata_expr;
    std::optional<Value> donedata_content;
    std::optional<std::string> initial_text;
    FrameKind kind = FrameKind::State;
    bool deep_history = false;
};

// An open `if` (its branches so far) or `foreach` (its attributes and body).
using BlockFrame = std::variant<Action::If, Action::Foreach>;

struct PendingSend {
    Action::Send send;
    std::optional<std::string> body_text;
    std::optional<std::string> body_xml;
};

struct PendingAssign {
    std::string location;
    std::optional<std::string> expr;
    std::optional<std::string> body;  // a nested document's text
};

class ScxmlReader final : public XmlSink {
public:
    // `depth` counts the documents enclosing this one (0 for the outermost);
    // `elements_left` is shared with the readers of nested documents.
    ScxmlReader(std::string_view document, std::size_t depth, std::size_t& elements_left);

    // Reads to the end of the input or the first error, then finishes and
    // builds the chart. Call once.
    std::expected<Chart, ParseError> run();

    // Element readers (scxml_elements.cpp); each returns the error that ends
    // the reading, if any.
    Step read_state_element(std::span<const XmlAttribute> attributes, FrameKind kind);
    Step read_transition(std::span<const XmlAttribute> attributes, XmlTagForm form);
    Step read_data(std::string id, std::optional<std::string> expr, std::optional<std::string> src);
    void read_param(std::span<const XmlAttribute> attributes);
    void read_invoke(std::span<const XmlAttribute> attributes);
    void close_invoke();
    void read_assign(std::span<const XmlAttribute> attributes);
    Step finish_assign(PendingAssign assign);
    Step read_elseif(std::span<const XmlAttribute> attributes);
    Step read_else();
    void open_foreach(std::span<const XmlAttribute> attributes);
    Step close_foreach();
    Step read_send(std::span<const XmlAttribute> attributes);
    Step finish_send();
    Step read_cancel(std::span<const XmlAttribute> attributes);
    static std::optional<std::string> read_content_expr(std::span<const XmlAttribute> attributes);

    // Puts a finished action into the open block, else by the action
    // context; MisplacedElement when it has nowhere to go.
    Step place_action(Action action);

    bool is_ecmascript() const { return m_root_datamodel && *m_root_datamodel == "ecmascript"; }
    ExpressionForm expression_form() const { return is_ecmascript() ? ExpressionForm::Script : ExpressionForm::Literal; }

private:
    enum class Capture : std::uint8_t { None, InlineXml, NestedScxml };

    bool on_tag(const XmlTag& tag) override;
    bool on_end_tag(std::string_view name, std::size_t end) override;
    bool on_text(std::string_view text) override;

    Step handle_tag(const XmlTag& tag);
    Step handle_start(const XmlTag& tag);
    Step handle_empty(const XmlTag& tag);
    Step handle_end(std::string_view name, std::size_t end);
    Step handle_history_type(std::span<const XmlAttribute> attributes);
    Step read_raise(std::span<const XmlAttribute> attributes);
    Step read_log(std::span<const XmlAttribute> attributes);
    Step open_if(std::span<const XmlAttribute> attributes);
    Step close_if();
    Step content_start(std::span<const XmlAttribute> attributes);
    void content_empty(std::span<const XmlAttribute> attributes);
    void content_end();
    Step data_end();
    Step finish_nested(std::size_t end);
    void keep_captured_xml(std::string_view raw);

    std::expected<Chart, ParseError> finish();

    StateFrame* innermost_state() { return m_open_states.empty() ? nullptr : &m_frames[m_open_states.back()]; }

    std::string_view m_document;
    std::size_t m_depth;
    std::size_t& m_elements_left;
    std::optional<ParseError> m_error;

    std::vector<StateFrame> m_frames;
    std::vector<std::uint32_t> m_open_states;
    std::vector<Invoke> m_invokes;
    std::vector<BlockFrame> m_blocks;

    std::string m_chart_name = "scxml";
    std::optional<std::string> m_root_initial;
    std::optional<std::string> m_root_datamodel;
    std::optional<std::string> m_root_binding;
    bool m_root_seen = false;

    std::optional<std::string> m_pending_initial_target;
    std::optional<PendingTransition> m_pending_transition;
    std::optional<PendingSend> m_pending_send;
    std::optional<PendingAssign> m_pending_assign;

    std::vector<DataItem> m_top_data_items;
    std::vector<std::string> m_top_scripts;
    std::map<std::string, Value> m_data_values;
    std::unordered_map<std::string, std::uint32_t> m_id_map;  // id text -> StateId

    std::string m_script_text;
    std::string m_data_text;
    std::string m_content_text;
    std::string m_data_id;
    std::optional<std::string> m_captured_xml;

    bool m_in_initial = false;
    bool m_in_datamodel = false;
    bool m_in_script = false;
    bool m_in_data = false;
    bool m_in_donedata = false;
    bool m_in_content = false;
    ActionContext m_context = ActionContext::NoAction;

    Capture m_capture = Capture::None;
    std::size_t m_capture_begin = 0;
    std::size_t m_capture_depth = 0;
    std::size_t m_open_elements = 0;
};

// Attribute access by local name: the first occurrence, or the last (the
// loop readers let a later attribute replace an earlier one).
std::optional<std::string_view> first_attribute(std::span<const XmlAttribute> attributes, std::string_view name);
std::optional<std::string_view> last_attribute(std::span<const XmlAttribute> attributes, std::string_view name);

}  // namespace statecharts::detail
