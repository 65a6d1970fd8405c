#pragma once
// Tokens: what the lexer hands the parser, one at a time.
//
// Token tags and keywords each come from one X-macro, which fixes their
// numbers (the parser's operator sets and the lexer's division-or-regexp
// rule are written in them), their texts and their counts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "js/span.hpp"

namespace js {

// X(Name, punctuator text); the first eleven carry a payload, the rest none.
#define VARN_JS_TOKEN_TAGS(X)                                                                                   \
    X(Identifier, "") X(PrivateName, "") X(Keyword, "") X(Number, "") X(BigInt, "") X(String, "") X(RegExp, "") \
    X(NoSubstitutionTemplate, "") X(TemplateHead, "") X(TemplateMiddle, "") X(TemplateTail, "")                 \
    X(LBrace, "{") X(RBrace, "}") X(LParen, "(") X(RParen, ")") X(LBracket, "[") X(RBracket, "]") X(Dot, ".")   \
    X(Ellipsis, "...") X(Semicolon, ";") X(Comma, ",") X(Question, "?") X(QuestionDot, "?.")                     \
    X(Nullish, "?\?") X(Colon, ":") X(Arrow, "=>") X(Lt, "<") X(Gt, ">") X(LtEq, "<=") X(GtEq, ">=")            \
    X(EqEq, "==") X(NotEq, "!=") X(EqEqEq, "===") X(NotEqEq, "!==") X(Plus, "+") X(Minus, "-") X(Star, "*")     \
    X(Slash, "/") X(Percent, "%") X(StarStar, "**") X(PlusPlus, "++") X(MinusMinus, "--") X(Shl, "<<")          \
    X(Shr, ">>") X(UShr, ">>>") X(Amp, "&") X(Pipe, "|") X(Caret, "^") X(Bang, "!") X(Tilde, "~")               \
    X(AmpAmp, "&&") X(PipePipe, "||") X(Assign, "=") X(PlusAssign, "+=") X(MinusAssign, "-=")                   \
    X(StarAssign, "*=") X(SlashAssign, "/=") X(PercentAssign, "%=") X(StarStarAssign, "**=")                    \
    X(ShlAssign, "<<=") X(ShrAssign, ">>=") X(UShrAssign, ">>>=") X(AmpAssign, "&=") X(PipeAssign, "|=")        \
    X(CaretAssign, "^=") X(AmpAmpAssign, "&&=") X(PipePipeAssign, "||=") X(NullishAssign, "?\?=") X(Eof, "")

enum class TokenTag : std::uint8_t {
#define VARN_JS_TOKEN_TAG_ENUM(name, text) name,
    VARN_JS_TOKEN_TAGS(VARN_JS_TOKEN_TAG_ENUM)
#undef VARN_JS_TOKEN_TAG_ENUM
};

inline constexpr std::array k_token_tag_names = {
#define VARN_JS_TOKEN_TAG_NAME(name, text) std::string_view(#name),
    VARN_JS_TOKEN_TAGS(VARN_JS_TOKEN_TAG_NAME)
#undef VARN_JS_TOKEN_TAG_NAME
};
inline constexpr std::size_t k_token_tag_count = k_token_tag_names.size();

// The source text of each punctuator; empty for the other tags.
inline constexpr std::array k_punctuator_texts = {
#define VARN_JS_TOKEN_TAG_TEXT(name, text) std::string_view(text),
    VARN_JS_TOKEN_TAGS(VARN_JS_TOKEN_TAG_TEXT)
#undef VARN_JS_TOKEN_TAG_TEXT
};

constexpr std::string_view token_tag_name(TokenTag tag) { return k_token_tag_names[static_cast<std::size_t>(tag)]; }
constexpr std::string_view punctuator_text(TokenTag tag) {
    return k_punctuator_texts[static_cast<std::size_t>(tag)];
}
constexpr bool is_punctuator(TokenTag tag) { return !punctuator_text(tag).empty(); }

// X(Name, text). The number of a keyword is its position. Classes by number:
// 0 (`await`) reserved only where `await` is an operator; 1 to 38 always
// reserved; 39 to 45 reserved in strict code; 46 to 53 contextual, never
// reserved.
#define VARN_JS_KEYWORDS(X)                                                                                    \
    X(Await, "await") X(Break, "break") X(Case, "case") X(Catch, "catch") X(Class, "class") X(Const, "const")   \
    X(Continue, "continue") X(Debugger, "debugger") X(Default, "default") X(Delete, "delete") X(Do, "do")      \
    X(Else, "else") X(Enum, "enum") X(Export, "export") X(Extends, "extends") X(False, "false")                 \
    X(Finally, "finally") X(For, "for") X(Function, "function") X(If, "if") X(Import, "import") X(In, "in")    \
    X(Instanceof, "instanceof") X(New, "new") X(Null, "null") X(Return, "return") X(Super, "super")            \
    X(Switch, "switch") X(This, "this") X(Throw, "throw") X(True, "true") X(Try, "try") X(Typeof, "typeof")     \
    X(Var, "var") X(Void, "void") X(While, "while") X(With, "with") X(Yield, "yield") X(Let, "let")            \
    X(Static, "static") X(Implements, "implements") X(Interface, "interface") X(Package, "package")            \
    X(Private, "private") X(Protected, "protected") X(Public, "public") X(As, "as") X(Async, "async")          \
    X(From, "from") X(Get, "get") X(Of, "of") X(Set, "set") X(Target, "target") X(Using, "using")

enum class Keyword : std::uint8_t {
#define VARN_JS_KEYWORD_ENUM(name, text) name,
    VARN_JS_KEYWORDS(VARN_JS_KEYWORD_ENUM)
#undef VARN_JS_KEYWORD_ENUM
    None,  // not a keyword (number 54)
};

inline constexpr std::array k_keyword_texts = {
#define VARN_JS_KEYWORD_TEXT(name, text) std::string_view(text),
    VARN_JS_KEYWORDS(VARN_JS_KEYWORD_TEXT)
#undef VARN_JS_KEYWORD_TEXT
};
inline constexpr std::size_t k_keyword_count = k_keyword_texts.size();
static_assert(static_cast<std::size_t>(Keyword::None) == k_keyword_count);

// The keyword spelled exactly (byte for byte) by `text`, else Keyword::None.
Keyword keyword_lookup(std::string_view text) noexcept;

// The text of a keyword; `keyword` is never Keyword::None.
constexpr std::string_view keyword_text(Keyword keyword) {
    return k_keyword_texts[static_cast<std::size_t>(keyword)];
}
inline std::string keyword_to_string(Keyword keyword) { return std::string(keyword_text(keyword)); }

// What a token is, with its payload. Implicit from a TokenTag (punctuators,
// Eof) and from a Keyword, so the parser can write `eat(TokenTag::LParen)` or
// `expect(Keyword::In, "'in'")`.
//
// Payload texts are views: into the source text when the token spells its
// text as written (a name without escapes, a string without escapes, a
// regular expression), else into the token's own storage (cooked escapes,
// repaired invalid UTF-8, normalised line ends). So a token costs no heap
// allocation unless its text differs from the source. A view into the
// source is valid while the source is; copies and moves of the token keep
// every view valid.
class TokenKind {
public:
    TokenKind() = default;
    TokenKind(TokenTag tag) : m_tag(tag) {}
    TokenKind(Keyword keyword) : m_tag(TokenTag::Keyword), m_keyword(keyword) {}

