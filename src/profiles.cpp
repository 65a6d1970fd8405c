// Capability names, the three profiles and the claim tests that pick one.

#include "profiles.hpp"

#include <string>

#include "json/text.hpp"

namespace varn {
namespace {

// Profiles hold spans over these arrays, so the arrays need static lifetime. No profile lists
// SecretsRead or WorkflowAct.
constexpr Capability k_reviewer_caps[] = {Capability::FsRead, Capability::SandboxRun};
constexpr Capability k_builder_caps[] = {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun};
// Listing order differs from set order: here sandbox.run comes third, while a CapabilitySet built
// from this array yields it last, after proc.exec and net.outbound.
constexpr Capability k_ops_caps[] = {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun,
                                     Capability::NetOutbound, Capability::ProcExec};

// constinit forces compile-time construction, so the profiles are ready even for static
// initialisers in other files.
constinit const Profile k_reviewer{"reviewer", "read-only + sandboxed compute; no writes, no network, no shell",
                                   k_reviewer_caps, 0};
constinit const Profile k_builder{"builder", "read/write + sandboxed compute; no network, no shell", k_builder_caps, 1};
constinit const Profile k_ops{"ops", "full toolset; network egress-allowlisted, shell behind human approval",
                              k_ops_caps, 2};

constexpr const Profile* k_all_profiles[] = {&k_reviewer, &k_builder, &k_ops};

constexpr std::string_view k_namespace_prefix = "varn:";

}  // namespace

std::optional<Capability> Capability::parse(std::string_view text) {
    for (Capability c : all())
        if (c.as_str() == text) return c;
    return std::nullopt;
}

const Profile& Profile::reviewer() { return k_reviewer; }
const Profile& Profile::builder() { return k_builder; }
const Profile& Profile::ops() { return k_ops; }

std::span<const Profile* const> Profile::all() { return k_all_profiles; }

const Profile* Profile::parse(std::string_view text) {
    // Only this lookup is lenient: " OPS " finds ops here, whereas a scope or claim piece spelled
    // "OPS" names no profile.
    std::string word = json::ascii_lower(json::trim_unicode(text));
    for (const Profile* p : k_all_profiles)
        if (p->name == word) return p;
    return nullptr;
}

const Profile& Profile::for_claims(const CallerIdentity& identity) {
    // Strongest first, so an identity naming both builder and ops gets ops. Reviewer needs no
    // test, being the fallback.
    if (claims_name_profile(identity, k_ops.name)) return k_ops;
    if (claims_name_profile(identity, k_builder.name)) return k_builder;
    return k_reviewer;
}

bool claim_names(const CallerIdentity& identity, std::string_view claim, std::string_view name) {
    auto it = identity.claims.find(std::string(claim));
    if (it == identity.claims.end()) return false;
    const std::string namespaced = std::string(k_namespace_prefix) + std::string(name);
    // A view into the identity's own claim text; the loop shortens the view and leaves the claim
    // as it was.
    std::string_view rest = it->second;
    // Empty pieces (",,", a leading or trailing comma) match nothing, not
    // even a role whose name is the empty text.
    while (true) {
        // For the name "ops", the claim "dev,,varn:ops" gives "dev", an empty piece, then
        // "varn:ops", which matches. In "dev, ops" the second piece keeps its space and fails.
        std::size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        if (!piece.empty() && (piece == name || piece == namespaced)) return true;
        // Without a comma, substr has taken all the remaining text, so the last piece is tested
        // before the loop ends.
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

bool claims_name_profile(const CallerIdentity& identity, std::string_view name) {
    const std::string namespaced = std::string(k_namespace_prefix) + std::string(name);
    // Scopes are compared whole, unlike claims: a single scope "dev,ops" does not name ops.
    for (const auto& scope : identity.scopes)
        if (scope == name) return true;
    for (const auto& scope : identity.scopes)
        if (scope == namespaced) return true;
    return claim_names(identity, "groups", name) || claim_names(identity, "roles", name);
}

}  // namespace varn
