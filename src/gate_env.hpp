#pragma once
// Assembly of the gate from the process environment.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit.hpp"
#include "error.hpp"
#include "gate_server.hpp"
#include "profiles.hpp"

namespace varn {

// VARN_AUDIT_DB used unchanged (even when empty), else "varn-audit.db".
std::string audit_db_path();

// The audit store at `audit_db_path`, keyed when `audit_key_from_env` finds a
// key. The store's error is returned unchanged. The auditor's commands pass
// `IfMissing::Fail`: a mistyped path must not verify as an empty trail.
// `wait_until` bounds the store's waits for other writers (AuditLog::open).
Result<AuditLog> open_audit_log(IfMissing if_missing = IfMissing::Create,
                                std::optional<std::chrono::steady_clock::time_point> wait_until = std::nullopt);

// VARN_WORKSPACE unchanged (even when empty, which then fails to become
// canonical), else ".". Never fails.
std::string workspace_root();

// The deployment ceiling named by VARN_MAX_PROFILE. Unset or blank gives none
// silently; an unknown name is warned about on standard error and gives none.
const Profile* max_profile_from_env();

// VARN_EGRESS_SCHEMES split at commas, pieces trimmed, empty ones dropped;
// "https" alone when nothing is left. Case is the egress policy's business.
std::vector<std::string> egress_schemes_from_env();

// The variable as an unsigned 32-bit number: ASCII digits with at most one
// leading "+", leading zeros allowed, nothing trimmed. Anything else (blanks,
// a sign alone, a minus, a value above 4294967295) counts as unset, silently.
std::optional<std::uint32_t> env_u32(const char* name);

// The gate of a `serve` run, from the environment: registry, profile, audit
// store, workspace root, egress allow-list, approver, budgets, deployment
// ceiling and operator role policy. Prints what it chose on standard error,
// in a fixed order. Fails closed: an audit store that will not open, a
// workspace root that cannot be made canonical or a bad VARN_POLICY_FILE is
// an error, and no gate is built.
Result<std::unique_ptr<GateServer>> gate_from_env();

}  // namespace varn
