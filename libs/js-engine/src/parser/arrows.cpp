// Arrow functions: the decision whether an assignment expression starts one,
// and the parsing of arrow parameters and bodies, plain and async.
//
// The decision reads ahead on a copy of the lexer and never re-parses: the
// parser is untouched until the answer is yes, and the arrow is then parsed
// from its first token. For `(` it scans to the matching `)` and looks for
// `=>` after it. Each scan records its verdict for every parenthesis it
// closes (and, at the end of the input, for every one left open), so a
// source of nested parentheses is scanned once in all, not once per level.
// Templates are read whole (LookaheadScanner), so no text inside one
// disturbs the count.
//
// Beyond the rules for every parameter list, an arrow's parameters may not
// repeat a name nor hold a `yield` or `await` expression, async or not:
// such a parameter would be evaluated in the arrow's own call, where
// neither operator can suspend anything.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "parser/early_errors.hpp"
#include "parser/lookahead_scanner.hpp"
#include "parser/parameter_rules.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

// The verdict recorded for the `(` at `open`, if a scan has reached it.
// Drops the verdicts of parentheses before the current token first (half
// the list at a time, so the dropping is linear overall).
std::optional<bool> known_arrow_head(Parser& parser, std::uint32_t open) {
    auto& heads = parser.arrow_heads;
    const auto by_offset = [](const ArrowHead& head, std::uint32_t offset) { return head.open < offset; };
    const auto behind = std::lower_bound(heads.begin(), heads.end(), parser.token.span.start, by_offset);
    if (static_cast<std::size_t>(behind - heads.begin()) * 2 > heads.size()) heads.erase(heads.begin(), behind);
    const auto found = std::lower_bound(heads.begin(), heads.end(), open, by_offset);
    if (found == heads.end() || found->open != open) return std::nullopt;
    return found->is_arrow;
}

// Scans from just after the `(` at offset `open` (the lexer copy is
// positioned there) and answers whether `=>` follows its matching `)`.
JsExpected<bool> scan_parenthesised_head(Parser& parser, const Lexer& lexer, std::uint32_t open) {
    if (const std::optional<bool> known = known_arrow_head(parser, open)) return *known;

    // Each `(` takes its place in the list when the scan meets it, so the
    // list stays ordered by offset; its verdict is filled in when the token
    // after its `)` is known. The places follow the earlier ones unless the
    // scan read a stretch differently from the parse (a `/` after a word
    // the parse took as a name), which a merge then puts right.
    auto& heads = parser.arrow_heads;
    const std::size_t first_new = heads.size();
    const auto settle = [&](bool is_arrow) {
        const auto added = heads.begin() + static_cast<std::ptrdiff_t>(first_new);
        const auto by_offset = [](const ArrowHead& a, const ArrowHead& b) { return a.open < b.open; };
        if (added != heads.begin() && added != heads.end() && !by_offset(*(added - 1), *added))
            std::inplace_merge(heads.begin(), added, heads.end(), by_offset);
        return is_arrow;
    };
    LookaheadScanner scanner(lexer);
    heads.push_back(ArrowHead{open, false});
    std::vector<std::size_t> open_parens{heads.size() - 1};  // places of the unclosed `(`
    std::optional<std::size_t> just_closed;                   // settled by the next token
    while (true) {
        const Token next = JS_TRY(scanner.next());
        if (just_closed) {
            const bool is_arrow = next.kind.is(TokenTag::Arrow);
            heads[*just_closed].is_arrow = is_arrow;
            just_closed.reset();
            if (open_parens.empty()) return settle(is_arrow);
        }
        // At the end of the input every `(` still open keeps its `false`.
        if (next.kind.is(TokenTag::Eof)) return settle(false);
        if (next.kind.is(TokenTag::LParen)) {
            heads.push_back(ArrowHead{next.span.start, false});
            open_parens.push_back(heads.size() - 1);
        } else if (next.kind.is(TokenTag::RParen)) {
            just_closed = open_parens.back();
            open_parens.pop_back();
        }
    }
}

Expr make_arrow(Span span, std::vector<Param> params, ArrowBody body, bool is_async) {
    return ExprFunction{.name = std::nullopt,
                        .params = std::move(params),
                        .body = std::move(body.statements),
                        .form = FunctionForm::Arrow,
                        .is_generator = false,
                        .is_async = is_async,
                        .is_strict = body.strict,
                        .span = span};
}

