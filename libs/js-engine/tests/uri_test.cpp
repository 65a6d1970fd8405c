/*
 * Checks URI percent-encoding at three levels: direct calls to the C++ functions, native functions
 * called in a realm, and whole scripts. The direct tables hold one expected text for the Uri
 * variant and one for Component, so a row shows where the two treat reserved characters
 * differently. Decoding may fail, so its results go through shown(), which turns success and error
 * alike into comparable text. The realm fixture has to install the functions before a test can
 * call them by name.
 */
#include "builtins/uri.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_test_support.hpp"

namespace js {
namespace {

// Success yields the decoded text and a native exception yields "Kind: message", so an unexpected
// failure appears as a readable mismatch instead of an access to an absent value.
std::string shown(const JsExpected<std::string>& r) {
    if (r) return *r;
    const auto* thrown = r.error().thrown_if();
    // The null test on thrown has to come first, because the second operand dereferences it.
    if (thrown == nullptr || thrown->exception.native_if() == nullptr) return "<other error>";
    const auto& native = *thrown->exception.native_if();
    return std::string(error_kind_name(native.kind)) + ": " + native.message;
}

TEST(Uri, Encode) {
    struct Row {
        std::string text;
        std::string uri;
        std::string component;
    };
    // Escapes are made per UTF-8 byte: "é" is the bytes C3 A9 and becomes "%C3%A9". The zero-byte
    // row passes an explicit length, since a plain literal would end at the zero and give an empty
    // string.
    const Row rows[] = {
        {"a b&c/d", "a%20b&c/d", "a%20b%26c%2Fd"},
        {"#", "#", "%23"},
        {"é", "%C3%A9", "%C3%A9"},
        {"😀", "%F0%9F%98%80", "%F0%9F%98%80"},
        {"€", "%E2%82%AC", "%E2%82%AC"},
        {"AZaz09!'()*-._~", "AZaz09!'()*-._~", "AZaz09!'()*-._~"},
        {"#$&+,/:;=?@", "#$&+,/:;=?@", "%23%24%26%2B%2C%2F%3A%3B%3D%3F%40"},
        {"%[]\"<>\\^`{|}\x7f", "%25%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D%7F", "%25%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D%7F"},
        {std::string("\0", 1), "%00", "%00"},
        {"undefined", "undefined", "undefined"},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(uri_encode(row.text, UriFunction::Uri), row.uri);
        EXPECT_EQ(uri_encode(row.text, UriFunction::Component), row.component);
    }
}

TEST(Uri, Decode) {
    struct Row {
        std::string text;
        std::string uri;
        std::string component;
    };
    // Decoding is a single pass: "%2525" becomes "%25", and that new escape is not decoded again.
    const Row rows[] = {
        {"%41%42", "AB", "AB"},
        {"%e2%82%ac", "€", "€"},
        {"%E2%82%AC", "€", "€"},
        {"%2f%41", "%2fA", "/A"},  // the reserved escape stays as written
        {"%23", "%23", "#"},
        {"é%20x", "é x", "é x"},
        {"%F0%9F%98%80", "😀", "😀"},
        {"%F4%8F%BF%BF", "\U0010FFFF", "\U0010FFFF"},
        {"%EF%BF%BF", "\uFFFF", "\uFFFF"},
        {"%25", "%", "%"},
        {"%2525", "%25", "%25"},
        {"", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(shown(uri_decode(row.text, UriFunction::Uri)), row.uri);
        EXPECT_EQ(shown(uri_decode(row.text, UriFunction::Component)), row.component);
    }
}

TEST(Uri, MalformedInBothDecoders) {
    // In "%C3%41", C3 announces a two-byte sequence but 41 is no continuation byte (80 to BF).
    // "%ED%A0%80" would be the surrogate U+D800. In "a%2" the valid start does not rescue the
    // cut-off escape.
    const std::string rows[] = {
        "%", "%4", "%G1", "%80", "%C3", "%C3A9", "%C3%41", "%C0%80", "%ED%A0%80", "%F8%80%80%80",
        "%E0%80%80",     // overlong three-byte form
        "%F0%80%80%80",  // overlong four-byte form
        "%F4%90%80%80",  // above U+10FFFF
        "%FF", "%C3%", "%C3%C3", "%E2%82", "a%2", "%%41",
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shown(uri_decode(text, UriFunction::Uri)), "URIError: URI malformed");
        EXPECT_EQ(shown(uri_decode(text, UriFunction::Component)), "URIError: URI malformed");
    }
}

class UriBuiltins : public testing::BuiltinRealm {
public:
    // The base realm is constructed before this body runs, and the test framework builds a new
    // fixture for each test.
    UriBuiltins() { init_uri_functions(interp); }
};

TEST_F(UriBuiltins, NativesConvertWithToString) {
    using testing::str;
    const JsValue u = JsValue::undefined();
    EXPECT_EQ(call_text("encodeURIComponent", u, {str("a b&c/d")}), "'a%20b%26c%2Fd'");
    EXPECT_EQ(call_text("encodeURI", u, {str("a b&c/d")}), "'a%20b&c/d'");
    EXPECT_EQ(call_text("encodeURIComponent", u, {str("\U0001F600")}), "'%F0%9F%98%80'");
    EXPECT_EQ(call_text("decodeURI", u, {str("%2f%41")}), "'%2fA'");
    // A missing argument counts as undefined, which ToString turns into nine plain letters that
    // need no escape.
    EXPECT_EQ(call_text("encodeURI", u, {}), "'undefined'");
    EXPECT_EQ(call_text("decodeURIComponent", u, {str("%C3%41")}), "Uncaught URIError: URI malformed");
    EXPECT_EQ(call_text("decodeURI", u, {str("%")}), "Uncaught URIError: URI malformed");
    EXPECT_EQ(call_text("encodeURI", u, {JsValue::symbol(0)}),
              "Uncaught TypeError: Cannot convert a Symbol value to a string");
    // ToString runs the object's toString (it answers "text").
    EXPECT_EQ(call_text("decodeURIComponent", u, {logging_object()}), "'text'");
    // A single log entry shows that the argument was converted once.
    EXPECT_EQ(take_log().size(), 1u);
    for (std::string_view name : {"encodeURI", "encodeURIComponent", "decodeURI", "decodeURIComponent"})
        EXPECT_EQ(text(lookup(std::string(name) + ".length")), "1") << name;
}

// The predicted size must equal the real output in bytes. For "é😀#" that is 6 + 12 + 1 = 19 with
// Uri, and 21 with Component, where "#" grows to "%23".
TEST(Uri, EncodedSizeMatchesTheEncoding) {
    for (const std::string text : {"", "a b&c/d", "\u00e9\U0001F600#", "~!*()'"}) {
        SCOPED_TRACE(text);
        for (UriFunction function : {UriFunction::Uri, UriFunction::Component})
            EXPECT_EQ(uri_encoded_size(text, function), uri_encode(text, function).size());
    }
}


const testing::NumbersCase k_uri_scripts[] = {
    {"encodeURIComponent('a b&c/d')", "a%20b%26c%2Fd"},
    {"encodeURI('a b&c/d')", "a%20b&c/d"},
    {"encodeURIComponent('\\u{1F600}')", "%F0%9F%98%80"},
    {"decodeURI('%2f%41')", "%2fA"},
    // Each malformed text throws URIError "URI malformed" from both decoders.
    {"let n = 0;\n"
     "for (const s of ['%', '%4', '%G1', '%80', '%C3', '%C3%41', '%C0%80', '%ED%A0%80', '%F8%80%80%80']) {\n"
     "  for (const decode of [decodeURI, decodeURIComponent]) {\n"
     "    try { decode(s); } catch (e) { if (e.name === 'URIError' && e.message === 'URI malformed') n++; }\n"
     "  }\n"
     "}\n"
     "n",
     "18"},
};

// The empty subclass gives these cases a suite name of their own, and each table entry runs as a
// separate test.
class UriScripts : public testing::NumbersScripts {};
TEST_P(UriScripts, Run) { check(); }
INSTANTIATE_TEST_SUITE_P(Table, UriScripts, ::testing::ValuesIn(k_uri_scripts));

}  // namespace
}  // namespace js
