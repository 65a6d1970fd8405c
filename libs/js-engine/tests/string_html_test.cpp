#include "builtins/string_html.hpp"

#include <gtest/gtest.h>

#include "string_test_support.hpp"

namespace js::testing {
namespace {

class StringHtml : public StringRealm {};

TEST_F(StringHtml, WrapsTheReceiver) {
    struct Row {
        const char* receiver;
        const char* method;
        std::vector<JsValue> args;
        const char* expected;
    };
    const Row rows[] = {
        {"x", "bold", {}, "'<b>x</b>'"},
        {"x", "fixed", {}, "'<tt>x</tt>'"},
        {"x", "italics", {}, "'<i>x</i>'"},
        {"x", "big", {}, "'<big>x</big>'"},
        {"x", "blink", {}, "'<blink>x</blink>'"},
        {"x", "small", {}, "'<small>x</small>'"},
        {"x", "strike", {}, "'<strike>x</strike>'"},
        {"x", "sup", {}, "'<sup>x</sup>'"},
        {"<>", "sub", {}, "'<sub><></sub>'"},
        {"x", "anchor", {}, "'<a name=\"undefined\">x</a>'"},
        {"x", "link", {str("a\"b")}, "'<a href=\"a&quot;b\">x</a>'"},
        {"x", "fontcolor", {str("<red>")}, "'<font color=\"<red>\">x</font>'"},
        {"x", "fontsize", {num(7)}, "'<font size=\"7\">x</font>'"},
        {"x", "link", {str("\"\"")}, "'<a href=\"&quot;&quot;\">x</a>'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method);
        EXPECT_EQ(show(call(str(row.receiver), row.method, row.args)), row.expected);
    }
}

TEST_F(StringHtml, ReceiverErrorsComeBeforeTheAttribute) {
    EXPECT_EQ(show(call(JsValue::null(), "anchor", {JsValue::symbol(interp.symbol(WellKnownSymbol::Match))})),
              "Uncaught TypeError: String.prototype.anchor called on null or undefined");
    EXPECT_EQ(show(call(str("x"), "link", {JsValue::symbol(interp.symbol(WellKnownSymbol::Match))})),
              "Uncaught TypeError: Cannot convert a Symbol value to a string");
}

// Quotes escape to six bytes each: a value of 200 MiB of quotes would grow
// past the string limit and is refused before it is built.
TEST_F(StringHtml, EscapingPastTheStringLimitIsRefused) {
    // Building 208 MiB of quotes costs more than the default steps; the
    // escaping is what is tested here.
    RunLimits limits;
    limits.step_limit = std::uint64_t{1} << 40;
    interp.set_limits(limits);
    JsResult quotes = call(str("\"\"\"\"\"\"\"\""), "repeat", {num(1 << 21)});
    ASSERT_TRUE(quotes.has_value());
    JsResult more = call(*quotes, "concat", std::vector<JsValue>(12, *quotes));
    ASSERT_TRUE(more.has_value());
    EXPECT_EQ(show(call(str("x"), "link", {*more})), "Uncaught RangeError: Invalid string length");
}

}  // namespace
}  // namespace js::testing