    TokenKind(const TokenKind& other)
        : m_tag(other.m_tag),
          m_keyword(other.m_keyword),
          m_number(other.m_number),
          m_text(other.m_text),
          m_second(other.m_second),
          m_storage(other.m_storage ? std::make_unique<std::string>(*other.m_storage) : nullptr) {}
    TokenKind(TokenKind&&) noexcept = default;
    TokenKind& operator=(const TokenKind& other) {
        if (this != &other) *this = TokenKind(other);
        return *this;
    }
    TokenKind& operator=(TokenKind&&) noexcept = default;
    ~TokenKind() = default;

    // Tokens that own their texts.
    static TokenKind make_identifier(std::string name) { return owning(TokenTag::Identifier, std::move(name)); }
    static TokenKind make_private_name(std::string name) { return owning(TokenTag::PrivateName, std::move(name)); }
    static TokenKind make_number(double value) {
        TokenKind kind(TokenTag::Number);
        kind.m_number = value;
        return kind;
    }
    // `digits`: decimal digits as written, or "0b"/"0o"/"0x" and the digits.
    static TokenKind make_big_int(std::string digits) { return owning(TokenTag::BigInt, std::move(digits)); }
    static TokenKind make_string(std::string cooked) { return owning(TokenTag::String, std::move(cooked)); }
    static TokenKind make_regexp(std::string pattern, std::string flags) {
        return owning(TokenTag::RegExp, std::move(pattern), std::move(flags));
    }
    // `tag` is one of the four template tags.
    static TokenKind make_template(TokenTag tag, std::string cooked, std::string raw) {
        return owning(tag, std::move(cooked), std::move(raw));
    }

