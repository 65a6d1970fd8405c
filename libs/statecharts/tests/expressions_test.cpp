/*
 * Tables of input texts drive the readers for conditions, literal values, delays and body content,
 * with no session involved. A row pairs a text with its expected result, and where that result is
 * optional, an empty one means the reader must refuse the text. Conditions are read in two forms:
 * the literal form parses the text into a typed Condition, while the script form keeps it for an
 * engine.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "statecharts/expressions.hpp"

namespace statecharts {
namespace {

TEST(ReadCondition, LiteralForm) {
    struct Row {
        std::optional<std::string> text;
        std::optional<Condition> expected;  // none: UnsupportedExpression "cond" with the trimmed text
    };
    auto c = [](Condition::Variant v) { return std::optional<Condition>(Condition{std::move(v)}); };
    // Equality is looked for before < and >, so in "a < b == 1" the whole "a < b" becomes the
    // name. Names may hold letters and digits beyond ASCII as well as $, _ and dots, but a dash
    // makes the text unsupported. In is case-sensitive and refuses an empty id.
    const Row rows[] = {
        {std::nullopt, c(Condition::True{})},
        {" \t ", c(Condition::True{})},
        {"x == 'a'", c(Condition::Equals{"x", Value::string("a")})},
        {R"(x == "a")", c(Condition::Equals{"x", Value::string("a")})},
        {"x != null", c(Condition::NotEquals{"x", Value::null()})},
        {"count > 3", c(Condition::GreaterThan{"count", Value::number(3)})},
        {"count<2.5", c(Condition::LessThan{"count", Value::number(2.5)})},
        {"a < b == 1", c(Condition::Equals{"a < b", Value::number(1)})},
        {"x == 'it's'", c(Condition::Equals{"x", Value::string("it's")})},
        {"x == [1, {\"k\": true}]",
         c(Condition::Equals{"x", Value::array({Value::number(1), Value::object({{"k", Value::boolean(true)}})})})},
        {"ready", c(Condition::Truthy{"ready"})},
        {"  user.name  ", c(Condition::Truthy{"user.name"})},
        {"$x", c(Condition::Truthy{"$x"})},
        {"na\u00efve_2", c(Condition::Truthy{"na\u00efve_2"})},
        {"\u0663", c(Condition::Truthy{"\u0663"})},  // an Arabic-Indic digit
        {"In(s1)", c(Condition::In{"s1"})},
        {"In( 's1' )", c(Condition::In{"s1"})},
        {R"(In("s1"))", c(Condition::In{"s1"})},
        {"In()", std::nullopt},
        {"In('')", std::nullopt},
        {"in(s1)", std::nullopt},
        {"ready now", std::nullopt},
        {"a <= 1", std::nullopt},
        {"x == hello", std::nullopt},
        {"a-b", std::nullopt},
        {"x\u00b7y", std::nullopt},  // a middle dot is neither letter nor digit
        {" a && b ", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.value_or("<absent>"));
        auto cond = read_condition(row.text, ExpressionForm::Literal);
        if (row.expected) {
            ASSERT_TRUE(cond) << cond.error().debug_text();
            EXPECT_EQ(*cond, *row.expected);
        } else {
            ASSERT_FALSE(cond);
            // The refused rows all carry a text, so the optional can be dereferenced. The error
            // quotes the text without its outer spaces: " a && b " is reported as "a && b".
            std::string trimmed = *row.text;
            trimmed.erase(0, trimmed.find_first_not_of(' '));
            trimmed.erase(trimmed.find_last_not_of(' ') + 1);
            EXPECT_EQ(cond.error().debug_text(),
                      "UnsupportedExpression { context: \"cond\", expr: \"" + trimmed + "\" }");
        }
    }
}

TEST(ReadCondition, ScriptFormKeepsTheTextAsWritten) {
    // Script text is kept untouched, outer spaces included; blank or absent text becomes True
    // instead of an empty script.
    EXPECT_EQ(*read_condition(std::string(" a && b "), ExpressionForm::Script), Condition{Condition::Script{" a && b "}});
    EXPECT_EQ(*read_condition(std::string("  "), ExpressionForm::Script), Condition{Condition::True{}});
    EXPECT_EQ(*read_condition(std::nullopt, ExpressionForm::Script), Condition{Condition::True{}});
}

TEST(ParseLiteralExpr, QuotedTextsAndJson) {
    struct Row {
        std::string text;
        std::optional<Value> expected;
    };
    // Single quotes take their content raw, while other texts must be one complete JSON value: the
    // double-quoted row turns backslash-n into a newline, and "1 2" is refused for the text left
    // over.
    const Row rows[] = {
        {"'hello'", Value::string("hello")},
        {"  'a\\nb'  ", Value::string("a\\nb")},  // no escapes inside single quotes
        {"''", Value::string("")},
        {"'", std::nullopt},
        {"\"a\\nb\"", Value::string("a\nb")},
        {"5", Value::number(5)},
        {"-0.5e1", Value::number(-5)},
        {"true", Value::boolean(true)},
        {"null", Value::null()},
        {"[1, \"x\"]", Value::array({Value::number(1), Value::string("x")})},
        {"hello", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto value = parse_literal_expr(row.text);
        if (row.expected) {
            ASSERT_TRUE(value) << value.error();
            EXPECT_EQ(*value, *row.expected);
        } else {
            EXPECT_FALSE(value);
        }
    }
}

TEST(ParseLiteralExpr, NestingIsBounded) {
    // Both texts are well-formed JSON, so depth alone decides: 128 open brackets are accepted, 129
    // are not.
    std::string deep(129, '[');
    deep += std::string(129, ']');
    EXPECT_FALSE(parse_literal_expr(deep));
    std::string fits(128, '[');
    fits += std::string(128, ']');
    EXPECT_TRUE(parse_literal_expr(fits));
}

TEST(ParseDelayMs, Forms) {
    struct Row {
        std::string text;
        std::optional<std::uint64_t> expected;
    };
    // A bare number counts milliseconds and s multiplies by 1000, so "1.5s" gives 1500. Fractions
    // of a millisecond are dropped; negative values, NaN and blank text give 0; values past the
    // range stop at UINT64_MAX. A unit without a number, a hex number or a decimal comma is
    // refused.
    const Row rows[] = {
        {"250", 250},
        {"1.5s", 1500},
        {"2 s", 2000},
        {"10ms", 10},
        {" 10 ms ", 10},
        {"-3s", 0},
        {"", 0},
        {"   ", 0},
        {"0.9", 0},
        {"+7", 7},
        {"1e3", 1000},
        {".5s", 500},
        {"NaN", 0},
        {"inf", UINT64_MAX},
        {"1e30s", UINT64_MAX},
        {"18446744073709551615", UINT64_MAX},
        {"soon", std::nullopt},
        {"s", std::nullopt},
        {"ms", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5s", std::nullopt},
        {"5 m", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto ms = parse_delay_ms(row.text);
        if (row.expected) {
            ASSERT_TRUE(ms) << ms.error();
            EXPECT_EQ(*ms, *row.expected);
        } else {
            EXPECT_FALSE(ms);
        }
    }
}

TEST(BodyConversions, ContentValueAndExpressionText) {
    struct Row {
        std::string body;
        Value value;
        std::string expr;
    };
    // Arrays and objects are read as JSON, but 42 stays the string "42". Plain text has its runs
    // of white space folded to single spaces. The expression text keeps JSON as trimmed and puts
    // plain text in double quotes with escapes, so reading it as an expression gives the same
    // value back.
    const Row rows[] = {
        {" [1, 2] ", Value::array({Value::number(1), Value::number(2)}), "[1, 2]"},
        {"{\"a\": 1}", Value::object({{"a", Value::number(1)}}), "{\"a\": 1}"},
        {" 42 ", Value::string("42"), "\"42\""},
        {" hello \n  world ", Value::string("hello world"), "\"hello world\""},
        {"say \"hi\"", Value::string("say \"hi\""), R"("say \"hi\"")"},
        {"", Value::string(""), "\"\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_EQ(parse_content_value(row.body), row.value);
        EXPECT_EQ(content_to_expr_text(row.body), row.expr);
    }
}

}  // namespace
}  // namespace statecharts
