// Primary expressions: identifiers and the keywords that stand for values,
// literals, templates, array and object literals, function and class
// expressions, and parenthesised expressions.
//
// Array and object literals may still turn into destructuring patterns when
// an `=` follows them (the cover grammar). Errors that hold only for a
// literal that stays a literal (a second `__proto__`, a shorthand with an
// initialiser) are therefore recorded in pending_errors, not raised; the
// assignment parser drops the ones inside a literal that becomes a pattern.

#include <array>
#include <string>

#include "parser/parser.hpp"

namespace js {

namespace {

// Flags of a regular-expression literal: each of `dgimsuvy` at most once,
// and not both `u` and `v`. The pattern text is kept as written and checked
// when the literal is compiled.
JsExpected<void> check_regexp_flags(const std::string& flags, Span span) {
    static constexpr std::string_view k_known = "dgimsuvy";
    std::array<bool, 128> seen{};
    for (std::size_t i = 0; i < flags.size();) {
        // Flags are identifier characters: a non-ASCII one is shown whole.
        std::size_t next = i + 1;
        while (next < flags.size() && (static_cast<unsigned char>(flags[next]) & 0xC0) == 0x80) ++next;
        const std::string flag = flags.substr(i, next - i);
        const char c = flags[i];
        if (flag.size() != 1 || k_known.find(c) == std::string_view::npos)
            return syntax_error_at(span, "Invalid regular expression flag '" + flag + "'");
        if (seen[static_cast<unsigned char>(c)])
            return syntax_error_at(span, "Duplicate regular expression flag '" + flag + "'");
        seen[static_cast<unsigned char>(c)] = true;
        i = next;
    }
    if (seen['u'] && seen['v'])
        return syntax_error_at(span, "Invalid regular expression flags: 'u' and 'v' are mutually exclusive");
    return {};
}

// Keywords usable as a shorthand property name in every context.
bool is_contextual_keyword(Keyword keyword) { return keyword >= Keyword::As && keyword < Keyword::None; }

}  // namespace

JsExpected<Expr> Parser::parse_primary() {
    parenthesized = false;
    const Span span = token.span;
    switch (token.kind.tag()) {
    case TokenTag::Identifier: {
        JS_TRY(check_identifier_name(token.kind.text()));
        std::string name = token.kind.text();
        JS_TRY(advance());
        return ExprIdentifier{std::move(name), std::nullopt, span};
    }
    case TokenTag::Number: {
        if (token.legacy_octal && is_strict_code())
            return error_here("legacy octal literals are not allowed in strict mode");
        const double value = token.kind.number();
        JS_TRY(advance());
        return ExprNumber{value, span};
    }
    case TokenTag::BigInt: {
        std::string digits = token.kind.text();
        JS_TRY(advance());
        return ExprBigInt{std::move(digits), span};
    }
    case TokenTag::String: {
        if (token.legacy_octal && is_strict_code())
            return error_here("legacy octal escape sequences are not allowed in strict mode");
        std::string value = token.kind.text();
        JS_TRY(advance());
        return ExprString{std::move(value), span};
    }
    case TokenTag::RegExp: {
        JS_TRY(check_regexp_flags(token.kind.flags(), span));
        std::string pattern = token.kind.text();
        std::string flags = token.kind.flags();
        JS_TRY(advance());
        return ExprRegExp{std::move(pattern), std::move(flags), span};
    }
    case TokenTag::NoSubstitutionTemplate: {
        std::string cooked = token.kind.text();
        JS_TRY(advance());
        return ExprString{std::move(cooked), span};
    }
    case TokenTag::TemplateHead: {
        TemplateParts parts = JS_TRY(parse_template());
        return ExprTemplate{std::move(parts.cooked), std::move(parts.expressions), parts.span};
    }
    case TokenTag::LBrace:
        return parse_object_literal();
    case TokenTag::LBracket:
        return parse_array_literal();
    case TokenTag::LParen: {
        JS_TRY(advance());
        Expr inner = JS_TRY(parse_expression());
        JS_TRY(expect(TokenTag::RParen, "')'"));
        parenthesized = true;
        return inner;
    }
    case TokenTag::Keyword:
        break;
    default:
        return error_here("expected an expression");
    }

    const Keyword keyword = token.kind.keyword();
    switch (keyword) {
    case Keyword::This:
        JS_TRY(advance());
        return ExprThis{span};
    case Keyword::Null:
        JS_TRY(advance());
        return ExprNull{span};
    case Keyword::True:
    case Keyword::False:
        JS_TRY(advance());
        return ExprBoolean{keyword == Keyword::True, span};
    case Keyword::Super:
        JS_TRY(advance());
        return ExprSuper{span};
    case Keyword::Function:
        return parse_function_expression(false);
    case Keyword::Async:
        if (at_async_function()) {
            JS_TRY(advance());
            return parse_function_expression(true);
        }
        break;
    case Keyword::Class:
        return parse_class_expression();
    case Keyword::Await:
        if (in_async) return error_here("expected an expression");
        break;
    case Keyword::Yield:
        if (in_generator || is_strict_code()) return error_here("expected an expression");
        break;
    case Keyword::Let:
    case Keyword::Static:
    case Keyword::Implements:
    case Keyword::Interface:
    case Keyword::Package:
    case Keyword::Private:
    case Keyword::Protected:
    case Keyword::Public:
        if (is_strict_code()) return error_here("expected an expression");
        break;
    default:
        if (!is_contextual_keyword(keyword)) return error_here("expected an expression");
        break;
    }
    JS_TRY(advance());
    return ExprIdentifier{keyword_to_string(keyword), std::nullopt, span};
}

JsExpected<Expr> Parser::parse_array_literal() {
    const Span open = token.span;
    JS_TRY(expect(TokenTag::LBracket, "'['"));
    std::vector<Box<Expr>> elements;
    bool comma_after_spread = false;
    while (!at(TokenTag::RBracket) && !at(TokenTag::Eof)) {
        if (at(TokenTag::Comma)) {
            elements.emplace_back();  // a hole
            JS_TRY(advance());
            continue;
        }
        elements.emplace_back(JS_TRY(parse_spread_or_assignment()));
        if (!at(TokenTag::Comma)) break;
        JS_TRY(advance());
        if (elements.back()->is<ExprSpread>() && at(TokenTag::RBracket)) comma_after_spread = true;
    }
    JS_TRY(expect(TokenTag::RBracket, "']' to close array literal"));
    const Span span{open.start, token.span.end};
    if (comma_after_spread) rest_elision_spans.push_back(span);
    return ExprArray{std::move(elements), span};
}

JsExpected<Expr> Parser::parse_object_literal() {
    const Span open = token.span;
    JS_TRY(expect(TokenTag::LBrace, "'{'"));
    std::vector<ObjectMember> members;
    bool proto_seen = false;
    while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
        const std::uint32_t start = token.span.start;
        if (at(TokenTag::Ellipsis)) {
            JS_TRY(advance());
            Expr argument = JS_TRY(parse_assignment());
            members.push_back(ObjectMember{ObjectMemberSpread{std::move(argument)}});
        } else if (at_accessor_name(false)) {
            const AccessorKind kind = at(Keyword::Get) ? AccessorKind::Getter : AccessorKind::Setter;
            JS_TRY(advance());
            PropName key = JS_TRY(parse_class_element_name());
            FunctionParts parts = JS_TRY(parse_function_params_and_body(false, false));
            const Span span{start, token.span.end};
            Expr function = ExprFunction{std::nullopt,    std::move(parts.params), std::move(parts.body),
                                         FunctionForm::Method, false, false, parts.strict, span};
            members.push_back(ObjectMember{ObjectMemberAccessor{kind, std::move(key), std::move(function), span}});
        } else {
            bool is_async = false;
            bool is_generator = false;
            if (at(Keyword::Async) && JS_TRY(at_async_method(false))) {
                is_async = true;
                JS_TRY(advance());
            }
            if (at(TokenTag::Star)) {
                is_generator = true;
                JS_TRY(advance());
            }

            PropName key;
            std::optional<std::string> shorthand;  // the name, when the key may stand alone
            const Span key_span = token.span;
            bool proto_key = false;
            switch (token.kind.tag()) {
            case TokenTag::LBracket: {
                JS_TRY(advance());
                Expr computed = JS_TRY(parse_assignment());
                JS_TRY(expect(TokenTag::RBracket, "']' in computed property key"));
                key.node = PropNameComputed{std::move(computed)};
                break;
            }
            case TokenTag::Identifier:
                key.node = PropNameIdentifier{token.kind.text()};
                shorthand = token.kind.text();
                proto_key = token.kind.text() == "__proto__";
                JS_TRY(advance());
                break;
            case TokenTag::Keyword: {
                const Keyword keyword = token.kind.keyword();
                key.node = PropNameIdentifier{keyword_to_string(keyword)};
                if (is_contextual_keyword(keyword) || (keyword == Keyword::Await && !in_async))
                    shorthand = keyword_to_string(keyword);
                JS_TRY(advance());
                break;
            }
            case TokenTag::String:
                key.node = PropNameString{token.kind.text()};
                proto_key = token.kind.text() == "__proto__";
                JS_TRY(advance());
                break;
            case TokenTag::Number:
                key.node = PropNameNumber{token.kind.number()};
                JS_TRY(advance());
                break;
            default:
                return error_here("expected a property name");
            }

            if (at(TokenTag::LParen)) {
                FunctionParts parts = JS_TRY(parse_function_params_and_body(is_generator, is_async));
                const Span span{start, token.span.end};
                Expr method = ExprFunction{std::nullopt,         std::move(parts.params), std::move(parts.body),
                                           FunctionForm::Method, is_generator,           is_async,
                                           parts.strict,         span};
                members.push_back(ObjectMember{ObjectMemberKeyValue{std::move(key), std::move(method), false, span}});
            } else if (is_generator || is_async) {
                return error_here("a method requires a parameter list");
            } else if (JS_TRY(eat(TokenTag::Colon))) {
                Expr value = JS_TRY(parse_assignment());
                const Span span{start, token.span.end};
                if (proto_key) {
                    if (proto_seen) pending_errors.push_back({"duplicate __proto__ property in object literal", span});
                    proto_seen = true;
                }
                members.push_back(ObjectMember{ObjectMemberKeyValue{std::move(key), std::move(value), proto_key, span}});
            } else if (!shorthand) {
                return error_here("expected ':' after property name");
            } else {
                JS_TRY(check_identifier_name(*shorthand));
                Expr name = ExprIdentifier{*shorthand, std::nullopt, key_span};
                if (at(TokenTag::Assign)) {
                    if (is_strict_code() && (*shorthand == "eval" || *shorthand == "arguments"))
                        return error_here("'eval' and 'arguments' may not be assigned in strict mode");
                    JS_TRY(advance());
                    Expr init = JS_TRY(parse_assignment());
                    const Span init_span{start, init.span().end};
                    pending_errors.push_back(
                        {"object literal may not contain a shorthand property with an initializer", init_span});
                    const Span assign_span = merge_spans(key_span, init.span());
                    name = ExprAssign{AssignOp::Assign, std::move(name), std::move(init), true, assign_span};
                }
                const Span span{start, token.span.end};
                members.push_back(ObjectMember{ObjectMemberKeyValue{std::move(key), std::move(name), false, span}});
            }
        }
        if (!at(TokenTag::Comma)) break;
        JS_TRY(advance());
    }
    JS_TRY(expect(TokenTag::RBrace, "'}' to close object literal"));
    return ExprObject{std::move(members), Span{open.start, token.span.end}};
}

}  // namespace js