// What the tokens ahead start, decided on lexer copies.
enum class ArrowStart : std::uint8_t { None, Single, Parenthesised, AsyncSingle, AsyncParenthesised };

// Whether a token may stand as a single unparenthesised arrow parameter:
// any token that names a binding in the current context. Words that are
// keywords only in some contexts (`of`, `get`, `target`, `async`, `await`
// outside async code, ...) name parameters like identifiers; the words
// reserved in strict code count too, so that strict code refuses them with
// the parameter rule's own message instead of a stray "expected ';'". `yield`
// and `let` count where they are identifier references, so the parameter
// rule names them. `async_head`: the parameter of `async x => ...`, where
// `await` is an operator.
bool may_be_single_parameter(const Parser& parser, const TokenKind& kind, bool async_head) {
    if (kind.is(TokenTag::Identifier)) return true;
    if (!kind.is(TokenTag::Keyword)) return false;
    const Keyword keyword = kind.keyword();
    if (keyword >= Keyword::Static && keyword < Keyword::None) return true;
    if (keyword == Keyword::Await) return async_head || !parser.in_async;
    if (keyword == Keyword::Yield) return !parser.in_generator && !parser.is_strict_code();
    if (keyword == Keyword::Let) return !parser.is_strict_code();
    return false;
}

[[gnu::noinline]] JsExpected<ArrowStart> classify_arrow_start(Parser& parser) {
    if (parser.at(TokenTag::LParen)) {
        const bool is_arrow = JS_TRY(scan_parenthesised_head(parser, parser.lexer, parser.token.span.start));
        return is_arrow ? ArrowStart::Parenthesised : ArrowStart::None;
    }
    if (!may_be_single_parameter(parser, parser.token.kind, false)) return ArrowStart::None;
    // A name followed at once by a punctuator other than `=` is no arrow's
    // parameter; `async (` may still start an arrow.
    if (const char ahead = parser.lexer.plain_punctuator_ahead();
        ahead != '\0' && ahead != '=' && !parser.at(Keyword::Async))
        return ArrowStart::None;
    // The word is a name here, so a `/` after it divides (`await / 2`
    // outside async code), as the parser will tell the lexer.
    Lexer copy = parser.lexer;
    copy.last_token_is_operand();
    const Token next = JS_TRY(copy.next_token());
    // `async => ...` names its parameter `async`.
    if (next.kind.is(TokenTag::Arrow)) return ArrowStart::Single;
    if (!parser.at(Keyword::Async) || next.newline_before) return ArrowStart::None;
    if (may_be_single_parameter(parser, next.kind, true)) {
        copy.last_token_is_operand();
        return JS_TRY(copy.next_token()).kind.is(TokenTag::Arrow) ? ArrowStart::AsyncSingle : ArrowStart::None;
    }
    if (next.kind.is(TokenTag::LParen) && JS_TRY(scan_parenthesised_head(parser, copy, next.span.start)))
        return ArrowStart::AsyncParenthesised;
    return ArrowStart::None;
}

// The parameter of an async arrow is read with `await` as an operator, so
// `async await => 0` is refused like `async (await) => 0`.
[[gnu::noinline]] JsExpected<Param> parse_single_parameter(Parser& parser, bool is_async) {
    std::string name;
    {
        ContextSave saved(parser);
        if (is_async) parser.in_async = true;
        name = JS_TRY(parser.parse_binding_identifier("an arrow parameter", true));
    }
    JS_TRY(parser.expect(TokenTag::Arrow, "'=>'"));
    return Param{PatternIdentifier{std::move(name)}, nullptr, false};
}

// The parameter list up to and including `=>`. An async arrow's list is
// read with `await` as an operator and `yield` as none.
[[gnu::noinline]] JsExpected<std::vector<Param>> parse_arrow_parameter_list(Parser& parser, bool is_async) {
    std::vector<Param> params;
    {
        ContextSave saved(parser);
        if (is_async) {
            parser.in_generator = false;
            parser.in_async = true;
        }
        params = JS_TRY(parser.parse_formal_parameters());
    }
    if (auto found = find_yield_or_await_in_params(params))
        return parser.error_here("arrow parameters may not contain " + std::string(*found));
    JS_TRY(parser.expect(TokenTag::Arrow, "'=>' after arrow parameters"));
    return params;
}

