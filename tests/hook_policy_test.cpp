// Hook policy files: the user file's location, loading with `extends`
// (cycles and diamonds), resolving, overlay and tighten; and the gate mode.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gate_mode.hpp"
#include "hook_policy.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using varn::Capability;
using varn::CapabilitySet;
using varn::ConfigFile;
using varn::GateMode;
using varn::HookPolicy;
using Strings = std::vector<std::string>;

// Trimming covers Unicode blanks, as the row with U+3000 shows, and case is ignored. Inside a name
// a hyphen, an underscore or nothing may join "ride" and "along", but a space may not, and the
// singular "guardrail" is no alias.
TEST(GateMode, ParseNamesAndAliases) {
    const std::vector<std::pair<std::string, std::optional<GateMode>>> rows = {
        {"log", GateMode::RideAlong},         {"observe", GateMode::RideAlong},
        {"ridealong", GateMode::RideAlong},   {"ride-along", GateMode::RideAlong},
        {"ride_along", GateMode::RideAlong},  {" Ride-Along\n", GateMode::RideAlong},
        {"guard", GateMode::Guardrails},      {"GUARDRAILS", GateMode::Guardrails},
        {"contain", GateMode::Containment},   {"containment", GateMode::Containment},
        {"\u3000Lockdown ", GateMode::Containment},
        {"", std::nullopt},                   {"   ", std::nullopt},
        {"ride along", std::nullopt},         {"guardrail", std::nullopt},
        {"strict", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        // Comparing optionals covers both outcomes at once: two empty ones are equal, and an empty
        // one never equals a mode.
        EXPECT_EQ(GateMode::parse(text), expected);
    }
    // Each mode prints under one name whatever alias it was read from: "log" parses to RideAlong
    // and comes back as "ride-along".
    EXPECT_EQ(GateMode(GateMode::RideAlong).as_str(), "ride-along");
    EXPECT_EQ(GateMode(GateMode::Guardrails).as_str(), "guardrails");
    EXPECT_EQ(GateMode(GateMode::Containment).as_str(), "containment");
    // Pins the wrapper to a single byte, so a wider underlying type or a second member fails here.
    EXPECT_EQ(sizeof(GateMode), 1u);
}

// Sets or removes an environment variable for one scope.
class EnvOverride {
public:
    // An absent value removes the variable, while an empty string sets it to empty. The rows of
    // UserConfigPath need both states.
    EnvOverride(const char* name, std::optional<std::string> value) : m_name(name) {
        // The old value is copied into a string before anything changes, because the pointer from
        // getenv may no longer be valid after setenv or unsetenv.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Puts back the absent state as well as an old value, so later tests in the process see the
    // environment as it was.
    ~EnvOverride() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object. The callers pass string literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// An empty XDG_CONFIG_HOME counts as unset and falls back to .config under HOME. XDG alone is
// enough without HOME, and with neither usable there is no path at all, not a relative one.
TEST(UserConfigPath, XdgThenHome) {
    struct Row {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<fs::path> expected;
    };
    const std::vector<Row> rows = {
        {"/x", "/h", fs::path("/x/varn/config.json")},
        {"", "/h", fs::path("/h/.config/varn/config.json")},
        {std::nullopt, "/h", fs::path("/h/.config/varn/config.json")},
        {"/x", std::nullopt, fs::path("/x/varn/config.json")},
        {"", "", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.xdg.value_or("<unset>") + " / " + row.home.value_or("<unset>"));
        // Both overrides must be alive when user_config_path reads the environment. They are
        // undone at the end of each pass, so no row inherits a value from the one before.
        EnvOverride xdg("XDG_CONFIG_HOME", row.xdg);
        EnvOverride home("HOME", row.home);
        EXPECT_EQ(varn::user_config_path(), row.expected);
    }
}

// Starts each load with an empty list of visited files. A list shared between calls would make a
// second load of the same file look like an `extends` cycle, and AbsoluteAndRelativeParents loads
// child.json twice.
std::expected<ConfigFile, std::string> load(const fs::path& path) {
    std::vector<fs::path> seen;
    return ConfigFile::load(path, seen);
}

TEST(ConfigFile, LoadErrors) {
    const std::string k_known = " (known: extends, mode, profile, capabilities, egress)";
    struct Row {
        std::string content;
        std::string error;  // a trailing "…" marks a prefix
    };
    // The second row expects "alpha" although "zeta" stands first in the file, so the unknown key
    // reported does not follow file order. The last row nests 300 arrays to reach the parser's
    // depth limit, which has to come back as an error and not exhaust the stack.
    const std::vector<Row> rows = {
        {R"({"mode": "guardrails", "Mode": "x"})", "unknown config key \"Mode\"" + k_known},
        {R"({"zeta": 1, "alpha": 2})", "unknown config key \"alpha\"" + k_known},
        {R"({"capabilities": "fs.read"})", "\"capabilities\" must be an array of strings"},
        {R"({"egress": ["a", 1]})", "\"egress\" entries must be strings"},
        {R"({"extends": {"a": "b"}})", "\"extends\" must be an array of strings"},
        {R"({"extends": [null]})", "\"extends\" entries must be strings"},
        {R"({"mode": 2})", "\"mode\" must be a string"},
        {R"({"profile": ["ops"]})", "\"profile\" must be a string"},
        // Members are read extends, mode, profile, capabilities, egress.
        {R"({"egress": 1, "mode": false})", "\"mode\" must be a string"},
        {"[]", "config must be a JSON object"},
        {"null", "config must be a JSON object"},
        {"", "invalid config JSON: …"},
        {R"({"mode": "guard",})", "invalid config JSON: …"},
        {R"({"egress": )" + std::string(300, '[') + std::string(300, ']') + "}",
         "invalid config JSON: recursion limit exceeded at line 1 column …"},
    };
    varn::test::TempDir dir;
    for (const auto& row : rows) {
        // Shortened because the nesting row would otherwise put over 600 brackets into the trace.
        SCOPED_TRACE(row.content.substr(0, 60));
        auto loaded = load(dir.write("c.json", row.content));
        ASSERT_FALSE(loaded.has_value());
        if (row.error.ends_with("…")) {
            // The ellipsis takes more than one byte in UTF-8, so its length is measured from the
            // string and not taken as one character.
            std::string prefix = row.error.substr(0, row.error.size() - std::string("…").size());
            EXPECT_TRUE(loaded.error().starts_with(prefix)) << loaded.error();
            // The parser's own wording is left open in the prefix rows, but it must still say
            // where in the text the error lies.
            EXPECT_NE(loaded.error().find(" at line "), std::string::npos) << loaded.error();
        } else {
            EXPECT_EQ(loaded.error(), row.error);
        }
    }
}

TEST(ConfigFile, ReadErrorsNameThePathAsPassed) {
    varn::test::TempDir dir;
    // 0xE9 opens a three-byte UTF-8 sequence and a quote follows instead, so the file is not valid
    // UTF-8. The escape ends at the backslash of that quote, which is no hex digit.
    auto latin1 = dir.write("latin1.json", "{\"mode\": \"guard\xe9\"}");
    struct Row {
        fs::path path;
        std::string error;
    };
    // The directory row is expected to fail with the system's "Is a directory" and not as a
    // missing file. In all three rows the message repeats the path exactly as it was given to
    // load.
    const std::vector<Row> rows = {
        {dir / "none.json", "reading " + (dir / "none.json").string() + ": No such file or directory"},
        {dir.path(), "reading " + dir.path().string() + ": Is a directory"},
        {latin1, "reading " + latin1.string() + ": stream did not contain valid UTF-8"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.string());
        auto loaded = load(row.path);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), row.error);
    }
}

TEST(ConfigFile, NullMembersCountAsAbsent) {
    varn::test::TempDir dir;
    auto loaded = load(dir.write(
        "c.json", R"({"extends": null, "mode": null, "profile": null, "capabilities": null, "egress": null})"));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    // Comparing with a default ConfigFile checks all the members at once, so a null must leave the
    // optionals unset and not holding empty values.
    EXPECT_EQ(*loaded, ConfigFile{});
}

TEST(ConfigFile, ExtendsChainMergesFieldByField) {
    varn::test::TempDir dir;
    dir.write("base.json", R"({"mode": "guardrails", "profile": "builder", "egress": ["api.example.com"]})");
    dir.write("team/extra.json", R"({"capabilities": ["fs.read"], "mode": "containment"})");
    // Parents are found relative to the file that names them: both entries are resolved from
    // team/, not from the working directory. The empty egress list is a set value and therefore
    // replaces the one from base.json.
    dir.write("team/child.json", R"({"extends": ["../base.json", "extra.json"], "egress": []})");
    auto loaded = load(dir / "team" / "child.json");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ConfigFile expected;
    expected.mode = "containment";  // the later parent wins over the earlier
    expected.profile = "builder";
    expected.capabilities = Strings{"fs.read"};
    expected.egress = Strings{};  // replaced by the child, not joined
    EXPECT_EQ(*loaded, expected);
    // The parents have been merged in by now, so the result carries no list that could be followed
    // a second time.
    EXPECT_TRUE(loaded->extends.empty());
}

TEST(ConfigFile, AbsoluteAndRelativeParents) {
    varn::test::TempDir dir;
    auto abs_parent = dir.write("elsewhere/abs.json", R"({"profile": "ops"})");
    dir.write("rel.json", R"({"mode": "log"})");
    // The path is pasted into the JSON without escaping, so it must hold no quote or backslash.
    auto child = dir.write("child.json", R"({"extends": [")" + abs_parent.string() + R"(", "rel.json"]})");
    auto loaded = load(child);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->profile, "ops");
    EXPECT_EQ(loaded->mode, "log");

    // A bare file name has no directory: parents are looked up from ".".
    auto cwd = fs::current_path();
    fs::current_path(dir.path());
    auto bare = load("child.json");
    // The working directory belongs to the whole process. It is restored before the ASSERT, which
    // returns from the test on failure and would leave later tests running inside the temporary
    // directory.
    fs::current_path(cwd);
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_EQ(bare->mode, "log");
}

