// Entries at fixed names in a shared folder: the user's own are used, a
// planted link or another user's entry is refused and what it leads to is
// left untouched. First the operations themselves, then every fixed name the
// demos and missions use, end to end.

#include "own_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using varn::test::read_file;
using varn::test::run_varn;
using varn::test::TempDir;

// The user every foreign entry belongs to (nobody on Debian).
constexpr uid_t k_other_uid = 65534;

bool is_root() { return ::geteuid() == 0; }

uid_t owner_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_uid;
}

// What sits at the fixed name before the operation.
enum class Planted { Nothing, OwnFile, OwnFolder, LinkToFile, LinkToFolder, DanglingLink };

// A shared folder with something planted at "name", and an outside place
// that the links lead to.
struct Scene {
    TempDir shared;
    TempDir outside;
    fs::path name = shared / "name";
    fs::path victim_file = outside.write("precious", "precious");
    fs::path victim_folder = outside / "victim";

    explicit Scene(Planted planted) {
        fs::create_directory(victim_folder);
        switch (planted) {
        case Planted::Nothing: break;
        case Planted::OwnFile: shared.write("name", "old"); break;
        case Planted::OwnFolder: fs::create_directory(name); break;
        case Planted::LinkToFile: fs::create_symlink(victim_file, name); break;
        case Planted::LinkToFolder: fs::create_symlink(victim_folder, name); break;
        case Planted::DanglingLink: fs::create_symlink(outside / "made-through-the-link", name); break;
        }
    }
    // Nothing outside changed, and nothing appeared there.
    void expect_outside_untouched() const {
        EXPECT_EQ(read_file(victim_file), "precious");
        EXPECT_TRUE(fs::is_empty(victim_folder));
        EXPECT_FALSE(fs::exists(outside / "made-through-the-link"));
    }
};

using Operation = std::function<varn::Result<void>(const fs::path&)>;

struct Case {
    const char* what;
    Operation run;
    Planted planted;
    const char* refusal;  // nullptr: succeeds
};

TEST(OwnFiles, TheUsersOwnEntriesAreUsedAndOthersRefused) {
    const Operation folder = [](const fs::path& p) { return varn::make_own_folder(p); };
    const Operation check = [](const fs::path& p) { return varn::check_own_file(p); };
    const Operation remove = [](const fs::path& p) { return varn::remove_own_file(p); };
    const Operation claim = [](const fs::path& p) { return varn::claim_own_file(p); };
    const Operation write = [](const fs::path& p) { return varn::write_own_file(p, "new"); };
    const Case cases[] = {
        {"folder made", folder, Planted::Nothing, nullptr},
        {"own folder kept", folder, Planted::OwnFolder, nullptr},
        {"folder over a file", folder, Planted::OwnFile, "it is not a folder"},
        {"folder through a link", folder, Planted::LinkToFolder, "it is a symbolic link"},
        {"folder through a dangling link", folder, Planted::DanglingLink, "it is a symbolic link"},
        {"check nothing", check, Planted::Nothing, nullptr},
        {"check own file", check, Planted::OwnFile, nullptr},
        {"check a folder", check, Planted::OwnFolder, "it is not a regular file"},
        {"check a link", check, Planted::LinkToFile, "it is a symbolic link"},
        {"remove nothing", remove, Planted::Nothing, nullptr},
        {"remove own file", remove, Planted::OwnFile, nullptr},
        {"remove a link", remove, Planted::LinkToFile, "it is a symbolic link"},
        {"claim new", claim, Planted::Nothing, nullptr},
        {"claim own file", claim, Planted::OwnFile, nullptr},
        {"claim a dangling link", claim, Planted::DanglingLink, "it is a symbolic link"},
        {"write new", write, Planted::Nothing, nullptr},
        {"write over own file", write, Planted::OwnFile, nullptr},
        {"write through a link", write, Planted::LinkToFile, "it is a symbolic link"},
        {"write over a folder", write, Planted::OwnFolder, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(c.planted);
        auto result = c.run(scene.name);
        if (c.refusal) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), "refusing to use " + scene.name.string() + ": " + c.refusal +
                                                    "; remove it, or set TMPDIR to a folder of your own");
        } else {
            EXPECT_TRUE(result) << result.error().message();
        }
        scene.expect_outside_untouched();
    }
}

TEST(OwnFiles, EffectsOnTheUsersOwnEntries) {
    Scene made(Planted::Nothing);
    ASSERT_TRUE(varn::make_own_folder(made.name));
    EXPECT_EQ(fs::status(made.name).permissions() & fs::perms::all, fs::perms::owner_all);

    Scene written(Planted::OwnFile);
    written.shared.write("name", "a much longer old content");
    ASSERT_TRUE(varn::write_own_file(written.name, "new"));
    EXPECT_EQ(read_file(written.name), "new");

    Scene claimed(Planted::OwnFile);
    ASSERT_TRUE(varn::claim_own_file(claimed.name));
    EXPECT_EQ(read_file(claimed.name), "old");  // an existing file keeps its content
    Scene fresh(Planted::Nothing);
    ASSERT_TRUE(varn::claim_own_file(fresh.name));
    EXPECT_TRUE(fs::is_regular_file(fresh.name));
    EXPECT_EQ(fs::file_size(fresh.name), 0u);

    Scene removed(Planted::OwnFile);
    ASSERT_TRUE(varn::remove_own_file(removed.name));
    EXPECT_FALSE(fs::exists(fs::symlink_status(removed.name)));
}

