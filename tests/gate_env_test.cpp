// Gate assembly from the environment, in process: the choices that print
// nothing (approver, budgets, schemes, hosts, workspace, ceiling, policy).
// The printed notices and their order are covered through `varn serve` in
// serve_test.cpp.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gate_env.hpp"
#include "support/temp_dir.hpp"

// Declared at global scope because the same line inside namespace varn would name a different
// variable, one that nothing defines.
extern char** environ;

namespace varn {
namespace {

using test::TempDir;

// Sets variables for one test and puts the previous environment back after
// it. Every VARN_* variable is cleared first, so the machine's own settings
// cannot leak in.
class ScopedEnv {
public:
    // Works in three steps: save the VARN_* entries, clear them, then apply `vars`, where nullopt
    // means the name stays unset. Pass VARN_* names here: other names are not saved, so the
    // destructor would leave them unset.
    explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& vars) {
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            auto eq = entry.find('=');
            if (entry.starts_with("VARN_")) m_saved[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        // Clearing waits until the walk over environ is done, since unsetenv changes that array
        // and entries could be skipped.
        for (const auto& [name, value] : m_saved) ::unsetenv(name.c_str());
        for (const auto& [name, value] : vars) {
            m_touched.push_back(name);
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    ~ScopedEnv() {
        // The test's own names go first and the saved ones come back second. A name can be in both
        // lists, and the reverse order would delete the value just restored.
        for (const auto& name : m_touched) ::unsetenv(name.c_str());
        for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::string> m_saved;
    std::vector<std::string> m_touched;
};

TEST(EnvU32, Values) {
    struct Row {
        std::optional<std::string> value;
        std::optional<std::uint32_t> expected;
    };
    // A readable value is at most one '+' followed by ASCII digits, up to 4294967295. Leading
    // zeros do not count towards the size, so "+0004294967295" still fits, while 4294967296 is one
    // too many. Whatever cannot be read gives the same answer as an unset variable.
    const std::vector<Row> rows = {
        {"10", 10},
        {"+10", 10},
        {"0", 0},
        {"007", 7},
        {"4294967295", 4294967295u},
        {"+0004294967295", 4294967295u},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" 10", std::nullopt},
        {"10 ", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // ARABIC-INDIC DIGIT THREE is not an ASCII digit
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.value_or("<unset>"));
        ScopedEnv env({{"VARN_MAX_CALLS", row.value}});
        EXPECT_EQ(env_u32("VARN_MAX_CALLS"), row.expected);
    }
}

// A gate built from `vars` plus a workspace and an audit database of its own.
struct Assembly {
    // Declared before `gate`, so it is built first and destroyed last: the gate is gone before the
    // folder that holds its database.
    TempDir dir;
    Result<std::unique_ptr<GateServer>> gate;

    // The gate starts as a placeholder error because gate_from_env() can run only in the body,
    // once the folders and variables exist.
    explicit Assembly(std::map<std::string, std::optional<std::string>> vars) : gate(std::unexpected(Error::plain(""))) {
        std::filesystem::create_directories(dir / "ws");
        // try_emplace leaves a caller's own entry alone, so a row that sets VARN_WORKSPACE, even
        // to "", gets what it asked for.
        vars.try_emplace("VARN_WORKSPACE", (dir / "ws").string());
        vars.try_emplace("VARN_AUDIT_DB", (dir / "audit.db").string());
        // This guard ends with the constructor. By the time a test looks at the gate, the previous
        // environment is back.
        ScopedEnv env(vars);
        gate = gate_from_env();
    }
};

TEST(GateFromEnv, Approver) {
    struct Row {
        std::string name;
        std::map<std::string, std::optional<std::string>> vars;
        std::string approver;
        std::vector<std::string> approved;  // commands the approver accepts
        std::vector<std::string> refused;
    };
    // Only the exact text "tty" picks the terminal approver. With any other value the pre-approved
    // list decides, and a list with nothing left after splitting and trimming gives "none". So "
    // tty" together with "ls" yields "preapproved".
    const std::vector<Row> rows = {
        {"nothing set", {}, "none", {}, {"ls"}},
        {"exactly tty", {{"VARN_HITL", "tty"}, {"VARN_PREAPPROVED", "ls"}}, "operator-tty", {}, {}},
        {"TTY in capitals", {{"VARN_HITL", "TTY"}}, "none", {}, {"ls"}},
        {"tty with a leading blank", {{"VARN_HITL", " tty"}, {"VARN_PREAPPROVED", "ls"}}, "preapproved", {"ls"}, {"pwd"}},
        {"commas and blanks only", {{"VARN_PREAPPROVED", " , ,, "}}, "none", {}, {"ls"}},
        {"two commands", {{"VARN_PREAPPROVED", "ls, git status"}}, "preapproved", {"ls", "git status"}, {"git", "pwd"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Assembly assembly(row.vars);
        ASSERT_TRUE(assembly.gate) << assembly.gate.error().diagnostic();
        const Approver& approver = (*assembly.gate)->approver();
        EXPECT_EQ(approver.name(), row.approver);
        // A command must match a list entry as a whole: "git status" is accepted while "git" is
        // refused. The operator-tty row lists no commands, so approve() is not called on it.
        for (const auto& command : row.approved) EXPECT_TRUE(approver.approve({"run_command", command})) << command;
        for (const auto& command : row.refused) EXPECT_FALSE(approver.approve({"run_command", command})) << command;
    }
}

TEST(GateFromEnv, BudgetLimits) {
    // " 3" has a leading blank, cannot be read and so sets no limit, whereas "0" is a real limit
    // of zero.
    Assembly assembly({{"VARN_MAX_CALLS", "+10"}, {"VARN_MAX_CALLS_PER_TOOL", " 3"}, {"VARN_RATE_PER_MIN", "0"}});
    ASSERT_TRUE(assembly.gate);
    Budget budget = (*assembly.gate)->budget_snapshot();
    EXPECT_EQ(budget.max_calls(), 10u);
    EXPECT_EQ(budget.max_calls_per_tool(), std::nullopt);
    EXPECT_EQ(budget.rate_per_min(), 0u);

    Assembly unlimited({});
    ASSERT_TRUE(unlimited.gate);
    Budget none = (*unlimited.gate)->budget_snapshot();
    EXPECT_EQ(none.max_calls(), std::nullopt);
    EXPECT_EQ(none.max_calls_per_tool(), std::nullopt);
    EXPECT_EQ(none.rate_per_min(), std::nullopt);
}

TEST(GateFromEnv, Egress) {
    struct Row {
        std::string name;
        std::map<std::string, std::optional<std::string>> vars;
        std::set<std::string> schemes;
        std::set<std::string> hosts;
    };
    // A scheme list with no usable item falls back to https. The host list has no such default:
    // unset means an empty set.
    const std::vector<Row> rows = {
        {"nothing set", {}, {"https"}, {}},
        {"schemes made of a comma and blanks", {{"VARN_EGRESS_SCHEMES", " , "}}, {"https"}, {}},
        {"two schemes with blanks", {{"VARN_EGRESS_SCHEMES", " http , https "}}, {"http", "https"}, {}},
        {"hosts", {{"VARN_EGRESS_ALLOW", "api.example.com,,docs.example.org"}}, {"https"},
         {"api.example.com", "docs.example.org"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Assembly assembly(row.vars);
        ASSERT_TRUE(assembly.gate);
        EXPECT_EQ((*assembly.gate)->egress().schemes(), row.schemes);
        EXPECT_EQ((*assembly.gate)->egress().hosts(), row.hosts);
    }
}

TEST(GateFromEnv, ProfileCeilingAndPolicy) {
    TempDir files;
    const auto policy = files.write("policy.json", R"({"roles": {"qa": ["fs.read"], "dev": ["fs.write"]}})");

    Assembly defaults({});
    ASSERT_TRUE(defaults.gate);
    const GateServer& plain = **defaults.gate;
    EXPECT_EQ(plain.max_profile(), nullptr);
    EXPECT_FALSE(plain.role_policy().has_value());
    EXPECT_EQ(plain.workspace_root(), std::filesystem::canonical(defaults.dir / "ws"));
    EXPECT_EQ(plain.tools().size(), 5u);
    // The granted set is the default profile's: reviewer.
    EXPECT_EQ((*defaults.gate)->gateway().granted(), Profile::reviewer().capability_set());
    EXPECT_TRUE((*defaults.gate)->gateway().check("read_file", Profile::reviewer().capability_set()).allowed());

    // Builder is asked for and reviewer is the ceiling, so the granted set comes out as
    // reviewer's.
    Assembly configured({{"VARN_PROFILE", "builder"},
                         {"VARN_MAX_PROFILE", "reviewer"},
                         {"VARN_POLICY_FILE", policy.string()}});
    ASSERT_TRUE(configured.gate);
    const GateServer& gate = **configured.gate;
    // The ceiling caps the profile every caller gets, not only the
    // authenticated ones.
    EXPECT_EQ((*configured.gate)->gateway().granted(), Profile::reviewer().capability_set());
    EXPECT_EQ(gate.capabilities_for(CallerIdentity{}), Profile::reviewer().capability_set());
    // Compares addresses: the ceiling is a pointer to the shared built-in profile, not a copy of
    // it.
    EXPECT_EQ(gate.max_profile(), &Profile::reviewer());
    ASSERT_TRUE(gate.role_policy().has_value());
    EXPECT_EQ(gate.role_policy()->roles().size(), 2u);

    // Unknown names do not stop the gate from being built. The profile falls back to reviewer, and
    // the ceiling is left out.
    Assembly unknown({{"VARN_PROFILE", "admin"}, {"VARN_MAX_PROFILE", "root"}});
    ASSERT_TRUE(unknown.gate);
    EXPECT_EQ((*unknown.gate)->gateway().granted(), Profile::reviewer().capability_set());
    EXPECT_EQ((*unknown.gate)->max_profile(), nullptr);
}

TEST(GateFromEnv, WorkspaceFollowsLinks) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    Assembly assembly({{"VARN_WORKSPACE", (dir / "link").string()}});
    ASSERT_TRUE(assembly.gate);
    EXPECT_EQ((*assembly.gate)->workspace_root(), std::filesystem::canonical(dir / "real"));
}

TEST(GateFromEnv, Failures) {
    TempDir dir;
    // Role "a" maps to a string instead of an array. Role "b" is well formed, but one bad role
    // fails the whole assembly.
    const auto bad_policy = dir.write("bad.json", R"({"roles": {"a": "fs.read", "b": ["fs.read"]}})");
    struct Row {
        std::string name;
        std::map<std::string, std::optional<std::string>> vars;
        std::string diagnostic;
    };
    // An empty VARN_WORKSPACE is not treated as unset; it fails like a folder that does not exist.
    const std::vector<Row> rows = {
        {"empty workspace", {{"VARN_WORKSPACE", ""}}, "os error 2 (NotFound): No such file or directory"},
        {"workspace that does not exist", {{"VARN_WORKSPACE", (dir / "none").string()}},
         "os error 2 (NotFound): No such file or directory"},
        {"bad policy", {{"VARN_POLICY_FILE", bad_policy.string()}},
         R"("VARN_POLICY_FILE: role \"a\" must map to an array of capability strings")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Assembly assembly(row.vars);
        ASSERT_FALSE(assembly.gate);
        EXPECT_EQ(assembly.gate.error().diagnostic(), row.diagnostic);
    }
}

}  // namespace
}  // namespace varn