// The fault lies two levels down, top to mid to bad, and the message arrives without any prefix
// from the files in between. For a missing parent the message names the joined path, not the bare
// "gone.json" from the file.
TEST(ConfigFile, ParentFailurePassesThroughUnchanged) {
    varn::test::TempDir dir;
    dir.write("bad.json", R"({"mode": 1})");
    dir.write("mid.json", R"({"extends": ["bad.json"]})");
    auto top = dir.write("top.json", R"({"extends": ["mid.json"]})");
    auto loaded = load(top);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "\"mode\" must be a string");

    auto missing = dir.write("missing.json", R"({"extends": ["gone.json"]})");
    loaded = load(missing);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "reading " + (dir / "gone.json").string() + ": No such file or directory");
}

TEST(ConfigFile, CyclesAndDiamondsAreRefused) {
    varn::test::TempDir dir;
    struct Row {
        std::string label;
        std::vector<std::pair<std::string, std::string>> files;
        std::string top;
        std::string reached_again;  // relative to dir, as the chain names it
    };
    // The last row reaches the same file under a different spelling and is still caught. The
    // message shows the path as it was joined, sub/../sub/./a.json, and not a normalised form.
    const std::vector<Row> rows = {
        {"extends itself", {{"a.json", R"({"extends": ["a.json"]})"}}, "a.json", "a.json"},
        {"two-file cycle",
         {{"a.json", R"({"extends": ["b.json"]})"}, {"b.json", R"({"extends": ["a.json"]})"}},
         "a.json",
         "a.json"},
        {"diamond",
         {{"a.json", R"({"extends": ["b.json", "c.json"]})"},
          {"b.json", R"({"extends": ["d.json"]})"},
          {"c.json", R"({"extends": ["d.json"]})"},
          {"d.json", R"({"mode": "guard"})"}},
         "a.json",
         "d.json"},
        {"same parent twice", {{"p.json", "{}"}, {"a.json", R"({"extends": ["p.json", "p.json"]})"}}, "a.json",
         "p.json"},
        {"cycle through another spelling",
         {{"sub/a.json", R"({"extends": ["../sub/./a.json"]})"}},
         "sub/a.json",
         "sub/../sub/./a.json"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh directory for each row keeps files such as b.json from one case out of the next.
        varn::test::TempDir case_dir;
        for (const auto& [name, content] : row.files) case_dir.write(name, content);
        auto loaded = load(case_dir / row.top);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), "`extends` cycle through " + (case_dir / row.reached_again).string());
    }
}

