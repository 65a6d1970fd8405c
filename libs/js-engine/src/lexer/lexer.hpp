#pragma once
// The lexer: source text to tokens, one token per request.
//
// The source is decoded once into code points (bytes that are not valid
// UTF-8 become U+FFFD, one per maximal invalid sequence) and shared by every
// copy of the lexer. A copy duplicates only the cursor and the memory of the
// last token, so the parser looks ahead by scanning on a copy and dropping it;
// the lexer itself never rewinds.
//
// Every position and span counts code points from the start of the source.
// The lexer knows nothing of strict mode or of the grammar: it marks legacy
// octal forms on the token and decides whether `/` starts a regular
// expression from the kind of the last token alone.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "js/engine_error.hpp"
#include "lexer/token.hpp"

namespace js {

// `$`, `_`, an ASCII letter, or a non-ASCII code point with ID_Start.
bool is_id_start(char32_t cp) noexcept;
// `$`, `_`, an ASCII letter or digit, U+200C, U+200D, or a non-ASCII code
// point with ID_Continue.
bool is_id_continue(char32_t cp) noexcept;
// LF, CR, U+2028, U+2029.
bool is_line_terminator(char32_t cp) noexcept;

// The Syntax error of a lexical failure: a copy of `message` spanning
// [start, end).
EngineError lex_error_at(std::size_t start, std::size_t end, std::string_view message);

class Lexer {
public:
    // Decodes `source` (UTF-8); cannot fail.
    explicit Lexer(std::string_view source);

    // The next token, or the lexical error that stops the parse. After the
    // end of the input every call answers Eof with span (len, len).
    JsExpected<Token> next_token();

    // Scans the continuation of a template from just after the `}` that
    // closed a substitution: a TemplateMiddle (ending at `${`) or a
    // TemplateTail (ending at the backtick). Only the template parser calls
    // it, right after it has seen that `}` token.
    JsExpected<Token> rescan_template_continuation();

    // The parser has taken the last token, a keyword, as an identifier
    // reference (`of`, `yield` or `await` where they are names): a `/`
    // after it divides. The words that can never stand before a regular
    // expression need no such word, and neither do names after `.`.
    void last_token_is_operand() noexcept { m_last_is_operand = true; }

    // The number of code points of the source.
    std::size_t len() const noexcept { return m_len; }
    // Index of the next code point to read.
    std::size_t pos() const noexcept { return m_pos; }
    // The decoded source (for the parser's look at a directive's raw text).
    std::span<const char32_t> chars() const noexcept { return {m_data, m_len}; }

private:
    JsExpected<bool> skip_trivia();
    JsExpected<TokenKind> scan_token(std::size_t start);
    JsExpected<TokenKind> scan_identifier(std::size_t start);
    JsExpected<TokenKind> scan_private_name(std::size_t start);
    JsExpected<TokenKind> scan_punctuator(std::size_t start);
    JsExpected<TokenKind> scan_regexp(std::size_t start);
    JsExpected<TokenKind> scan_number(std::size_t start);
    JsExpected<TokenKind> scan_radix_number(std::size_t start, unsigned radix, char prefix);
    JsExpected<TokenKind> scan_leading_zero_number(std::size_t start);
    JsExpected<TokenKind> scan_decimal_number(std::size_t start);
    JsExpected<void> scan_fraction_and_exponent(std::size_t start, std::string& text, bool& fraction,
                                                bool& exponent);
    JsExpected<TokenKind> scan_string(std::size_t start);
    JsExpected<TokenKind> scan_template_part(std::size_t start, bool continuation);

    JsExpected<void> read_name(std::size_t start, std::string& name, bool& escaped);
    JsExpected<void> read_escape(std::size_t literal_start, std::string& cooked);
    JsExpected<char32_t> read_unicode_escape(std::size_t literal_start);
    JsExpected<unsigned> read_hex_digit(std::size_t literal_start);
    void read_digits(std::string& out, unsigned radix);

    bool slash_is_division() const noexcept;
    char32_t peek(std::size_t ahead = 0) const noexcept;
    std::string text_between(std::size_t start, std::size_t end) const;

    std::shared_ptr<const std::vector<char32_t>> m_chars;
    const char32_t* m_data = nullptr;  // m_chars' storage, cached
    std::size_t m_len = 0;
    std::size_t m_pos = 0;
    // What the division-or-regexp rule needs of the last token returned
    // (Eof excepted): its tag and, for a keyword, which one.
    bool m_has_last = false;
    TokenTag m_last_tag = TokenTag::Eof;
    Keyword m_last_keyword = Keyword::None;
    // The last token ends an operand although its tag alone does not say
    // so: a keyword read as a property name after `.` or `?.`, or one the
    // parser took as an identifier.
    bool m_last_is_operand = false;
    // Cleared when a token begins; set by legacy octal numbers and escapes.
    bool m_legacy_octal = false;
};

}  // namespace js
