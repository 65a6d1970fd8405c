/*
 * Tests for JSON parsing and printing, the text helpers and record reading. Most cases sit in
 * tables of input and expected outcome, with SCOPED_TRACE naming the row that failed. Messages are
 * largely compared word for word, so rewording one in the library breaks a test here. The record
 * tests go through a small sample type whose reader is built the way a caller would build one.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "json/record.hpp"
#include "json/text.hpp"

namespace {

// Gives `depth` openers followed by as many closers: '[', ']' and 2 make "[[]]".
std::string nested(char open, char close, int depth) { return std::string(depth, open) + std::string(depth, close); }

TEST(JsonParse, AcceptsAndPrintsCompact) {
    struct Row {
        std::string in, compact;
    };
    // The first row shows that printing drops white space and sorts the keys; the fourth is the
    // largest unsigned 64-bit value, which must come back digit for digit.
    const Row rows[] = {
        {" {\"b\":1,\"a\":[true,null]} \r\n", R"({"a":[true,null],"b":1})"},
        {"\"a/b é\"", "\"a/b é\""},
        {"-5", "-5"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.5", "1.5"},
        {"{\"\":{}}", R"({"":{}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        auto v = json::parse(row.in);
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(json::to_compact(*v), row.compact);
    }
}

TEST(JsonParse, KeepsNumberKindsApart) {
    EXPECT_TRUE(json::parse("5")->is_number_unsigned());
    EXPECT_TRUE(json::parse("-5")->is_number_integer());
    EXPECT_FALSE(json::parse("-5")->is_number_unsigned());
    EXPECT_TRUE(json::parse("5.0")->is_number_float());
    // One past the unsigned 64-bit maximum no longer fits an integer, so it is kept as a float
    // instead of being refused.
    EXPECT_TRUE(json::parse("18446744073709551616")->is_number_float());
}

TEST(JsonParse, RefusesWithPosition) {
    struct Row {
        std::string in, suffix;
    };
    // Lines and columns count from 1. Input that ends too early is reported one past its last
    // character, so "tru" fails at column 4, while an empty text fails at column 1. Only the end
    // of the message is compared.
    const Row rows[] = {
        {"", "at line 1 column 1"},
        {"{} x", "at line 1 column 4"},
        {"{}\n{}", "at line 2 column 1"},
        {"[1,]", "at line 1 column 4"},
        {"tru", "at line 1 column 4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        auto v = json::parse(row.in);
        ASSERT_FALSE(v);
        auto text = v.error().text();
        EXPECT_TRUE(text.ends_with(row.suffix)) << text;
    }
}

TEST(JsonParse, DepthLimitIs128) {
    EXPECT_TRUE(json::parse(nested('[', ']', 128)));
    // Objects and arrays count towards the same limit: one object around 127 arrays is exactly 128
    // levels.
    EXPECT_TRUE(json::parse("{\"a\":" + nested('[', ']', 127) + "}"));
    auto deep = json::parse(nested('[', ']', 129));
    ASSERT_FALSE(deep);
    // The column is that of the bracket that goes too deep, here the 129th character.
    EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 129");
    // Far deeper documents are refused the same way, without exhausting the stack.
    EXPECT_FALSE(json::parse(nested('[', ']', 1000000)));
    EXPECT_FALSE(json::parse("[\"[[[[\"," + nested('{', '}', 200) + "]"));
}


// A parse within a budget asks for more as the value grows past it, and
// stops where the answer is none; a value many times its text's size is
// estimated at no less than the nodes it holds.
TEST(JsonParse, HoldBudgetBoundsWhatTheValueHolds) {
    // Ten thousand zeros and their commas make a short text whose parsed form is many times
    // larger, which is what separates the rows below.
    std::string zeros = "[0";
    for (int i = 1; i < 10'000; ++i) zeros += ",0";
    zeros += "]";
    struct Row {
        std::string text;
        std::size_t allowed;
        std::size_t grant;  // the most `more` grants; 0 grants nothing
        bool parses;
    };
    const Row rows[] = {
        {zeros, 1 << 20, 0, true},            // within what is allowed: `more` is never asked
        {zeros, 4096, 0, false},              // 20 KB of text, far more than 4 KiB of nodes
        {zeros, 4096, 1 << 20, true},         // granted as it grows
        {zeros, 4096, 10'000 * 16, false},    // the nodes alone pass the grant
        {R"({"key":"value"})", 64, 0, false},
        {R"({"key":"value"})", 1024, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 20) + " allowed " + std::to_string(row.allowed));
        std::size_t asked = 0, last = 0;
        // The callback receives the amount held so far and returns the new allowance, or none to
        // stop the parse.
        json::HoldBudget budget{row.allowed, [&](std::size_t held) -> std::optional<std::size_t> {
                                    ++asked;
                                    // Every further request must report more than the one before
                                    // it.
                                    EXPECT_GT(held, last);
                                    last = held;
                                    if (held > row.grant) return std::nullopt;
                                    // Doubles the allowance up to the grant: with a grant of
                                    // 1048576, a request at 5000 gets 10000 and one at 600000 gets
                                    // the full 1048576. Once `held` passes the grant the answer is
                                    // none.
                                    return std::min(held * 2, row.grant);
                                }};
        auto v = json::parse(row.text, std::move(budget));
        EXPECT_EQ(v.has_value(), row.parses);
        if (!v) {
            // The flag is what tells a budget refusal from a syntax error.
            EXPECT_TRUE(v.error().over_budget) << v.error().message;
        } else {
            // A budget may stop a parse but must not change the value that it yields.
            EXPECT_EQ(*v, *json::parse(row.text));
        }
        if (row.grant == 0 && row.parses) {
            EXPECT_EQ(asked, 0u);
        }
    }
    // Without a budget's refusal, a bad text fails as it always does.
    auto bad = json::parse("[1,]", json::HoldBudget{1 << 20, {}});
    ASSERT_FALSE(bad);
    // A syntax error under a budget must not be flagged as a refusal, and its text has to match
    // that of a plain parse.
    EXPECT_FALSE(bad.error().over_budget);
    EXPECT_EQ(bad.error().text(), json::parse("[1,]").error().text());
}
TEST(JsonPrint, PrettyUsesTwoSpaces) {
    auto v = json::parse(R"({"b":[1,2],"a":{}})");
    // An empty object stays on one line as {}, while a filled array puts each element on its own
    // line.
    EXPECT_EQ(json::to_pretty(*v), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ]\n}");
}

TEST(JsonText, FoundTexts) {
    struct Row {
        std::string in, found;
    };
    // The integer row with a minus sign is the smallest signed 64-bit value. In the string row the
    // parser first turns the escapes into a real quote and line break, and quoting then escapes
    // them again.
    const Row rows[] = {
        {"null", "null"},
        {"true", "boolean `true`"},
        {"5", "integer `5`"},
        {"-9223372036854775808", "integer `-9223372036854775808`"},
        {"1.5", "floating point `1.5`"},
        {"2.0", "floating point `2.0`"},
        {"1e20", "floating point `100000000000000000000.0`"},
        {R"("a\"b\n")", R"(string "a\"b\n")"},
        {"[]", "sequence"},
        {"{}", "map"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(json::found_text(*json::parse(row.in)), row.found);
    }
}

TEST(JsonText, DebugQuote) {
    EXPECT_EQ(json::debug_quote("a\"b\\c\td\x01"), R"("a\"b\\c\td\u{1}")");
    EXPECT_EQ(json::debug_quote("é — ✓"), "\"é — ✓\"");
    // The explicit length is needed because a string built from the bare literal would end at the
    // null byte and be empty.
    EXPECT_EQ(json::debug_quote(std::string("\0", 1)), R"("\0")");
}

TEST(JsonText, TrimAndLower) {
    // The no-break space and the ideographic space are several bytes long, so this covers trimming
    // by code point at both ends.
    EXPECT_EQ(json::trim_unicode("\u00a0 Ops\u3000\n"), "Ops");
    EXPECT_EQ(json::trim_unicode("   "), "");
    // Only ASCII letters change, so the leading É keeps its case.
    EXPECT_EQ(json::ascii_lower("ÉoPs"), "Éops");
    EXPECT_FALSE(json::is_valid_utf8("\xff"));
    EXPECT_FALSE(json::is_valid_utf8("\xed\xa0\x80"));  // surrogate
    EXPECT_TRUE(json::is_valid_utf8("ok ✓"));
}

// Sample record with one required and one optional field; `flag` stays none when the member is
// absent or null.
struct Pair {
    std::string name;
    std::optional<bool> flag;
};

// The readers write into `p` through captured references, so `p` is declared before the specs and
// returned only after read_record has succeeded. The order of the specs also fixes the array form:
// name first, then flag.
std::expected<Pair, std::string> read_pair(const json::JsonValue& v) {
    Pair p;
    const json::FieldSpec fields[] = {
        {"name", json::Presence::Required,
         [&](const json::JsonValue& x) -> std::expected<void, std::string> {
             auto s = json::read_string(x);
             if (!s) return std::unexpected(s.error());
             p.name = *s;
             return {};
         }},
        {"flag", json::Presence::Optional,
         [&](const json::JsonValue& x) -> std::expected<void, std::string> {
             auto b = json::read_bool(x);
             if (!b) return std::unexpected(b.error());
             p.flag = *b;
             return {};
         }},
    };
    if (auto r = json::read_record(v, "Pair", fields); !r) return std::unexpected(r.error());
    return p;
}

TEST(JsonRecord, ReadFailures) {
    struct Row {
        std::string in, result;
    };
    // The first seven rows cover objects and values of the wrong kind, the last three the array
    // form. In the final row "x" and true are read successfully before the third element is
    // refused.
    const Row rows[] = {
        {R"({"name":"x","other":5})", "ok"},
        {R"({"name":"x","flag":null})", "ok"},
        {R"({})", "missing field `name`"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string"},
        {R"({"name":"x","flag":1})", "invalid type: integer `1`, expected a boolean"},
        {R"(null)", "invalid type: null, expected struct Pair"},
        {R"("s")", "invalid type: string \"s\", expected struct Pair"},
        {R"([])", "invalid length 0, expected struct Pair with 2 elements"},
        {R"(["x"])", "ok"},
        {R"(["x",true,3])", "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        // Rows must hold valid JSON, because the parse result is dereferenced without a check.
        auto p = read_pair(*json::parse(row.in));
        EXPECT_EQ(p ? "ok" : p.error(), row.result);
    }
}

TEST(JsonRecord, UnknownVariant) {
    // Three names take the "one of" form; two would be joined with "or" instead.
    EXPECT_EQ(json::unknown_variant("x", {"text", "image", "resource"}),
              "unknown variant `x`, expected one of `text`, `image`, `resource`");
}

}  // namespace
