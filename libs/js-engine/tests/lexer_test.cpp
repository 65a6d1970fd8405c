// Lexer: token streams, the division-or-regexp rule, numeric, string,
// template and regexp literals, identifiers, and every lexical error with its
// span.

#include "lexer/lexer.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace js {
namespace {

// With no format given, to_chars writes the shortest text that reads back as the same double, so
// 0.5 gives "0.5" and 1 gives "1". It writes no terminating zero, which is why the string is cut
// at result.ptr.
std::string number_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A compact, readable form of one token for stream tables.
std::string describe(const Token& token) {
    const TokenKind& kind = token.kind;
    std::string text;
    // The prefixes keep apart tokens that share a spelling: an escaped `if` shows as id:if, the
    // reserved word as kw:if. Template parts show the cooked text, a bar, then the raw text.
    // Whatever has no case of its own is taken to be a punctuator and shown as its spelling.
    switch (kind.tag()) {
    case TokenTag::Identifier: text = "id:" + std::string(kind.text()); break;
    case TokenTag::PrivateName: text = "#" + std::string(kind.text()); break;
    case TokenTag::Keyword: text = "kw:" + keyword_to_string(kind.keyword()); break;
    case TokenTag::Number: text = "num:" + number_text(kind.number()); break;
    case TokenTag::BigInt: text = "big:" + std::string(kind.text()); break;
    case TokenTag::String: text = "str:" + std::string(kind.text()); break;
    case TokenTag::RegExp: text = "re:/" + std::string(kind.text()) + "/" + std::string(kind.flags()); break;
    case TokenTag::NoSubstitutionTemplate:
    case TokenTag::TemplateHead:
    case TokenTag::TemplateMiddle:
    case TokenTag::TemplateTail:
        text = std::string(token_tag_name(kind.tag())) + ":" + std::string(kind.text()) + "|" + std::string(kind.raw());
        break;
    case TokenTag::Eof: text = "eof"; break;
    default: text = std::string(punctuator_text(kind.tag())); break;
    }
    // Flags come last and in this order, so a token with both would end in "@nl@legacy"; expected
    // strings must follow suit.
    if (token.newline_before) text += "@nl";
    if (token.legacy_octal) text += "@legacy";
    return text;
}

// Every token up to (not including) Eof, described and joined by spaces, or
// the first error.
JsExpected<std::string> lex_stream(std::string_view source) {
    // No parser takes part here: the lexer settles `/` from its own state alone, and a `}` is
    // never rescanned as a template continuation. Sources that need either kind of feedback drive
    // a Lexer by hand in the tests below.
    Lexer lexer(source);
    std::string out;
    for (;;) {
        // JS_TRY leaves the function with the error, so the tokens described up to then are
        // dropped and the caller sees the error alone.
        const Token token = JS_TRY(lexer.next_token());
        if (token.kind.is(TokenTag::Eof)) return out;
        if (!out.empty()) out += ' ';
        out += describe(token);
    }
}

// Lexes one token and ignores what follows it, so a caller that wants the whole source consumed
// has to check the span as well. The token outlives the lexer that made it.
JsExpected<Token> first_token(std::string_view source) {
    Lexer lexer(source);
    return lexer.next_token();
}

struct StreamRow {
    const char* source;
    const char* expected;
};

// The ASSERT returns from this helper at the first source that fails to lex, which skips the rows
// after it; a mere mismatch is recorded and the loop goes on. The trace names the source, since a
// failure would otherwise point at this shared line.
void check_streams(const std::vector<StreamRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const auto stream = lex_stream(row.source);
        ASSERT_TRUE(stream.has_value()) << stream.error().syntax_if()->message;
        EXPECT_EQ(*stream, row.expected);
    }
}

// Punctuators take the longest match: `y---z` reads as `--` then `-`. The exception is `?.` before
// a digit, where `a?.5:0` must stay a conditional with the number .5. A number ends at the first
// digit outside its base, so `0b12` is 1 followed by 2. A line break inside a block comment counts
// as a newline before the next token.
TEST(LexerTest, TrickyTokenStreams) {
    // The backslash in `?\?=` keeps C++ from seeing a trigraph in the literal; the lexer receives
    // plain question marks.
    check_streams({
        {"a?.5:0", "id:a ? num:0.5 : num:0"},
        {"a?.b", "id:a ?. id:b"},
        {"a?.[0]", "id:a ?. [ num:0 ]"},
        {"a?\?=b?\?c", "id:a ?\?= id:b ?\? id:c"},
        {"a..b", "id:a . . id:b"},
        {"a...b", "id:a ... id:b"},
        {"a>>>=b>>>c>>=d>>e>=f", "id:a >>>= id:b >>> id:c >>= id:d >> id:e >= id:f"},
        {"a===b!==c==d!=e=>f", "id:a === id:b !== id:c == id:d != id:e => id:f"},
        {"a**=b**c*d", "id:a **= id:b ** id:c * id:d"},
        {"a&&=b||=c&&d||e", "id:a &&= id:b ||= id:c && id:d || id:e"},
        {"x++ + ++y---z", "id:x ++ + ++ id:y -- - id:z"},
        {"0b12", "num:1 num:2"},
        {"1..toString", "num:1 . id:toString"},
        {"a /* c\n */ b", "id:a id:b@nl"},
        {"a // c\n b", "id:a id:b@nl"},
        {"a /* c */ b", "id:a id:b"},
        {"\t\v\f \u00A0\uFEFF\u3000\u2000\u200A\u202F\u205F\u1680\u0085x", "id:x"},
        {"a\u2028b\u2029c\rd", "id:a id:b@nl id:c@nl id:d@nl"},
        {"#x.#\\u0079", "#x . #y"},
    });
}

