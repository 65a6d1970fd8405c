#include "unicode/case_mapping.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/string_case.hpp"
#include "js/js_string.hpp"

namespace js {
namespace {

std::vector<char32_t> parse_sequence(const std::string& field, char32_t self) {
    if (field == "-") return {self};
    std::vector<char32_t> out;
    std::stringstream parts(field);
    for (std::string part; std::getline(parts, part, ',');) out.push_back(static_cast<char32_t>(std::stoul(part, nullptr, 16)));
    return out;
}

std::vector<char32_t> as_vector(const FullCaseMapping& mapping) {
    return std::vector<char32_t>(mapping.code_points.begin(), mapping.code_points.begin() + mapping.length);
}

// Every code point, against the fixture the generator writes from the
// package's string-keyed maps (not the code-point maps the tables use).
TEST(CaseMapping, EveryCodePointMatchesTheUnicodeData) {
    std::ifstream in(JS_TESTS_DIR "/fixtures/unicode_case_mapping.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::map<char32_t, std::pair<std::vector<char32_t>, std::vector<char32_t>>> expected;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string cp_text, upper, lower;
        fields >> cp_text >> upper >> lower;
        const auto cp = static_cast<char32_t>(std::stoul(cp_text, nullptr, 16));
        expected[cp] = {parse_sequence(upper, cp), parse_sequence(lower, cp)};
    }
    ASSERT_GT(expected.size(), 2500u);
    std::size_t failures = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF && failures < 10; ++cp) {
        auto found = expected.find(cp);
        const std::vector<char32_t> self{cp};
        const auto& upper = found == expected.end() ? self : found->second.first;
        const auto& lower = found == expected.end() ? self : found->second.second;
        if (as_vector(unicode_full_uppercase(cp)) != upper || as_vector(unicode_full_lowercase(cp)) != lower) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(cp);
            ++failures;
        }
    }
}

TEST(CaseMapping, WholeStringsAndTheirSizeBound) {
    EXPECT_EQ(string_to_uppercase("stra\u00DFe", 100), "STRASSE");
    EXPECT_EQ(string_to_lowercase("\u039F\u0394\u039F\u03A3", 100), "\u03BF\u03B4\u03BF\u03C2");
    // A sigma that opens a word, or stands alone, is not final.
    EXPECT_EQ(string_to_lowercase("\u03A3\u0391", 100), "\u03C3\u03B1");
    EXPECT_EQ(string_to_lowercase("1\u03A3", 100), "1\u03C3");
    // Context is read across characters of every UTF-8 size: a four-byte
    // cased letter before, combining marks (case-ignorable) between.
    EXPECT_EQ(string_to_lowercase("\U00010400\u03A3", 100), "\U00010428\u03C2");
    EXPECT_EQ(string_to_lowercase("\u0391\u0301\u03A3\u0301", 100), "\u03B1\u0301\u03C2\u0301");
    EXPECT_EQ(string_to_lowercase("\u0391\u03A3\u0301\U00010400", 100), "\u03B1\u03C3\u0301\U00010428");
    // Growth stops at the bound: three bytes of U+00DF... become four.
    EXPECT_EQ(string_to_uppercase("\u00DF\u00DF", 4), "SSSS");
    EXPECT_FALSE(string_to_uppercase("\u00DF\u00DF\u00DF", 4).has_value());
}

}  // namespace
}  // namespace js
