// The engine's source directories point down only: the runtime includes
// nothing of the layers built on it, and the interpreter reaches builtins
// only through what the realm registers. Checked on the source tree, so an
// include that points up fails here, before it grows roots.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace js {
namespace {

struct LayerRule {
    std::string_view layer;                     // a directory under src/
    std::vector<std::string_view> forbidden;  // include prefixes it must not use
};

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

TEST(Layering, SourceDirectoriesIncludeNoLayerAboveThem) {
    const std::vector<LayerRule> rules = {
        {"runtime", {"interpreter/", "builtins/", "realm/", "temporal/"}},
        {"interpreter", {"builtins/"}},
    };
    const std::filesystem::path sources = std::filesystem::path(JS_TESTS_DIR) / ".." / "src";
    for (const LayerRule& rule : rules) {
        SCOPED_TRACE(rule.layer);
        std::size_t files = 0;
        std::vector<std::string> upward;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sources / rule.layer)) {
            const std::filesystem::path& path = entry.path();
            if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".hpp")) continue;
            ++files;
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string_view included = included_path(line);
                for (std::string_view prefix : rule.forbidden) {
                    if (included.starts_with(prefix))
                        upward.push_back(path.filename().string() + ":" + std::to_string(number) + " " + line);
                }
            }
        }
        // An empty directory would pass vacuously: the path must be right.
        EXPECT_GT(files, 0U);
        EXPECT_EQ(upward, std::vector<std::string>());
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
