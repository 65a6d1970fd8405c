// Capabilities, capability sets, profiles, the claim tests, the governed tool
// registry and the `profiles` command.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "profiles.hpp"
#include "support/process.hpp"
#include "tool_registry.hpp"

namespace {

using varn::CallerIdentity;
using varn::Capability;
using varn::CapabilitySet;
using varn::Profile;

TEST(Capability, ParseIsExactAndRoundTrips) {
    const std::vector<std::pair<std::string, std::optional<Capability>>> rows = {
        {"fs.read", Capability::FsRead},
        {"fs.write", Capability::FsWrite},
        {"proc.exec", Capability::ProcExec},
        {"net.outbound", Capability::NetOutbound},
        {"secrets.read", Capability::SecretsRead},
        {"sandbox.run", Capability::SandboxRun},
        {"workflow.act", Capability::WorkflowAct},
        {"FS.READ", std::nullopt},
        {" fs.read", std::nullopt},
        {"fs.read ", std::nullopt},
        {"fs.read\n", std::nullopt},
        {"fs", std::nullopt},
        {"", std::nullopt},
        {std::string("fs.read\0", 8), std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        auto parsed = Capability::parse(text);
        EXPECT_EQ(parsed, expected);
        if (parsed) {
            EXPECT_EQ(parsed->as_str(), text);
        }
    }
    EXPECT_EQ(static_cast<int>(Capability::parse("workflow.act").value()), 6);
    EXPECT_EQ(sizeof(Capability), 1u);
}

TEST(CapabilitySet, OrderedByValueWithSetAlgebra) {
    CapabilitySet a{Capability::WorkflowAct, Capability::FsRead, Capability::ProcExec, Capability::FsRead};
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.to_vector(), (std::vector<Capability>{Capability::FsRead, Capability::ProcExec, Capability::WorkflowAct}));

    CapabilitySet b{Capability::ProcExec, Capability::SandboxRun};
    EXPECT_EQ(a & b, CapabilitySet{Capability::ProcExec});
    EXPECT_EQ((a | b).to_vector(), (std::vector<Capability>{Capability::FsRead, Capability::ProcExec,
                                                             Capability::SandboxRun, Capability::WorkflowAct}));
    EXPECT_TRUE((a & CapabilitySet{}).empty());
    EXPECT_FALSE(a.contains(Capability::SecretsRead));

    const auto every = Capability::all();
    CapabilitySet all;
    for (Capability c : every) all.insert(c);
    EXPECT_EQ(all.size(), Capability::k_count);
    EXPECT_EQ(all.to_vector(), std::vector<Capability>(every.begin(), every.end()));
}

TEST(Profile, FixedTable) {
    struct Row {
        const Profile* profile;
        std::string name;
        unsigned level;
        std::vector<Capability> caps;
        std::string description;
    };
    const std::vector<Row> rows = {
        {&Profile::reviewer(), "reviewer", 0, {Capability::FsRead, Capability::SandboxRun},
         "read-only + sandboxed compute; no writes, no network, no shell"},
        {&Profile::builder(), "builder", 1, {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun},
         "read/write + sandboxed compute; no network, no shell"},
        {&Profile::ops(), "ops", 2,
         {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun, Capability::NetOutbound,
          Capability::ProcExec},
         "full toolset; network egress-allowlisted, shell behind human approval"},
    };
    ASSERT_EQ(Profile::all().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Profile::all()[i], row.profile);
        EXPECT_EQ(row.profile->name, row.name);
        EXPECT_EQ(row.profile->level, row.level);
        EXPECT_EQ(std::vector<Capability>(row.profile->capabilities.begin(), row.profile->capabilities.end()), row.caps);
        EXPECT_EQ(row.profile->description, row.description);
        EXPECT_FALSE(row.profile->capability_set().contains(Capability::SecretsRead));
        EXPECT_FALSE(row.profile->capability_set().contains(Capability::WorkflowAct));
    }
    EXPECT_EQ(&Profile::default_profile(), &Profile::reviewer());
}

TEST(Profile, ParseTrimsAndLowersAsciiOnly) {
    const std::vector<std::pair<std::string, const Profile*>> rows = {
        {" Ops ", &Profile::ops()},
        {"REVIEWER", &Profile::reviewer()},
        {"builder", &Profile::builder()},
        {"\t\u00a0builder\u2003\n", &Profile::builder()},
        {"", nullptr},
        {"   ", nullptr},
        {"admin", nullptr},
        {"ops1", nullptr},
        {"o ps", nullptr},
        // Only A-Z are lowered: a dotless capital I is not "i".
        {"REV\u0130EWER", nullptr},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Profile::parse(text), expected);
    }
}

CallerIdentity identity(std::vector<std::string> scopes, std::map<std::string, std::string> claims) {
    return CallerIdentity{"caller", std::move(scopes), std::move(claims)};
}

