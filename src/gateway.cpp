#include "gateway.hpp"

namespace varn {

std::string refusal_reason(const CapabilityDecision& refusal) {
    switch (refusal.kind) {
    case CapabilityDecision::Kind::UnknownTool: return "tool_not_allowlisted";
    case CapabilityDecision::Kind::MissingCapability:
        return "missing_capability:" + std::string(refusal.missing.as_str());
    case CapabilityDecision::Kind::Allowed: break;
    }
    return {};
}

void Gateway::register_tool(std::string name, std::span<const Capability> capabilities) {
    m_tools.insert_or_assign(std::move(name), CapabilitySet::of(capabilities));
}

CapabilityDecision Gateway::check(std::string_view tool, CapabilitySet given) const {
    auto it = m_tools.find(std::string(tool));
    if (it == m_tools.end()) return {CapabilityDecision::Kind::UnknownTool};
    // The set iterates in capability order, so the smallest missing one wins.
    for (Capability c : it->second)
        if (!given.contains(c)) return {CapabilityDecision::Kind::MissingCapability, c};
    return {CapabilityDecision::Kind::Allowed};
}

Result<void> Gateway::record(const AuditEntry& entry) {
    auto guard = m_audit_lock.lock();
    auto appended = m_audit.append(entry);
    if (!appended) return std::unexpected(std::move(appended).error());
    return {};
}

}  // namespace varn
