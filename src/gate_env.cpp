/*
 * Turns environment variables into a configured gate. Small readers resolve single settings to a
 * value or a default, and the assembly at the end calls on them step by step, handing the finished
 * parts to the server. The order matters: the profile is capped before the gateway takes its
 * capabilities, and the audit store opens before the gateway that owns it is built. Unknown
 * profile names are reported and passed over, while a failing audit store, workspace root or
 * policy file ends the assembly with an error.
 */
#include "gate_env.hpp"

#include <cstdio>
#include <string_view>

#include "approvers.hpp"
#include "egress.hpp"
#include "env.hpp"
#include "gateway.hpp"
#include "json/text.hpp"
#include "role_policy.hpp"
#include "tool_registry.hpp"
#include "workspace.hpp"

namespace varn {

std::string audit_db_path() {
    if (auto path = env_text("VARN_AUDIT_DB")) return *path;
    return "varn-audit.db";
}

Result<AuditLog> open_audit_log(IfMissing if_missing, std::optional<std::chrono::steady_clock::time_point> wait_until) {
    std::string path = audit_db_path();
    auto key = audit_key_from_env();
    return AuditLog::open(path, std::move(key), if_missing, wait_until);
}

std::string workspace_root() {
    if (auto root = env_text("VARN_WORKSPACE")) return *root;
    return ".";
}

const Profile* max_profile_from_env() {
    auto name = env_trimmed("VARN_MAX_PROFILE");
    if (!name) return nullptr;
    if (const Profile* profile = Profile::parse(*name)) return profile;
    std::string line = "varn: unknown VARN_MAX_PROFILE '" + *name + "' — ignoring (no ceiling)\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return nullptr;
}

std::vector<std::string> egress_schemes_from_env() {
    std::vector<std::string> schemes;
    if (auto value = env_text("VARN_EGRESS_SCHEMES")) {
        std::string_view rest = *value;
        while (true) {
            auto comma = rest.find(',');
            // With no comma left, substr takes all that remains, so the last piece is handled
            // before the loop ends. The value "http, ,https" gives "http" and "https".
            std::string_view piece = json::trim_unicode(rest.substr(0, comma));
            if (!piece.empty()) schemes.emplace_back(piece);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    // A value with nothing but commas and blanks ends here too, and so counts the same as an unset
    // one.
    if (schemes.empty()) schemes.emplace_back("https");
    return schemes;
}

namespace {

// Start-up notices go to standard error, one whole line per write.
void notice(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

// Every comma-separated piece, empty and untrimmed ones included.
std::vector<std::string> split_commas(std::string_view text) {
    // Text without a comma is one piece, so empty text gives a list of one empty string, not an
    // empty list; "a,,b" gives three pieces.
    std::vector<std::string> pieces;
    while (true) {
        auto comma = text.find(',');
        pieces.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return pieces;
        text.remove_prefix(comma + 1);
    }
}

std::unique_ptr<Approver> approver_from_env() {
    // The terminal comes first: when it is chosen, the preapproved list is not even read. With
    // neither setting, NoApprover is used.
    if (env_text("VARN_HITL") == "tty") return std::make_unique<OperatorTtyApprover>();
    auto commands = preapproved_commands(env_text("VARN_PREAPPROVED").value_or(""));
    if (!commands.empty()) return std::make_unique<PreapprovedApprover>(std::move(commands));
    return std::make_unique<NoApprover>();
}

}  // namespace

std::optional<std::uint32_t> env_u32(const char* name) {
    auto value = env_text(name);
    if (!value) return std::nullopt;
    std::string_view digits = *value;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so n fits 32 bits before the next multiplication and the 64-bit
        // sum cannot wrap. 4294967296 is refused at its tenth digit, however many more would
        // follow.
        if (n > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

Result<std::unique_ptr<GateServer>> gate_from_env() {
    std::vector<ToolDescriptor> tools = tool_descriptors();

    const Profile* profile = &Profile::default_profile();
    if (auto name = env_trimmed("VARN_PROFILE")) {
        if (const Profile* named = Profile::parse(*name)) {
            profile = named;
        } else {
            notice("varn: unknown profile '" + *name + "', falling back to '" + std::string(profile->name) + "'\n");
        }
    }
    // The ceiling caps what the gate grants every caller, the one without an
    // identity (the standard streams, plain HTTP) included. An unknown
    // ceiling name is reported where the ceiling is read, below.
    if (auto name = env_trimmed("VARN_MAX_PROFILE")) {
        const Profile* ceiling = Profile::parse(*name);
        // The ceiling can only lower the profile. At an equal level the chosen profile stays, and
        // nothing is printed.
        if (ceiling != nullptr && ceiling->level < profile->level) {
            notice("varn: VARN_PROFILE '" + std::string(profile->name) + "' is above the deployment ceiling '" +
                   std::string(ceiling->name) + "' (VARN_MAX_PROFILE) — using '" + std::string(ceiling->name) + "'\n");
            profile = ceiling;
        }
    }
    notice("varn: capability profile '" + std::string(profile->name) + "' — " + std::string(profile->description) +
           "\n");

    // Fail closed: without its audit trail the gate does not serve.
    AuditLog audit = VARN_TRY(open_audit_log());
    if (audit.mode() == ChainMode::Unkeyed) {
        notice("varn: audit log is UNKEYED — tamper-evident against casual edits only. Set VARN_AUDIT_KEY (hex, ≥16 "
               "bytes) or VARN_AUDIT_KEY_FILE for a forgery-resistant keyed chain.\n");
    }
    auto gateway = std::make_unique<Gateway>(profile->capability_set(), std::move(audit));
    // This must come before the list is moved into the server below. The gateway gets names and
    // capabilities, the server the full descriptors.
    for (const ToolDescriptor& tool : tools) gateway->register_tool(tool.name, tool.capabilities);

    auto root = canonical_workspace_root(workspace_root());
    if (!root) return std::unexpected(Error::io(root.error().value()));

    std::vector<std::string> hosts;
    if (auto allow = env_text("VARN_EGRESS_ALLOW")) hosts = split_commas(*allow);
    EgressPolicy egress = EgressPolicy(hosts).with_schemes(egress_schemes_from_env());

    auto gate = std::make_unique<GateServer>(std::move(gateway), std::move(tools), std::move(*root), std::move(egress),
                                             approver_from_env());

    // A limit that is unset or does not parse reaches the budget as nullopt, not as zero.
    const auto max_calls = env_u32("VARN_MAX_CALLS");
    const auto max_calls_per_tool = env_u32("VARN_MAX_CALLS_PER_TOOL");
    const auto rate_per_min = env_u32("VARN_RATE_PER_MIN");
    gate->with_budget(Budget(max_calls, max_calls_per_tool, rate_per_min));

    // The cap applied above covers only the gateway's own grant. Callers with an identity get
    // their capabilities from their claims or the role policy instead, so the server needs the
    // ceiling as well.
    if (const Profile* ceiling = max_profile_from_env()) {
        notice("varn: deployment ceiling — every authenticated caller capped at '" + std::string(ceiling->name) +
               "' (VARN_MAX_PROFILE).\n");
        gate->with_max_profile(ceiling);
    }

    if (auto path = env_trimmed("VARN_POLICY_FILE")) {
        auto policy = RolePolicy::parse(*path);
        if (!policy) return std::unexpected(Error::plain("VARN_POLICY_FILE: " + policy.error()));
        std::string names;
        // The names are gathered for the notice before the policy is moved into the gate.
        for (const auto& [name, capabilities] : policy->roles()) {
            if (!names.empty()) names += ", ";
            names += name;
        }
        notice("varn: operator policy file loaded — " + std::to_string(policy->roles().size()) +
               " custom role(s): " + names + "\n");
        gate->with_role_policy(std::move(*policy));
    }
    return gate;
}

}  // namespace varn
