/*
 * Checks the engine's error values: the numbers and names of the error kinds, the text shown for
 * an uncaught error, the debug text, and the functions that build errors. An EngineError appears
 * here in three forms, syntax, thrown and fatal, and a thrown one carries an Exception holding
 * either a native kind with a message or a script value. The tests reach into these through the
 * `_if` accessors, testing each pointer before reading through it. The last test sends errors
 * through JS_TRY to show that they reach the outer caller unchanged.
 */
#include "js/engine_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace js {
namespace {

TEST(ErrorKind, NumbersAndNames) {
    struct Row {
        ErrorKind kind;
        int number;
        const char* name;
    };
    // The numbers are spelled out, so reordering the enumerators fails here. The text can differ
    // from the enumerator: UriError is named "URIError".
    const Row rows[] = {
        {ErrorKind::Error, 0, "Error"},
        {ErrorKind::TypeError, 1, "TypeError"},
        {ErrorKind::RangeError, 2, "RangeError"},
        {ErrorKind::ReferenceError, 3, "ReferenceError"},
        {ErrorKind::SyntaxError, 4, "SyntaxError"},
        {ErrorKind::AggregateError, 5, "AggregateError"},
        {ErrorKind::UriError, 6, "URIError"},
        {ErrorKind::SuppressedError, 7, "SuppressedError"},
        {ErrorKind::EvalError, 8, "EvalError"},
    };
    // Ties the table to the declared count, so raising the count without adding a row fails.
    ASSERT_EQ(k_error_kind_count, std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(row.kind), row.number);
        EXPECT_EQ(error_kind_name(row.kind), row.name);
    }
}

