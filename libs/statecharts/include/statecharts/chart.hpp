#pragma once
// The statechart model: a parsed and validated chart with its states,
// transitions, conditions and executable content. The SCXML reader fills a
// ChartBuilder; `build` validates it into a Chart, which never changes
// afterwards. Everything here is a value: copying a Chart copies every state
// and every inline child chart, so each session can own its copy.
//
// Collections keyed by StateId or by text are ordered maps; lists keep
// document order. The reader numbers states in document order, so ascending
// StateId order is document order.

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "statecharts/value.hpp"

namespace statecharts {

// Names one state inside one chart; states are numbered from 1 and 0 names
// no state.
struct StateId {
    std::uint32_t value = 0;

    friend auto operator<=>(StateId, StateId) = default;
    // "StateId(3)": the form every ChartError message uses.
    std::string debug_text() const;
};

// An owning pointer with value semantics, for the recursive parts of the
// model (boxed conditions, inline child charts). Copying copies the pointee.
template <class T>
class Box {
public:
    explicit Box(T value) : m_ptr(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : m_ptr(other.m_ptr ? std::make_unique<T>(*other.m_ptr) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) m_ptr = other.m_ptr ? std::make_unique<T>(*other.m_ptr) : nullptr;
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    T& operator*() { return *m_ptr; }
    const T& operator*() const { return *m_ptr; }
    T* operator->() { return m_ptr.get(); }
    const T* operator->() const { return m_ptr.get(); }

    friend bool operator==(const Box& a, const Box& b) {
        if (!a.m_ptr || !b.m_ptr) return a.m_ptr == b.m_ptr;
        return *a.m_ptr == *b.m_ptr;
    }

private:
    std::unique_ptr<T> m_ptr;
};

// A guard. The variant order is the interface's variant numbering (True is
// 0, Script is 12). The SCXML reader produces True, Equals, NotEquals,
// LessThan, GreaterThan, Truthy, In and Script; the rest exist for charts
// built otherwise.
struct Condition {
    struct True {
        bool operator==(const True&) const = default;
    };
    struct False {
        bool operator==(const False&) const = default;
    };
    // The location's value equals the literal.
    struct Equals {
        std::string location;
        Value literal;
        bool operator==(const Equals&) const = default;
    };
    // The location's value is absent or differs.
    struct NotEquals {
        std::string location;
        Value literal;
        bool operator==(const NotEquals&) const = default;
    };
    struct LessThan {
        std::string location;
        Value literal;
        bool operator==(const LessThan&) const = default;
    };
    struct GreaterThan {
        std::string location;
        Value literal;
        bool operator==(const GreaterThan&) const = default;
    };
    struct Truthy {
        std::string location;
        bool operator==(const Truthy&) const = default;
    };
    // The first location holds an array with an element equal to the
    // second location's value.
    struct Contains {
        std::string array_location;
        std::string item_location;
        bool operator==(const Contains&) const = default;
    };
    struct And {
        Box<Condition> left;
        Box<Condition> right;
        bool operator==(const And&) const = default;
    };
    struct Or {
        Box<Condition> left;
        Box<Condition> right;
        bool operator==(const Or&) const = default;
    };
    struct Not {
        Box<Condition> inner;
        bool operator==(const Not&) const = default;
    };
    // A state with this name (its id text, not its StateId) is active.
    struct In {
        std::string state_name;
        bool operator==(const In&) const = default;
    };
    // Evaluated by the script engine (ecmascript data model only).
    struct Script {
        std::string expr;
        bool operator==(const Script&) const = default;
    };

    using Variant =
        std::variant<True, False, Equals, NotEquals, LessThan, GreaterThan, Truthy, Contains, And, Or, Not, In, Script>;
    Variant v;

    // Decides the data conditions against a session's data map (locations
    // are whole keys). And, Or and Not combine their parts the same way; In
    // and Script need a session and never hold here.
    bool eval_on_data(const std::map<std::string, Value>& data) const;

