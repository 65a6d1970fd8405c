// The texts of the session's error types, and the manual clock.

#include "statecharts/extensions.hpp"

#include <limits>
#include <string>

#include "json/text.hpp"

namespace statecharts {
namespace {

// Builds text such as `ManualClock { now_ms: 5 }`. The value is inserted as it is, so callers must
// quote strings beforehand.
std::string field_form(std::string_view variant, std::string_view field, const std::string& value_text) {
    std::string out(variant);
    out += " { ";
    out += field;
    out += ": ";
    out += value_text;
    out += " }";
    return out;
}

}  // namespace

// Free text passes through debug_quote, while the macrostep count stays bare, as in `RunawayLoop {
// macrosteps: 100 }`. The final else takes whatever alternative is not named above it, here
// NoScriptEngine.
std::string ExecError::debug_text() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, UnknownState>) return field_form("UnknownState", "id", e.id.debug_text());
            else if constexpr (std::is_same_v<T, RunawayLoop>)
                return field_form("RunawayLoop", "macrosteps", std::to_string(e.macrosteps));
            else if constexpr (std::is_same_v<T, Clock>) return field_form("Clock", "reason", json::debug_quote(e.reason));
            else if constexpr (std::is_same_v<T, Snapshot>)
                return field_form("Snapshot", "reason", json::debug_quote(e.reason));
            else if constexpr (std::is_same_v<T, Script>) return field_form("Script", "reason", json::debug_quote(e.reason));
            else return field_form("NoScriptEngine", "datamodel", json::debug_quote(e.datamodel));
        },
        v);
}

// This text becomes the reason of ExecError::Script, both in start and in executable content. It
// is left unquoted because ExecError::debug_text quotes the reason.
std::string ScriptError::display_text() const {
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, UnsupportedExpression>)
                return "unsupported expression " + e.expr + ": " + e.reason;
            else if constexpr (std::is_same_v<T, UnboundVariable>) return "unbound variable " + e.name;
            else if constexpr (std::is_same_v<T, EvalFailed>) return "eval failed: " + e.message;
            else return "feature " + e.feature + " is not implemented by this backend";
        },
        v);
}

std::string ManualClock::debug_text() const { return field_form("ManualClock", "now_ms", std::to_string(m_now_ms)); }

// Saturates at the largest value and never wraps, so advancing cannot move time backwards.
std::expected<void, ExecError> ManualClock::advance(std::uint64_t ms) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    // The comparison uses the room left, since m_now_ms + ms could itself overflow. With 5 ms of
    // room, advancing by 5 or by 10 both end at the maximum.
    m_now_ms = ms > max - m_now_ms ? max : m_now_ms + ms;
    return {};
}

// Unlike advance, this takes any value, including one earlier than the current time.
std::expected<void, ExecError> ManualClock::set(std::uint64_t ms) {
    m_now_ms = ms;
    return {};
}

}  // namespace statecharts
