#pragma once
// Which group of the library's threads runs a handler call.

namespace mcp {

enum class CallLane {
    // The worker pool: calls that end soon or only wait for I/O (file
    // tools, the tool list, refusals).
    Worker,
    // The long-run lane: calls that keep a processor busy for as long as
    // their budget allows (script runs). They wait their turn in arrival
    // order for one of at most one thread per processor, so they never hold
    // a worker and never outnumber the processors.
    LongRun,
};

}  // namespace mcp
