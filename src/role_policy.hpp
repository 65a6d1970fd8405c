#pragma once
// The operator role policy: role names mapped to capability sets, read once
// from the file named by VARN_POLICY_FILE. An authenticated caller is granted
// the union of the capabilities of every role its identity names; naming no
// role grants nothing (no profile fallback once a policy is installed).
//
// Also the caller-authentication provider of this build, which decides
// whether the role policy is ever consulted: it accepts every request with an
// empty identity, so no caller counts as authenticated.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "caller_identity.hpp"
#include "mcp/auth.hpp"
#include "profiles.hpp"

namespace varn {

class RolePolicy {
public:
    // Reads and checks the policy file. The error is the complete message,
    // e.g. "role \"x\": unknown capability \"FS.READ\""; nothing of a bad file
    // survives.
    static std::expected<RolePolicy, std::string> parse(const std::string& path);
    // The same checks over text already read (the file's content).
    static std::expected<RolePolicy, std::string> parse_text(std::string_view text);

    CapabilitySet capabilities_for(const CallerIdentity& identity) const;

    // Whether `claim` exists and one of its comma-separated pieces equals the
    // role name or "varn:" + role name (untrimmed, case-sensitive).
    static bool matches_claim(const CallerIdentity& identity, std::string_view claim, std::string_view role);

    // Ordered by role name; never empty for a parsed policy.
    const std::map<std::string, CapabilitySet>& roles() const { return m_roles; }

private:
    explicit RolePolicy(std::map<std::string, CapabilitySet> roles) : m_roles(std::move(roles)) {}
    std::map<std::string, CapabilitySet> m_roles;
};

// How an HTTP transport authenticates a request: the MCP library's interface.
using AuthProvider = mcp::AuthProvider;

// This build authenticates nobody: every request is accepted with an empty
// identity, so every call is decided on the active profile.
class OpenAuthProvider final : public AuthProvider {
public:
    std::optional<CallerIdentity> verify(std::optional<std::string_view> bearer_token) const override;
    std::string challenge_scheme() const override;
    std::optional<std::string> resource_metadata() const override;
};

}  // namespace varn
