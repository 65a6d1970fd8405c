/*
 * Checks that a JsValue reports the right kind, payload and display text, and that these survive
 * copying, moving and reassignment. The first two tests compare tables of values with fixed
 * expectations. The later ones put values through assignments and scope exits, then use
 * to_display_string to see whether the content arrived, so they depend on the behaviour the first
 * test pins down.
 */
#include "js/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace js {
namespace {

TEST(JsValue, DisplayStrings) {
    struct Row {
        JsValue value;
        const char* text;
    };
    // Negative zero loses its sign, and 1e21 is where JavaScript switches to exponent form.
    // Function and object payloads do not reach the text, so 0 and 41 print alike. Strings appear
    // without quotes, and a default BigInt is zero.
    const Row rows[] = {
        {JsValue(), "undefined"},
        {JsValue::undefined(), "undefined"},
        {JsValue::null(), "null"},
        {JsValue::boolean(true), "true"},
        {JsValue::boolean(false), "false"},
        {JsValue::number(1.5), "1.5"},
        {JsValue::number(-0.0), "0"},
        {JsValue::number(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {JsValue::number(1e21), "1e+21"},
        {JsValue::string("boom"), "boom"},
        {JsValue::string(""), ""},
        {JsValue::string("h\u00E9"), "h\u00E9"},
        {JsValue::function(0), "function () { [native code] }"},
        {JsValue::function(41), "function () { [native code] }"},
        {JsValue::object(0), "[object Object]"},
        {JsValue::object(12), "[object Object]"},
        {JsValue::symbol(3), "Symbol()"},
        {JsValue::bigint(BigInt::from_i64(10)), "10"},
        {JsValue::bigint(BigInt::from_i64(-12)), "-12"},
        {JsValue::bigint(BigInt{}), "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.value.to_display_string(), row.text);
    }
}

TEST(JsValue, KindsAndPayloads) {
    struct Row {
        JsValue value;
        JsValue::Kind kind;
        const char* name;
    };
    // Row order matters: the loop compares each index with the numeric value of the kind, from
    // Undefined at 0 to BigInt at 8. A kind inserted into the enum needs its row at the same
    // position.
    const Row rows[] = {
        {JsValue(), JsValue::Kind::Undefined, "Undefined"},
        {JsValue::null(), JsValue::Kind::Null, "Null"},
        {JsValue::boolean(true), JsValue::Kind::Bool, "Bool"},
        {JsValue::number(2), JsValue::Kind::Number, "Number"},
        {JsValue::string("s"), JsValue::Kind::Str, "Str"},
        {JsValue::function(1), JsValue::Kind::Function, "Function"},
        {JsValue::object(2), JsValue::Kind::Object, "Object"},
        {JsValue::symbol(3), JsValue::Kind::Symbol, "Symbol"},
        {JsValue::bigint(BigInt::from_i64(4)), JsValue::Kind::BigInt, "BigInt"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].value.kind(), rows[i].kind);
        EXPECT_EQ(static_cast<std::size_t>(rows[i].kind), i);  // the fixed order
        EXPECT_EQ(value_kind_name(rows[i].kind), rows[i].name);
    }
    EXPECT_TRUE(JsValue().is_nullish());
    EXPECT_TRUE(JsValue::null().is_nullish());
    // Zero is falsy in scripts but not nullish; that group is just undefined and null.
    EXPECT_FALSE(JsValue::number(0).is_nullish());
    EXPECT_EQ(JsValue::function(7).as_function(), 7u);
    EXPECT_EQ(JsValue::object(8).as_object(), 8u);
    EXPECT_EQ(JsValue::symbol(9).as_symbol(), 9u);
    EXPECT_EQ(JsValue::string("ab").as_string().length(), 2u);
    EXPECT_EQ(JsValue::bigint(BigInt::from_i64(-4)).as_bigint(), BigInt::from_i64(-4));
}

// Copies, moves and reassignment across every pair of kinds keep payloads
// intact and leak nothing (the sanitizer build checks the latter).
TEST(JsValue, CopyMoveAndReassign) {
    // One sample per kind gives 9 × 9 = 81 pairs, including assignments within the same kind. The
    // BigInt is too large for 32 bits, so a truncated payload would show.
    const std::vector<JsValue> samples{
        JsValue(),
        JsValue::null(),
        JsValue::boolean(true),
        JsValue::number(-2.5),
        JsValue::string("text \u00E9"),
        JsValue::function(5),
        JsValue::object(6),
        JsValue::symbol(7),
        JsValue::bigint(BigInt::from_i64(-123456789012345)),
    };
    for (const JsValue& from : samples) {
        for (const JsValue& to : samples) {
            SCOPED_TRACE(from.to_display_string() + " -> " + to.to_display_string());
            // Starting from "to" makes the next line replace a live payload, possibly of another
            // kind, which plain copy construction would not exercise.
            JsValue copy = to;
            copy = from;
            // The kind is compared as well because text alone is ambiguous: a string may also read
            // "null".
            EXPECT_EQ(copy.kind(), from.kind());
            EXPECT_EQ(copy.to_display_string(), from.to_display_string());

            JsValue source = from;
            JsValue target = to;
            target = std::move(source);
            EXPECT_EQ(target.to_display_string(), from.to_display_string());
            // A moved-from value must be exactly undefined, a firmer promise than the unspecified
            // state the standard library usually leaves.
            EXPECT_TRUE(source.is_undefined());

            JsValue constructed(std::move(target));
            EXPECT_EQ(constructed.to_display_string(), from.to_display_string());
            EXPECT_TRUE(target.is_undefined());

            // Self-assignment must keep the payload; an assignment that released the old content
            // before copying would destroy its own source.
            constructed = constructed;
            EXPECT_EQ(constructed.to_display_string(), from.to_display_string());
        }
    }
}

// The inner values are destroyed at the closing brace, so the kept copies must hold the string and
// BigInt in their own right, whether by sharing or by duplication.
TEST(JsValue, CopiesOutliveTheOriginal) {
    JsValue kept_string;
    JsValue kept_bigint;
    {
        JsValue s = JsValue::string("shared");
        JsValue b = JsValue::bigint(BigInt::from_i64(99));
        kept_string = s;
        kept_bigint = b;
    }
    EXPECT_EQ(kept_string.as_string().view(), "shared");
    EXPECT_EQ(kept_bigint.to_display_string(), "99");
}

}  // namespace
}  // namespace js
