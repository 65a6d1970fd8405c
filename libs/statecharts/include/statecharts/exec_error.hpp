#pragma once
// ExecError: why a session operation failed. Only structural failures are
// errors; a failing expression or an undeliverable send inside a running
// chart becomes an event instead.

#include <cstdint>
#include <string>
#include <variant>

#include "statecharts/chart.hpp"

namespace statecharts {

// The variant order and field names are part of the interface: `debug_text`
// shows them.
struct ExecError {
    // A step looked up a state id the chart does not have.
    struct UnknownState {
        StateId id;
        bool operator==(const UnknownState&) const = default;
    };
    // run_macrosteps reached a step limit; `macrosteps` is the count of
    // external events processed by then.
    struct RunawayLoop {
        std::uint64_t macrosteps = 0;
        bool operator==(const RunawayLoop&) const = default;
    };
    struct Clock {
        std::string reason;
        bool operator==(const Clock&) const = default;
    };
    struct Snapshot {
        std::string reason;
        bool operator==(const Snapshot&) const = default;
    };
    // A script-engine operation failed, or a send named a target that
    // cannot be resolved. Inside a block this becomes "error.execution".
    struct Script {
        std::string reason;
        bool operator==(const Script&) const = default;
    };
    // The operation needs a script engine and the session has none.
    struct NoScriptEngine {
        std::string datamodel;
        bool operator==(const NoScriptEngine&) const = default;
    };

    using Variant = std::variant<UnknownState, RunawayLoop, Clock, Snapshot, Script, NoScriptEngine>;
    Variant v;

    // The variant name and its field in braces, as in
    //   NoScriptEngine { datamodel: "ecmascript" }
    // Text fields are quoted; a state id shows as StateId(3).
    std::string debug_text() const;

    bool operator==(const ExecError&) const = default;
};

}  // namespace statecharts
