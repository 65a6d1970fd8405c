#pragma once
// Broken internal invariants: an index the engine handed out that is not
// there, text that cannot come from a script. No script input reaches one.
//
// The engine does not stop the process for them: the failure unwinds to the
// entry of the run (run_script), which ends that run with a Fatal error and
// drops its interpreter. The exception never leaves the engine.

#include <exception>
#include <string>

namespace js {

class InvariantFailure : public std::exception {
public:
    explicit InvariantFailure(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Ends the current run with "internal error: " + `message`.
[[noreturn]] inline void invariant_failure(std::string message) { throw InvariantFailure(std::move(message)); }

}  // namespace js
