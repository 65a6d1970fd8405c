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
    JS_TRY(skip());
    return name;
}

JsExpected<std::vector<Expr>> Parser::parse_arguments() {
    JS_TRY(expect(TokenTag::LParen, "'(' before arguments"));
    PendingList<Expr> arguments(pending_arguments);
    while (!at(TokenTag::RParen)) {
        arguments.push(JS_TRY(parse_spread_or_assignment()));
        if (!at(TokenTag::Comma)) break;
        JS_TRY(skip());
    }
    JS_TRY(expect(TokenTag::RParen, "')' after arguments"));
    return arguments.take();
}

JsExpected<Expr> Parser::parse_call_member() {
    JsExpected<Expr> result = at(Keyword::New) ? parse_new() : parse_primary();
    while (result && at_chain_link()) parse_chain_link(result);
    return result;
}

bool Parser::at_chain_link() const noexcept {
    switch (token.kind.tag()) {
    case TokenTag::NoSubstitutionTemplate:
    case TokenTag::TemplateHead:
    case TokenTag::LParen:
    case TokenTag::LBracket:
    case TokenTag::Dot:
    case TokenTag::QuestionDot:
        return true;
    default:
        return false;
    }
}

// Each kind of link has its own small routine, since the ones that nest
// (arguments, computed keys, template substitutions) sit on the recursive
// path. A link replaces `result` by the longer expression or by the error.
[[gnu::noinline]] void Parser::parse_chain_link(JsExpected<Expr>& result) {
    const bool optional = at(TokenTag::QuestionDot);
    if (optional) {
        if (JsExpected<void> skipped = skip(); !skipped) {
            result = std::unexpected(std::move(skipped.error()));
            return;
        }
    } else if (at(TokenTag::NoSubstitutionTemplate) || at(TokenTag::TemplateHead)) {
        parse_tagged_template_link(result);
        return;
    }
    if (at(TokenTag::LParen)) {
        parse_call_link(result, optional);
    } else if (at(TokenTag::LBracket)) {
        parse_computed_link(result, optional);
    } else {
        if (!optional) {
            if (JsExpected<void> skipped = skip(); !skipped) {
                result = std::unexpected(std::move(skipped.error()));
                return;
            }
        }
        parse_named_link(result, optional);
    }
}

void Parser::parse_tagged_template_link(JsExpected<Expr>& result) {
    JsExpected<TemplateParts> parts = parse_template(TemplateUse::Tagged);
    if (!parts) {
        result = std::unexpected(std::move(parts.error()));
        return;
    }
    const Span span = merge_spans(result->span(), parts->span);
    result = ExprTaggedTemplate{std::move(*result), std::move(parts->cooked), std::move(parts->raw),
                                std::move(parts->expressions), span};
}

void Parser::parse_call_link(JsExpected<Expr>& result, bool optional) {
    JsExpected<std::vector<Expr>> arguments = parse_arguments();
    if (!arguments) {
        result = std::unexpected(std::move(arguments.error()));
        return;
    }
    const Span span = chain_span(*result, token);
    result = ExprCall{std::move(*result), std::move(*arguments), optional, span};
}

void Parser::parse_computed_link(JsExpected<Expr>& result, bool optional) {
    if (JsExpected<void> skipped = skip(); !skipped) {
        result = std::unexpected(std::move(skipped.error()));
        return;
    }
    JsExpected<Expr> key = parse_expression();
    if (key) {
        if (JsExpected<void> closed = expect(TokenTag::RBracket, "']'"); !closed)
            key = std::unexpected(std::move(closed.error()));
    }
    if (!key) {
        result = std::move(key);
        return;
    }
    const Span span = chain_span(*result, token);
    result = ExprMember{std::move(*result), MemberProp{MemberPropComputed{std::move(*key)}}, optional, span};
}

// After `.` or `?.`: a private name, or an identifier or keyword.
void Parser::parse_named_link(JsExpected<Expr>& result, bool optional) {
    MemberProp property;
    if (at(TokenTag::PrivateName)) {
        property.node = MemberPropPrivate{std::string(token.kind.text())};
        if (JsExpected<void> skipped = skip(); !skipped) {
            result = std::unexpected(std::move(skipped.error()));
            return;
        }
    } else {
        JsExpected<std::string> name = parse_member_name();
        if (!name) {
            result = std::unexpected(std::move(name.error()));
            return;
        }
        property.node = MemberPropNamed{std::move(*name)};
    }
    const Span span = chain_span(*result, token);
    result = ExprMember{std::move(*result), std::move(property), optional, span};
}

}  // namespace js
