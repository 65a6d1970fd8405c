#pragma once
// The end of a server run, and what it leaves in the audit database. The
// store keeps its newest records in its write-ahead log until a checkpoint
// copies them into the database file; a server therefore checkpoints
// whenever it stops on its own terms, so that the database file alone,
// copied after the stop, holds every call the server recorded.
//
// On SIGINT or SIGTERM the server stops taking calls, gives the calls under
// way a grace period to finish and be recorded (a second signal ends the
// wait), records the calls still running as failed and cut by the stop (and
// answers them where their runs can be ended), checkpoints, and ends by the
// same signal, so that whoever stopped it sees the usual status. Asio stays
// out of this header.

#include <chrono>
#include <memory>

#include "error.hpp"

namespace varn {

class GateServer;
class Runtime;

// How long calls under way may take to finish once a stop signal came.
inline constexpr std::chrono::seconds k_stop_grace{10};
// How long, after the grace, the calls then recorded as cut may take to be
// answered: their script runs end at their next step or charge point.
inline constexpr std::chrono::seconds k_cut_answer_grace{2};
// How long the answers of the cut calls, once made, may take to be written.
inline constexpr std::chrono::milliseconds k_cut_answer_write{250};

class ServerStop {
public:
    // Handles SIGINT and SIGTERM on the runtime's context from now on, as
    // described above. Fails only when the handlers cannot be installed.
    static Result<std::unique_ptr<ServerStop>> watch(Runtime& runtime, std::shared_ptr<GateServer> gate);
    // Stops watching: from then on the signals have their default effect. A
    // stop already begun runs to the end of the process.
    ~ServerStop();
    ServerStop(const ServerStop&) = delete;
    ServerStop& operator=(const ServerStop&) = delete;

    struct State;

private:
    explicit ServerStop(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// Checkpoints the gate's audit store; a failure is a notice on standard
// error (the records stay in the write-ahead log, nothing is lost).
void settle_audit_log(GateServer& gate);

}  // namespace varn