    bool operator==(const Condition&) const = default;
};

// A (name, expression) pair of a send, an invocation or a donedata. For a
// `namelist` entry both are the entry.
struct Param {
    std::string name;
    std::string expr;
    bool operator==(const Param&) const = default;
};

struct Action;
using ActionList = std::vector<Action>;
struct ActionEffects;  // statecharts/interpreter.hpp

// Executable content. The variant order is the interface's variant
// numbering (Raise is 0, Block is 9).
struct Action {
    struct Raise {
        std::string event;
        Value data;  // the reader sets Null
        bool operator==(const Raise&) const = default;
    };
    // Assignment of a literal (non-script data models).
    struct AssignValue {
        std::string location;
        Value value;
        bool operator==(const AssignValue&) const = default;
    };
    // The message, worked out when the chart was read.
    struct Log {
        std::string text;
        bool operator==(const Log&) const = default;
    };
    // Absent attributes are the empty text.
    struct Send {
        std::string event;
        std::string eventexpr;
        std::vector<Param> params;  // namelist entries first, then param children
        std::string delayexpr;
        std::string id;
        std::string idlocation;
        std::string target;
        std::string targetexpr;
        std::string type;
        Value content;               // Null without a content child
        std::uint64_t delay_ms = 0;  // 0 when no delay is given
        bool operator==(const Send&) const = default;
    };
    // Empty text means absent.
    struct Cancel {
        std::string sendid;
        std::string sendidexpr;
        bool operator==(const Cancel&) const = default;
    };
    struct Branch {
        Condition cond;  // True for an `else`
        ActionList actions;
        bool operator==(const Branch&) const = default;
    };
    // The `if` branch first, then each `elseif`, then an `else`.
    struct If {
        std::vector<Branch> branches;
        bool operator==(const If&) const = default;
    };
    struct Foreach {
        std::string array;
        std::string item;
        ActionList body;
        std::optional<std::string> index;
        bool operator==(const Foreach&) const = default;
    };
    struct Script {
        std::string text;
        bool operator==(const Script&) const = default;
    };
    // Assignment through the script engine (ecmascript data model).
    struct Assign {
        std::string location;
        std::string expr;
        bool operator==(const Assign&) const = default;
    };
    // A nested block run as a unit.
    struct Block {
        ActionList actions;
        bool operator==(const Block&) const = default;
    };

    using Variant = std::variant<Raise, AssignValue, Log, Send, Cancel, If, Foreach, Script, Assign, Block>;
    Variant v;

    // The effects of Raise, AssignValue (which writes `data` itself), Log,
    // a Send that needs no engine, and a Cancel by sendid; nothing for the
    // other variants.
    ActionEffects to_effects(std::map<std::string, Value>& data) const;

    bool operator==(const Action&) const = default;
};

enum class TransitionType : std::uint8_t { External, Internal };

struct Transition {
    std::optional<std::string> event;  // descriptors separated by white space
    Condition cond;                    // True when absent
    std::vector<StateId> targets;      // in the order written; empty = targetless
    TransitionType kind = TransitionType::External;
    ActionList actions;

    // Whether the transition is enabled by the event name, or by the
    // eventless step when there is none. Descriptors match an event name
    // part by part at dots; "*", "." and ".*" match every event, and a
    // trailing ".*" or "." is ignored.
    bool matches_event(std::optional<std::string_view> event_name) const;

    bool operator==(const Transition&) const = default;
};

// A data declaration kept for the script data model.
struct DataItem {
    std::string id;
    std::optional<std::string> expr;
    std::optional<std::string> src;
    std::optional<std::string> content;  // inline XML content, as text
    bool operator==(const DataItem&) const = default;
};

struct Chart;

struct Invoke {
    std::string id;              // empty when absent
    std::string type = "scxml";  // "scxml" when absent
    std::string idlocation;
    std::vector<Param> params;  // namelist entries first, then param children
    ActionList finalize;
    std::string src;
    std::string srcexpr;
    std::string content_expr;           // the `expr` of a content child
    std::optional<Box<Chart>> chart;    // an inline child chart
    bool autoforward = false;
    bool operator==(const Invoke&) const;
};

enum class StateKind : std::uint8_t { Atomic, Compound, Parallel, Final, History };

// One state as a tagged record. Which fields carry meaning depends on `kind`;
// the others stay empty:
//   Atomic:    onentry, onexit, transitions, invokes
//   Compound:  the same, plus children and initial
//   Parallel:  the same as Atomic, plus children (the regions)
//   Final:     onentry, onexit, donedata_params, donedata_expr, donedata_content
//   History:   default_actions, default_target (0 = none), deep
// `onentry`/`onexit` hold one element's actions directly, or one Block per
// element when the state had several `onentry` (or `onexit`) elements.
struct State {
    StateKind kind = StateKind::Atomic;
    StateId id;
    std::optional<std::string> name;  // the id attribute text (or a generated id)
    ActionList onentry;
    ActionList onexit;
    std::vector<Transition> transitions;
    std::vector<Invoke> invokes;
    std::vector<StateId> children;  // document order
    StateId initial;                // Compound: first state its initial names, else its first child
    std::vector<Param> donedata_params;
    std::optional<std::string> donedata_expr;
    std::optional<Value> donedata_content;
    ActionList default_actions;
    StateId default_target;
    bool deep = false;

