/*
 * Checks that workspace path handling keeps paths inside a root directory, using real files and
 * symlinks on disk. The Containment fixture builds a new tree for each of its tests, with the root
 * next to files that must stay out of reach. Table rows pass through resolve_tool_path and then
 * check_containment, which takes the first call's result. Outcomes are compared as full text, so
 * changing the wording of a refusal breaks these tests. resolve_in_workspace is exercised as the
 * single-call route.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "workspace.hpp"

namespace {

namespace fs = std::filesystem;
using varn::test::TempDir;

struct ContainmentRow {
    std::string path;
    std::string expected;  // "ok" or the refusal text
};

class Containment : public testing::Test {
protected:
    void SetUp() override {
        root = outer.path() / "ws";
        fs::create_directories(root / "sub");
        outer.write("ws/notes.md", "n");
        outer.write("ws2/secret.txt", "s");
        outer.write("outside.txt", "o");
        fs::create_symlink(outer.path() / "outside.txt", root / "link_out");
        fs::create_symlink(outer.path() / "ws2", root / "link_sibling");
        fs::create_symlink(root / "notes.md", root / "link_in");
        // The target would lie inside the root but is never created, so the link exists while its
        // destination cannot be resolved.
        fs::create_symlink(root / "missing", root / "dangling");
        fs::create_symlink(outer.path() / "ws2", root / "sub" / "up");
        // Points at itself, so following it never ends and the system reports an error.
        fs::create_symlink("loop", root / "loop");
        // Relative targets start from the link's own directory: chain leads to sub/up, which leads
        // on to ws2, two hops before leaving the root.
        fs::create_symlink("sub/up", root / "chain");
        fs::create_symlink("../notes.md", root / "sub" / "back");
        // notes.md is a regular file, so resolving a name beneath it fails.
        fs::create_symlink("notes.md/x", root / "through_file");
        // Done last because canonical needs an existing path. Expected values built from root then
        // use the resolved spelling.
        root = fs::canonical(root);
    }

    // Returns the first refusal, or "ok" if both stages pass. The raw path goes to the second
    // stage as well, because messages quote what the caller typed.
    std::string check(const std::string& path) {
        auto resolved = varn::resolve_tool_path(root, path);
        if (!resolved) return resolved.error().text();
        auto contained = varn::check_containment(root, *resolved, path);
        return contained ? "ok" : contained.error().text();
    }

    TempDir outer;
    fs::path root;
};

TEST_F(Containment, Table) {
    const std::string denied = "denied (workspace containment): ";
    // A missing plain name such as new/dir/file.txt is accepted so that files can be created,
    // whereas a dangling link is refused. The NUL row gives its length, 3, since a plain literal
    // would stop at "a".
    const ContainmentRow rows[] = {
        {"notes.md", "ok"},
        {"./notes.md", "ok"},
        {"a/../notes.md", "ok"},
        {"", "ok"},
        {".", "ok"},
        {"new/dir/file.txt", "ok"},
        {"link_in", "ok"},
        {"a/../../b.txt", denied + "path escapes the workspace: a/../../b.txt"},
        {"../secret", denied + "path escapes the workspace: ../secret"},
        {"/etc/passwd", denied + "absolute paths are not allowed: /etc/passwd"},
        {root.string() + "/notes.md", denied + "absolute paths are not allowed: " + root.string() + "/notes.md"},
        {"link_out", denied + "path resolves outside the workspace (symlink): link_out"},
        {"link_sibling/secret.txt", denied + "path resolves outside the workspace (symlink): link_sibling/secret.txt"},
        {"link_sibling/new.txt", denied + "path resolves outside the workspace (symlink): link_sibling/new.txt"},
        {"dangling", denied + "cannot verify path stays within the workspace (broken symlink?): dangling"},
        {"sub/up/secret.txt", denied + "path resolves outside the workspace (symlink): sub/up/secret.txt"},
        {"chain/secret.txt", denied + "path resolves outside the workspace (symlink): chain/secret.txt"},
        {"sub/back", "ok"},
        {"notes.md/x", "ok"},  // judged by notes.md, its nearest existing ancestor
        {"loop", denied + "cannot verify path stays within the workspace (broken symlink?): loop"},
        {"through_file", denied + "cannot verify path stays within the workspace (broken symlink?): through_file"},
        {std::string("a\0b", 3), denied + "invalid path: " + std::string("a\0b", 3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(check(row.path), row.expected);
    }
}

std::string repeated(std::string_view part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// Paths beyond 4,096 bytes or 1,024 components are refused before any walk,
// by both stages and by the hook's check.
TEST_F(Containment, PathLimits) {
    const std::string too_long = "denied (workspace containment): path too long (more than 4096 bytes or 1024 components): ";
    // 1,023 repeats of "a/" plus "a" make 1,024 components, exactly the limit; one more repeat
    // makes 1,025 in only 2,049 bytes, so the component limit alone refuses it. The 4,096 and
    // 4,097 byte rows have one component each and test the byte limit alone.
    const ContainmentRow rows[] = {
        {repeated("a/", 1023) + "a", "ok"},
        {repeated("a/", 1024) + "a", too_long + repeated("a/", 1024) + "a"},
        {repeated("a//", 1024), "ok"},  // empty parts are no components
        {std::string(4096, 'b'), "ok"},
        {std::string(4097, 'b'), too_long + std::string(4097, 'b')},
        {repeated("a/", 40000), too_long + repeated("a/", 40000)},
    };
    for (const auto& row : rows) {
        // Many rows start alike, so the size tells them apart without printing up to 80,000 bytes.
        SCOPED_TRACE(row.path.substr(0, 16) + "… (" + std::to_string(row.path.size()) + " bytes)");
        EXPECT_EQ(check(row.path), row.expected);
        auto hook = varn::resolve_in_workspace(root, row.path);
        EXPECT_EQ(hook ? "ok" : hook.error().text(), row.expected);
    }
}

TEST_F(Containment, ResolvesToSameFile) {
    EXPECT_EQ(*varn::resolve_tool_path(root, "./notes.md"), *varn::resolve_tool_path(root, "notes.md"));
    EXPECT_EQ(*varn::resolve_tool_path(root, "a/../b.txt"), root / "b.txt");
    EXPECT_EQ(*varn::resolve_tool_path(root, ""), root);
}

// Calls the second stage directly with an unnormalized path, so it must catch the climb without
// help from resolve_tool_path.
TEST_F(Containment, LexicalDotDotBeforeNearestAncestor) {
    // "nope" does not exist; the nearest existing ancestor of the raw path is
    // the root itself, yet the path points above it.
    auto r = varn::check_containment(root, root / "nope" / ".." / ".." / "x", "nope/../../x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "denied (workspace containment): path resolves outside the workspace (symlink): nope/../../x");
}

// ws2/.. is the directory above the root, so the path reaches the real outside.txt there, not a
// name inside the workspace.
TEST_F(Containment, DotDotAfterLinkIsJudgedWhereTheSystemGoes) {
    // Lexically "link_sibling/../notes.md" is the workspace's own notes.md,
    // but the system resolves ".." after following the link.
    auto r = varn::resolve_in_workspace(root, (root / "link_sibling" / ".." / "outside.txt").string());
    EXPECT_FALSE(r);
}

// Unlike resolve_tool_path, this accepts an absolute path when it lies under the root.
TEST_F(Containment, ResolveInWorkspaceTakesAbsolutePaths) {
    EXPECT_TRUE(varn::resolve_in_workspace(root, (root / "notes.md").string()));
    EXPECT_TRUE(varn::resolve_in_workspace(root, "sub/new.txt"));
    EXPECT_FALSE(varn::resolve_in_workspace(root, "/etc/passwd"));
    EXPECT_FALSE(varn::resolve_in_workspace(root, "../ws2/secret.txt"));
}

// Whole components are compared: "/ws2/a" begins with the characters "/ws" but is a sibling.
TEST(WorkspaceRoot, SiblingPrefixIsOutside) {
    EXPECT_TRUE(varn::path_starts_with("/ws/a", "/ws"));
    EXPECT_TRUE(varn::path_starts_with("/ws", "/ws"));
    EXPECT_FALSE(varn::path_starts_with("/ws2/a", "/ws"));
    EXPECT_FALSE(varn::path_starts_with("/", "/ws"));
}

TEST(WorkspaceRoot, CanonicalRootErrors) {
    EXPECT_FALSE(varn::canonical_workspace_root(""));
    EXPECT_FALSE(varn::canonical_workspace_root("/definitely/not/here"));
    TempDir d;
    // The trailing "." must vanish, and equality also relies on TempDir giving an already
    // canonical path.
    EXPECT_EQ(*varn::canonical_workspace_root(d.path() / "." ), d.path());
}

TEST(WorkspaceErrorText, Forms) {
    EXPECT_EQ(varn::WorkspaceError::too_large(1048577, 1048576).text(), "file too large: 1048577 bytes (max 1048576)");
    EXPECT_EQ(varn::WorkspaceError::not_utf8().text(), "file is not valid UTF-8");
    EXPECT_EQ(varn::WorkspaceError::io("boom").text(), "io error: boom");
}

}  // namespace
