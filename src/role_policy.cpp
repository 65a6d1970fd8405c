// Operator role policy: parsing the policy file, granting by identity, and
// the authentication provider of this build.

#include "role_policy.hpp"

#include <utility>

#include "json/json.hpp"
#include "text_file.hpp"

namespace varn {

std::expected<RolePolicy, std::string> RolePolicy::parse(const std::string& path) {
    auto text = read_utf8_file(path);
    // Only a read failure carries the path; errors from the text checks do not mention it.
    if (!text) return std::unexpected("cannot read policy file " + path + ": " + text.error());
    return parse_text(*text);
}

std::expected<RolePolicy, std::string> RolePolicy::parse_text(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return std::unexpected("invalid policy JSON: " + doc.error().text());

    auto roles_it = doc->is_object() ? doc->find("roles") : doc->end();
    // The order of these tests matters: roles_it is dereferenced only after it is known not to be
    // the end iterator.
    if (!doc->is_object() || roles_it == doc->end() || !roles_it->is_object())
        return std::unexpected(std::string("policy file must have a top-level \"roles\" object"));

    // The JSON value keeps object keys sorted byte-wise: this walk is in
    // ascending role-name order, so the first bad role reported is stable.
    std::map<std::string, CapabilitySet> roles;
    // Any bad entry returns at once and drops the local map, so a policy is accepted whole or not
    // at all.
    for (const auto& [role, value] : roles_it->items()) {
        if (!value.is_array())
            return std::unexpected("role \"" + role + "\" must map to an array of capability strings");
        // An empty array is accepted and defines a role that grants nothing. A capability listed
        // twice sets the same bit again, so duplicates are harmless.
        CapabilitySet caps;
        for (const auto& entry : value) {
            if (!entry.is_string())
                return std::unexpected("role \"" + role + "\": capability entries must be strings");
            const auto& name = entry.get_ref<const std::string&>();
            auto cap = Capability::parse(name);
            if (!cap) return std::unexpected("role \"" + role + "\": unknown capability \"" + name + "\"");
            caps.insert(*cap);
        }
        roles.emplace(role, caps);
    }
    // Reached with "roles": {}, whereas {"x": []} passes because it still defines a role.
    if (roles.empty()) return std::unexpected(std::string("policy file defines no roles"));
    return RolePolicy(std::move(roles));
}

CapabilitySet RolePolicy::capabilities_for(const CallerIdentity& identity) const {
    CapabilitySet granted;
    // Every role is tested, with no stop at the first match. With dev granting fs.read and net
    // granting net.outbound, a scope "dev" plus a groups claim "varn:net" yields both
    // capabilities.
    for (const auto& [role, caps] : m_roles)
        if (claims_name_profile(identity, role)) granted = granted | caps;
    return granted;
}

bool RolePolicy::matches_claim(const CallerIdentity& identity, std::string_view claim, std::string_view role) {
    // Looks at the one given claim and ignores scopes, so it can be false for a role that
    // capabilities_for grants.
    return claim_names(identity, claim, role);
}

std::optional<CallerIdentity> OpenAuthProvider::verify(std::optional<std::string_view>) const {
    // An engaged optional even when no token was sent; the token is never looked at.
    return CallerIdentity{};
}

std::string OpenAuthProvider::challenge_scheme() const { return "Bearer"; }

std::optional<std::string> OpenAuthProvider::resource_metadata() const { return std::nullopt; }

}  // namespace varn
