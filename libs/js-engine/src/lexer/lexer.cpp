// The lexer: white space and comments, identifiers and keywords,
// punctuators, numeric, string, template and regular-expression literals,
// private names.
//
// Reads never go past the source: every look at it goes through peek()
// (k_end beyond the last code point) or byte_at() (0 beyond the last byte),
// or is guarded by at_end(). The cursor moves by whole code points only
// (bump, take; bump_ascii over characters already seen to be ASCII), so the
// code-point offset beside it stays exact. Every loop consumes a code point
// or stops, so any input ends in a token or an error.

#include "lexer/lexer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "js/js_string.hpp"
#include "js/unicode.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// Answered by peek() past the end; no code point has this value.
constexpr char32_t k_end = 0xFFFFFFFF;
constexpr char32_t k_replacement = 0xFFFD;
constexpr char32_t k_zwnj = 0x200C;
constexpr char32_t k_zwj = 0x200D;
// Pattern_Syntax, yet refused by name as an escaped identifier character.
constexpr char32_t k_vertical_tilde = 0x2E2F;

bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_decimal_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_octal_digit(char32_t c) { return c >= '0' && c <= '7'; }

int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

bool is_radix_digit(char32_t c, unsigned radix) {
    if (radix == 16) return hex_value(c) >= 0;
    return c >= '0' && c < '0' + radix;
}

bool is_white_space(char32_t c) {
    switch (c) {
    case 0x09: case 0x0B: case 0x0C: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void append_code_point(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {
        append_utf8(out, c);
    }
}

std::uint32_t to_offset(std::size_t position) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(position, std::numeric_limits<std::uint32_t>::max()));
}

std::unexpected<EngineError> fail(std::size_t start, std::size_t end, std::string_view message) {
    return std::unexpected(lex_error_at(start, end, message));
}

// The escape errors a template part may hold back for its parser.
constexpr std::string_view k_invalid_hex_digit = "invalid hex digit";
constexpr std::string_view k_invalid_unicode_escape = "invalid unicode escape";
constexpr std::string_view k_unicode_escape_out_of_range = "unicode escape out of range";

// Punctuators that start with a given ASCII character, longest text first,
// so the first one that matches is the longest match.
constexpr std::size_t k_punctuator_candidates = 8;

struct PunctuatorTable {
    std::array<std::array<TokenTag, k_punctuator_candidates>, 128> tags{};
    std::array<std::uint8_t, 128> counts{};
};

constexpr PunctuatorTable make_punctuator_table() {
    PunctuatorTable table;
    for (std::size_t i = 0; i < k_token_tag_count; ++i) {
        const std::string_view text = k_punctuator_texts[i];
        if (text.empty()) continue;
        const auto first = static_cast<unsigned char>(text[0]);
        if (first >= 128 || table.counts[first] == k_punctuator_candidates) continue;  // caught below
        auto& row = table.tags[first];
        auto& count = table.counts[first];
        std::size_t at = count++;
        // Insertion keeps each row sorted by descending length.
        while (at > 0 && punctuator_text(row[at - 1]).size() < text.size()) {
            row[at] = row[at - 1];
            --at;
        }
        row[at] = static_cast<TokenTag>(i);
    }
    return table;
}

constexpr PunctuatorTable k_punctuators = make_punctuator_table();

constexpr std::size_t punctuators_in_table() {
    std::size_t total = 0;
    for (std::uint8_t count : k_punctuators.counts) total += count;
    return total;
}
constexpr std::size_t punctuators_declared() {
    std::size_t total = 0;
    for (std::string_view text : k_punctuator_texts) total += text.empty() ? 0 : 1;
    return total;
}
static_assert(punctuators_in_table() == punctuators_declared(), "raise k_punctuator_candidates");