// The previous token decides: after something that can end an operand a `/` divides, otherwise it
// begins a regular expression. A line break changes nothing, so `a\n/b/g` is two divisions. A `}`
// counts as an operand's end, which is why `/re/` after `x = {}` also comes out as division signs
// around a name.
TEST(LexerTest, DivisionOrRegularExpression) {
    check_streams({
        {"a\n/b/g", "id:a /@nl id:b / id:g"},
        {"return /b/g", "kw:return re:/b/g"},
        {"x = {}\n/re/", "id:x = { } /@nl id:re /"},
        {"/re/", "re:/re/"},
        {"(a) / 2", "( id:a ) / num:2"},
        {"a[0] /= 2", "id:a [ num:0 ] /= num:2"},
        {"x++ / 2", "id:x ++ / num:2"},
        {"this / 2 / null / true / false / super", "kw:this / num:2 / kw:null / kw:true / kw:false / kw:super"},
        {"typeof /x/", "kw:typeof re:/x/"},
        {"yield /x/", "kw:yield re:/x/"},
        {"in /x/", "kw:in re:/x/"},
        {"= /=/", "= re:/=/"},
        {"'s' / 1n / 2", "str:s / big:1 / num:2"},
        {"/a/ / /b/", "re:/a/ / re:/b/"},
        {"`t` / 2", "NoSubstitutionTemplate:t|t / num:2"},
        {"#p / 2", "#p / num:2"},
        {"( /x/", "( re:/x/"},
        // A keyword after `.` or `?.` is a property name, so it ends an
        // operand.
        {"o.default / 2", "id:o . kw:default / num:2"},
        {"x.in /2/ g", "id:x . kw:in / num:2 / id:g"},
        {"a?.of / 2", "id:a ?. kw:of / num:2"},
        {"a. static / 2", "id:a . kw:static / num:2"},
        // Words that are names wherever a `/` could follow them.
        {"get / 2 / set / let", "kw:get / num:2 / kw:set / kw:let"},
        {"async / target / using / from / as", "kw:async / kw:target / kw:using / kw:from / kw:as"},
        {"static / public", "kw:static / kw:public"},
        // `of`, `yield` and `await` may stand before an operand; only the
        // parser knows (see parser tests).
        {"of /x/", "kw:of re:/x/"},
        {"await /x/", "kw:await re:/x/"},
    });
}

TEST(LexerTest, ParserMarksKeywordAsOperand) {
    // The same word stands twice before a `/`. Unmarked, `of` lets a regular expression begin;
    // marked as an operand, it makes the slash divide.
    Lexer lexer("of / of /x/");
    auto next_tag = [&] {
        const JsExpected<Token> token = lexer.next_token();
        EXPECT_TRUE(token.has_value());
        // A failed read is recorded by the EXPECT and turned into Eof, so the comparison at the
        // call fails too instead of reading a token that is not there.
        return token ? token->kind.tag() : TokenTag::Eof;
    };
    EXPECT_EQ(next_tag(), TokenTag::Keyword);
    // The mark applies to the token read last, so it has to be set before the next call to
    // next_token, which is when the slash is judged.
    lexer.last_token_is_operand();
    EXPECT_EQ(next_tag(), TokenTag::Slash);
    // The mark holds for the one token it was given.
    EXPECT_EQ(next_tag(), TokenTag::Keyword);
    EXPECT_EQ(next_tag(), TokenTag::RegExp);
}