TEST(Profile, ClaimsNameProfile) {
    struct Row {
        std::string label;
        CallerIdentity who;
        std::string name;
        bool names;
    };
    const std::vector<Row> rows = {
        {"scope plain", identity({"ops"}, {}), "ops", true},
        {"scope namespaced", identity({"varn:builder"}, {}), "builder", true},
        {"scope other case", identity({"OPS"}, {}), "ops", false},
        {"scope with blank", identity({"ops "}, {}), "ops", false},
        {"roles first piece", identity({}, {{"roles", "ops, builder"}}), "ops", true},
        {"roles piece with leading blank", identity({}, {{"roles", "ops, builder"}}), "builder", false},
        {"groups namespaced second piece", identity({}, {{"groups", "staff,varn:ops"}}), "ops", true},
        {"groups trailing comma", identity({}, {{"groups", "ops,"}}), "ops", true},
        {"groups empty pieces", identity({}, {{"groups", ",,"}}), "", false},
        {"claim name case-sensitive", identity({}, {{"Roles", "ops"}}), "ops", false},
        {"other claim ignored", identity({}, {{"role", "ops"}}), "ops", false},
        {"namespace prefix alone", identity({}, {{"roles", "varn:"}}), "ops", false},
        {"substring is not a piece", identity({}, {{"roles", "devops"}}), "ops", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(varn::claims_name_profile(row.who, row.name), row.names);
    }
}

TEST(Profile, ForClaimsPicksStrongestNamed) {
    struct Row {
        std::string label;
        CallerIdentity who;
        const Profile* expected;
    };
    const std::vector<Row> rows = {
        {"roles ops then builder", identity({}, {{"roles", "ops, builder"}}), &Profile::ops()},
        {"namespaced builder scope", identity({"varn:builder"}, {}), &Profile::builder()},
        {"groups other then varn:ops", identity({}, {{"groups", "eng,varn:ops"}}), &Profile::ops()},
        {"both named", identity({"builder"}, {{"groups", "ops"}}), &Profile::ops()},
        {"neither", identity({"read"}, {{"groups", "eng"}}), &Profile::reviewer()},
        {"capitalised claim name", identity({}, {{"Roles", "ops"}}), &Profile::reviewer()},
        {"empty identity", CallerIdentity{}, &Profile::reviewer()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(&Profile::for_claims(row.who), row.expected);
    }
}

TEST(ToolRegistry, FiveToolsInOrderWithExactSchemas) {
    struct Row {
        std::string name;
        Capability required;
        std::string description;
        std::string schema;
    };
    const std::vector<Row> rows = {
        {"read_file", Capability::FsRead, "Read a file within the workspace.",
         R"({"properties":{"path":{"type":"string"}},"required":["path"],"type":"object"})"},
        {"write_file", Capability::FsWrite, "Write a file within the workspace.",
         R"({"properties":{"content":{"type":"string"},"path":{"type":"string"}},"required":["path","content"],"type":"object"})"},
        {"http_fetch", Capability::NetOutbound, "Fetch a URL (subject to the egress allowlist).",
         R"({"properties":{"url":{"type":"string"}},"required":["url"],"type":"object"})"},
        {"run_code", Capability::SandboxRun, "Execute a code snippet in the memory-safe sandbox.",
         R"({"properties":{"language":{"type":"string"},"source":{"type":"string"}},"required":["language","source"],"type":"object"})"},
        {"run_command", Capability::ProcExec, "Run a shell command (gated; requires explicit approval).",
         R"({"properties":{"command":{"type":"string"}},"required":["command"],"type":"object"})"},
    };
    auto tools = varn::tool_descriptors();
    ASSERT_EQ(tools.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(tools[i].name, rows[i].name);
        EXPECT_EQ(tools[i].capabilities, std::vector<Capability>{rows[i].required});
        EXPECT_EQ(tools[i].description, rows[i].description);
        EXPECT_EQ(json::to_compact(tools[i].input_schema), rows[i].schema);
    }
}

TEST(ToolRegistry, EachCallBuildsAFreshList) {
    auto first = varn::tool_descriptors();
    first[0].name = "changed";
    first[0].input_schema["type"] = "array";
    auto second = varn::tool_descriptors();
    EXPECT_EQ(second[0].name, "read_file");
    EXPECT_EQ(second[0].input_schema["type"], "object");
}

const std::string k_listing =
    "Varn capability profiles — select with VARN_PROFILE:\n"
    "\n"
    "  reviewer  (read-only + sandboxed compute; no writes, no network, no shell)\n"
    "      ✓ read_file\n"
    "      · write_file\n"
    "      · http_fetch\n"
    "      ✓ run_code\n"
    "      · run_command\n"
    "\n"
    "  builder  (read/write + sandboxed compute; no network, no shell)\n"
    "      ✓ read_file\n"
    "      ✓ write_file\n"
    "      · http_fetch\n"
    "      ✓ run_code\n"
    "      · run_command\n"
    "\n"
    "  ops  (full toolset; network egress-allowlisted, shell behind human approval)\n"
    "      ✓ read_file\n"
    "      ✓ write_file\n"
    "      ✓ http_fetch\n"
    "      ✓ run_code\n"
    "      ✓ run_command\n"
    "\n"
    "Default when unset: 'reviewer'. Shell (run_command) is always behind human approval, regardless of profile.\n";

TEST(ProfilesCommand, ListingIsByteExactUnderAnyConfiguration) {
    using varn::test::ProcessOptions;
    struct Row {
        std::string label;
        ProcessOptions options;
    };
    const std::vector<Row> rows = {
        {"plain", ProcessOptions{.args = {"profiles"}}},
        {"words ignored", ProcessOptions{.args = {"profiles", "ops", "all"}}},
        {"environment ignored",
         ProcessOptions{.args = {"profiles"},
                        .env = {{"VARN_PROFILE", "ops"},
                                {"VARN_MAX_PROFILE", "nope"},
                                {"VARN_POLICY_FILE", "/nonexistent/policy.json"},
                                {"VARN_AUDIT_DB", "/nonexistent/dir/audit.db"}}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto r = varn::test::run_varn(row.options);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, k_listing);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(varn::profiles_listing(), k_listing);
}

}  // namespace
