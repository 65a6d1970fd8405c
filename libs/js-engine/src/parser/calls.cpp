// Left-hand-side expressions: a primary expression or `new`, followed by any
// run of member accesses, calls, tagged templates and optional links. The
// chain is built in a loop, left-nested, so its length costs no native
// depth.

#include "parser/parser.hpp"

namespace js {

namespace {

// A member or call ends with the token that follows it.
Span chain_span(const Expr& base, const Token& after) { return merge_spans(base.span(), after.span); }

}  // namespace

JsExpected<std::string> Parser::parse_member_name() {
    std::string name;
    if (at(TokenTag::Identifier)) {
        name = token.kind.text();
    } else if (at(TokenTag::Keyword)) {
        name = keyword_to_string(token.kind.keyword());
    } else {
        return error_here("expected a property name");
    }
    JS_TRY(advance());
    return name;
}

JsExpected<std::vector<Expr>> Parser::parse_arguments() {
    JS_TRY(expect(TokenTag::LParen, "'(' before arguments"));
    std::vector<Expr> arguments;
    while (!at(TokenTag::RParen)) {
        arguments.push_back(JS_TRY(parse_spread_or_assignment()));
        if (!at(TokenTag::Comma)) break;
        JS_TRY(advance());
    }
    JS_TRY(expect(TokenTag::RParen, "')' after arguments"));
    return arguments;
}

JsExpected<Expr> Parser::parse_call_member() {
    Expr expr = at(Keyword::New) ? JS_TRY(parse_new()) : JS_TRY(parse_primary());
    for (;;) {
        switch (token.kind.tag()) {
        case TokenTag::NoSubstitutionTemplate:
        case TokenTag::TemplateHead: {
            TemplateParts parts = JS_TRY(parse_template());
            const Span span = merge_spans(expr.span(), parts.span);
            expr = ExprTaggedTemplate{std::move(expr), std::move(parts.cooked), std::move(parts.raw),
                                      std::move(parts.expressions), span};
            break;
        }
        case TokenTag::LParen: {
            std::vector<Expr> arguments = JS_TRY(parse_arguments());
            const Span span = chain_span(expr, token);
            expr = ExprCall{std::move(expr), std::move(arguments), false, span};
            break;
        }
        case TokenTag::LBracket: {
            JS_TRY(advance());
            Expr key = JS_TRY(parse_expression());
            JS_TRY(expect(TokenTag::RBracket, "']'"));
            const Span span = chain_span(expr, token);
            expr = ExprMember{std::move(expr), MemberProp{MemberPropComputed{std::move(key)}}, false, span};
            break;
        }
        case TokenTag::Dot: {
            JS_TRY(advance());
            MemberProp property;
            if (at(TokenTag::PrivateName)) {
                property.node = MemberPropPrivate{token.kind.text()};
                JS_TRY(advance());
            } else {
                property.node = MemberPropNamed{JS_TRY(parse_member_name())};
            }
            const Span span = chain_span(expr, token);
            expr = ExprMember{std::move(expr), std::move(property), false, span};
            break;
        }
        case TokenTag::QuestionDot: {
            JS_TRY(advance());
            if (at(TokenTag::LParen)) {
                std::vector<Expr> arguments = JS_TRY(parse_arguments());
                const Span span = chain_span(expr, token);
                expr = ExprCall{std::move(expr), std::move(arguments), true, span};
                break;
            }
            MemberProp property;
            if (at(TokenTag::PrivateName)) {
                property.node = MemberPropPrivate{token.kind.text()};
                JS_TRY(advance());
            } else if (at(TokenTag::LBracket)) {
                JS_TRY(advance());
                Expr key = JS_TRY(parse_expression());
                JS_TRY(expect(TokenTag::RBracket, "']'"));
                property.node = MemberPropComputed{std::move(key)};
            } else {
                property.node = MemberPropNamed{JS_TRY(parse_member_name())};
            }
            const Span span = chain_span(expr, token);
            expr = ExprMember{std::move(expr), std::move(property), true, span};
            break;
        }
        default:
            return expr;
        }
    }
}

}  // namespace js
