/*
 * Checks the Value type: the exact JSON text it writes, when two values are equal, and how it
 * converts to and from JSON. The first three tests walk tables of rows, with a trace that names
 * the failing row. The last one moves values between JSON text, Value and the JSON library's own
 * type, and leans on the equality that the third test pins down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "statecharts/value.hpp"

namespace statecharts {
namespace {

// Whole numbers keep a ".0". Plain digits are used up to 1e15 and down to 0.00001, while 1e16 and
// 1e-6 already take an exponent, with a plus sign only on the large side. The digits are the
// shortest that read back as the same double, as 0.1 + 0.2 shows. JSON has no text for NaN or the
// infinities, so they become null.
TEST(ValueJsonText, Numbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double number;
        std::string text;
    };
    const Row rows[] = {
        {1, "1.0"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {-1e21, "-1e+21"},
        {0.001, "0.001"},
        {0.00001, "0.00001"},
        {0.000012, "0.000012"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {nan, "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Value::number(row.number).to_json_text(), row.text);
    }
}

TEST(ValueJsonText, StringsAndContainers) {
    struct Row {
        Value value;
        std::string text;
    };
    const Row rows[] = {
        {Value::null(), "null"},
        {Value::boolean(true), "true"},
        {Value::boolean(false), "false"},
        {Value::string("a\"b\\c"), R"("a\"b\\c")"},
        {Value::string("\b\t\n\f\r\x01\x1f/\x7f"), "\"\\b\\t\\n\\f\\r\\u0001\\u001f/\x7f\""},
        {Value::string("caf\u00e9 \u2014"), "\"caf\u00e9 \u2014\""},
        {Value::xml("<a x=\"1\"/>"), R"("<a x=\"1\"/>")"},
        {Value::array({}), "[]"},
        {Value::array({Value::number(1), Value::null(), Value::array({Value::string("x")})}), R"([1.0,null,["x"]])"},
        {Value::object({}), "{}"},
        {Value::object({{"b", Value::number(2)}, {"a", Value::boolean(true)}, {"", Value::null()}}),
         R"({"":null,"a":true,"b":2.0})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.value.to_json_text(), row.text);
    }
}

// Numbers compare as IEEE doubles, so 0 equals -0.0 and NaN differs from itself, even inside an
// array. The kind counts too: a string and an xml value with the same text are not equal.
TEST(ValueEquality, StructuralWithIeeeNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        Value a, b;
        bool equal;
    };
    const Row rows[] = {
        {Value::null(), Value::null(), true},
        {Value::null(), Value::boolean(false), false},
        {Value::number(0), Value::number(-0.0), true},
        {Value::number(nan), Value::number(nan), false},
        {Value::number(1), Value::string("1"), false},
        {Value::string("a"), Value::xml("a"), false},
        {Value::xml("a"), Value::xml("a"), true},
        {Value::array({Value::number(1)}), Value::array({Value::number(1)}), true},
        {Value::array({Value::number(1)}), Value::array({Value::number(1), Value::number(1)}), false},
        {Value::array({Value::number(nan)}), Value::array({Value::number(nan)}), false},
        {Value::object({{"a", Value::null()}}), Value::object({{"a", Value::null()}}), true},
        {Value::object({{"a", Value::null()}}), Value::object({{"b", Value::null()}}), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.a.to_json_text() + " vs " + row.b.to_json_text());
        EXPECT_EQ(row.a == row.b, row.equal);
    }
}

TEST(ValueJson, ConvertsBothWays) {
    auto parsed = Value::parse_json(R"({"n": 3, "big": 18446744073709551615, "f": -1.5, "s": "x", "a": [null, true]})");
    ASSERT_TRUE(parsed) << parsed.error();
    // The value of big, 2^64 - 1, has no exact double. The parsed text and this literal both round
    // to 2^64, so they compare equal.
    const Value expected = Value::object({
        {"n", Value::number(3)},
        {"big", Value::number(18446744073709551615.0)},
        {"f", Value::number(-1.5)},
        {"s", Value::string("x")},
        {"a", Value::array({Value::null(), Value::boolean(true)})},
    });
    EXPECT_EQ(*parsed, expected);

    // These two conversions lose information: xml turns into a plain string and NaN into null. The
    // round trip below uses a value that holds neither.
    json::JsonValue json = Value::object({{"x", Value::xml("<a/>")}, {"nan", Value::number(std::nan(""))}}).to_json();
    EXPECT_EQ(json::to_compact(json), R"({"nan":null,"x":"<a/>"})");
    EXPECT_EQ(Value::from_json(expected.to_json()), expected);

    // An unclosed array and extra text after a complete value are both refused.
    EXPECT_FALSE(Value::parse_json("[1,"));
    EXPECT_FALSE(Value::parse_json("1 2"));
    // The JSON library can hold binary data, but Value has no kind for it.
    auto binary = Value::from_json(json::JsonValue::binary({1, 2}));
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error(), "data did not match any variant of untagged enum Value");
}

}  // namespace
}  // namespace statecharts
