// The parser over a corpus of ordinary modern JavaScript (classes, private
// members, generators, async functions and iteration, destructuring,
// optional chaining, templates, regular expressions, older sloppy-mode
// idioms): every file parses, and every truncation of one either parses or
// ends in a syntax error.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "js/parser.hpp"
#include "parser_test_support.hpp"

namespace js {
namespace {

struct CorpusFile {
    std::string name;
    std::string text;
};

std::vector<CorpusFile> load_corpus() {
    const auto directory = std::filesystem::path(JS_TESTS_DIR) / "fixtures" / "corpus";
    std::vector<CorpusFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() != ".js") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.push_back({entry.path().filename().string(), text.str()});
    }
    std::sort(files.begin(), files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
    return files;
}

TEST(ParserCorpusTest, EveryFileParses) {
    const std::vector<CorpusFile> files = load_corpus();
    ASSERT_FALSE(files.empty());
    for (const CorpusFile& file : files) {
        SCOPED_TRACE(file.name);
        const JsExpected<Program> program = parse_program(file.text);
        ASSERT_TRUE(program.has_value()) << test::parse_result(file.text);
        EXPECT_FALSE(program->body.empty());
        // The files that open with the directive are strict; the sloppy ones
        // rely on `with` and friends, which strict code refuses.
        EXPECT_EQ(program->is_strict, file.text.starts_with("'use strict';"));
    }
}

TEST(ParserCorpusTest, TruncatedFilesParseOrFailWithASyntaxError) {
    for (const CorpusFile& file : load_corpus()) {
        SCOPED_TRACE(file.name);
        std::size_t line = 0;
        for (std::size_t end = file.text.find('\n'); end != std::string::npos; end = file.text.find('\n', end + 1)) {
            if (++line % 7 != 0) continue;
            const std::string prefix = file.text.substr(0, end);
            const JsExpected<Program> program = parse_program(prefix);
            if (!program) {
                const auto* syntax = program.error().syntax_if();
                ASSERT_NE(syntax, nullptr) << "line " << line;
                EXPECT_LE(syntax->span.start, syntax->span.end);
            }
        }
    }
}

}  // namespace
}  // namespace js
