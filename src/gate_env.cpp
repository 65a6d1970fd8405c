#include "gate_env.hpp"

#include "env.hpp"

namespace varn {

std::string audit_db_path() {
    if (auto path = env_text("VARN_AUDIT_DB")) return *path;
    return "varn-audit.db";
}

Result<AuditLog> open_audit_log() {
    std::string path = audit_db_path();
    auto key = audit_key_from_env();
    return AuditLog::open(path, std::move(key));
}

}  // namespace varn
