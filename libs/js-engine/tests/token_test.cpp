// Token tags, the keyword table and token equality.

#include "lexer/token.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lexer/lexer.hpp"

namespace js {
namespace {

// Pins how tokens are numbered, spelled, compared and stored. Tables of fixed numbers guard the
// order of the enums, and loops over the tags and keywords cast plain indices to those enums, so
// they rely on numbering from zero without gaps. Other tests feed a short source to a Lexer and
// pull tokens one at a time, so each result depends on the calls before it. Equality is judged on
// a token's kind, apart from its place in the source, and the last test follows token texts
// through copies, moves and destruction.
TEST(TokenTest, TagNumbersAreTheDocumentedOnes) {
    const struct {
        TokenTag tag;
        int number;
    } rows[] = {
        {TokenTag::Identifier, 0},   {TokenTag::Keyword, 2},        {TokenTag::TemplateTail, 10},
        {TokenTag::LBrace, 11},      {TokenTag::QuestionDot, 22},   {TokenTag::Arrow, 25},
        {TokenTag::Slash, 37},       {TokenTag::MinusMinus, 41},    {TokenTag::UShr, 44},
        {TokenTag::Tilde, 49},       {TokenTag::Assign, 52},        {TokenTag::SlashAssign, 56},
        {TokenTag::NullishAssign, 67}, {TokenTag::Eof, 68},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(token_tag_name(row.tag));
        EXPECT_EQ(static_cast<int>(row.tag), row.number);
    }
    // Eof is 68 and numbering starts at 0, so a tag added after Eof shows up here even though the
    // rows above still pass.
    EXPECT_EQ(k_token_tag_count, 69u);
}

// Each punctuator, standing alone after an identifier (so `/` divides),
// lexes as itself: the longest-match table knows every text.
TEST(TokenTest, EveryPunctuatorLexesAsItself) {
    for (std::size_t i = 0; i < k_token_tag_count; ++i) {
        const auto tag = static_cast<TokenTag>(i);
        // Identifiers, literals and other tags that are not punctuators have no fixed text to lex
        // back.
        if (!is_punctuator(tag)) continue;
        SCOPED_TRACE(token_tag_name(tag));
        // The spaces keep the punctuator from joining its neighbours, and the leading `a` puts the
        // lexer where an operator may follow; at the start of an expression, `/` would open a
        // regular expression.
        const std::string source = "a " + std::string(punctuator_text(tag)) + " b";
        Lexer lexer(source);
        // Consumes the `a`, so the next call returns the punctuator.
        ASSERT_TRUE(lexer.next_token().has_value());
        const auto token = lexer.next_token();
        ASSERT_TRUE(token.has_value());
        EXPECT_EQ(token->kind.tag(), tag);
        EXPECT_EQ(token->span.end - token->span.start, punctuator_text(tag).size());
    }
}

TEST(TokenTest, KeywordLookup) {
    // The misses probe the edges of the lookup: wrong case, empty text, a single letter, a keyword
    // with one letter more or less, and stray spaces. Names such as `undefined` and `eval` stay
    // ordinary identifiers.
    const struct {
        std::string_view text;
        Keyword expected;
    } rows[] = {
        {"await", Keyword::Await},     {"using", Keyword::Using},      {"let", Keyword::Let},
        {"target", Keyword::Target},   {"instanceof", Keyword::Instanceof}, {"implements", Keyword::Implements},
        {"Await", Keyword::None},      {"undefined", Keyword::None},   {"arguments", Keyword::None},
        {"eval", Keyword::None},       {"", Keyword::None},            {"i", Keyword::None},
        {"instanceofx", Keyword::None}, {"awai", Keyword::None},       {" if", Keyword::None},
        {"if ", Keyword::None},        {"yield", Keyword::Yield},      {"enum", Keyword::Enum},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(keyword_lookup(row.text), row.expected);
    }
    // These anchors catch a keyword inserted or moved in the enum: one added between Await and Let
    // would push Let from 38 to 39. None comes straight after Using, the last keyword pinned here.
    EXPECT_EQ(static_cast<int>(Keyword::Await), 0);
    EXPECT_EQ(static_cast<int>(Keyword::Let), 38);
    EXPECT_EQ(static_cast<int>(Keyword::Static), 39);
    EXPECT_EQ(static_cast<int>(Keyword::Public), 45);
    EXPECT_EQ(static_cast<int>(Keyword::As), 46);
    EXPECT_EQ(static_cast<int>(Keyword::Using), 53);
    EXPECT_EQ(static_cast<int>(Keyword::None), 54);
    EXPECT_EQ(keyword_text(Keyword::Let), "let");
    EXPECT_EQ(keyword_text(static_cast<Keyword>(52)), "target");
    EXPECT_EQ(keyword_to_string(Keyword::Instanceof), "instanceof");
}

TEST(TokenTest, EveryKeywordTextLooksUpToItsOwnNumber) {
    for (std::size_t i = 0; i < k_keyword_count; ++i) {
        const auto keyword = static_cast<Keyword>(i);
        SCOPED_TRACE(keyword_text(keyword));
        // The round trip fails if two keywords share a text, since the lookup can return just one
        // of them.
        EXPECT_EQ(keyword_lookup(keyword_text(keyword)), keyword);
        // Every keyword written plainly lexes as a keyword token.
        Lexer lexer(keyword_text(keyword));
        const auto token = lexer.next_token();
        ASSERT_TRUE(token.has_value());
        // Holds for contextual words such as `of` and `using` too: the lexer reports them as
        // keywords, and whoever reads the tokens must allow them as names.
        EXPECT_TRUE(token->kind.is(keyword));
    }
}

TEST(TokenTest, Equality) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Numbers follow floating-point equality, so NaN differs from itself and 0.0 equals -0.0. Big
    // ints compare by spelling: `0x10` and `16` have the same value but are unequal. The raw
    // template row has equal cooked texts and differs in raw text alone.
    const struct {
        const char* name;
        TokenKind a;
        TokenKind b;
        bool equal;
    } rows[] = {
        {"same punctuator", TokenTag::LParen, TokenTag::LParen, true},
        {"different punctuators", TokenTag::LParen, TokenTag::RParen, false},
        {"eof", TokenTag::Eof, TokenTag::Eof, true},
        {"keyword numbers", Keyword::In, Keyword::In, true},
        {"different keywords", Keyword::In, Keyword::Of, false},
        {"keyword false vs identifier false", Keyword::False, TokenKind::make_identifier("false"), false},
        {"identifiers", TokenKind::make_identifier("a"), TokenKind::make_identifier("a"), true},
        {"identifier vs private name", TokenKind::make_identifier("a"), TokenKind::make_private_name("a"), false},
        {"numbers", TokenKind::make_number(1), TokenKind::make_number(1.0), true},
        {"zero and minus zero", TokenKind::make_number(0.0), TokenKind::make_number(-0.0), true},
        {"NaN", TokenKind::make_number(nan), TokenKind::make_number(nan), false},
        {"big ints by text", TokenKind::make_big_int("0x10"), TokenKind::make_big_int("16"), false},
        {"strings", TokenKind::make_string("A"), TokenKind::make_string("A"), true},
        {"regexp flags", TokenKind::make_regexp("a", "g"), TokenKind::make_regexp("a", "i"), false},
        {"template raw", TokenKind::make_template(TokenTag::TemplateHead, "\n", "\n"),
         TokenKind::make_template(TokenTag::TemplateHead, "\n", "\\n"), false},
        {"template kinds", TokenKind::make_template(TokenTag::TemplateHead, "a", "a"),
         TokenKind::make_template(TokenTag::TemplateTail, "a", "a"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Token::eq(row.a, row.b), row.equal);
        // Swapping the operands must not change the answer, which matters most for rows that pair
        // different kinds of token.
        EXPECT_EQ(Token::eq(row.b, row.a), row.equal);
    }
}

TEST(TokenTest, EqualityIgnoresSpellingSpanAndLineBreak) {
    // Six tokens in pairs: `\x41` cooks to `A`, `1` and `1.0` are one number, and the second
    // parenthesis follows a line break.
    Lexer lexer("'\\x41' 'A' 1 1.0 (\n(");
    std::vector<Token> tokens;
    for (int i = 0; i < 6; ++i) {
        auto token = lexer.next_token();
        ASSERT_TRUE(token.has_value());
        tokens.push_back(std::move(*token));
    }
    EXPECT_TRUE(Token::eq(tokens[0].kind, tokens[1].kind));
    EXPECT_TRUE(Token::eq(tokens[2].kind, tokens[3].kind));
    EXPECT_TRUE(tokens[5].newline_before);
    // The line-break flag sits on the token, outside the kind, so it cannot affect this
    // comparison.
    EXPECT_TRUE(Token::eq(tokens[4].kind, tokens[5].kind));
}

// A token's texts, its own (cooked) or the source's, survive copies and
// moves of the token and the end of the token they came from.
TEST(TokenTest, TextsOutliveCopiesAndMoves) {
    // The template head has an escape and a CRLF: the cooked text becomes `aA`, LF, `b`, while the
    // raw text keeps `\x41` but also turns CRLF into LF. The source stays alive throughout,
    // because a text may point into it. The template is never closed, so just three tokens are
    // read.
    const std::string source = "`a\\x41\r\nb${ 'plain' '\\u0041'";
    Lexer lexer(source);
    std::vector<TokenKind> kinds;
    for (int i = 0; i < 3; ++i) {
        auto token = lexer.next_token();
        ASSERT_TRUE(token.has_value());
        // The copy has to come before the move, which may leave the token's kind without its
        // texts.
        TokenKind copy = token->kind;           // a copy of a kind that may own its texts
        TokenKind moved = std::move(token->kind);
        kinds.push_back(copy);
        kinds.push_back(std::move(moved));
    }
    // Starting from default kinds makes the loop below use copy assignment, not construction.
    std::vector<TokenKind> reassigned(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) reassigned[i] = kinds[i];
    // Destroys the kinds copied from, so a text still pointing into one of them would dangle in
    // the checks below.
    kinds.clear();
    // Each token left two entries, the copy and the moved kind: 0 and 1 are the template head, 2
    // and 3 the plain string, 4 and 5 the escaped one.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reassigned[i].text(), "aA\nb");
        EXPECT_EQ(reassigned[i].raw(), "a\\x41\nb");
    }
    EXPECT_EQ(reassigned[2].text(), "plain");
    EXPECT_EQ(reassigned[3].text(), "plain");
    EXPECT_EQ(reassigned[4].text(), "A");
    EXPECT_EQ(reassigned[5].text(), "A");
}

}  // namespace
}  // namespace js