[[gnu::noinline]] JsExpected<void> check_arrow_parameters(const Parser& parser, const std::vector<Param>& params,
                                                          bool has_use_strict) {
    if (has_duplicate_parameter(params)) return parser.error_here("duplicate parameter name is not allowed here");
    if (has_use_strict && !is_simple_parameter_list(params))
        return parser.error_here("'use strict' is not allowed in a function with a non-simple parameter list");
    if (has_use_strict) {
        if (auto message = strict_parameter_name_error(params)) return parser.error_here(*message);
    }
    return {};
}

[[gnu::noinline]] JsExpected<ArrowBody> parse_arrow_block_body(Parser& parser) {
    ++parser.block_depth;  // a function body: `using` may stand at its top level
    FunctionBody body = JS_TRY(parser.parse_function_body());
    return ArrowBody{std::move(body.statements), parser.strict, body.has_use_strict};
}

[[gnu::noinline]] JsExpected<ArrowBody> parse_arrow_expression_body(Parser& parser) {
    Expr value = JS_TRY(parser.parse_assignment());
    const Span span = value.span();
    std::vector<Stmt> statements;
    statements.push_back(StmtReturn{std::move(value), span});
    return ArrowBody{std::move(statements), parser.strict, false};
}

// The arrow that classify_arrow_start found (never None), from its first
// token.
[[gnu::noinline]] JsExpected<Expr> parse_arrow_from(Parser& parser, ArrowStart arrow) {
    const Span start = parser.token.span;
    if (arrow == ArrowStart::Single) return parser.parse_arrow_single_param(start, false);
    if (arrow == ArrowStart::Parenthesised) return parser.parse_arrow_params(start, false);
    JS_TRY(parser.skip());  // `async`
    if (arrow == ArrowStart::AsyncSingle) return parser.parse_arrow_single_param(start, true);
    return parser.parse_arrow_params(start, true);
}

}  // namespace

JsExpected<std::optional<Expr>> Parser::parse_arrow_or_assignment() {
    JsExpected<ArrowStart> arrow = classify_arrow_start(*this);
    if (!arrow) return std::unexpected(std::move(arrow).error());
    if (*arrow == ArrowStart::None) return std::nullopt;
    // Parameter defaults may hold arrows whose defaults hold arrows
    // (`(a = (a = ...) => 0) => 0`), a cycle through the parameter list that
    // no operator counts: each arrow takes a level for its whole extent.
    JsExpected<NestingGuard> depth = nest(k_expression_nesting_message);
    if (!depth) return std::unexpected(std::move(depth).error());
    JsExpected<Expr> parsed = parse_arrow_from(*this, *arrow);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    return std::move(*parsed);
}

JsExpected<Expr> Parser::parse_arrow_single_param(Span start, bool is_async) {
    JsExpected<Param> param = parse_single_parameter(*this, is_async);
    if (!param) return std::unexpected(std::move(param).error());
    JsExpected<ArrowBody> body = parse_arrow_body(is_async);
    if (!body) return std::unexpected(std::move(body).error());
    std::vector<Param> params;
    params.push_back(std::move(*param));
    // One plain name: only the body's own directive can refuse it.
    if (body->has_use_strict) {
        if (auto message = strict_parameter_name_error(params)) return error_here(*message);
    }
    return make_arrow(merge_spans(start, token.span), std::move(params), std::move(*body), is_async);
}

JsExpected<Expr> Parser::parse_arrow_params(Span start, bool is_async) {
    JsExpected<std::vector<Param>> params = parse_arrow_parameter_list(*this, is_async);
    if (!params) return std::unexpected(std::move(params).error());
    JsExpected<ArrowBody> body = parse_arrow_body(is_async);
    if (!body) return std::unexpected(std::move(body).error());
    JS_TRY(check_arrow_parameters(*this, *params, body->has_use_strict));
    return make_arrow(merge_spans(start, token.span), std::move(*params), std::move(*body), is_async);
}

JsExpected<ArrowBody> Parser::parse_arrow_body(bool is_async) {
    ContextSave saved(*this);
    // `x => x => x => ...` recurses through bodies that no operator
    // counts, so each body takes a level itself.
    JsExpected<NestingGuard> depth = nest(k_expression_nesting_message);
    if (!depth) return std::unexpected(std::move(depth).error());
    in_generator = false;
    in_async = is_async;
    strict = strict || in_class;
    if (at(TokenTag::LBrace)) return parse_arrow_block_body(*this);
    return parse_arrow_expression_body(*this);
}

}  // namespace js
