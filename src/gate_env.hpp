#pragma once
// Assembly of the gate from the process environment.

#include <string>

#include "audit.hpp"
#include "error.hpp"

namespace varn {

// VARN_AUDIT_DB used unchanged (even when empty), else "varn-audit.db".
std::string audit_db_path();

// The audit store at `audit_db_path`, keyed when `audit_key_from_env` finds a
// key. The store's error is returned unchanged.
Result<AuditLog> open_audit_log();

}  // namespace varn