// A decimal text that from_chars found out of range: huge or tiny, told
// apart by the decimal exponent of its first significant digit. Out-of-range
// texts sit hundreds of orders of magnitude from 1, so the estimate cannot
// misjudge them.
double out_of_range_value(std::string_view text) {
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return 0.0;
    // Magnitude of the first significant digit: 10^(point - first - 1) for a
    // digit before the point, 10^(point - first) after it.
    long double magnitude = first < point ? static_cast<long double>(point - first - 1)
                                          : -static_cast<long double>(first - point);
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        bool negative = false;
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        long double exponent = 0;
        for (char d : digits) {
            exponent = exponent * 10 + (d - '0');
            if (exponent > 1e6L) break;  // far beyond any double either way
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

}  // namespace

bool is_id_start(char32_t cp) noexcept {
    if (cp < 0x80) return cp == '$' || cp == '_' || is_ascii_letter(cp);
    return unicode_has_binary_property(k_prop_id_start, cp);
}

bool is_id_continue(char32_t cp) noexcept {
    if (cp < 0x80) return cp == '$' || cp == '_' || is_ascii_letter(cp) || is_decimal_digit(cp);
    return cp == k_zwnj || cp == k_zwj || unicode_has_binary_property(k_prop_id_continue, cp);
}

bool is_line_terminator(char32_t cp) noexcept { return cp == '\n' || cp == '\r' || cp == 0x2028 || cp == 0x2029; }

EngineError lex_error_at(std::size_t start, std::size_t end, std::string_view message) {
    return EngineError::syntax(std::string(message), Span{to_offset(start), to_offset(end)});
}

std::size_t Lexer::len() const noexcept {
    std::size_t count = 0;
    for (std::size_t at = 0; at < m_source.size(); ++count) {
        char32_t c;
        at += static_cast<unsigned char>(m_source[at]) < 0x80 ? 1 : decode_utf8_at(m_source, at, c);
    }
    return count;
}

char32_t Lexer::peek(std::size_t ahead) const noexcept {
    std::size_t at = m_pos;
    for (;;) {
        if (at >= m_source.size()) return k_end;
        const auto byte = static_cast<unsigned char>(m_source[at]);
        char32_t c = byte;
        const std::size_t used = byte < 0x80 ? 1 : decode_utf8_at(m_source, at, c);
        if (ahead == 0) return c;
        at += used;
        --ahead;
    }
}

unsigned char Lexer::byte_at(std::size_t ahead) const noexcept {
    return m_pos + ahead < m_source.size() ? static_cast<unsigned char>(m_source[m_pos + ahead]) : 0;
}

void Lexer::bump() noexcept {
    char32_t c;
    m_pos += static_cast<unsigned char>(m_source[m_pos]) < 0x80 ? 1 : decode_utf8_at(m_source, m_pos, c);
    ++m_cp;
}

char32_t Lexer::take() noexcept {
    const auto byte = static_cast<unsigned char>(m_source[m_pos]);
    ++m_cp;
    if (byte < 0x80) {
        ++m_pos;
        return byte;
    }
    char32_t c;
    const std::size_t used = decode_utf8_at(m_source, m_pos, c);
    // U+FFFD written as such is three bytes from 0xEF; any other U+FFFD
    // stands for an invalid sequence.
    if (c == k_replacement && !(used == 3 && byte == 0xEF)) m_saw_invalid = true;
    m_pos += used;
    return c;
}

std::string Lexer::repaired_text(std::size_t start_byte, std::size_t end_byte) const {
    std::string text;
    text.reserve(end_byte - start_byte);
    for (std::size_t at = start_byte; at < end_byte;) {
        const auto byte = static_cast<unsigned char>(m_source[at]);
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
            ++at;
            continue;
        }
        char32_t c;
        at += decode_utf8_at(m_source, at, c);
        append_code_point(text, c);
    }
    return text;
}

// ---- the token loop ---------------------------------------------------------

VARN_EVERY_RUN JsExpected<Token> Lexer::next_token() {
    // Most tokens follow the previous one at once, with nothing to skip.
    const unsigned char first = at_end() ? 0 : byte_at(0);
    const bool newline = first > ' ' && first < 0x80 && first != '/' ? false : JS_TRY(skip_trivia());
    m_legacy_octal = false;
    m_saw_invalid = false;
    m_template_escape = TemplateEscape::Valid;
    if (at_end()) {
        const std::uint32_t end = to_offset(m_cp);
        return Token{Span{end, end}, TokenKind(TokenTag::Eof), newline, false};
    }
    const std::size_t start = m_cp;
    TokenKind kind = JS_TRY(scan_token(start));
    const bool after_dot = m_has_last && (m_last_tag == TokenTag::Dot || m_last_tag == TokenTag::QuestionDot);
    m_has_last = true;
    m_last_tag = kind.tag();
    m_last_keyword = kind.keyword();
    m_last_is_operand = after_dot && kind.tag() == TokenTag::Keyword;
    m_last_ends_head = false;
    return Token{Span{to_offset(start), to_offset(m_cp)}, std::move(kind), newline, m_legacy_octal, m_template_escape,
                 m_escape_error_end};
}

JsExpected<Token> Lexer::rescan_template_continuation() {
    const std::size_t start = m_cp;
    m_saw_invalid = false;
    TokenKind kind = JS_TRY(scan_template_part(start, true));
    m_has_last = true;
    m_last_tag = kind.tag();
    m_last_keyword = Keyword::None;
    m_last_is_operand = false;
    m_last_ends_head = false;
    return Token{Span{to_offset(start), to_offset(m_cp)}, std::move(kind), false, false, m_template_escape,
                 m_escape_error_end};
}