// The parser marks the `)` that ends a statement's head: a `/` after it
// begins a regular expression, for that one token; after any other `)` it
// divides.
TEST(LexerTest, ParserMarksTheEndOfAStatementHead) {
    // Both halves hold the same text `(x) /a/g`; the mark on the first `)` is the sole reason they
    // lex differently.
    Lexer lexer("if (x) /a/g; (x) /a/g");
    auto next_tag = [&] {
        const JsExpected<Token> token = lexer.next_token();
        EXPECT_TRUE(token.has_value());
        return token ? token->kind.tag() : TokenTag::Eof;
    };
    for (int i = 0; i < 3; ++i) next_tag();  // if ( x
    EXPECT_EQ(next_tag(), TokenTag::RParen);
    lexer.last_token_ends_statement_head();
    EXPECT_EQ(next_tag(), TokenTag::RegExp);
    EXPECT_EQ(next_tag(), TokenTag::Semicolon);
    for (int i = 0; i < 2; ++i) next_tag();  // ( x
    EXPECT_EQ(next_tag(), TokenTag::RParen);
    // This `)` got no mark, and the one set earlier was used up by the token after it, so the
    // slash divides.
    EXPECT_EQ(next_tag(), TokenTag::Slash);
}

// A `/` inside a class does not end the literal, and an escaped `]` does not end the class: in
// `/[\]/]/` the class runs to the second `]` and the last slash closes. Escapes in the body are
// kept as written. Flags are read as a run of identifier characters without judging them, so
// `g1$_` passes here, while the dot in `/a/g.x` ends the run.
TEST(LexerTest, RegularExpressionLiterals) {
    check_streams({
        {"/[/]/g", "re:/[/]/g"},
        {"/a\\/b/", "re:/a\\/b/"},
        {"/[\\]/]/", "re:/[\\]/]/"},
        {"/a/gimsuyd", "re:/a/gimsuyd"},
        {"/a/g1$_", "re:/a/g1$_"},
        {"/a/g.x", "re:/a/g . id:x"},
        {"/é\\u{1F600}/u", "re:/é\\u{1F600}/u"},
    });
}

TEST(LexerTest, Identifiers) {
    check_streams({
        {"\\u0069f", "id:if"},
        {"i\\u{66}", "id:if"},
        {"\\u{24}x", "id:$x"},
        {"_$a1", "id:_$a1"},
        {"caf\u00e9", "id:caf\u00e9"},
        {"\u03c0 \u0442\u0435\u0441\u0442", "id:\u03c0 id:\u0442\u0435\u0441\u0442"},
        {"\U0001D465", "id:\U0001D465"},  // MATHEMATICAL ITALIC SMALL X
        {"a\u200Cb\u200Dc", "id:a\u200Cb\u200Dc"},
        {"a\\u200Cb", "id:a\u200Cb"},
        {"x\u0301", "id:x\u0301"},  // combining mark continues a name
        {"if\\u0061", "id:ifa"},
        {"yield await let static using", "kw:yield kw:await kw:let kw:static kw:using"},
    });
}

TEST(LexerTest, NumericLiterals) {
    const double inf = std::numeric_limits<double>::infinity();
    // The legacy flag marks a leading zero followed directly by another digit. `017` is octal, 1 *
    // 8 + 7 = 15, whereas `08` holds a digit no octal number has, so it reads as decimal 8 and may
    // take a fraction or exponent. `0_1` is not flagged. Values between two doubles go to the
    // nearest, ties to the even one: 2^53 + 1 gives 2^53, and 2^53 + 3 gives 2^53 + 4. An exponent
    // too large for a double gives infinity, one too small gives 0.
    const struct {
        const char* source;
        double value;
        bool legacy;
    } rows[] = {
        {"0", 0, false},
        {"0x1_0", 16, false},
        {"0X1f", 31, false},
        {"0o777", 511, false},
        {"0B101", 5, false},
        {"017", 15, true},
        {"00", 0, true},
        {"08", 8, true},
        {"08.5", 8.5, true},
        {"09e1", 90, true},
        {"0_1", 1, false},
        {"1.", 1, false},
        {".5", 0.5, false},
        {"5.e3", 5000, false},
        {"1_000.000_1", 1000.0001, false},
        {"1E3", 1000, false},
        {"1e-3", 0.001, false},
        {"1e+3", 1000, false},
        {"1e400", inf, false},
        {"1e-400", 0, false},
        {"0.0000001e-999999999999", 0, false},
        {"123456789e999999999999", inf, false},
        {"4.9e-324", 4.9e-324, false},
        {"2.2250738585072011e-308", 2.2250738585072011e-308, false},
        {"999999999999999", 999999999999999.0, false},             // the most digits read directly
        {"1234567890123456", 1234567890123456.0, false},
        {"9007199254740993", 9007199254740992.0, false},           // ties to even
        {"0x20000000000001", 9007199254740992.0, false},           // ties to even
        {"0x20000000000003", 9007199254740996.0, false},
        {"0xffffffffffffffffffffffffffffffff", 340282366920938463463374607431768211456.0, false},
        {"01777777777777777777777", 18446744073709551615.0, true},  // 2^64 - 1
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const auto token = first_token(row.source);
        ASSERT_TRUE(token.has_value()) << token.error().syntax_if()->message;
        ASSERT_EQ(token->kind.tag(), TokenTag::Number);
        // Compared exactly, not within a tolerance: a result off by one unit in the last place is
        // a failure.
        EXPECT_EQ(token->kind.number(), row.value);
        EXPECT_EQ(token->legacy_octal, row.legacy);
        // The span must reach the end of the source, which shows that the literal was taken as one
        // token. The byte size serves as the end because these sources are plain ASCII.
        EXPECT_EQ(token->span, (Span{0, static_cast<std::uint32_t>(std::string_view(row.source).size())}));
    }
}

