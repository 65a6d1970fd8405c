// The engine's source folders point down only. Each folder of src/ has a
// rank, lowest first; a file may include its own folder, the public headers
// (js/...) and folders ranked below its own, nothing else. Checked on the
// source tree, so an include that points up fails here, before it grows
// roots, and a new folder fails until it is given a rank.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace js {
namespace {

// Lowest first. base: the code-placement macro and the large-block price;
// lexer, regexp and parser: the front end, which knows no runtime; runtime:
// values and the object model; interpreter: evaluation and the services the
// builtin families register through; temporal: Date and Temporal; builtins:
// the families the realm registers; realm: the set-up that assembles them.
constexpr std::string_view k_ranks[] = {
    "base", "unicode", "lexer", "regexp", "parser", "runtime", "interpreter", "temporal", "builtins", "realm",
};

// The public headers' own prefix: any layer may include them, and they may
// include nothing else that is quoted.
constexpr std::string_view k_public_prefix = "js/";

// The quoted include of a line, or an empty view for any other line.
std::string_view included_path(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] != '#') return {};
    line.remove_prefix(start + 1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with("include")) return {};
    const std::size_t open = line.find('"');
    const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

std::optional<std::size_t> rank_of(std::string_view folder) {
    const auto* found = std::find(std::begin(k_ranks), std::end(k_ranks), folder);
    if (found == std::end(k_ranks)) return std::nullopt;
    return static_cast<std::size_t>(found - std::begin(k_ranks));
}

// Why a file of `folder` may not include `included`; empty when it may.
std::string refusal(std::string_view folder, std::string_view included) {
    if (included.starts_with(k_public_prefix)) return {};
    const std::size_t slash = included.find('/');
    // A bare name is a header of the including file's own folder.
    if (slash == std::string_view::npos) return {};
    const std::string_view target = included.substr(0, slash);
    const std::optional<std::size_t> from = rank_of(folder);
    const std::optional<std::size_t> to = rank_of(target);
    if (!from) return "from a folder without a rank";
    if (!to) return "of a folder without a rank";
    if (*to > *from) return "of a higher layer";
    return {};
}

struct Scan {
    std::size_t files = 0;
    std::size_t includes = 0;
    std::vector<std::string> refused;  // "folder/file:line why: the line"
};

// Checks every .cpp and .hpp under `root`/`folder` with `check`, which
// answers why an included path is refused (empty when it is not).
template <typename Check>
void scan_folder(const std::filesystem::path& root, std::string_view folder, Check check, Scan& scan) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
        ++scan.files;
        std::ifstream in(path);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string_view included = included_path(line);
            if (included.empty()) continue;
            ++scan.includes;
            if (std::string why = check(included); !why.empty()) {
                scan.refused.push_back(std::filesystem::relative(path, root).string() + ":" + std::to_string(number) +
                                       " " + why + ": " + line);
            }
        }
    }
}

const std::filesystem::path& engine_root() {
    static const std::filesystem::path root = std::filesystem::path(JS_TESTS_DIR) / "..";
    return root;
}

TEST(Layering, EveryFolderOfTheSourcesHasARank) {
    std::set<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(engine_root() / "src")) {
        // A file straight under src/ would belong to no layer.
        EXPECT_TRUE(entry.is_directory()) << entry.path().filename().string() << " is outside every folder";
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    }
    const std::set<std::string> ranked(std::begin(k_ranks), std::end(k_ranks));
    EXPECT_EQ(folders, ranked);
}

TEST(Layering, SourceFoldersIncludeNoLayerAboveThem) {
    const std::filesystem::path sources = engine_root() / "src";
    std::size_t includes = 0;
    for (std::string_view folder : k_ranks) {
        SCOPED_TRACE(folder);
        Scan scan;
        scan_folder(sources, folder, [&](std::string_view included) { return refusal(folder, included); }, scan);
        // A wrong path or an unreadable tree would pass vacuously.
        EXPECT_GT(scan.files, 0U);
        EXPECT_EQ(scan.refused, std::vector<std::string>());
        includes += scan.includes;
    }
    // The lowest folder may include nothing of the engine; the tree does.
    EXPECT_GT(includes, 0U);
}

TEST(Layering, PublicHeadersIncludeNothingOfTheSources) {
    Scan scan;
    scan_folder(engine_root() / "include", "js",
                [](std::string_view included) {
                    return included.starts_with(k_public_prefix) ? std::string() : std::string("of the sources");
                },
                scan);
    EXPECT_GT(scan.files, 0U);
    EXPECT_GT(scan.includes, 0U);
    EXPECT_EQ(scan.refused, std::vector<std::string>());
}