// Skips white space, line terminators and comments; answers whether a line
// terminator was among them (inside block comments too). ASCII is read byte
// by byte; anything else is decoded.
VARN_EVERY_RUN JsExpected<bool> Lexer::skip_trivia() {
    bool newline = false;
    while (!at_end()) {
        const unsigned char byte = byte_at(0);
        if (byte == ' ' || byte == '\t' || byte == 0x0B || byte == 0x0C) {
            bump_ascii();
        } else if (byte == '\n' || byte == '\r') {
            newline = true;
            bump_ascii();
        } else if (byte == '/' && byte_at(1) == '/') {
            // The terminator stays for the next round to note.
            bump_ascii(2);
            while (!at_end()) {
                const unsigned char d = byte_at(0);
                if (d == '\n' || d == '\r') break;
                if (d < 0x80) {
                    bump_ascii();
                } else if (is_line_terminator(peek())) {
                    break;
                } else {
                    bump();
                }
            }
        } else if (byte == '/' && byte_at(1) == '*') {
            const std::size_t start = m_cp;
            bump_ascii(2);
            for (;;) {
                if (at_end()) return fail(start, m_cp, "unterminated block comment");
                const unsigned char d = byte_at(0);
                if (d == '*' && byte_at(1) == '/') {
                    bump_ascii(2);
                    break;
                }
                if (d < 0x80) {
                    newline = newline || d == '\n' || d == '\r';
                    bump_ascii();
                } else {
                    newline = newline || is_line_terminator(peek());
                    bump();
                }
            }
        } else if (byte >= 0x80) {
            const char32_t c = peek();
            if (is_line_terminator(c)) {
                newline = true;
            } else if (!is_white_space(c)) {
                break;
            }
            bump();
        } else {
            break;
        }
    }
    return newline;
}

JsExpected<TokenKind> Lexer::scan_token(std::size_t start) {
    const unsigned char byte = byte_at(0);
    if (byte >= 0x80) {
        const char32_t c = peek();
        if (is_id_start(c)) return scan_identifier(start);
        std::string message = "unexpected character ";
        append_code_point(message, c);
        return fail(start, start + 1, message);
    }
    const char32_t c = byte;
    if (is_id_start(c) || (c == '\\' && byte_at(1) == 'u')) return scan_identifier(start);
    if (is_decimal_digit(c) || (c == '.' && is_decimal_digit(byte_at(1)))) return scan_number(start);
    switch (c) {
    case '"':
    case '\'':
        return scan_string(start);
    case '`':
        return scan_template_part(start, false);
    case '#':
        return scan_private_name(start);
    case '/':
        if (!slash_is_division()) return scan_regexp(start);
        break;
    default:
        break;
    }
    return scan_punctuator(start);
}

