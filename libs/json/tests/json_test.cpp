#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "json/record.hpp"
#include "json/text.hpp"

namespace {

std::string nested(char open, char close, int depth) { return std::string(depth, open) + std::string(depth, close); }

TEST(JsonParse, AcceptsAndPrintsCompact) {
    struct Row {
        std::string in, compact;
    };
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
    EXPECT_TRUE(json::parse("18446744073709551616")->is_number_float());
}

TEST(JsonParse, RefusesWithPosition) {
    struct Row {
        std::string in, suffix;
    };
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
    EXPECT_TRUE(json::parse("{\"a\":" + nested('[', ']', 127) + "}"));
    auto deep = json::parse(nested('[', ']', 129));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 129");
    // Far deeper documents are refused the same way, without exhausting the stack.
    EXPECT_FALSE(json::parse(nested('[', ']', 1000000)));
    EXPECT_FALSE(json::parse("[\"[[[[\"," + nested('{', '}', 200) + "]"));
}

TEST(JsonPrint, PrettyUsesTwoSpaces) {
    auto v = json::parse(R"({"b":[1,2],"a":{}})");
    EXPECT_EQ(json::to_pretty(*v), "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ]\n}");
}

TEST(JsonText, FoundTexts) {
    struct Row {
        std::string in, found;
    };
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
    EXPECT_EQ(json::debug_quote(std::string("\0", 1)), R"("\0")");
}

TEST(JsonText, TrimAndLower) {
    EXPECT_EQ(json::trim_unicode("\u00a0 Ops\u3000\n"), "Ops");
    EXPECT_EQ(json::trim_unicode("   "), "");
    EXPECT_EQ(json::ascii_lower("ÉoPs"), "Éops");
    EXPECT_FALSE(json::is_valid_utf8("\xff"));
    EXPECT_FALSE(json::is_valid_utf8("\xed\xa0\x80"));  // surrogate
    EXPECT_TRUE(json::is_valid_utf8("ok ✓"));
}

struct Pair {
    std::string name;
    std::optional<bool> flag;
};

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
        auto p = read_pair(*json::parse(row.in));
        EXPECT_EQ(p ? "ok" : p.error(), row.result);
    }
}

TEST(JsonRecord, UnknownVariant) {
    EXPECT_EQ(json::unknown_variant("x", {"text", "image", "resource"}),
              "unknown variant `x`, expected one of `text`, `image`, `resource`");
}

}  // namespace