// Chain length alone must not be refused: 300 different files are not a cycle. The mode is set
// only in the last file and has to survive every merge on the way up, while egress comes from the
// nearest file, host0.
TEST(ConfigFile, LongChainOfDistinctFiles) {
    varn::test::TempDir dir;
    constexpr int k_files = 300;
    for (int i = 0; i < k_files; ++i) {
        // File 0 becomes {"extends": ["1.json"], "egress": ["host0"]}. For the last index, 299,
        // the fragment is empty, which ends the chain.
        std::string next = i + 1 < k_files ? R"("extends": [")" + std::to_string(i + 1) + R"(.json"], )" : "";
        dir.write(std::to_string(i) + ".json",
                  "{" + next + R"("egress": ["host)" + std::to_string(i) + R"("]})");
    }
    // Replaces the last file written by the loop with one that also sets a mode.
    dir.write(std::to_string(k_files - 1) + ".json", R"({"mode": "lockdown", "egress": ["last"]})");
    auto loaded = load(dir / "0.json");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->mode, "lockdown");
    EXPECT_EQ(loaded->egress, Strings{"host0"});
}

// A member set in the later file wins and an unset one lets the earlier show through, so profile
// becomes "builder" and mode stays "guard". The empty egress list counts as set, and neither
// extends list is carried over.
TEST(ConfigFile, MergeTakesLaterWhereSet) {
    ConfigFile earlier{{"x.json"}, "guard", "ops", Strings{"fs.read"}, Strings{"a"}};
    ConfigFile later{{"y.json"}, std::nullopt, "builder", std::nullopt, Strings{}};
    ConfigFile merged = varn::merge_config_files(earlier, later);
    EXPECT_EQ(merged, (ConfigFile{{}, "guard", "builder", Strings{"fs.read"}, Strings{}}));
}