TEST(LexerTest, BigIntLiterals) {
    // The digits stay text, so no precision is lost. Separators are dropped and the base prefix is
    // lowercased, but hex digits keep their case and leading zeros stay: `0X1Fn` gives 0x1F and
    // `0_1n` gives 01.
    const struct {
        const char* source;
        const char* digits;
    } rows[] = {
        {"0n", "0"},       {"123n", "123"},    {"1_000n", "1000"}, {"0x1_0n", "0x10"},
        {"0X1Fn", "0x1F"}, {"0B11n", "0b11"},  {"0o7n", "0o7"},    {"0_1n", "01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const auto token = first_token(row.source);
        ASSERT_TRUE(token.has_value()) << token.error().syntax_if()->message;
        ASSERT_EQ(token->kind.tag(), TokenTag::BigInt);
        EXPECT_EQ(token->kind.text(), row.digits);
        EXPECT_FALSE(token->legacy_octal);
    }
}

TEST(LexerTest, StringLiterals) {
    const struct {
        const char* source;
        // A std::string rather than a C string, since two rows expect text after a NUL and one
        // expects the NUL alone; a C string would stop there.
        std::string cooked;
        bool legacy;
    } rows[] = {
        {"'abc'", "abc", false},
        {"\"it's\"", "it's", false},
        {"'\\x41\\u0042\\u{43}'", "ABC", false},
        {"'\\u{1F600}'", "\U0001F600", false},
        {"'\\uD83D\\uDE00'", "\U0001F600", false},
        {"'\\u{D83D}\\u{DE00}'", "\U0001F600", false},
        {"'\\uD83D\\u{DE00}'", "\U0001F600", false},
        {"'\\uD83D'", "\uFFFD", false},
        {"'\\uD83Dx'", "\uFFFDx", false},
        {"'\\uDE00\\uD83D'", "\uFFFD\uFFFD", false},
        {"'\\uD83D\\uD83D\\uDE00'", "\uFFFD\U0001F600", false},
        {"'\\u{0000000041}'", "A", false},
        {"'\\b\\f\\n\\r\\t\\v'", "\b\f\n\r\t\v", false},
        {"'\\a\\'\\\"\\\\'", "a'\"\\", false},
        {"'\\0'", std::string(1, '\0'), false},
        {"'\\0a'", std::string("\0a", 2), false},
        {"'\\101'", "A", true},
        {"'\\08'", std::string("\0" "8", 2), true},
        {"'\\400'", " 0", true},
        {"'\\777'", "?7", true},
        {"'\\377'", "\u00ff", true},
        {"'\\8\\9'", "89", true},
        {"'a\\\nb'", "ab", false},
        {"'a\\\r\nb'", "ab", false},
        {"'a\\\rb'", "ab", false},
        {"'a\\\u2028b'", "ab", false},
        {"'\u00e9\U0001F600'", "\u00e9\U0001F600", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const auto token = first_token(row.source);
        ASSERT_TRUE(token.has_value()) << token.error().syntax_if()->message;
        ASSERT_EQ(token->kind.tag(), TokenTag::String);
        EXPECT_EQ(token->kind.text(), row.cooked);
        EXPECT_EQ(token->legacy_octal, row.legacy);
    }
}

TEST(LexerTest, TemplatesWithoutSubstitution) {
    // Line ends become a single LF in the raw text as well as in the cooked one. An escaped line
    // end vanishes from the cooked text but stays in the raw as a backslash and LF. A `$` without
    // a `{` right after it is ordinary text, and `\${` does not open a substitution.
    check_streams({
        {"``", "NoSubstitutionTemplate:|"},
        {"`a\r\nb`", "NoSubstitutionTemplate:a\nb|a\nb"},
        {"`a\rb`", "NoSubstitutionTemplate:a\nb|a\nb"},
        {"`a\\\r\nb`", "NoSubstitutionTemplate:ab|a\\\nb"},
        {"`\\n\\x41`", "NoSubstitutionTemplate:\nA|\\n\\x41"},
        {"`$ {}$`", "NoSubstitutionTemplate:$ {}$|$ {}$"},
        {"`\\${x}`", "NoSubstitutionTemplate:${x}|\\${x}"},
        {"`\\1`", "NoSubstitutionTemplate:\x01|\\1@legacy"},
    });
}

// A template with substitutions: the parser rescans after each `}`.
TEST(LexerTest, TemplateContinuations) {
    // Positions 7 and 8 hold the CR LF, so the middle part spans 6..11 although its text has one
    // LF: spans measure the source, not the cooked text.
    Lexer lexer("`a${x}b\r\n${ {} }c` / 2");
    std::vector<std::string> seen;
    // The ASSERT leaves only this lambda, so after a failed read the test goes on with an entry
    // missing and the final comparison fails as well.
    auto take = [&](JsExpected<Token> token) {
        ASSERT_TRUE(token.has_value()) << token.error().syntax_if()->message;
        seen.push_back(describe(*token) + "@" + std::to_string(token->span.start) + ".." +
                       std::to_string(token->span.end));
    };
    take(lexer.next_token());                      // head
    take(lexer.next_token());                      // x
    take(lexer.next_token());                      // } as a punctuator
    // The `}` has already been read as a token of its own at 5..6; the rescan carries on right
    // after it, so the part starts at 6.
    take(lexer.rescan_template_continuation());    // middle
    take(lexer.next_token());                      // {
    // This `}` closes the inner braces, so it is not rescanned. The lexer hands out both as the
    // same punctuator and leaves it to the caller to know which one ends the substitution.
    take(lexer.next_token());                      // }
    take(lexer.next_token());                      // }
    take(lexer.rescan_template_continuation());    // tail
    take(lexer.next_token());                      // / divides after a tail
    take(lexer.next_token());                      // 2
    take(lexer.next_token());                      // eof
    const std::vector<std::string> expected = {
        "TemplateHead:a|a@0..4", "id:x@4..5", "}@5..6", "TemplateMiddle:b\n|b\n@6..11", "{@12..13",
        "}@13..14", "}@15..16", "TemplateTail:c|c@16..18", "/@19..20", "num:2@21..22", "eof@22..22",
    };
    EXPECT_EQ(seen, expected);
}

TEST(LexerTest, TemplateContinuationTokensCarryOnlyTheirEscapes) {
    // The head has an octal escape and a line break stands before the `}`. Neither flag may leak
    // into the tail that is scanned next.
    Lexer lexer("`\\1${x\n}\\2`");
    const auto head = lexer.next_token();
    ASSERT_TRUE(head.has_value());
    EXPECT_TRUE(head->legacy_octal);
    ASSERT_TRUE(lexer.next_token().has_value());
    const auto brace = lexer.next_token();
    ASSERT_TRUE(brace.has_value());
    EXPECT_TRUE(brace->newline_before);
    const auto tail = lexer.rescan_template_continuation();
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(tail->kind.tag(), TokenTag::TemplateTail);
    EXPECT_EQ(tail->kind.text(), "\x02");
    // The tail's own `\2` shows in template_escape below and not in this flag.
    EXPECT_FALSE(tail->legacy_octal);
    EXPECT_FALSE(tail->newline_before);
    // What a tagged template must know of the part.
    EXPECT_EQ(tail->template_escape, TemplateEscape::Legacy);
}

TEST(LexerTest, EndOfInput) {
    // Eof has an empty span at the source's length in code points, after trailing blanks and
    // comments. A line separator counts as one position, giving 7 for the last row, and sets the
    // newline flag even inside a comment.
    const struct {
        const char* source;
        std::uint32_t at;
        bool newline;
    } rows[] = {
        {"", 0, false}, {"   ", 3, false}, {"// c", 4, false}, {"/* a */", 7, false}, {"\n// c\n", 6, true},
        {"/* \u2028 */", 7, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        Lexer lexer(row.source);
        for (int i = 0; i < 3; ++i) {  // Eof again and again
            const auto token = lexer.next_token();
            ASSERT_TRUE(token.has_value());
            EXPECT_EQ(token->kind.tag(), TokenTag::Eof);
            EXPECT_EQ(token->span, (Span{row.at, row.at}));
            // The flag is checked on the first Eof alone; what the repeated ones carry is left
            // open, while their kind and span must not change.
            if (i == 0) {
                EXPECT_EQ(token->newline_before, row.newline);
            }
        }
    }
}

// Spans count code points: a four-byte character is one position.
TEST(LexerTest, SpansCountCodePoints) {
    // Ten bytes but six code points: the quoted character takes one position between its quotes,
    // so the string ends at 3 and the name covers 4..6.
    Lexer lexer("'\U0001F600' \u00e9x");
    const auto string = lexer.next_token();
    ASSERT_TRUE(string.has_value());
    EXPECT_EQ(string->span, (Span{0, 3}));
    const auto name = lexer.next_token();
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->span, (Span{4, 6}));
    EXPECT_EQ(lexer.len(), 6u);

    // Every kind of token and trivia after non-ASCII text keeps counting
    // code points, not bytes.
    const std::string_view source = "/* \u00fc */ // \u00e9\n\u00e9a = /\u00df/g + 'b\u00e4' + `\u00f6${c}\u00e4` + #\u00fc + "
                                    "\\u0078\u00e9 + '\U0001F600'";
    Lexer mixed(source);
    std::vector<Span> spans;
    for (;;) {
        const auto token = mixed.next_token();
        ASSERT_TRUE(token.has_value()) << token.error().syntax_if()->message;
        spans.push_back(token->span);
        if (token->kind.is(TokenTag::Eof)) break;
        // The one `}` in this source ends a substitution, so it can be rescanned on sight. A
        // source with braces inside the `${ }` would need its nesting tracked here.
        if (token->kind.is(TokenTag::RBrace)) {
            const auto tail = mixed.rescan_template_continuation();
            ASSERT_TRUE(tail.has_value());
            spans.push_back(tail->span);
        }
    }
    const std::vector<Span> expected = {{13, 15}, {16, 17}, {18, 22}, {23, 24}, {25, 29}, {30, 31},
                                        {32, 36}, {36, 37}, {37, 38}, {38, 40}, {41, 42}, {43, 45},
                                        {46, 47}, {48, 55}, {56, 57}, {58, 61}, {61, 61}};
    EXPECT_EQ(spans, expected);
    EXPECT_EQ(mixed.len(), 61u);
}

// A copy scans ahead without moving the original, sharing its state.
TEST(LexerTest, CopiesLookAheadIndependently) {
    Lexer lexer("a / b / c");
    ASSERT_TRUE(lexer.next_token().has_value());
    // Copied after `a` was read, so the copy takes along what the next slash depends on; a fresh
    // lexer set on the rest of the text would begin a regular expression there.
    Lexer copy = lexer;
    const auto peeked = copy.next_token();
    ASSERT_TRUE(peeked.has_value());
    EXPECT_EQ(peeked->kind.tag(), TokenTag::Slash);  // the copy knows `a` came last
    ASSERT_TRUE(copy.next_token().has_value());
    // The copy has read two tokens by now, yet the original still stands right behind `a`.
    EXPECT_EQ(lexer.pos(), 1u);
    const auto again = lexer.next_token();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->kind.tag(), TokenTag::Slash);
    EXPECT_EQ(again->span, (Span{2, 3}));
    // Compares addresses, not contents: copying the lexer must not copy the text.
    EXPECT_EQ(copy.source().data(), lexer.source().data());  // both read the one source text
}

// Bytes that are not UTF-8 decode to U+FFFD, one per maximal invalid
// sequence; inside strings and comments they are kept as U+FFFD, elsewhere
// they are unexpected characters at their own position.
TEST(LexerTest, InvalidUtf8) {
    // The template row is never closed and still lexes: its head ends at `${`, and the end of
    // input inside a substitution is no error to the lexer. That every row gets through shows that
    // bad bytes in these places are replaced and not refused.
    check_streams({
        {"'\xff'", "str:\uFFFD"},
        {"'\xe2\x82'", "str:\uFFFD"},         // truncated sequence: one U+FFFD
        {"'\xc0\xaf'", "str:\uFFFD\uFFFD"},   // overlong: each byte
        {"'\xed\xa0\x80'", "str:\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"a /* \xff */ b", "id:a id:b"},
        {"`\xff`", "NoSubstitutionTemplate:\uFFFD|\uFFFD"},
        {"/\xff/", "re:/\uFFFD/"},
        // Texts that are cooked or normalised repair the bytes before and
        // after the escape or line end alike.
        {"'\xff\\n\xfe'", "str:\uFFFD\n\uFFFD"},
        {"`\xff\r\n\xfe`", "NoSubstitutionTemplate:\uFFFD\n\uFFFD|\uFFFD\n\uFFFD"},
        {"`\xff\\x41\xfe${a", "TemplateHead:\uFFFDA\uFFFD|\uFFFD\\x41\uFFFD id:a"},
        {"'\xef\xbf\xbd'", "str:\uFFFD"},  // U+FFFD as written
    });
    // The two bytes of the cut-off sequence decode to one U+FFFD, so the span is one position
    // wide, not two.
    const auto error = first_token("\xe2\x82 x");
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().syntax_if()->message, "unexpected character \uFFFD");
    EXPECT_EQ(error.error().syntax_if()->span, (Span{0, 1}));
    // The bad byte ends the name before it without spoiling it; the error comes with the next
    // token, at its own position 2.
    Lexer lexer("ab\xff");
    ASSERT_TRUE(lexer.next_token().has_value());
    const auto after = lexer.next_token();
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error().syntax_if()->span, (Span{2, 3}));
}

