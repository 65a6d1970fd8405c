// Operator role policy: file errors, granting by identity, and the
// authentication provider of this build.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "role_policy.hpp"
#include "support/temp_dir.hpp"

namespace {

using varn::CallerIdentity;
using varn::Capability;
using varn::CapabilitySet;
using varn::RolePolicy;

// Each test feeds RolePolicy a table of inputs and compares exact results. Parsing is driven two
// ways: parse reads a path, so those tests first write policy.json into a temporary directory,
// while parse_text takes the JSON directly. A failed parse yields an error string, a good one a
// policy whose roles() maps names to capability sets. capabilities_for then turns an identity into
// the union of the roles it names, and matches_claim tests one claim for one role. The last test
// covers the provider that hands out such identities.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(RolePolicy, ParseErrors) {
    struct Row {
        std::string content;
        std::string error;
    };
    // The shape rows go from the outside in: the top-level object, the value of a role, the type
    // of an entry, then its name. Names must match exactly, so "FS.READ" and " fs.read" are both
    // unknown, with no case folding or trimming.
    const std::vector<Row> rows = {
        {R"({"roles": {}})", "policy file defines no roles"},
        {"[1, 2]", "policy file must have a top-level \"roles\" object"},
        {R"({"role": {}})", "policy file must have a top-level \"roles\" object"},
        {R"({"roles": []})", "policy file must have a top-level \"roles\" object"},
        {R"({"roles": null})", "policy file must have a top-level \"roles\" object"},
        {"\"roles\"", "policy file must have a top-level \"roles\" object"},
        {R"({"roles": {"b": ["fs.read"], "a": "fs.read"}})", "role \"a\" must map to an array of capability strings"},
        {R"({"roles": {"x": {"fs.read": true}}})", "role \"x\" must map to an array of capability strings"},
        {R"({"roles": {"x": ["fs.read", 7]}})", "role \"x\": capability entries must be strings"},
        {R"({"roles": {"x": [null]}})", "role \"x\": capability entries must be strings"},
        {R"({"roles": {"x": ["FS.READ"]}})", "role \"x\": unknown capability \"FS.READ\""},
        {R"({"roles": {"x": [" fs.read"]}})", "role \"x\": unknown capability \" fs.read\""},
        // Roles are checked in key order: "B" sorts before "a".
        {R"({"roles": {"a": ["nope"], "B": ["also"]}})", "role \"B\": unknown capability \"also\""},
        {"", "invalid policy JSON: "},
        {R"({"roles": {"x": ["fs.read"]})", "invalid policy JSON: "},
        {R"({"roles": {"x": ["fs.read"]}} trailing)", "invalid policy JSON: "},
        {R"({"roles": {"x": )" + nested_arrays(200) + "}}", "invalid policy JSON: recursion limit exceeded at line 1 column "},
    };
    varn::test::TempDir dir;
    for (const auto& row : rows) {
        // The nested row holds 400 brackets, so the trace is cut short.
        SCOPED_TRACE(row.content.substr(0, 80));
        auto path = dir.write("policy.json", row.content);
        auto policy = RolePolicy::parse(path.string());
        // This has to stop the test, because a policy that parsed has no error to read below.
        ASSERT_FALSE(policy.has_value());
        // Expected texts ending in ": " or "column " are prefixes: the rest comes from the JSON
        // parser. Only its position is checked then, so its wording may change without breaking
        // these rows. The other rows must match in full.
        if (row.error.ends_with(": ") || row.error.ends_with("column ")) {
            EXPECT_TRUE(policy.error().starts_with(row.error)) << policy.error();
            EXPECT_NE(policy.error().find(" at line "), std::string::npos) << policy.error();
        } else {
            EXPECT_EQ(policy.error(), row.error);
        }
    }
}

TEST(RolePolicy, DeepButAllowedNestingIsAShapeErrorNotACrash) {
    // 128 levels is the limit: the outer object is one, so 127 arrays fit.
    varn::test::TempDir dir;
    // With the "roles" object also open, this is 2 + 126 = 128 levels, right at the limit. The
    // JSON parser accepts it, and the outermost array becomes the list of x, whose single entry is
    // an array and not a string.
    auto path = dir.write("policy.json", R"({"roles": {"x": )" + nested_arrays(126) + "}}");
    auto policy = RolePolicy::parse(path.string());
    ASSERT_FALSE(policy.has_value());
    EXPECT_EQ(policy.error(), "role \"x\": capability entries must be strings");
}