// `/` divides after a token that can end an expression and starts a regular
// expression everywhere else, the start of the input included. After a
// `)` the parser decides: one that closes a statement's head is followed by
// a statement (`if (x) /a/.test(s)`), any other by an operator (`(a) / b`).
//
// Keywords: a property name after `.` or `?.` ends an operand, and so do the
// words that are names wherever they are not a keyword's syntax yet never
// stand before an operand as that syntax (`let`, `static`, `get`, `async`,
// ...). `of`, `yield` and `await` may be followed by a regular expression
// (`for (x of /a/g)`); the parser tells the lexer when it took one of them
// as a name.
bool Lexer::slash_is_division() const noexcept {
    if (!m_has_last || m_last_ends_head) return false;
    if (m_last_is_operand) return true;
    switch (m_last_tag) {
    case TokenTag::Identifier:
    case TokenTag::PrivateName:
    case TokenTag::Number:
    case TokenTag::BigInt:
    case TokenTag::String:
    case TokenTag::RegExp:
    case TokenTag::NoSubstitutionTemplate:
    case TokenTag::TemplateTail:
    case TokenTag::RBrace:
    case TokenTag::RParen:
    case TokenTag::RBracket:
    case TokenTag::PlusPlus:
    case TokenTag::MinusMinus:
        return true;
    case TokenTag::Keyword:
        switch (m_last_keyword) {
        case Keyword::False:
        case Keyword::Null:
        case Keyword::Super:
        case Keyword::This:
        case Keyword::True:
        case Keyword::Let:
        case Keyword::Static:
        case Keyword::Implements:
        case Keyword::Interface:
        case Keyword::Package:
        case Keyword::Private:
        case Keyword::Protected:
        case Keyword::Public:
        case Keyword::As:
        case Keyword::Async:
        case Keyword::From:
        case Keyword::Get:
        case Keyword::Set:
        case Keyword::Target:
        case Keyword::Using:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// ---- names ------------------------------------------------------------------

namespace {

bool is_ascii_name_byte(unsigned char byte) {
    return byte == '$' || byte == '_' || is_ascii_letter(byte) || is_decimal_digit(byte);
}

}  // namespace

// A name of ASCII letters, digits, `$` and `_` is read as a view of the
// source; one with an escape or a non-ASCII character takes the general
// route, and its text is a view too unless an escape made it differ.
JsExpected<TokenKind> Lexer::scan_identifier(std::size_t start) {
    const std::size_t start_byte = m_pos;
    std::size_t end = m_pos;
    while (end < m_source.size() && is_ascii_name_byte(static_cast<unsigned char>(m_source[end]))) ++end;
    const unsigned char stop = end < m_source.size() ? static_cast<unsigned char>(m_source[end]) : 0;
    if (stop != '\\' && stop < 0x80) {
        bump_ascii(end - m_pos);
        const std::string_view name = m_source.substr(start_byte, end - start_byte);
        const Keyword keyword = keyword_lookup(name);
        if (keyword != Keyword::None) return TokenKind(keyword);
        return TokenKind::viewing(TokenTag::Identifier, name);
    }
    std::string name;
    bool escaped = false;
    JS_TRY(read_name(start, name, escaped));
    // A keyword written with an escape is an identifier spelling it.
    if (escaped) return TokenKind::make_identifier(std::move(name));
    const std::string_view written = m_source.substr(start_byte, m_pos - start_byte);
    const Keyword keyword = keyword_lookup(written);
    if (keyword != Keyword::None) return TokenKind(keyword);
    return TokenKind::viewing(TokenTag::Identifier, written);
}

JsExpected<TokenKind> Lexer::scan_private_name(std::size_t start) {
    bump_ascii();  // '#'
    const std::size_t name_byte = m_pos;
    std::string name;
    bool escaped = false;
    JS_TRY(read_name(start, name, escaped));
    if (name.empty()) return fail(start, start + 1, "expected identifier after '#'");
    if (escaped) return TokenKind::make_private_name(std::move(name));
    return TokenKind::viewing(TokenTag::PrivateName, m_source.substr(name_byte, m_pos - name_byte));
}

// Reads identifier characters and `\u` escapes into `name` (possibly none).
// An escape must stand for a code point that the start or continue rule
// admits at its place; a backslash not followed by `u` ends the name.
JsExpected<void> Lexer::read_name(std::size_t start, std::string& name, bool& escaped) {
    bool first = true;
    while (!at_end()) {
        const char32_t c = peek();
        if (c == '\\') {
            if (byte_at(1) != 'u') break;
            const std::size_t escape_start = m_cp;
            bump_ascii(2);
            const char32_t value = JS_TRY(read_unicode_escape(start));
            if (is_surrogate(value)) return fail(escape_start, m_cp, "invalid unicode escape in identifier");
            const bool admitted = first ? is_id_start(value) : is_id_continue(value);
            if (!admitted || value == k_vertical_tilde)
                return fail(escape_start, m_cp, "invalid identifier escape sequence");
            append_code_point(name, value);
            escaped = true;
        } else if (first ? is_id_start(c) : is_id_continue(c)) {
            append_code_point(name, c);
            bump();
        } else {
            break;
        }
        first = false;
    }
    return {};
}

// ---- punctuators and regular expressions -------------------------------------

JsExpected<TokenKind> Lexer::scan_punctuator(std::size_t start) {
    const unsigned char c = byte_at(0);
    if (c < 128) {
        const auto& row = k_punctuators.tags[c];
        for (std::size_t i = 0; i < k_punctuators.counts[c]; ++i) {
            const TokenTag tag = row[i];
            const std::string_view text = punctuator_text(tag);
            std::size_t matched = 1;
            while (matched < text.size() && byte_at(matched) == static_cast<unsigned char>(text[matched])) ++matched;
            if (matched < text.size()) continue;
            // `a?.5:b` is a conditional with `.5`, not an optional chain.
            if (tag == TokenTag::QuestionDot && is_decimal_digit(byte_at(2))) continue;
            bump_ascii(text.size());
            return TokenKind(tag);
        }
    }
    std::string message = "unexpected character ";
    append_code_point(message, peek());
    return fail(start, start + 1, message);
}

// The pattern runs to the first `/` that is neither escaped nor inside a
// class; flags are unchecked here (the parser compiles the literal).
JsExpected<TokenKind> Lexer::scan_regexp(std::size_t start) {
    bump_ascii();  // '/'
    const std::size_t pattern_start = m_pos;
    bool in_class = false;
    for (;;) {
        if (at_end() || is_line_terminator(peek())) return fail(start, m_cp, "unterminated regex literal");
        const unsigned char c = byte_at(0);
        if (c == '\\') {
            bump_ascii();
            if (at_end() || is_line_terminator(peek())) return fail(start, m_cp, "unterminated regex literal");
        } else if (c == '[') {
            in_class = true;
        } else if (c == ']') {
            in_class = false;
        } else if (c == '/' && !in_class) {
            break;
        }
        take();
    }
    const std::size_t pattern_end = m_pos;
    bump_ascii();  // closing '/'
    const std::size_t flags_start = m_pos;
    while (!at_end() && is_id_continue(peek())) bump();
    const std::string_view flags = m_source.substr(flags_start, m_pos - flags_start);
    if (m_saw_invalid) return TokenKind::owning_first(TokenTag::RegExp, repaired_text(pattern_start, pattern_end), flags);
    return TokenKind::viewing(TokenTag::RegExp, m_source.substr(pattern_start, pattern_end - pattern_start), flags);
}

// ---- numbers ----------------------------------------------------------------

// Appends the digits of one run, dropping separators. A `_` counts as a
// separator only between two digits of the run; anywhere else it ends the
// run and is left for the identifier-after-number check.
void Lexer::read_digits(std::string& out, unsigned radix) {
    bool after_digit = false;
    while (!at_end()) {
        const unsigned char c = byte_at(0);
        if (is_radix_digit(c, radix)) {
            out.push_back(static_cast<char>(c));
            after_digit = true;
            bump_ascii();
        } else if (c == '_' && after_digit && is_radix_digit(byte_at(1), radix)) {
            after_digit = false;
            bump_ascii();
        } else {
            break;
        }
    }
}

JsExpected<TokenKind> Lexer::scan_number(std::size_t start) {
    if (byte_at(0) == '0') {
        switch (byte_at(1)) {
        case 'b': case 'B': return scan_radix_number(start, 2, 'b');
        case 'o': case 'O': return scan_radix_number(start, 8, 'o');
        case 'x': case 'X': return scan_radix_number(start, 16, 'x');
        default: break;
        }
        if (is_decimal_digit(byte_at(1))) return scan_leading_zero_number(start);
    }
    return scan_decimal_number(start);
}

// `0b`, `0o`, `0x`: an unsigned integer of up to 128 bits, or a BigInt.
JsExpected<TokenKind> Lexer::scan_radix_number(std::size_t start, unsigned radix, char prefix) {
    bump_ascii(2);
    std::string digits;
    read_digits(digits, radix);
    if (digits.empty()) return fail(start, m_cp, "missing digits in numeric literal");
    if (byte_at(0) == 'n') {
        bump_ascii();
        return TokenKind::make_big_int(std::string{'0', prefix} + digits);
    }
    if (is_id_start(peek())) return fail(start, m_cp, "identifier directly after number");
    using U128 = unsigned __int128;
    constexpr U128 max = ~U128{0};
    U128 value = 0;
    for (char d : digits) {
        const auto digit = static_cast<unsigned>(hex_value(static_cast<unsigned char>(d)));
        if (value > (max - digit) / radix) return fail(start, m_cp, "invalid numeric literal");
        value = value * radix + digit;
    }
    // The conversion rounds to the nearest double, ties to even.
    return TokenKind::make_number(static_cast<double>(value));
}

// `0` followed by a decimal digit: legacy octal when every digit is 0 to 7,
// else a decimal literal with a leading zero (`08`, `09.5`).
JsExpected<TokenKind> Lexer::scan_leading_zero_number(std::size_t start) {
    m_legacy_octal = true;
    std::string text;
    bool octal = true;
    while (!at_end() && is_decimal_digit(byte_at(0))) {
        octal = octal && is_octal_digit(byte_at(0));
        text.push_back(static_cast<char>(byte_at(0)));
        bump_ascii();
    }
    if (octal) {
        const char32_t next = peek();
        if (next == '.' || next == 'e' || next == 'E' || is_id_start(next))
            return fail(start, m_cp, "invalid octal literal");
        std::uint64_t value = 0;
        for (char d : text) {
            const auto digit = static_cast<std::uint64_t>(d - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 8)
                return fail(start, m_cp, "invalid octal literal");
            value = value * 8 + digit;
        }
        return TokenKind::make_number(static_cast<double>(value));
    }
    bool fraction = false;
    bool exponent = false;
    JS_TRY(scan_fraction_and_exponent(start, text, fraction, exponent));
    if (is_id_start(peek())) return fail(start, m_cp, "identifier directly after number");
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return TokenKind::make_number(out_of_range_value(text));
    if (error != std::errc{} || end != text.data() + text.size()) return fail(start, m_cp, "invalid numeric literal");
    return TokenKind::make_number(value);
}

// An optional `.` with digits, then an optional exponent; appended to `text`
// without separators.
JsExpected<void> Lexer::scan_fraction_and_exponent(std::size_t start, std::string& text, bool& fraction,
                                                   bool& exponent) {
    if (byte_at(0) == '.') {
        bump_ascii();
        fraction = true;
        text.push_back('.');
        read_digits(text, 10);
    }
    if (byte_at(0) == 'e' || byte_at(0) == 'E') {
        bump_ascii();
        exponent = true;
        text.push_back('e');
        if (byte_at(0) == '+' || byte_at(0) == '-') {
            text.push_back(static_cast<char>(byte_at(0)));
            bump_ascii();
        }
        const std::size_t before = text.size();
        read_digits(text, 10);
        if (text.size() == before) return fail(start, m_cp, "missing exponent digits");
    }
    return {};
}

JsExpected<TokenKind> Lexer::scan_decimal_number(std::size_t start) {
    // A plain integer of up to 15 digits (below 2^53, so exact) ends where
    // nothing else of a number, nor a name, may follow: its value at once.
    // Anything else takes the general route from the start.
    constexpr std::size_t k_exact_digits = 15;
    std::size_t digits_end = m_pos;
    std::uint64_t integer = 0;
    while (digits_end < m_source.size() && digits_end - m_pos <= k_exact_digits &&
           is_decimal_digit(static_cast<unsigned char>(m_source[digits_end]))) {
        integer = integer * 10 + static_cast<std::uint64_t>(m_source[digits_end] - '0');
        ++digits_end;
    }
    const std::size_t digits = digits_end - m_pos;
    const unsigned char after = digits_end < m_source.size() ? static_cast<unsigned char>(m_source[digits_end]) : 0;
    if (digits > 0 && digits <= k_exact_digits && after < 0x80 && after != '.' && after != 'e' && after != 'E' &&
        after != 'n' && after != '_' && after != '\\' && after != '$' && !is_ascii_letter(after)) {
        bump_ascii(digits);
        return TokenKind::make_number(static_cast<double>(integer));
    }
    std::string text;
    read_digits(text, 10);  // none for `.5`
    bool fraction = false;
    bool exponent = false;
    JS_TRY(scan_fraction_and_exponent(start, text, fraction, exponent));
    if (byte_at(0) == 'n') {
        bump_ascii();
        if (fraction || exponent) return fail(start, m_cp, "invalid BigInt literal");
        return TokenKind::make_big_int(std::move(text));
    }
    if (is_id_start(peek())) return fail(start, m_cp, "identifier directly after number");
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return TokenKind::make_number(out_of_range_value(text));
    if (error != std::errc{} || end != text.data() + text.size()) return fail(start, m_cp, "invalid numeric literal");
    return TokenKind::make_number(value);
}

// ---- strings, templates and escapes -------------------------------------------

// A string without escapes is a view of the source; the first backslash
// switches to building the cooked text.
JsExpected<TokenKind> Lexer::scan_string(std::size_t start) {
    const unsigned char quote = byte_at(0);
    bump_ascii();
    const std::size_t content_start = m_pos;
    for (;;) {
        if (at_end()) return fail(start, m_cp, "unterminated string literal");
        const unsigned char byte = byte_at(0);
        if (byte == quote) {
            const std::size_t content_end = m_pos;
            bump_ascii();
            if (m_saw_invalid) return TokenKind::make_string(repaired_text(content_start, content_end));
            return TokenKind::viewing(TokenTag::String, m_source.substr(content_start, content_end - content_start));
        }
        if (byte == '\\') break;
        if (byte < 0x80) {
            if (byte == '\n' || byte == '\r') return fail(start, m_cp + 1, "unterminated string literal");
            bump_ascii();
        } else {
            if (is_line_terminator(peek())) return fail(start, m_cp + 1, "unterminated string literal");
            take();
        }
    }
    std::string cooked = repaired_text(content_start, m_pos);
    for (;;) {
        if (at_end()) return fail(start, m_cp, "unterminated string literal");
        const char32_t c = peek();
        if (c == quote) {
            bump_ascii();
            break;
        }
        if (is_line_terminator(c)) return fail(start, m_cp + 1, "unterminated string literal");
        take();
        if (c == '\\') {
            JS_TRY(read_escape(start, cooked));
        } else {
            append_code_point(cooked, c);
        }
    }
    return TokenKind::make_string(std::move(cooked));
}

// One template part: from a backtick (`continuation` false; `start` is the
// backtick) or from just after the `}` closing a substitution (`start` is
// that position), to the closing backtick or `${`. Cooked text turns CR and
// CR LF into LF; the raw text is the source as written, with the same line
// ends normalised. A part without escapes and CRs is a view of the source
// for both; any other is read again to build its two texts.
JsExpected<TokenKind> Lexer::scan_template_part(std::size_t start, bool continuation) {
    if (!continuation) bump_ascii();  // '`'
    m_template_escape = TemplateEscape::Valid;
    const std::size_t content_start = m_pos;
    const std::size_t content_start_cp = m_cp;
    std::size_t content_end = 0;
    bool substitution = false;
    bool plain = true;
    for (;;) {
        if (at_end()) return fail(start, m_cp, "unterminated template literal");
        const unsigned char byte = byte_at(0);
        if (byte == '`') {
            content_end = m_pos;
            bump_ascii();
            break;
        }
        if (byte == '$' && byte_at(1) == '{') {
            content_end = m_pos;
            bump_ascii(2);
            substitution = true;
            break;
        }
        if (byte == '\\' || byte == '\r') {
            plain = false;
            break;
        }
        take();
    }
    TokenTag tag;
    if (plain) {
        if (continuation) {
            tag = substitution ? TokenTag::TemplateMiddle : TokenTag::TemplateTail;
        } else {
            tag = substitution ? TokenTag::TemplateHead : TokenTag::NoSubstitutionTemplate;
        }
        if (m_saw_invalid) {
            std::string text = repaired_text(content_start, content_end);
            std::string raw = text;
            return TokenKind::make_template(tag, std::move(text), std::move(raw));
        }
        const std::string_view text = m_source.substr(content_start, content_end - content_start);
        return TokenKind::viewing(tag, text, text);
    }

    m_pos = content_start;
    m_cp = content_start_cp;
    std::string cooked;
    for (;;) {
        if (at_end()) return fail(start, m_cp, "unterminated template literal");
        const unsigned char byte = byte_at(0);
        if (byte == '`') {
            content_end = m_pos;
            bump_ascii();
            break;
        }
        if (byte == '$' && byte_at(1) == '{') {
            content_end = m_pos;
            bump_ascii(2);
            substitution = true;
            break;
        }
        const char32_t c = take();
        if (c == '\\') {
            JS_TRY(read_template_escape(start, cooked));
        } else if (c == '\r') {
            if (byte_at(0) == '\n') bump_ascii();
            cooked.push_back('\n');
        } else {
            append_code_point(cooked, c);
        }
    }
    std::string raw;
    raw.reserve(content_end - content_start);
    for (std::size_t at = content_start; at < content_end;) {
        const auto byte = static_cast<unsigned char>(m_source[at]);
        if (byte == '\r') {
            at += at + 1 < content_end && m_source[at + 1] == '\n' ? 2 : 1;
            raw.push_back('\n');
        } else if (byte < 0x80) {
            raw.push_back(static_cast<char>(byte));
            ++at;
        } else {
            char32_t c;
            at += decode_utf8_at(m_source, at, c);
            append_code_point(raw, c);
        }
    }
    if (continuation) {
        tag = substitution ? TokenTag::TemplateMiddle : TokenTag::TemplateTail;
    } else {
        tag = substitution ? TokenTag::TemplateHead : TokenTag::NoSubstitutionTemplate;
    }
    return TokenKind::make_template(tag, std::move(cooked), std::move(raw));
}

// After a backslash in a template: read_escape, except that an escape the
// template grammar refuses is noted for the token (the first one only) and
// the part read on, from the character the escape stopped before; the
// cooked text is then not the part's. At the end of the input the error
// stands: no template can end there.
JsExpected<void> Lexer::read_template_escape(std::size_t part_start, std::string& cooked) {
    const bool legacy_before = m_legacy_octal;
    m_legacy_octal = false;
    JsExpected<void> read = read_escape(part_start, cooked);
    const bool legacy = m_legacy_octal;
    m_legacy_octal = legacy_before || legacy;
    if (read) {
        if (legacy && m_template_escape == TemplateEscape::Valid) m_template_escape = TemplateEscape::Legacy;
        return {};
    }
    if (at_end()) return read;
    const EngineError::Syntax* syntax = read.error().syntax_if();
    if (!syntax) return read;
    TemplateEscape kind;
    if (syntax->message == k_invalid_hex_digit) {
        kind = TemplateEscape::BadHexDigit;
    } else if (syntax->message == k_invalid_unicode_escape) {
        kind = TemplateEscape::BadUnicodeEscape;
    } else if (syntax->message == k_unicode_escape_out_of_range) {
        kind = TemplateEscape::UnicodeOutOfRange;
    } else {
        return read;
    }
    // A legacy escape before it does not make it the first refused one
    // for an untagged template, which reads that one as a string would.
    if (m_template_escape == TemplateEscape::Valid || m_template_escape == TemplateEscape::Legacy) {
        m_template_escape = kind;
        m_escape_error_end = syntax->span.end;
    }
    return {};
}

std::optional<EngineError> untagged_template_error(const Token& token) {
    std::string_view message;
    switch (token.template_escape) {
    case TemplateEscape::Valid:
    case TemplateEscape::Legacy: return std::nullopt;
    case TemplateEscape::BadHexDigit: message = k_invalid_hex_digit; break;
    case TemplateEscape::BadUnicodeEscape: message = k_invalid_unicode_escape; break;
    case TemplateEscape::UnicodeOutOfRange: message = k_unicode_escape_out_of_range; break;
    }
    return lex_error_at(token.span.start, token.escape_error_end, message);
}

// After a backslash in a string or template: appends what the escape stands
// for. Error spans start at the literal's start.
JsExpected<void> Lexer::read_escape(std::size_t literal_start, std::string& cooked) {
    if (at_end()) return fail(literal_start, m_cp, "unterminated escape");
    const char32_t c = take();
    switch (c) {
    case '\n':
    case 0x2028:
    case 0x2029:
        return {};  // line continuation
    case '\r':
        if (byte_at(0) == '\n') bump_ascii();
        return {};
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        if (c == '0' && !is_decimal_digit(byte_at(0))) {
            cooked.push_back('\0');
            return {};
        }
        // Legacy octal: up to three digits from 0-3, up to two from 4-7.
        m_legacy_octal = true;
        unsigned value = c - '0';
        const int more = c <= '3' ? 2 : 1;
        for (int i = 0; i < more && is_octal_digit(byte_at(0)); ++i) {
            value = value * 8 + (byte_at(0) - '0');
            bump_ascii();
        }
        append_code_point(cooked, value);
        return {};
    }
    case '8':
    case '9':
        m_legacy_octal = true;
        cooked.push_back(static_cast<char>(c));
        return {};
    case 'b': cooked.push_back('\b'); return {};
    case 'f': cooked.push_back('\f'); return {};
    case 'n': cooked.push_back('\n'); return {};
    case 'r': cooked.push_back('\r'); return {};
    case 't': cooked.push_back('\t'); return {};
    case 'v': cooked.push_back('\v'); return {};
    case 'x': {
        const unsigned high = JS_TRY(read_hex_digit(literal_start));
        const unsigned low = JS_TRY(read_hex_digit(literal_start));
        append_code_point(cooked, high * 16 + low);
        return {};
    }
    case 'u': {
        const char32_t value = JS_TRY(read_unicode_escape(literal_start));
        if (!is_surrogate(value)) {
            append_code_point(cooked, value);
            return {};
        }
        // Strings hold no surrogates: a high surrogate escape directly
        // followed by a low surrogate escape is one code point; any other
        // surrogate is U+FFFD and consumes only its own escape.
        if (is_high_surrogate(value) && byte_at(0) == '\\' && byte_at(1) == 'u') {
            const std::size_t resume = m_pos;
            const std::size_t resume_cp = m_cp;
            bump_ascii(2);
            const JsExpected<char32_t> low = read_unicode_escape(literal_start);
            if (low && is_low_surrogate(*low)) {
                append_code_point(cooked, 0x10000 + ((value - 0xD800) << 10) + (*low - 0xDC00));
                return {};
            }
            m_pos = resume;
            m_cp = resume_cp;
        }
        append_code_point(cooked, k_replacement);
        return {};
    }
    default:
        append_code_point(cooked, c);
        return {};
    }
}

// After `\u`: `{` hex digits `}` (at most 0x10FFFF), or exactly four hex
// digits. Error spans start at the start of the literal or name.
JsExpected<char32_t> Lexer::read_unicode_escape(std::size_t literal_start) {
    if (byte_at(0) != '{') {
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value * 16 + JS_TRY(read_hex_digit(literal_start));
        return value;
    }
    bump_ascii();  // '{'
    char32_t value = 0;
    bool any_digit = false;
    for (;;) {
        const unsigned char c = byte_at(0);
        if (c == '}' && any_digit) {
            bump_ascii();
            return value;
        }
        const int digit = hex_value(c);
        if (digit < 0) return fail(literal_start, m_cp, k_invalid_unicode_escape);
        value = value * 16 + static_cast<char32_t>(digit);
        if (value > 0x10FFFF) return fail(literal_start, m_cp, k_unicode_escape_out_of_range);
        any_digit = true;
        bump_ascii();
    }
}

JsExpected<unsigned> Lexer::read_hex_digit(std::size_t literal_start) {
    if (at_end()) return fail(literal_start, m_cp, "unterminated hex escape");
    const int digit = hex_value(byte_at(0));
    if (digit < 0) return fail(literal_start, m_cp + 1, k_invalid_hex_digit);
    bump_ascii();
    return static_cast<unsigned>(digit);
}

}  // namespace js
