#pragma once
// How long a hook may take. A harness kills a hook that runs past the
// timeout `init` writes into its configuration and then lets the call run:
// a refusal that comes late is lost, and so is its record. Every bound of the
// hook's run derives from that one timeout, so the two cannot drift apart.

#include <chrono>

namespace varn {

// The timeout written into a harness's hook entry.
inline constexpr std::chrono::seconds k_hook_timeout{10};

// A hook's whole run, from its start to its exit. The rest of the timeout is
// room for the harness to start the process and to read its answer on a
// loaded machine.
inline constexpr std::chrono::seconds k_hook_run_bound = k_hook_timeout - std::chrono::seconds{2};

// How long before the end of the run a wait for the audit trail gives up:
// room for the commit that follows the wait, its sync included.
inline constexpr std::chrono::seconds k_hook_commit_room{1};

static_assert(k_hook_run_bound > k_hook_commit_room);

}  // namespace varn