    // Tokens whose texts are views that outlive them (slices of the source).
    static TokenKind viewing(TokenTag tag, std::string_view text, std::string_view second = {}) {
        TokenKind kind(tag);
        kind.m_text = TextRef::view(text);
        kind.m_second = TextRef::view(second);
        return kind;
    }
    // A first text of its own and a second that is a view.
    static TokenKind owning_first(TokenTag tag, std::string text, std::string_view second) {
        TokenKind kind = owning(tag, std::move(text));
        kind.m_second = TextRef::view(second);
        return kind;
    }

    TokenTag tag() const noexcept { return m_tag; }
    bool is(TokenTag tag) const noexcept { return m_tag == tag; }
    bool is(Keyword keyword) const noexcept { return m_tag == TokenTag::Keyword && m_keyword == keyword; }

    // Keyword: its number.
    Keyword keyword() const noexcept { return m_keyword; }
    // Number: its value.
    double number() const noexcept { return m_number; }
    // Identifier and PrivateName: the name (no `#`). BigInt: the digits.
    // String: the cooked value. RegExp: the pattern. Templates: the cooked
    // text.
    std::string_view text() const noexcept { return resolve(m_text); }
    // Templates: the raw text.
    std::string_view raw() const noexcept { return resolve(m_second); }
    // RegExp: the flags, unchecked.
    std::string_view flags() const noexcept { return resolve(m_second); }

    // Token equality: same tag and same payload (texts byte for byte, numbers
    // by IEEE comparison, keywords by number).
    friend bool operator==(const TokenKind& a, const TokenKind& b) noexcept;

private:
    // A text: a view (`data` set) or, with `data` null, the slice
    // [offset, offset + size) of *m_storage, kept as an offset so that
    // moving the token moves nothing out from under it.
    struct TextRef {
        const char* data = nullptr;
        std::uint32_t offset = 0;
        std::uint32_t size = 0;

        static TextRef view(std::string_view text) noexcept {
            // A view of nothing needs no address; "" keeps it a view.
            return TextRef{text.empty() ? "" : text.data(), 0, static_cast<std::uint32_t>(text.size())};
        }
    };

    // Both texts in one string of their own, behind a pointer: a token that
    // owns nothing (nearly all) stays small and moves as plain bytes.
    static TokenKind owning(TokenTag tag, std::string text, std::string second = {}) {
        TokenKind kind(tag);
        kind.m_text = TextRef{nullptr, 0, static_cast<std::uint32_t>(text.size())};
        kind.m_second = TextRef{nullptr, static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(second.size())};
        text += second;
        kind.m_storage = std::make_unique<std::string>(std::move(text));
        return kind;
    }

    std::string_view resolve(const TextRef& ref) const noexcept {
        if (ref.data != nullptr) return std::string_view(ref.data, ref.size);
        if (!m_storage) return {};
        return std::string_view(*m_storage).substr(ref.offset, ref.size);
    }

    TokenTag m_tag = TokenTag::Eof;
    Keyword m_keyword = Keyword::None;
    double m_number = 0;
    TextRef m_text;
    TextRef m_second;
    std::unique_ptr<std::string> m_storage;
};

// What a template part holds that a template may not: an escape sequence
// outside the template grammar. A tagged template takes such a part with no
// cooked text; an untagged one reads a legacy escape as a string literal
// does and refuses a malformed one with the error it names.
enum class TemplateEscape : std::uint8_t {
    Valid,
    // `\1` .. `\9`, or `\0` before a decimal digit.
    Legacy,
    // `\x` without two hex digits, or `\u` without four.
    BadHexDigit,
    // `\u{` not closed by `}` after hex digits.
    BadUnicodeEscape,
    // `\u{...}` above 10FFFF.
    UnicodeOutOfRange,
};

struct Token {
    Span span;  // code points, end exclusive
    TokenKind kind;
    // A line terminator (counting those inside block comments) stands
    // between the previous token and this one.
    bool newline_before = false;
    // A Number written `0` + digit (`017`, `08`), or a String or template
    // head holding a legacy escape (`\1` .. `\9`, `\0` before a digit). The
    // parser refuses these in strict code.
    bool legacy_octal = false;
    // Template parts: the first escape the template grammar refuses, and
    // where the error it stands for ends (it starts where the part does).
    TemplateEscape template_escape = TemplateEscape::Valid;
    std::uint32_t escape_error_end = 0;

    // Kind and payload only; spans and flags are not compared.
    static bool eq(const TokenKind& a, const TokenKind& b) noexcept { return a == b; }
};

}  // namespace js