TEST(ConfigFile, Resolve) {
    struct Row {
        std::string label;
        ConfigFile file;
        std::expected<HookPolicy, std::string> expected;
    };
    // The braces follow the member order extends, mode, profile, capabilities, egress. An empty {}
    // leaves an optional unset, while Strings{} sets it to an empty list, and the two resolve
    // differently: no statement against nothing allowed. Modes and profiles are trimmed and ignore
    // case, but capability names must match exactly. Repeated capabilities collapse in the set,
    // whereas repeated egress hosts stay.
    const std::vector<Row> rows = {
        {"empty", {}, HookPolicy{}},
        {"mode alias trimmed", {{}, " Lockdown ", {}, {}, {}}, HookPolicy{{}, {}, GateMode::Containment}},
        {"unknown mode as written", {{}, " Strict ", {}, {}, {}}, std::unexpected("unknown mode \" Strict \"")},
        {"profile", {{}, {}, " OPS", {}, {}},
         HookPolicy{CapabilitySet{Capability::FsRead, Capability::FsWrite, Capability::SandboxRun,
                                  Capability::NetOutbound, Capability::ProcExec},
                    {},
                    {}}},
        {"unknown profile", {{}, {}, "nope", {}, {}}, std::unexpected("unknown profile \"nope\"")},
        {"capabilities win over a bad profile", {{}, {}, "nope", Strings{"fs.read"}, {}},
         HookPolicy{CapabilitySet{Capability::FsRead}, {}, {}}},
        {"empty capability list grants nothing", {{}, {}, {}, Strings{}, {}}, HookPolicy{CapabilitySet{}, {}, {}}},
        {"capabilities exact names", {{}, {}, {}, Strings{"secrets.read", "workflow.act", "secrets.read"}, {}},
         HookPolicy{CapabilitySet{Capability::SecretsRead, Capability::WorkflowAct}, {}, {}}},
        {"first unknown capability", {{}, {}, {}, Strings{"fs.read", "FS.WRITE", "nope"}, {}},
         std::unexpected("unknown capability \"FS.WRITE\"")},
        {"egress trimmed lowered and emptied", {{}, {}, {}, {}, Strings{"  Api.Example.COM ", "", " ", "b", "b"}},
         HookPolicy{{}, Strings{"api.example.com", "b", "b"}, {}}},
        {"empty egress list is a statement", {{}, {}, {}, {}, Strings{}}, HookPolicy{{}, Strings{}, {}}},
        {"mode error before capability error", {{}, "x", {}, Strings{"y"}, {}}, std::unexpected("unknown mode \"x\"")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Comparing the two expected objects checks the kind of outcome as well as its content, so
        // a policy never passes for an error.
        EXPECT_EQ(row.file.resolve(), row.expected);
    }
}

TEST(HookPolicy, Overlay) {
    HookPolicy mode_only{{}, {}, GateMode::RideAlong};
    HookPolicy rest{CapabilitySet{Capability::FsRead}, Strings{"a"}, GateMode::Containment};
    // The first layer wins by position and not by strictness: RideAlong stays although the second
    // layer asks for Containment. Swapping the arguments therefore changes the result.
    EXPECT_EQ(HookPolicy::overlay(mode_only, rest), (HookPolicy{CapabilitySet{Capability::FsRead}, Strings{"a"}, GateMode::RideAlong}));
    // An empty set or list is set: it wins over the second layer.
    HookPolicy empties{CapabilitySet{}, Strings{}, {}};
    EXPECT_EQ(HookPolicy::overlay(empties, rest), (HookPolicy{CapabilitySet{}, Strings{}, GateMode::Containment}));
    EXPECT_EQ(HookPolicy::overlay(HookPolicy{}, HookPolicy{}), HookPolicy{});
}

// Unlike overlay, this may only narrow. Where both sides set a field the result is the overlap or
// the stricter mode, and where one side sets it, that value stands.
TEST(HookPolicy, Tighten) {
    struct Row {
        std::string label;
        HookPolicy base;
        HookPolicy restriction;
        HookPolicy expected;
    };
    const CapabilitySet read_write{Capability::FsRead, Capability::FsWrite};
    const CapabilitySet read{Capability::FsRead};
    // In the first row "b" matches "B" and "C" matches "c", so the result keeps the base spelling
    // and order, and "d" is not added because the base never allowed it. Disjoint capabilities
    // give an empty set, which grants nothing, and not an unset field, which would leave the
    // question open.
    const std::vector<Row> rows = {
        {"egress kept in base order and spelling", {{}, Strings{"a", "B", "c"}, {}}, {{}, Strings{"b", "C", "d"}, {}},
         {{}, Strings{"B", "c"}, {}}},
        {"egress duplicates in base stay", {{}, Strings{"a", "A"}, {}}, {{}, Strings{"a"}, {}}, {{}, Strings{"a", "A"}, {}}},
        {"egress empty restriction allows nothing", {{}, Strings{"a"}, {}}, {{}, Strings{}, {}}, {{}, Strings{}, {}}},
        {"egress only in restriction", {}, {{}, Strings{"x"}, {}}, {{}, Strings{"x"}, {}}},
        {"modes ride-along and containment", {{}, {}, GateMode::RideAlong}, {{}, {}, GateMode::Containment},
         {{}, {}, GateMode::Containment}},
        {"modes containment and guardrails", {{}, {}, GateMode::Containment}, {{}, {}, GateMode::Guardrails},
         {{}, {}, GateMode::Containment}},
        {"mode only in base", {{}, {}, GateMode::RideAlong}, {}, {{}, {}, GateMode::RideAlong}},
        {"capabilities intersect", {read_write, {}, {}}, {read, {}, {}}, {read, {}, {}}},
        {"capabilities disjoint", {read, {}, {}}, {CapabilitySet{Capability::ProcExec}, {}, {}}, {CapabilitySet{}, {}, {}}},
        {"capabilities only in restriction", {}, {read, {}, {}}, {read, {}, {}}},
        {"nothing set", {}, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(HookPolicy::tighten(row.base, row.restriction), row.expected);
    }
}

TEST(HookPolicy, FilesLayerEndToEnd) {
    // A project file that extends a team base, resolved and then narrowed by
    // a user file: the user can only restrict.
    varn::test::TempDir dir;
    dir.write("team.json", R"({"profile": "ops", "egress": ["API.example.com", "cdn.example.com"]})");
    auto project = dir.write("repo/.varn.json", R"({"extends": ["../team.json"], "mode": "guard"})");
    auto user = dir.write("user/config.json", R"({"capabilities": ["fs.read", "net.outbound", "secrets.read"],
                                                  "egress": ["api.example.com"], "mode": "observe"})");
    // value() throws if the load failed, which gtest reports as a test failure, so only the result
    // of resolve needs a check of its own below.
    auto project_policy = load(project).value().resolve();
    auto user_policy = load(user).value().resolve();
    ASSERT_TRUE(project_policy.has_value()) << project_policy.error();
    ASSERT_TRUE(user_policy.has_value()) << user_policy.error();
    // The ops profile has no secrets.read and the user names no write or exec, which leaves FsRead
    // and NetOutbound. The host cdn.example.com drops out because the user does not list it, and
    // API.example.com was already lowered by resolve. The user's "observe" is weaker than the
    // project's "guard", so Guardrails stays.
    HookPolicy final_policy = HookPolicy::tighten(*project_policy, *user_policy);
    EXPECT_EQ(final_policy, (HookPolicy{CapabilitySet{Capability::FsRead, Capability::NetOutbound},
                                        Strings{"api.example.com"}, GateMode::Guardrails}));
}

}  // namespace
