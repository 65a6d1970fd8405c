#pragma once
// Which group of the library's threads runs a handler call, and the limits
// of the long-run lane's waiting room.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mcp {

enum class CallLane {
    // The worker pool: calls that end soon or only wait for I/O (file
    // tools, the tool list, refusals).
    Worker,
    // The long-run lane: calls that keep a processor busy for as long as
    // their budget allows (script runs). They wait for one of at most one
    // thread per processor, so they never hold a worker and never outnumber
    // the processors. Each session's runs wait in a queue of their own and
    // the sessions take turns, so a session's run waits at most one run per
    // other session with runs waiting.
    LongRun,
};

// What the long-run lane lets wait. A run past either limit is refused at
// once instead of queued: one session cannot fill the lane, and a flood of
// large requests cannot hold the server's memory while they wait.
struct LaneLimits {
    // Runs of one session waiting for their turn (runs in progress not
    // counted): enough for a client that sends a few at once.
    std::size_t waiting_runs_per_session = 4;
    // Bytes of the requests waiting, all sessions together: sixteen requests
    // of the largest size a transport accepts. The bodies that the HTTP
    // transports are still reading count against it too, so no number of
    // connections can hold more than this before their calls are admitted.
    std::size_t waiting_bytes = std::size_t{64} << 20;
};

// Why the long-run lane turned a call away without running it, or a
// transport a request without reading its body (BodyBytes: the body would
// take the bytes waiting past their limit).
struct LaneRefusal {
    enum class Limit : std::uint8_t { SessionRuns, WaitingBytes, BodyBytes };
    Limit limit = Limit::SessionRuns;
    std::size_t value = 0;  // the limit that was reached: runs, or bytes

    // Says which limit was reached, for the caller: "this session already
    // has 4 runs waiting for their turn (the limit per session)".
    std::string text() const;
    // The snake_case name of the limit: "runs_per_session" or, for either
    // byte limit, "queued_bytes".
    std::string_view limit_name() const;

    bool operator==(const LaneRefusal&) const = default;
};

}  // namespace mcp