TEST(OwnFiles, AnotherUsersEntryIsRefusedAndLeftAsItIs) {
    if (!is_root()) GTEST_SKIP() << "needs root to make an entry owned by uid 65534";
    const Operation operations[] = {
        [](const fs::path& p) { return varn::make_own_folder(p); },
        [](const fs::path& p) { return varn::remove_own_file(p); },
        [](const fs::path& p) { return varn::write_own_file(p, "new"); },
    };
    for (bool folder : {true, false}) {
        for (const Operation& run : operations) {
            SCOPED_TRACE(folder ? "a folder" : "a file");
            Scene scene(folder ? Planted::OwnFolder : Planted::OwnFile);
            ASSERT_EQ(::chown(scene.name.c_str(), k_other_uid, k_other_uid), 0);
            auto result = run(scene.name);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), "refusing to use " + scene.name.string() +
                                                    ": it is owned by another user (uid 65534); remove it, or set "
                                                    "TMPDIR to a folder of your own");
            EXPECT_EQ(owner_of(scene.name), k_other_uid);
            if (folder)
                EXPECT_TRUE(fs::is_empty(scene.name));
            else
                EXPECT_EQ(read_file(scene.name), "old");
        }
    }
}

// ---------------------------------------------------------------------------
// Every fixed name of the demos and missions, end to end.

enum class Plant { Link, ForeignFolder };

struct FixedName {
    std::vector<std::string> args;  // after the program
    std::string name;               // in the temporary folder
    bool folder;                    // a folder by that name is the command's own
    Plant plant;
};

std::vector<FixedName> fixed_names() {
    struct Command {
        std::vector<std::string> args;
        std::vector<std::string> folders;
        std::vector<std::string> files;
    };
    const Command commands[] = {
        {{"demo"},
         {"varn-demo-workspace"},
         {"varn-demo-audit.db", "varn-demo-audit.db-wal", "varn-demo-audit.db-shm", "varn-demo-audit.html",
          "varn-demo-anchor.db", "varn-demo-anchor.db-wal", "varn-demo-anchor.db-shm", "varn-demo-anchor.anchors"}},
        {{"demo-workflow"},
         {"varn-demo-workflow-ws"},
         {"varn-demo-workflow-audit.db", "varn-demo-workflow-audit.db-wal", "varn-demo-workflow-audit.db-shm"}},
        {{"mission", "--json"},
         {"varn-mission-workspace"},
         {"varn-mission-audit.db", "varn-mission-audit.db-wal", "varn-mission-audit.db-shm"}},
        {{"mission", "--json", "--example", "tidy-folder"},
         {"varn-example-tidy-folder-ws"},
         {"varn-mission-audit.db.tidy-folder", "varn-mission-audit.db.tidy-folder-wal",
          "varn-mission-audit.db.tidy-folder-shm"}},
        {{"mission", "--json", "--example", "summarize-local"},
         {"varn-example-summarize-local-ws"},
         {"varn-mission-audit.db.summarize-local"}},
        {{"mission", "--json", "--example", "review-code"},
         {"varn-example-review-code-ws"},
         {"varn-mission-audit.db.review-code"}},
        {{"mission", "--json", "--example", "approve-payment"},
         {"varn-example-approve-payment-ws"},
         {"varn-mission-audit.db.approve-payment", "varn-mission-audit.db.approve-payment-wal",
          "varn-mission-audit.db.approve-payment-shm"}},
    };
    std::vector<FixedName> rows;
    for (const Command& command : commands) {
        for (Plant plant : {Plant::Link, Plant::ForeignFolder}) {
            for (const auto& name : command.folders) rows.push_back({command.args, name, true, plant});
            for (const auto& name : command.files) rows.push_back({command.args, name, false, plant});
        }
    }
    return rows;
}

class FixedNames : public ::testing::TestWithParam<FixedName> {};

TEST_P(FixedNames, APlantedEntryIsRefusedAndWhatItLeadsToIsUntouched) {
    const FixedName& row = GetParam();
    if (row.plant == Plant::ForeignFolder && !is_root())
        GTEST_SKIP() << "needs root to make a folder owned by uid 65534";
    TempDir temp;  // this run's TMPDIR
    TempDir outside;
    const fs::path victim_file = outside.write("precious", "precious");
    const fs::path victim_folder = outside / "victim";
    fs::create_directory(victim_folder);
    const fs::path planted = temp / row.name;
    std::string why;
    if (row.plant == Plant::Link) {
        fs::create_symlink(row.folder ? victim_folder : victim_file, planted);
        why = "it is a symbolic link";
    } else {
        fs::create_directory(planted);
        ASSERT_EQ(::chown(planted.c_str(), k_other_uid, k_other_uid), 0);
        why = "it is owned by another user (uid 65534)";
    }

    auto result = run_varn({.args = row.args, .env = {{"TMPDIR", temp.path().string()}}});
    EXPECT_EQ(result.exit_code, 1) << result.out;
    EXPECT_EQ(result.err, "Error: refusing to use " + planted.string() + ": " + why +
                              "; remove it, or set TMPDIR to a folder of your own\n");

    EXPECT_EQ(read_file(victim_file), "precious");
    EXPECT_TRUE(fs::is_empty(victim_folder));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 2);
    if (row.plant == Plant::Link) {
        EXPECT_TRUE(fs::is_symlink(planted));
    } else {
        EXPECT_EQ(owner_of(planted), k_other_uid);
        EXPECT_TRUE(fs::is_empty(planted));
    }
}

std::string row_name(const ::testing::TestParamInfo<FixedName>& info) {
    std::string name;
    for (const auto& arg : info.param.args)
        if (!arg.starts_with("--")) name += arg + "_";
    name += info.param.name + (info.param.plant == Plant::Link ? "_link" : "_foreign_folder");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(DemosAndMissions, FixedNames, ::testing::ValuesIn(fixed_names()), row_name);

}  // namespace