    bool operator==(const State&) const = default;
};

struct Chart {
    std::string name;
    std::string datamodel = "kelp-typed";  // "null", "ecmascript" or "kelp-typed"
    std::string binding = "early";         // "early" or "late"
    std::vector<DataItem> data_items;      // top-level declarations (script data model)
    std::vector<std::string> scripts;      // top-level script bodies, run once at start
    std::vector<StateId> further_initials;
    std::map<StateId, State> states;
    std::map<std::string, Value> data_values;  // initial data of the non-script data models
    std::set<std::string> data_names;
    std::map<StateId, ActionList> initial_actions;
    std::map<StateId, std::vector<StateId>> initial_sets;
    std::map<StateId, std::vector<DataItem>> state_data;
    StateId initial;

    // The state with this id, or null.
    const State* state(StateId id) const;
    // One more than the largest StateId (1 for a chart without states).
    StateId next_state_id() const;

    bool operator==(const Chart&) const = default;
};

inline bool Invoke::operator==(const Invoke&) const = default;

enum class ChartErrorKind : std::uint8_t {
    MissingInitial,
    InitialNotInStates,
    MissingTransitionTarget,
    CompoundInitialNotInStates,
    CompoundInitialNotDescendant,
    CompoundChildNotInStates,
    ParallelRegionNotInStates,
    DuplicateStateId,
};

// Why `ChartBuilder::build` refused a chart. `state` is the state the finding
// is about (the initial state, the transition's source, the compound or the
// duplicated id); `other` the second state where the message names two.
struct ChartError {
    ChartErrorKind kind = ChartErrorKind::MissingInitial;
    StateId state;
    StateId other;

    std::string message() const;
    bool operator==(const ChartError&) const = default;
};

// The mutable form of a chart, filled by the reader and consumed by `build`.
class ChartBuilder {
public:
    // A builder with that name, data model "kelp-typed", binding "early", no
    // initial state and every collection empty.
    explicit ChartBuilder(std::string name);

    // Each setter replaces that part, dropping the old content.
    ChartBuilder& with_data_items(std::vector<DataItem> items);
    ChartBuilder& with_data_values(std::map<std::string, Value> values, std::set<std::string> names);
    ChartBuilder& with_scripts(std::vector<std::string> scripts);
    ChartBuilder& set_action_map(std::map<StateId, ActionList> initial_actions);
    ChartBuilder& set_id_map(std::map<StateId, std::vector<StateId>> initial_sets);
    ChartBuilder& set_text_map(std::map<StateId, std::vector<DataItem>> state_data);
    ChartBuilder& set_datamodel(std::string datamodel);
    ChartBuilder& set_binding(std::string binding);
    ChartBuilder& set_initial(StateId initial);
    ChartBuilder& set_further_initials(std::vector<StateId> further_initials);

    // Inserts the state under its own id. A state already present under that
    // id is replaced and the id is remembered as duplicated (build refuses).
    ChartBuilder& add_state(State state);

    // Validates and moves everything into a Chart; an empty data model
    // becomes "kelp-typed" and an empty binding "early".
    std::expected<Chart, ChartError> build() &&;

private:
    Chart m_chart;
    std::optional<StateId> m_initial;
    std::vector<StateId> m_duplicates;
};

}  // namespace statecharts