TEST(RolePolicy, UnreadableFiles) {
    varn::test::TempDir dir;
    // In UTF-8 the byte e9 starts a three-byte sequence, but a quote follows it, so the text is
    // invalid. The hex escape ends at the backslash; a hex digit there would become part of it.
    auto not_utf8 = dir.write("latin1.json", "{\"roles\": {\"caf\xe9\": []}}");
    struct Row {
        std::string path;
        std::string error;
    };
    // The message repeats the path as it was given, which is why the empty path leaves a blank
    // right before the colon.
    const std::vector<Row> rows = {
        {(dir / "missing.json").string(),
         "cannot read policy file " + (dir / "missing.json").string() + ": No such file or directory"},
        {dir.path().string(), "cannot read policy file " + dir.path().string() + ": Is a directory"},
        {not_utf8.string(), "cannot read policy file " + not_utf8.string() + ": stream did not contain valid UTF-8"},
        {"", "cannot read policy file : No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        auto policy = RolePolicy::parse(row.path);
        ASSERT_FALSE(policy.has_value());
        EXPECT_EQ(policy.error(), row.error);
    }
}

TEST(RolePolicy, LoadsRolesAsSets) {
    varn::test::TempDir dir;
    auto path = dir.write("policy.json", R"({
        "comment": "other top-level members are ignored",
        "roles": {
            "auditor": ["fs.read"],
            "dev": ["proc.exec", "fs.read", "fs.write", "fs.read"],
            "idle": [],
            "Custom Role ": ["secrets.read", "workflow.act"]
        }
    })");
    auto policy = RolePolicy::parse(path.string());
    ASSERT_TRUE(policy.has_value()) << policy.error();
    std::vector<std::string> names;
    for (const auto& [name, caps] : policy->roles()) names.push_back(name);
    // Iteration follows byte order, so the capital C comes before the lower-case names, and the
    // trailing blank of the key is kept.
    EXPECT_EQ(names, (std::vector<std::string>{"Custom Role ", "auditor", "dev", "idle"}));
    // Four entries with fs.read twice, in another order, become a set of three.
    EXPECT_EQ(policy->roles().at("dev"), (CapabilitySet{Capability::FsRead, Capability::FsWrite, Capability::ProcExec}));
    // A role without capabilities stays in the map; at() would throw if parsing had dropped it.
    EXPECT_TRUE(policy->roles().at("idle").empty());
    EXPECT_EQ(policy->roles().at("Custom Role "), (CapabilitySet{Capability::SecretsRead, Capability::WorkflowAct}));
}

TEST(RolePolicy, CapabilitiesForIdentity) {
    auto policy = RolePolicy::parse_text(R"({"roles": {
        "dev": ["fs.read", "fs.write"],
        "qa": ["sandbox.run"],
        "ops": ["proc.exec"],
        "idle": []
    }})");
    ASSERT_TRUE(policy.has_value()) << policy.error();
    struct Row {
        std::string label;
        CallerIdentity who;
        CapabilitySet expected;
    };
    // In each identity the second member lists scopes and the third maps claim names to text.
    // Grants add up: "dev,admin" gives the two fs capabilities of dev and nothing for the
    // undefined admin, and "varn:qa" in groups adds sandbox.run, three in all. "admin, dev" is cut
    // at the comma into "admin" and " dev", and the blank keeps the second from matching. Naming
    // no known role gives an empty set, not an error.
    const std::vector<Row> rows = {
        {"roles claim names dev and an unknown role", {"u", {}, {{"roles", "dev,admin"}}},
         {Capability::FsRead, Capability::FsWrite}},
        {"groups adds namespaced qa", {"u", {}, {{"roles", "dev,admin"}, {"groups", "varn:qa"}}},
         {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun}},
        {"scope plain and namespaced", {"u", {"ops", "varn:qa"}, {}}, {Capability::ProcExec, Capability::SandboxRun}},
        {"names no role", {"u", {"admin"}, {{"roles", "Dev"}}}, {}},
        {"untrimmed piece", {"u", {}, {{"roles", "admin, dev"}}}, {}},
        {"empty role granted nothing", {"u", {"idle"}, {}}, {}},
        {"empty identity", {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(policy->capabilities_for(row.who), row.expected);
    }
}

TEST(RolePolicy, MatchesClaim) {
    struct Row {
        std::string value;
        std::string role;
        bool matches;
    };
    // The value is cut at commas, and a piece matches when it equals the role or "varn:" plus the
    // role. One prefix is allowed, so "varn:varn:dev" fails. Empty pieces do no harm in ",dev,",
    // yet they do not match an empty role in ",,".
    const std::vector<Row> rows = {
        {"dev", "dev", true},          {"a,dev", "dev", true},     {"varn:dev", "dev", true},
        {"a, dev", "dev", false},      {"DEV", "dev", false},      {"devs", "dev", false},
        {",dev,", "dev", true},        {",,", "", false},          {"varn:varn:dev", "dev", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value + " / " + row.role);
        CallerIdentity who{"u", {}, {{"groups", row.value}}};
        EXPECT_EQ(RolePolicy::matches_claim(who, "groups", row.role), row.matches);
        // The identity has no "roles" claim, so even a role found under "groups" must not match
        // here.
        EXPECT_FALSE(RolePolicy::matches_claim(who, "roles", row.role));
    }
}

TEST(OpenAuthProvider, AcceptsEveryRequestAnonymously) {
    varn::OpenAuthProvider provider;
    // Going through the const base reference checks the interface that callers of any provider
    // see.
    const varn::AuthProvider& auth = provider;
    for (std::optional<std::string_view> token : {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
                                                  std::optional<std::string_view>{"eyJhbGciOi.x.y"}}) {
        auto who = auth.verify(token);
        ASSERT_TRUE(who.has_value());
        // Nothing of the token reaches the identity: absent, empty or filled, it gives the default
        // one, which the "empty identity" row above shows is granted no capabilities.
        EXPECT_EQ(*who, CallerIdentity{});
    }
    EXPECT_EQ(auth.challenge_scheme(), "Bearer");
    EXPECT_EQ(auth.resource_metadata(), std::nullopt);
}

}  // namespace