// The interpreter's types that hold what it works out while it runs: none
// may be named by a public header, whose syntax tree is the parser's output
// alone (shareable, and paying for no run's memo).
constexpr std::string_view k_interpreter_state_types[] = {
    "ActivationPlan", "BlockPlan", "BindingShape", "CompiledCode", "FlatBody", "MemberSite",
};

// Why a line of a public header holds interpreter state: a `mutable` member
// (state written through const nodes), one of the types above, or a memo
// class; empty when it holds none. Words only, so "immutable" passes, and
// what follows `//` is not read.
std::string state_refusal(std::string_view line) {
    line = line.substr(0, line.find("//"));
    std::size_t at = 0;
    while (at < line.size()) {
        const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        if (!is_word(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && is_word(line[end])) ++end;
        const std::string_view word = line.substr(at, end - at);
        at = end;
        if (word == "mutable") return "a mutable member";
        if (word.size() > 4 && word.ends_with("Memo")) return "a memo class";
        if (std::find(std::begin(k_interpreter_state_types), std::end(k_interpreter_state_types), word) !=
            std::end(k_interpreter_state_types))
            return "an interpreter type";
    }
    return {};
}

TEST(Layering, PublicHeadersHoldNoInterpreterState) {
    Scan scan;
    const std::filesystem::path root = engine_root() / "include";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".hpp") continue;
        ++scan.files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (std::string why = state_refusal(line); !why.empty())
                scan.refused.push_back(std::filesystem::relative(entry.path(), root).string() + ":" +
                                       std::to_string(number) + " " + why + ": " + line);
        }
    }
    EXPECT_GT(scan.files, 0U);
    EXPECT_EQ(scan.refused, std::vector<std::string>());
}

TEST(Layering, InterpreterStateIsRecognised) {
    const struct {
        std::string_view line;
        std::string_view expected;
    } rows[] = {
        {"    mutable std::uint32_t hash = 0;", "a mutable member"},
        {"    mutable std::shared_ptr<const Expr> m_shared;", "a mutable member"},
        {"    GlobalSlotMemo global;", "a memo class"},
        {"template <class T> class CodeMemo {", "a memo class"},
        {"struct FlatBody;", "an interpreter type"},
        {"    std::shared_ptr<const ActivationPlan> plans[2];", "an interpreter type"},
        {"    const BindingShape* m_shape = nullptr;", "an interpreter type"},
        {"    std::shared_ptr<const BlockPlan> plan;", "an interpreter type"},
        {"// The compiled pattern is immutable and shared by every evaluation.", ""},
        {"    std::string name;  // a mutable binding's name", ""},
        {"    bool is_mutable = true;", ""},
        {"    std::vector<Stmt> body;", ""},
        {"    std::uint32_t site = 0;  // a site index the parser numbers", ""},
        {"struct BlockPlanner;", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(state_refusal(row.line), row.expected);
    }
}

TEST(Layering, IncludesAreJudgedByTheRanks) {
    const struct {
        std::string_view folder;
        std::string_view included;
        std::string_view expected;
    } rows[] = {
        {"interpreter", "runtime/value.hpp", ""},
        {"interpreter", "interpreter/construct.hpp", ""},
        {"interpreter", "js/value.hpp", ""},
        {"lexer", "base/every_run_code.hpp", ""},
        {"realm", "builtins/date.hpp", ""},
        {"parser", "regexp/regexp.hpp", ""},
        {"runtime", "construct.hpp", ""},
        {"interpreter", "temporal/temporal_setup.hpp", "of a higher layer"},
        {"interpreter", "realm/realm.hpp", "of a higher layer"},
        {"builtins", "realm/realm.hpp", "of a higher layer"},
        {"lexer", "runtime/value.hpp", "of a higher layer"},
        {"base", "unicode/unicode.hpp", "of a higher layer"},
        {"runtime", "jit/code.hpp", "of a folder without a rank"},
        {"jit", "runtime/value.hpp", "from a folder without a rank"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.folder) + " -> " + std::string(row.included));
        EXPECT_EQ(refusal(row.folder, row.included), row.expected);
    }
}

TEST(Layering, IncludeLinesAreRecognised) {
    const struct {
        std::string_view line;
        std::string_view expected;
    } rows[] = {
        {"#include \"builtins/error.hpp\"", "builtins/error.hpp"},
        {"  #  include \"builtins/math.hpp\"  // why", "builtins/math.hpp"},
        {"#include <vector>", ""},
        {"// #include \"builtins/error.hpp\"", ""},
        {"#pragma once", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(included_path(row.line), row.expected);
    }
}

}  // namespace
}  // namespace js