TEST(LexerTest, Errors) {
    const struct {
        const char* source;
        const char* message;
        std::uint32_t start;
        std::uint32_t end;
    } rows[] = {
        {"a /* x", "unterminated block comment", 2, 6},
        {"/*", "unterminated block comment", 0, 2},
        {"@", "unexpected character @", 0, 1},
        {"a \u00a7", "unexpected character \u00a7", 2, 3},
        {"\\x", "unexpected character \\", 0, 1},
        {"\x01", "unexpected character \x01", 0, 1},
        {"\\uD800", "invalid unicode escape in identifier", 0, 6},
        {"a\\u{DC00}", "invalid unicode escape in identifier", 1, 9},
        {"\\u0030a", "invalid identifier escape sequence", 0, 6},
        {"a\\u0020", "invalid identifier escape sequence", 1, 7},
        {"\\u2E2F", "invalid identifier escape sequence", 0, 6},
        {"a\\u{2E2F}", "invalid identifier escape sequence", 1, 9},
        {"#\\u0031", "invalid identifier escape sequence", 1, 7},
        {"#!/bin/sh", "expected identifier after '#'", 0, 1},
        {"# a", "expected identifier after '#'", 0, 1},
        {"#", "expected identifier after '#'", 0, 1},
        {"/abc", "unterminated regex literal", 0, 4},
        {"/a\n/", "unterminated regex literal", 0, 2},
        {"/a\\\n/", "unterminated regex literal", 0, 3},
        {"/a\\", "unterminated regex literal", 0, 3},
        {"/[/", "unterminated regex literal", 0, 3},
        {"/a\u2028/", "unterminated regex literal", 0, 2},
        {"0b", "missing digits in numeric literal", 0, 2},
        {"0x_1", "missing digits in numeric literal", 0, 2},
        {"0o8", "missing digits in numeric literal", 0, 2},
        {"0x1ffffffffffffffffffffffffffffffff", "invalid numeric literal", 0, 35},
        {"07.5", "invalid octal literal", 0, 2},
        {"07n", "invalid octal literal", 0, 2},
        {"07e1", "invalid octal literal", 0, 2},
        {"07_1", "invalid octal literal", 0, 2},
        {"02000000000000000000000", "invalid octal literal", 0, 23},
        {"1e", "missing exponent digits", 0, 2},
        {"1e+", "missing exponent digits", 0, 3},
        {"1ex", "missing exponent digits", 0, 2},
        {"1e_1", "missing exponent digits", 0, 2},
        {"1.5n", "invalid BigInt literal", 0, 4},
        {"1e3n", "invalid BigInt literal", 0, 4},
        {".5n", "invalid BigInt literal", 0, 3},
        {"0x1g", "identifier directly after number", 0, 3},
        {"0b1_", "identifier directly after number", 0, 3},
        {"09n", "identifier directly after number", 0, 2},
        {"08_1", "identifier directly after number", 0, 2},
        {"1__0", "identifier directly after number", 0, 1},
        {"1_", "identifier directly after number", 0, 1},
        {"1._5", "identifier directly after number", 0, 2},
        {"3in x", "identifier directly after number", 0, 1},
        {"1$", "identifier directly after number", 0, 1},
        {"1\u03c0", "identifier directly after number", 0, 1},
        {"'abc", "unterminated string literal", 0, 4},
        {"'a\nb'", "unterminated string literal", 0, 3},
        {"'a\r\nb'", "unterminated string literal", 0, 3},
        {"'a\u2028b'", "unterminated string literal", 0, 3},
        {"x = \"a\u2029\"", "unterminated string literal", 4, 7},
        {"'abc\\", "unterminated escape", 0, 5},
        {"`a\\", "unterminated escape", 0, 3},
        {"'\\u{110000}'", "unicode escape out of range", 0, 9},
        {"a\\u{110000}", "unicode escape out of range", 0, 9},
        {"'\\u{FFFFFFFFFF}'", "unicode escape out of range", 0, 9},
        {"'\\u{}'", "invalid unicode escape", 0, 4},
        {"'\\u{12x}'", "invalid unicode escape", 0, 6},
        {"'\\u{12", "invalid unicode escape", 0, 6},
        {"x \\u{", "invalid unicode escape", 2, 5},
        {"'\\x4", "unterminated hex escape", 0, 4},
        {"'\\u12", "unterminated hex escape", 0, 5},
        {"\\u12", "unterminated hex escape", 0, 4},
        {"'\\xZZ'", "invalid hex digit", 0, 4},
        {"'\\u12G4'", "invalid hex digit", 0, 6},
        // A malformed escape at the end of the input ends every template.
        {"`\\x4", "unterminated hex escape", 0, 4},
        {"`\\u{12", "invalid unicode escape", 0, 6},
        {"`abc", "unterminated template literal", 0, 4},
        {"`abc$", "unterminated template literal", 0, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        // The whole stream is lexed, not just the first token, because some rows place good tokens
        // ahead of the error, such as `x =` before the open string.
        const auto stream = lex_stream(row.source);
        // If the source lexes after all, the message shows the tokens it gave.
        ASSERT_FALSE(stream.has_value()) << *stream;
        const auto* syntax = stream.error().syntax_if();
        ASSERT_NE(syntax, nullptr);
        EXPECT_EQ(syntax->message, row.message);
        EXPECT_EQ(syntax->span, (Span{row.start, row.end}));
    }
}

TEST(LexerTest, ErrorInTemplateContinuation) {
    // The error starts after the `}`, at 6, and not at the opening backtick: each part of a
    // template reports for itself.
    const struct {
        const char* source;
        const char* message;
        std::uint32_t start;
        std::uint32_t end;
    } rows[] = {
        {"`a${b}cd", "unterminated template literal", 6, 8},
        {"`a${b}\\", "unterminated escape", 6, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        Lexer lexer(row.source);
        // Exactly three tokens: the rescan is meant to follow the `}` directly, and one read more
        // would take the template's text for code.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(lexer.next_token().has_value());  // head, b, }
        const auto part = lexer.rescan_template_continuation();
        ASSERT_FALSE(part.has_value());
        EXPECT_EQ(part.error().syntax_if()->message, row.message);
        EXPECT_EQ(part.error().syntax_if()->span, (Span{row.start, row.end}));
    }
}

// A template part holding an escape outside the template grammar scans to
// its end; the token says which escape came first and, for a malformed one,
// the error an untagged template reports (from the part's start).
TEST(LexerTest, TemplateEscapesOutsideTheGrammar) {
    const struct {
        const char* source;
        // Tokens to read before the part: 0 for a first part, else the
        // head, the substitution's tokens and the `}` before a rescan.
        int before;
        TemplateEscape escape;
        const char* raw;
        const char* untagged_error;  // "" for none
    } rows[] = {
        {"`ok\\x41`", 0, TemplateEscape::Valid, "ok\\x41", ""},
        {"`\\1`", 0, TemplateEscape::Legacy, "\\1", ""},
        {"`\\08`", 0, TemplateEscape::Legacy, "\\08", ""},
        {"`\\u12G4`", 0, TemplateEscape::BadHexDigit, "\\u12G4", "invalid hex digit (at 0..6)"},
        {"`a\\x`", 0, TemplateEscape::BadHexDigit, "a\\x", "invalid hex digit (at 0..5)"},
        {"`\\u{`", 0, TemplateEscape::BadUnicodeEscape, "\\u{", "invalid unicode escape (at 0..4)"},
        {"`\\u{110000}`", 0, TemplateEscape::UnicodeOutOfRange, "\\u{110000}",
         "unicode escape out of range (at 0..9)"},
        // The first malformed escape names the error; a legacy one before
        // it does not.
        {"`\\1\\xG\\u{`", 0, TemplateEscape::BadHexDigit, "\\1\\xG\\u{", "invalid hex digit (at 0..6)"},
        // The escape stops before a `${` or backtick, which still end the part.
        {"`\\x${1}`", 0, TemplateEscape::BadHexDigit, "\\x", "invalid hex digit (at 0..4)"},
        {"`a${b}\\u{110000}`", 3, TemplateEscape::UnicodeOutOfRange, "\\u{110000}",
         "unicode escape out of range (at 6..14)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        Lexer lexer(row.source);
        // This read already takes the first token, so the loop below starts at 1. With before = 3
        // it takes the head here, then `b` and `}` in the loop, and the rescan replaces the head
        // in part. With 0 the first token is itself the part under test.
        JsExpected<Token> part = lexer.next_token();
        for (int i = 1; i < row.before; ++i) ASSERT_TRUE(lexer.next_token().has_value());
        if (row.before > 0) part = lexer.rescan_template_continuation();
        ASSERT_TRUE(part.has_value()) << part.error().syntax_if()->message;
        EXPECT_EQ(part->template_escape, row.escape);
        // The raw text leaves out the delimiter even where the error span counts it: for `\x${1}`
        // the raw is `\x`, but the error runs 0..4 because the `$` was the character that failed
        // as a hex digit.
        EXPECT_EQ(part->kind.raw(), row.raw);
        std::string error;
        // Legacy escapes yield no error here, so the text stays empty and matches the "" of those
        // rows; an error that appears where none is expected fails the same comparison.
        if (const std::optional<EngineError> found = untagged_template_error(*part)) {
            const EngineError::Syntax* syntax = found->syntax_if();
            ASSERT_NE(syntax, nullptr);
            error = syntax->message + " (at " + std::to_string(syntax->span.start) + ".." +
                    std::to_string(syntax->span.end) + ")";
        }
        EXPECT_EQ(error, row.untagged_error);
    }
}

}  // namespace
}  // namespace js
