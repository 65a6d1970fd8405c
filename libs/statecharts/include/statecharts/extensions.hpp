#pragma once
// What a host can attach to a statechart session: a script engine for the
// "ecmascript" data model, an event I/O processor for "basichttp" sends, a
// loader for `src` locations, an engine factory for invoked children, and
// the clock. The library implements only the manual clock; a session runs
// without the others, and an operation that needs a missing engine fails
// with ExecError::NoScriptEngine.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "statecharts/exec_error.hpp"
#include "statecharts/value.hpp"

namespace statecharts {

// The error of a script engine operation. The session never looks inside:
// it turns the display text into ExecError::Script.
struct ScriptError {
    struct UnsupportedExpression {
        std::string expr;
        std::string reason;
        bool operator==(const UnsupportedExpression&) const = default;
    };
    struct UnboundVariable {
        std::string name;
        bool operator==(const UnboundVariable&) const = default;
    };
    struct EvalFailed {
        std::string message;
        bool operator==(const EvalFailed&) const = default;
    };
    struct NotImplemented {
        std::string feature;
        bool operator==(const NotImplemented&) const = default;
    };

    using Variant = std::variant<UnsupportedExpression, UnboundVariable, EvalFailed, NotImplemented>;
    Variant v;

    std::string display_text() const;
    bool operator==(const ScriptError&) const = default;
};

template <class T>
using ScriptResult = std::expected<T, ScriptError>;

// A script data model, owned by one session and called only from the thread
// that drives it. Each operation reports success or a ScriptError.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;

    // Declares `id`; with an expression the id holds its value afterwards.
    virtual ScriptResult<void> bind_data(std::string_view id, const std::optional<std::string>& expr) = 0;
    // Binds `id` to an XML or text body.
    virtual ScriptResult<void> bind_data_content(std::string_view id, std::string_view content) = 0;
    virtual ScriptResult<void> init_session(std::string_view session_id, std::string_view chart_name) = 0;
    // The current event as the JSON text of `event_to_json`.
    virtual ScriptResult<void> set_event(std::string_view event_json) = 0;
    // The names of the active states, for `In` inside scripts.
    virtual ScriptResult<void> set_configuration(const std::vector<std::string>& active_names) = 0;
    virtual ScriptResult<void> register_io_processor(std::string_view name, std::string_view location) = 0;
    virtual ScriptResult<bool> eval_bool(std::string_view expr) = 0;
    virtual ScriptResult<Value> eval_value(std::string_view expr) = 0;
    virtual ScriptResult<void> assign(std::string_view location, std::string_view expr) = 0;
    virtual ScriptResult<void> exec_script(std::string_view script) = 0;
};

// What a "basichttp" send hands to the event I/O processor.
struct BasicHttpRequest {
    std::string target;
    std::string event;
    std::vector<std::pair<std::string, std::string>> params;  // name, value as text
    std::optional<std::string> content;
    bool operator==(const BasicHttpRequest&) const = default;
};

// A reply, which the session queues as an external event.
struct BasicHttpReply {
    std::string name;
    std::optional<std::string> raw;
    Value data;
    bool operator==(const BasicHttpReply&) const = default;
};

// The "basichttp" event I/O processor, shared by a session tree.
class EventIo {
public:
    virtual ~EventIo() = default;
    // The location a session is reachable at, if any.
    virtual std::optional<std::string> location_for(std::string_view session_id) = 0;
    // Delivers a request; no reply, a reply, or a failure text.
    virtual std::expected<std::optional<BasicHttpReply>, std::string> send(std::string_view origin,
                                                                           const BasicHttpRequest& request) = 0;
};

// Fetches `src` locations, shared by a session tree. Only a returned text
// counts as loaded.
class ContentLoader {
public:
    virtual ~ContentLoader() = default;
    virtual std::expected<std::optional<std::string>, std::string> load(std::string_view src) = 0;
};

// Gives invoked child sessions an engine for their data model, or none.
using EngineFactory = std::function<std::unique_ptr<ScriptEngine>(std::string_view datamodel)>;

// A session's time source in milliseconds. The session reads it only to
// work out when a delayed send is due.
class ChartClock {
public:
    virtual ~ChartClock() = default;
    virtual std::string debug_text() const = 0;
    virtual std::uint64_t now_ms() const = 0;
    // Adds `ms`, saturating at the largest value.
    virtual std::expected<void, ExecError> advance(std::uint64_t ms) = 0;
    virtual std::expected<void, ExecError> set(std::uint64_t ms) = 0;
};

// A clock that moves only when told to; every session starts with one at 0.
class ManualClock final : public ChartClock {
public:
    explicit ManualClock(std::uint64_t now_ms = 0) : m_now_ms(now_ms) {}
    // "ManualClock { now_ms: 5 }"
    std::string debug_text() const override;
    std::uint64_t now_ms() const override { return m_now_ms; }
    std::expected<void, ExecError> advance(std::uint64_t ms) override;
    std::expected<void, ExecError> set(std::uint64_t ms) override;

private:
    std::uint64_t m_now_ms;
};

}  // namespace statecharts
