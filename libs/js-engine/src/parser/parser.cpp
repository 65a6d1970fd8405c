// The parser's cursor, its lookaheads on lexer copies, the nesting counter
// and the reserved-word rule for names.

#include "parser/parser.hpp"
#include "base/every_run_code.hpp"

#include <algorithm>
#include <string>

namespace js {

std::unexpected<EngineError> syntax_error_at(std::uint32_t start, std::uint32_t end, std::string_view message) {
    return syntax_failure(std::string(message), Span{start, end});
}

NestingGuard::~NestingGuard() {
    // A guard that has been moved from holds null, so passing one out through a result gives its
    // level back once, when the last holder is dropped.
    if (m_parser != nullptr) --m_parser->nesting_depth;
}

// Copies the values without changing them. nesting_depth is not among them: a NestingGuard gives
// that back.
ContextSave::ContextSave(Parser& parser) noexcept
    : m_parser(parser),
      m_block_depth(parser.block_depth),
      m_in_generator(parser.in_generator),
      m_in_async(parser.in_async),
      m_in_class(parser.in_class),
      m_strict(parser.strict) {}

ContextSave::~ContextSave() {
    m_parser.block_depth = m_block_depth;
    m_parser.in_generator = m_in_generator;
    m_parser.in_async = m_in_async;
    m_parser.in_class = m_in_class;
    m_parser.strict = m_strict;
}

// Each exchange stores the enclosing body's value and installs the new one in a single step;
// LeftToStaticBlock turns the label check off, Checked turns it on.
JumpLabelScope::JumpLabelScope(Parser& parser, JumpLabels jumps)
    : m_parser(parser),
      m_labels(std::exchange(parser.jump_labels, {})),
      m_check(std::exchange(parser.check_jump_labels, jumps == JumpLabels::Checked)) {}

JumpLabelScope::~JumpLabelScope() {
    m_parser.jump_labels = std::move(m_labels);
    m_parser.check_jump_labels = m_check;
}

VARN_EVERY_RUN JsExpected<Parser> Parser::create(std::string_view source) {
    Lexer lexer(source);
    Token first = JS_TRY(lexer.next_token());
    // Aggregate initialisation goes by position: five empty vectors, pattern_steps,
    // pattern_step_limit, then the token and the lexer. A field added to Parser before `lexer`
    // must get its place here too.
    return Parser{{}, {}, {}, {}, {}, 0, ~std::uint64_t{0}, std::move(first), std::move(lexer)};
}

namespace {

bool is_arguments_token(const Token& token) {
    return token.kind.is(TokenTag::Identifier) && token.kind.text() == "arguments";
}

}  // namespace

// The next token is read before anything is recorded, so a lexical error leaves the current token,
// the marks and the count as they were. The count looks at the incoming token but the mark at the
// outgoing one, so note_class_mark() has to run before the exchange.
JsExpected<Token> Parser::advance() {
    Token next = JS_TRY(lexer.next_token());
    if (is_arguments_token(next)) ++arguments_tokens;
    note_class_mark();
    return std::exchange(token, std::move(next));
}

// Keeps the same bookkeeping as advance(); a change to one belongs in both.
JsExpected<void> Parser::skip() {
    JsExpected<Token> next = lexer.next_token();
    if (!next) return std::unexpected(std::move(next.error()));
    if (is_arguments_token(*next)) ++arguments_tokens;
    note_class_mark();
    token = std::move(*next);
    return {};
}

namespace {

// The binary search needs ascending marks. With marks 4 and 20, the span [5, 20) finds 20 and
// answers false, since the end is exclusive; [5, 21) answers true.
bool has_mark_within(const std::vector<std::uint32_t>& marks, Span span) noexcept {
    const auto first = std::lower_bound(marks.begin(), marks.end(), span.start);
    return first != marks.end() && *first < span.end;
}

}  // namespace

bool Parser::has_class_mark_within(Span span) const noexcept { return has_mark_within(class_marks, span); }

bool Parser::has_super_within(Span span) const noexcept { return has_mark_within(super_marks, span); }

JsExpected<bool> Parser::eat(const TokenKind& kind) {
    if (!Token::eq(token.kind, kind)) return false;
    JS_TRY(skip());
    return true;
}

JsExpected<void> Parser::expect(const TokenKind& kind, std::string_view description) {
    if (!Token::eq(token.kind, kind)) {
        std::string message = "expected ";
        message += description;
        return error_here(message);
    }
    return skip();
}

JsExpected<void> Parser::expect_head_end(std::string_view description) {
    // The lexer must be told before expect() reads past the `)`, because that read already decides
    // what a `/` is: in `if (a) /b/.test(c)` it begins a regular expression, not a division.
    if (at(TokenTag::RParen)) lexer.last_token_ends_statement_head();
    return expect(TokenTag::RParen, description);
}

JsExpected<TokenKind> Parser::peek_token() const {
    Lexer copy = lexer;
    Token next = JS_TRY(copy.next_token());
    return std::move(next.kind);
}

// A literal's errors are recorded while it is parsed, after every error
// that starts before it, so they form the tail of the list once it is kept
// ordered by start. Errors are recorded after their own contents (a
// shorthand's initialiser may hold literals of its own), hence the ordered
// insertion, which moves only the entries recorded inside the new one.
void Parser::record_pending_error(std::string_view message, Span span) {
    // upper_bound places an equal start after those already there, keeping the order recorded.
    // With starts 3, 10 and 14, a new error at 8 goes before 10 and moves two entries.
    const auto at =
        std::upper_bound(pending_errors.begin(), pending_errors.end(), span.start,
                         [](std::uint32_t start, const PendingError& error) { return start < error.span.start; });
    pending_errors.insert(at, PendingError{message, span});
}

void Parser::drop_pending_errors_within(Span literal) {
    // Errors starting before the literal cannot lie inside it and are not visited. For a literal
    // [10, 20), an error [12, 14) is dropped, while [22, 24) is kept because it ends past 20.
    const auto first = std::lower_bound(
        pending_errors.begin(), pending_errors.end(), literal.start,
        [](const PendingError& error, std::uint32_t start) { return error.span.start < start; });
    const auto kept = std::remove_if(first, pending_errors.end(),
                                     [&](const PendingError& error) { return error.span.end <= literal.end; });
    pending_errors.erase(kept, pending_errors.end());
}

JsExpected<NestingGuard> Parser::nest(std::string_view message) {
    // Tested before counting, so a refusal leaves no level to give back: at depth 511 the call
    // succeeds and makes it 512, and at 512 it fails.
    if (nesting_depth >= k_max_nesting_depth) return error_here(message);
    ++nesting_depth;
    return NestingGuard(*this);
}

JsExpected<void> Parser::check_identifier_name(std::string_view name) const {
    const Keyword keyword = keyword_lookup(name);
    bool refused = false;
    // These comparisons rest on the order of Keyword's enumerators: moving one across Static or As
    // changes where that word is refused.
    if (keyword == Keyword::None || keyword >= Keyword::As) {
        refused = false;  // contextual words and plain names
    } else if (keyword >= Keyword::Static) {
        refused = is_strict_code();  // reserved in strict code only
    } else if (keyword == Keyword::Await) {
        refused = in_async;
    } else {
        refused = true;  // `yield` and `let` included
    }
    if (!refused) return {};
    std::string message = "'";
    message += name;
    message += "' is a reserved word and may not be used as an identifier here";
    return error_here(message);
}

namespace {

// A token that can be bound as a name after `using` (in a declaration head).
bool is_using_binding_start(const TokenKind& kind) {
    // This only recognises a start: `await` counts even in async code, where
    // check_identifier_name() refuses it as a name.
    if (kind.is(TokenTag::Identifier)) return true;
    if (!kind.is(TokenTag::Keyword)) return false;
    const Keyword keyword = kind.keyword();
    return keyword == Keyword::Await || keyword == Keyword::Yield || keyword >= Keyword::As;
}

}  // namespace

bool Parser::at_async_function() const {
    Lexer copy = lexer;
    const auto next = copy.next_token();
    // A lexical error in the next token answers false here instead of being reported. The line
    // test matters because `async`, a line break and `function f() {}` are two statements.
    return next && !next->newline_before && next->kind.is(Keyword::Function);
}

JsExpected<bool> Parser::at_async_method(bool in_class_body) const {
    Lexer copy = lexer;
    const Token next = JS_TRY(copy.next_token());
    // After a line break `async` is a name of its own, as it is before `(`, `:` or `=`, which
    // reach the default case.
    if (next.newline_before) return false;
    switch (next.kind.tag()) {
    case TokenTag::Identifier:
    case TokenTag::Keyword:
    case TokenTag::Number:
    case TokenTag::String:
    case TokenTag::LBracket:
    case TokenTag::Star:
        return true;
    case TokenTag::PrivateName:
        return in_class_body;
    default:
        return false;
    }
}

bool Parser::at_using_declaration() const {
    Lexer copy = lexer;
    const auto next = copy.next_token();
    // `[` is no binding start, so `using[0]` remains a member access.
    return next && !next->newline_before && is_using_binding_start(next->kind);
}

bool Parser::at_await_using() const {
    Lexer copy = lexer;
    const auto using_token = copy.next_token();
    if (!using_token || using_token->newline_before || !using_token->kind.is(Keyword::Using)) return false;
    // The same copy reads on, so this is the second token after `await`.
    const auto name = copy.next_token();
    return name && !name->newline_before && is_using_binding_start(name->kind);
}

bool Parser::at_accessor_name(bool in_class_body) const {
    if (!at(Keyword::Get) && !at(Keyword::Set)) return false;
    Lexer copy = lexer;
    const auto next = copy.next_token();
    if (!next) return false;
    // No line test here, unlike at_async_method(): `get` and its name may stand on separate lines.
    // `*` is not listed either, so `get` before it is not taken as an accessor.
    switch (next->kind.tag()) {
    case TokenTag::Identifier:
    case TokenTag::Keyword:
    case TokenTag::Number:
    case TokenTag::String:
    case TokenTag::LBracket:
        return true;
    case TokenTag::PrivateName:
        return in_class_body;
    default:
        return false;
    }
}

}  // namespace js
