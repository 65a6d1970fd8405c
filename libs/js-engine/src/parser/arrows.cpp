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

#include <string>
#include <unordered_set>
#include <vector>

#include "parser/early_errors.hpp"
#include "parser/lookahead_scanner.hpp"
#include "parser/parser.hpp"

namespace js {

namespace {

// Scans from just after the `(` at offset `open` (the lexer copy is
// positioned there) and answers whether `=>` follows its matching `)`.
JsExpected<bool> scan_parenthesised_head(Parser& parser, const Lexer& lexer, std::uint32_t open) {
    if (const auto known = parser.arrow_heads.find(open); known != parser.arrow_heads.end()) return known->second;

    LookaheadScanner scanner(lexer);
    std::vector<std::uint32_t> open_parens{open};
    std::optional<std::uint32_t> just_closed;  // settled by the next token
    while (true) {
        const Token next = JS_TRY(scanner.next());
        if (just_closed) {
            parser.arrow_heads.emplace(*just_closed, next.kind.is(TokenTag::Arrow));
            just_closed.reset();
            if (open_parens.empty()) return parser.arrow_heads.at(open);
        }
        if (next.kind.is(TokenTag::Eof)) {
            for (std::uint32_t start : open_parens) parser.arrow_heads.emplace(start, false);
            return false;
        }
        if (next.kind.is(TokenTag::LParen)) {
            open_parens.push_back(next.span.start);
        } else if (next.kind.is(TokenTag::RParen)) {
            just_closed = open_parens.back();
            open_parens.pop_back();
        }
    }
}

bool is_simple_parameter_list(const std::vector<Param>& params) {
    for (const Param& param : params) {
        if (param.is_rest || param.default_value || !param.pattern->is<PatternIdentifier>()) return false;
    }
    return true;
}

bool has_duplicate_parameter(const std::vector<Param>& params) {
    std::vector<std::string_view> names;
    for (const Param& param : params) collect_bound_names(*param.pattern, names);
    std::unordered_set<std::string_view> seen;
    for (std::string_view name : names) {
        if (!seen.insert(name).second) return true;
    }
    return false;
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

}  // namespace

JsExpected<std::optional<Expr>> Parser::parse_arrow_or_assignment() {
    if (at(TokenTag::Identifier)) {
        Lexer copy = lexer;
        const Token next = JS_TRY(copy.next_token());
        if (!next.kind.is(TokenTag::Arrow)) return std::nullopt;
        return JS_TRY(parse_arrow_single_param(token.span, false));
    }
    if (at(TokenTag::LParen)) {
        if (!JS_TRY(scan_parenthesised_head(*this, lexer, token.span.start))) return std::nullopt;
        return JS_TRY(parse_arrow_params(token.span, false));
    }
    if (at(Keyword::Async)) {
        Lexer copy = lexer;
        const Token next = JS_TRY(copy.next_token());
        if (next.newline_before) return std::nullopt;
        bool is_arrow = false;
        if (next.kind.is(TokenTag::Identifier)) {
            is_arrow = JS_TRY(copy.next_token()).kind.is(TokenTag::Arrow);
        } else if (next.kind.is(TokenTag::LParen)) {
            is_arrow = JS_TRY(scan_parenthesised_head(*this, copy, next.span.start));
        }
        if (!is_arrow) return std::nullopt;
        const Span start = token.span;
        JS_TRY(advance());
        if (at(TokenTag::LParen)) return JS_TRY(parse_arrow_params(start, true));
        return JS_TRY(parse_arrow_single_param(start, true));
    }
    return std::nullopt;
}

JsExpected<Expr> Parser::parse_arrow_single_param(Span start, bool is_async) {
    std::string name = JS_TRY(parse_binding_identifier("an arrow parameter", true));
    JS_TRY(expect(TokenTag::Arrow, "'=>'"));
    ArrowBody body = JS_TRY(parse_arrow_body(is_async));
    std::vector<Param> params;
    params.push_back(Param{PatternIdentifier{std::move(name)}, nullptr, false});
    return make_arrow(merge_spans(start, token.span), std::move(params), std::move(body), is_async);
}

JsExpected<Expr> Parser::parse_arrow_params(Span start, bool is_async) {
    std::vector<Param> params;
    if (is_async) {
        ContextSave saved(*this);
        in_generator = false;
        in_async = true;
        params = JS_TRY(parse_formal_parameters());
    } else {
        params = JS_TRY(parse_formal_parameters());
    }
    for (const Param& param : params) {
        std::optional<std::string_view> found = find_yield_or_await_pattern(*param.pattern);
        if (!found && param.default_value) found = find_yield_or_await_expr(*param.default_value);
        if (found) return error_here("arrow parameters may not contain " + std::string(*found));
    }
    JS_TRY(expect(TokenTag::Arrow, "'=>' after arrow parameters"));
    ArrowBody body = JS_TRY(parse_arrow_body(is_async));
    const bool simple = is_simple_parameter_list(params);
    if (has_duplicate_parameter(params)) return error_here("duplicate parameter name is not allowed here");
    if (!simple && body.has_use_strict)
        return error_here("'use strict' is not allowed in a function with a non-simple parameter list");
    return make_arrow(merge_spans(start, token.span), std::move(params), std::move(body), is_async);
}

JsExpected<ArrowBody> Parser::parse_arrow_body(bool is_async) {
    ContextSave saved(*this);
    // `x => x => x => ...` recurses through bodies that no operator
    // counts, so each body takes a level itself.
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    in_generator = false;
    in_async = is_async;
    strict = strict || in_class;
    if (at(TokenTag::LBrace)) {
        ++block_depth;  // a function body: `using` may stand at its top level
        FunctionBody body = JS_TRY(parse_function_body());
        return ArrowBody{std::move(body.statements), strict, body.has_use_strict};
    }
    Expr value = JS_TRY(parse_assignment());
    const Span span = value.span();
    std::vector<Stmt> statements;
    statements.push_back(StmtReturn{std::move(value), span});
    return ArrowBody{std::move(statements), strict, false};
}

}  // namespace js
