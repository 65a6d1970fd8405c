#pragma once
// The lexer: source text to tokens, one token per request.
//
// The lexer reads the UTF-8 source in place (bytes that are not valid UTF-8
// read as U+FFFD, one per maximal invalid sequence) and never copies it:
// token texts are views into it wherever they spell the source as written.
// So the source must outlive the lexer and every token it hands out. A copy
// of the lexer duplicates only the cursor and the memory of the last token,
// so the parser looks ahead by scanning on a copy and dropping it; the lexer
// itself never rewinds.
//
// Every position and span counts code points from the start of the source:
// the cursor keeps the byte offset and the code-point offset side by side.
// The lexer knows nothing of strict mode or of the grammar: it marks legacy
// octal forms on the token and decides whether `/` starts a regular
// expression from the kind of the last token, and from what the parser
// said of it (a keyword taken as a name, a `)` that ends a statement head).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The error an untagged template reports for one of its parts: the first
// malformed escape the part holds (the lexer's text for it, spanning from
// the part's start), or none when the part is one an untagged template
// takes. A tagged template takes every part the lexer hands out.
std::optional<EngineError> untagged_template_error(const Token& token);

class Lexer {
public:
    // Reads `source` (UTF-8) in place; cannot fail.
    explicit Lexer(std::string_view source) noexcept : m_source(source) {}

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
    // The parser has taken the last token, a `)`, as the end of a
    // statement's head (`if (...)`, `while (...)`, `for (...)`, `with
    // (...)`, the end of `do ... while (...)`): a statement starts after
    // it, so a `/` there begins a regular expression.
    void last_token_ends_statement_head() noexcept { m_last_ends_head = true; }

    // The number of code points of the source (counted on each call).
    std::size_t len() const noexcept;
    // Index of the next code point to read.
    std::size_t pos() const noexcept { return m_cp; }
    // The source text.
    std::string_view source() const noexcept { return m_source; }
    // The first character of the next token when it is written with no
    // trivia before it and starts a punctuator that always scans (one of
    // `;,()[]+-*%<>&|^!?~=`, or a `.` not before a digit), else '\0'. Such
    // a token cannot fail to scan, so a parser that only asks whether the
    // next token is `:` or `=>` may answer from this character alone.
    char plain_punctuator_ahead() const noexcept {
        if (m_pos >= m_source.size()) return '\0';
        const char c = m_source[m_pos];
        switch (c) {
        case ';': case ',': case '(': case ')': case '[': case ']': case '+': case '-': case '*': case '%':
        case '<': case '>': case '&': case '|': case '^': case '!': case '?': case '~': case '=':
            return c;
        case '.':
            // `.5` is a number, which may fail to scan.
            if (m_pos + 1 < m_source.size() && m_source[m_pos + 1] >= '0' && m_source[m_pos + 1] <= '9') return '\0';
            return c;
        default:
            return '\0';
        }
    }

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
    JsExpected<void> read_template_escape(std::size_t part_start, std::string& cooked);
    JsExpected<char32_t> read_unicode_escape(std::size_t literal_start);
    JsExpected<unsigned> read_hex_digit(std::size_t literal_start);
    void read_digits(std::string& out, unsigned radix);

    bool slash_is_division() const noexcept;
    bool at_end() const noexcept { return m_pos >= m_source.size(); }
    // The code point `ahead` code points past the cursor, k_end past the end.
    char32_t peek(std::size_t ahead = 0) const noexcept;
    // The byte `ahead` bytes past the cursor, 0 past the end (0 matches no
    // character the lexer looks for by byte).
    unsigned char byte_at(std::size_t ahead) const noexcept;
    // Moves past one code point; the cursor is not at the end.
    void bump() noexcept;
    // bump() answering the code point passed, and noting in m_saw_invalid a
    // sequence that is not valid UTF-8.
    char32_t take() noexcept;
    // Moves past `count` ASCII characters the caller has seen.
    void bump_ascii(std::size_t count = 1) noexcept {
        m_pos += count;
        m_cp += count;
    }
    // The source between two byte offsets, each maximal invalid sequence
    // replaced by U+FFFD.
    std::string repaired_text(std::size_t start_byte, std::size_t end_byte) const;

    std::string_view m_source;
    std::size_t m_pos = 0;  // byte offset of the cursor
    std::size_t m_cp = 0;   // code-point offset of the cursor
    // What the division-or-regexp rule needs of the last token returned
    // (Eof excepted): its tag and, for a keyword, which one.
    bool m_has_last = false;
    TokenTag m_last_tag = TokenTag::Eof;
    Keyword m_last_keyword = Keyword::None;
    // The last token ends an operand although its tag alone does not say
    // so: a keyword read as a property name after `.` or `?.`, or one the
    // parser took as an identifier.
    bool m_last_is_operand = false;
    // The last token is a `)` that ends a statement's head.
    bool m_last_ends_head = false;
    // Cleared when a token begins; set by legacy octal numbers and escapes.
    bool m_legacy_octal = false;
    // The template part being scanned: its first escape that the template
    // grammar refuses, and where the error for it ends.
    TemplateEscape m_template_escape = TemplateEscape::Valid;
    std::uint32_t m_escape_error_end = 0;
    // Set while scanning a literal that holds a sequence that is not valid
    // UTF-8, whose text then cannot be a view of the source.
    bool m_saw_invalid = false;
};

}  // namespace js
