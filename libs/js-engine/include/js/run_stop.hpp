#pragma once
// Stopping every run at once: a host that ends (a server stopping) must not
// wait for scripts that may run for seconds more. Once stopped, a run in
// progress ends at its next step or charge point (inside a long native
// call too), and every run that starts ends at its first, with
// k_runs_stopped_message, a fatal error that scripts cannot catch.

#include <string_view>

namespace js {

inline constexpr std::string_view k_runs_stopped_message = "execution stopped \xE2\x80\x94 the host stopped every run";

// From any thread. `false` lets runs go on again (for tests).
void set_runs_stopped(bool stopped) noexcept;
bool runs_stopped() noexcept;

}  // namespace js