TEST(EngineError, RenderUncaught) {
    struct Row {
        const char* name;
        EngineError error;
        std::string text;
    };
    // The "syntax far" offsets are the two largest 32-bit unsigned values, so they must print
    // without turning negative. A thrown string appears without quotes, and an empty native
    // message still leaves the colon and space after the kind. No interpreter exists here, so the
    // object row expects the generic text for its bare handle 9.
    const Row rows[] = {
        {"syntax", EngineError::syntax("unexpected token", Span{0, 3}), "SyntaxError: unexpected token (at 0..3)"},
        {"syntax far", EngineError::syntax("x", Span{4294967294u, 4294967295u}),
         "SyntaxError: x (at 4294967294..4294967295)"},
        {"thrown string", EngineError::thrown(Exception::from_value(JsValue::string("boom"))), "Uncaught boom"},
        {"thrown number", EngineError::thrown(Exception::from_value(JsValue::number(1.5))), "Uncaught 1.5"},
        {"thrown undefined", EngineError::thrown(Exception::from_value(JsValue())), "Uncaught undefined"},
        {"thrown null", EngineError::thrown(Exception::from_value(JsValue::null())), "Uncaught null"},
        {"thrown symbol", EngineError::thrown(Exception::from_value(JsValue::symbol(4))), "Uncaught Symbol()"},
        {"thrown bigint", EngineError::thrown(Exception::from_value(JsValue::bigint(BigInt::from_i64(10)))),
         "Uncaught 10"},
        {"thrown function", EngineError::thrown(Exception::from_value(JsValue::function(2))),
         "Uncaught function () { [native code] }"},
        {"thrown error object", EngineError::thrown(Exception::from_value(JsValue::object(9))),
         "Uncaught [object Object]"},
        {"native TypeError",
         EngineError::thrown(Exception::native(ErrorKind::TypeError, "Cannot read properties of null (reading 'x')")),
         "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
        {"native URIError", EngineError::thrown(Exception::native(ErrorKind::UriError, "URI malformed")),
         "Uncaught URIError: URI malformed"},
        {"native empty message", EngineError::thrown(Exception::native(ErrorKind::TypeError, "")),
         "Uncaught TypeError: "},
        {"fatal",
         EngineError::fatal("step limit exceeded \u2014 execution aborted (possible non-terminating computation)"),
         "Fatal: step limit exceeded \u2014 execution aborted (possible non-terminating computation)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(render_uncaught_error(row.error), row.text);
    }
}

TEST(EngineError, Constructors) {
    struct Row {
        const char* name;
        std::unexpected<EngineError> error;
        ErrorKind kind;
    };
    const Row rows[] = {
        {"type_error", type_error("m"), ErrorKind::TypeError},
        {"range_error", range_error("m"), ErrorKind::RangeError},
        {"reference_error", reference_error("m"), ErrorKind::ReferenceError},
        {"syntax_error", syntax_error("m"), ErrorKind::SyntaxError},
        {"native_error", native_error(ErrorKind::EvalError, "m"), ErrorKind::EvalError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A run-time SyntaxError is a catchable Thrown error, never the Syntax
        // variant of the front end.
        const auto* thrown = row.error.error().thrown_if();
        // ASSERT leaves the test at once, so the reads below never go through a null pointer.
        ASSERT_NE(thrown, nullptr);
        const auto* native = thrown->exception.native_if();
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->kind, row.kind);
        EXPECT_EQ(native->message, "m");
    }

    const auto fatal = fatal_error("stop");
    ASSERT_NE(fatal.error().fatal_if(), nullptr);
    EXPECT_EQ(fatal.error().fatal_if()->message, "stop");

    // Unlike syntax_error above, syntax_failure builds the Syntax form, which carries a source
    // span.
    const auto parse = syntax_failure("unterminated string literal", Span{2, 9});
    ASSERT_NE(parse.error().syntax_if(), nullptr);
    EXPECT_EQ(parse.error().syntax_if()->message, "unterminated string literal");
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(parse.error().syntax_if()->span, (Span{2, 9}));

    const auto thrown = throw_value(JsValue::number(3));
    ASSERT_NE(thrown.error().thrown_if(), nullptr);
    const auto* value = thrown.error().thrown_if()->exception.value_if();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->value.as_number(), 3);
}

TEST(EngineError, DebugRendering) {
    struct Row {
        EngineError error;
        std::string text;
    };
    // Strings are quoted and escaped here, unlike in the uncaught text: a newline in the value
    // comes out as a backslash and an n. An object shows its handle, so 4 gives Object(4).
    const Row rows[] = {
        {EngineError::syntax("bad \"x\"", Span{0, 3}),
         "Syntax { message: \"bad \\\"x\\\"\", span: Span { start: 0, end: 3 } }"},
        {EngineError::thrown(Exception::native(ErrorKind::RangeError, "r")),
         "Thrown(Native { kind: RangeError, message: \"r\" })"},
        {EngineError::thrown(Exception::from_value(JsValue::string("s\n"))), "Thrown(Value(Str(\"s\\n\")))"},
        {EngineError::thrown(Exception::from_value(JsValue::object(4))), "Thrown(Value(Object(4)))"},
        {EngineError::fatal("f"), "Fatal { message: \"f\" }"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(debug_string(row.error), row.text);
    }
}

// Helpers for the propagation test: each returns its input's error unchanged.
JsExpected<int> parse_positive(int n) {
    // Zero is rejected along with the negatives.
    if (n <= 0) return range_error("not positive: " + std::to_string(n));
    return n;
}
JsExpected<void> check_even(int n) {
    // The remainder of a negative odd number is -1 in C++, so the test is against 0 and not for 1.
    if (n % 2 != 0) return type_error("odd");
    return {};
}
JsResult double_if_even_positive(int n) {
    // On success JS_TRY yields the int. On failure it returns from this function, carrying the
    // error from a JsExpected<int> into a JsResult.
    int value = JS_TRY(parse_positive(n));
    JS_TRY(check_even(value));
    return JsValue::number(value * 2);
}

TEST(EngineError, TryPropagatesUnchanged) {
    const JsResult ok = double_if_even_positive(4);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->as_number(), 8);

    // -1 is odd as well as negative, so getting the RangeError shows that the first failure
    // returns before check_even runs.
    const JsResult negative = double_if_even_positive(-1);
    ASSERT_FALSE(negative.has_value());
    EXPECT_EQ(render_uncaught_error(negative.error()), "Uncaught RangeError: not positive: -1");

    // 3 passes parse_positive and fails in check_even, which covers JS_TRY on a void result.
    const JsResult odd = double_if_even_positive(3);
    ASSERT_FALSE(odd.has_value());
    EXPECT_EQ(render_uncaught_error(odd.error()), "Uncaught TypeError: odd");
}

}  // namespace
}  // namespace js
