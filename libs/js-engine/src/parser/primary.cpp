// Primary expressions: identifiers and the keywords that stand for values,
// literals, templates, array and object literals, function and class
// expressions, and parenthesised expressions.
//
// Array and object literals may still turn into destructuring patterns when
// an `=` follows them (the cover grammar). Errors that hold only for a
// literal that stays a literal (a second `__proto__`, a shorthand with an
// initialiser) are therefore recorded in pending_errors, not raised; the
// assignment parser drops the ones inside a literal that becomes a pattern.

#include <cstdint>
#include <memory>
#include <string>

#include "parser/parser.hpp"
#include "regexp/regexp.hpp"

namespace js {

namespace {

// `((a))` reaches here twice with one expression: it is recorded once.
[[gnu::noinline]] void note_parenthesized_span(std::vector<Span>& spans, Span span) {
    if (spans.empty() || spans.back() != span) spans.push_back(span);
}

[[gnu::noinline]] void note_parenthesized_literal(Parser& parser, Span span) {
    note_parenthesized_span(parser.parenthesized_literals, span);
}

// `(a?.b)`: the parentheses end the optional chain, which the links after
// them do not continue.
[[gnu::noinline]] void mark_chain_end(Expr& inner) {
    if (!is_optional_chain(inner)) return;
    if (auto* member = inner.as<ExprMember>()) member->ends_chain = true;
    if (auto* call = inner.as<ExprCall>()) call->ends_chain = true;
}

// Keywords usable as a shorthand property name in every context.
bool is_contextual_keyword(Keyword keyword) { return keyword >= Keyword::As && keyword < Keyword::None; }

// A regular-expression literal, compiled here when its price fits the
// parse's pattern step limit (parse_program), its price counted either way.
[[gnu::noinline]] JsExpected<Expr> regexp_literal(Parser& parser, Span span) {
    const std::string_view text = parser.token.kind.text();
    const auto count = [&parser](std::uint64_t steps) {
        const std::uint64_t sum = parser.pattern_steps;
        parser.pattern_steps = steps > ~std::uint64_t{0} - sum ? ~std::uint64_t{0} : sum + steps;
    };
    std::shared_ptr<const CompiledRegExp> compiled;
    const std::uint64_t price = regexp_compile_steps(text, 0);
    const std::uint64_t limit = parser.pattern_step_limit;
    if (parser.pattern_steps <= limit && price <= limit - parser.pattern_steps) {
        std::uint64_t class_size = 0;
        auto made = regexp_compile(text, parser.token.kind.flags(), &class_size);
        count(regexp_compile_steps(text, class_size));
        if (!made) return syntax_error_at(span, made.error());
        compiled = std::move(*made);
    } else {
        count(price);
    }
    std::string pattern(text);
    std::string flags(parser.token.kind.flags());
    JS_TRY(parser.skip());
    return ExprRegExp{std::move(pattern), std::move(flags), span, std::move(compiled)};
}

}  // namespace

// Dispatches the forms that nest to their own routines, so that this frame,
// on the path of every nesting level, stays small.
JsExpected<Expr> Parser::parse_primary() {
    parenthesized = false;
    switch (token.kind.tag()) {
    case TokenTag::TemplateHead:
        return parse_template_literal();
    case TokenTag::LBrace:
        return parse_object_literal();
    case TokenTag::LBracket:
        return parse_array_literal();
    case TokenTag::LParen:
        return parse_parenthesized();
    case TokenTag::Keyword:
        if (at(Keyword::Function)) return parse_function_expression(false);
        if (at(Keyword::Class)) return parse_class_expression();
        if (at(Keyword::Async) && at_async_function()) return parse_async_function_expression();
        break;
    default:
        break;
    }
    return parse_literal_or_name();
}

[[gnu::noinline]] JsExpected<Expr> Parser::parse_async_function_expression() {
    JS_TRY(skip());
    return parse_function_expression(true);
}

// Identifiers, the keywords that stand for values or names, and literals
// without nested expressions.
[[gnu::noinline]] JsExpected<Expr> Parser::parse_literal_or_name() {
    const Span span = token.span;
    switch (token.kind.tag()) {
    case TokenTag::Identifier: {
        JS_TRY(check_identifier_name(token.kind.text()));
        std::string name(token.kind.text());
        JS_TRY(skip());
        return ExprIdentifier{std::move(name), std::nullopt, span};
    }
    case TokenTag::Number: {
        if (token.legacy_octal && is_strict_code())
            return error_here("legacy octal literals are not allowed in strict mode");
        const double value = token.kind.number();
        JS_TRY(skip());
        return ExprNumber{value, span};
    }
    case TokenTag::BigInt: {
        std::string digits(token.kind.text());
        JS_TRY(skip());
        return ExprBigInt{std::move(digits), span};
    }
    case TokenTag::String: {
        if (token.legacy_octal && is_strict_code())
            return error_here("legacy octal escape sequences are not allowed in strict mode");
        std::string value(token.kind.text());
        JS_TRY(skip());
        return ExprString{std::move(value), span};
    }
    case TokenTag::RegExp:
        return regexp_literal(*this, span);
    case TokenTag::NoSubstitutionTemplate: {
        if (std::optional<EngineError> error = untagged_template_error(token))
            return std::unexpected(std::move(*error));
        std::string cooked(token.kind.text());
        JS_TRY(skip());
        return ExprString{std::move(cooked), span};
    }
    case TokenTag::Keyword:
        break;
    default:
        return error_here("expected an expression");
    }

    const Keyword keyword = token.kind.keyword();
    switch (keyword) {
    case Keyword::This:
        JS_TRY(skip());
        return ExprThis{span};
    case Keyword::Null:
        JS_TRY(skip());
        return ExprNull{span};
    case Keyword::True:
    case Keyword::False:
        JS_TRY(skip());
        return ExprBoolean{keyword == Keyword::True, span};
    case Keyword::Super:
        JS_TRY(skip());
        return ExprSuper{span};
    case Keyword::Function:
    case Keyword::Class:
        return error_here("expected an expression");  // dispatched by parse_primary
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
    // A name ends an operand: `of / 2` divides (the lexer alone would read a
    // regular expression after `of`, `yield` or `await`).
    lexer.last_token_is_operand();
    JS_TRY(skip());
    return ExprIdentifier{keyword_to_string(keyword), std::nullopt, span};
}

JsExpected<Expr> Parser::parse_template_literal() {
    TemplateParts parts = JS_TRY(parse_template(TemplateUse::Untagged));
    // An untagged template has every cooked text.
    std::vector<std::string> cooked;
    cooked.reserve(parts.cooked.size());
    for (std::optional<std::string>& text : parts.cooked) cooked.push_back(std::move(text).value_or(std::string()));
    return ExprTemplate{std::move(cooked), std::move(parts.expressions), parts.span};
}

JsExpected<Expr> Parser::parse_parenthesized() {
    JS_TRY(skip());
    JsExpected<Expr> inner = parse_expression();
    if (!inner) return inner;
    if (JsExpected<void> closed = expect(TokenTag::RParen, "')'"); !closed) {
        inner = std::unexpected(std::move(closed.error()));
        return inner;
    }
    parenthesized = true;
    if (inner->is<ExprObject>() || inner->is<ExprArray>()) note_parenthesized_literal(*this, inner->span());
    if (inner->is<ExprAssign>()) note_parenthesized_span(parenthesized_assignments, inner->span());
    mark_chain_end(*inner);
    return inner;
}

JsExpected<Expr> Parser::parse_array_literal() {
    const Span open = token.span;
    JS_TRY(expect(TokenTag::LBracket, "'['"));
    std::vector<Box<Expr>> elements;
    bool comma_after_spread = false;
    while (!at(TokenTag::RBracket) && !at(TokenTag::Eof)) {
        if (at(TokenTag::Comma)) {
            elements.emplace_back();  // a hole
            JS_TRY(skip());
            continue;
        }
        elements.emplace_back(JS_TRY(parse_spread_or_assignment()));
        if (!at(TokenTag::Comma)) break;
        JS_TRY(skip());
        if (elements.back()->is<ExprSpread>() && at(TokenTag::RBracket)) comma_after_spread = true;
    }
    JS_TRY(expect(TokenTag::RBracket, "']' to close array literal"));
    const Span span{open.start, token.span.end};
    if (comma_after_spread) rest_elision_spans.push_back(span);
    // The flag now describes this literal, not a parenthesised element
    // inside it: `[(a)] = b` is a pattern.
    parenthesized = false;
    return ExprArray{std::move(elements), span};
}

JsExpected<Expr> Parser::parse_object_literal() {
    const Span open = token.span;
    JS_TRY(expect(TokenTag::LBrace, "'{'"));
    std::vector<ObjectMember> members;
    bool proto_seen = false;
    while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
        JS_TRY(parse_object_member(members, proto_seen));
        if (!at(TokenTag::Comma)) break;
        JS_TRY(skip());
    }
    JS_TRY(expect(TokenTag::RBrace, "'}' to close object literal"));
    parenthesized = false;  // as for arrays: `({a: (b)} = c)` is a pattern
    return ExprObject{std::move(members), Span{open.start, token.span.end}};
}

// One member, in this order of tests: spread, accessor, `async`, `*`, key;
// then a method, `key: value` or a shorthand. The forms that nest have
// their own routines, so this frame stays small on the recursive path.
JsExpected<void> Parser::parse_object_member(std::vector<ObjectMember>& members, bool& proto_seen) {
    const std::uint32_t start = token.span.start;
    if (at(TokenTag::Ellipsis)) {
        JS_TRY(skip());
        JsExpected<Expr> argument = parse_assignment();
        if (!argument) return std::unexpected(std::move(argument.error()));
        members.push_back(ObjectMember{ObjectMemberSpread{std::move(*argument)}});
        return {};
    }
    if (at_accessor_name(false)) return parse_object_accessor(members);

    bool is_async = false;
    bool is_generator = false;
    if (at(Keyword::Async) && JS_TRY(at_async_method(false))) {
        is_async = true;
        JS_TRY(skip());
    }
    if (at(TokenTag::Star)) {
        is_generator = true;
        JS_TRY(skip());
    }
    JsExpected<MemberKey> key = parse_member_key();
    if (!key) return std::unexpected(std::move(key.error()));

    if (at(TokenTag::LParen)) return parse_object_method(members, std::move(key->name), start, is_generator, is_async);
    if (is_generator || is_async) return error_here("a method requires a parameter list");
    if (at(TokenTag::Colon)) {
        JS_TRY(skip());
        JsExpected<Expr> value = parse_assignment();
        if (!value) return std::unexpected(std::move(value.error()));
        const Span span{start, token.span.end};
        if (key->proto) {
            if (proto_seen) record_pending_error("duplicate __proto__ property in object literal", span);
            proto_seen = true;
        }
        members.push_back(ObjectMember{ObjectMemberKeyValue{std::move(key->name), std::move(*value), key->proto, span}});
        return {};
    }
    if (!key->shorthand) return error_here("expected ':' after property name");
    return parse_object_shorthand(members, std::move(*key), start);
}

// A member key: an identifier or keyword (a name), a string, a number, or a
// computed `[expression]`.
JsExpected<MemberKey> Parser::parse_member_key() {
    MemberKey key;
    key.span = token.span;
    switch (token.kind.tag()) {
    case TokenTag::LBracket: {
        JS_TRY(skip());
        Expr computed = JS_TRY(parse_assignment());
        JS_TRY(expect(TokenTag::RBracket, "']' in computed property key"));
        key.name.node = PropNameComputed{std::move(computed)};
        return key;
    }
    case TokenTag::Identifier:
        key.name.node = PropNameIdentifier{std::string(token.kind.text())};
        key.shorthand = token.kind.text();
        key.proto = token.kind.text() == "__proto__";
        break;
    case TokenTag::Keyword: {
        const Keyword keyword = token.kind.keyword();
        key.name.node = PropNameIdentifier{keyword_to_string(keyword)};
        if (is_contextual_keyword(keyword) || (keyword == Keyword::Await && !in_async))
            key.shorthand = keyword_to_string(keyword);
        break;
    }
    case TokenTag::String:
        key.name.node = PropNameString{std::string(token.kind.text())};
        key.proto = token.kind.text() == "__proto__";
        break;
    case TokenTag::Number:
        key.name.node = PropNameNumber{token.kind.number()};
        break;
    default:
        return error_here("expected a property name");
    }
    JS_TRY(skip());
    return key;
}

JsExpected<void> Parser::parse_object_accessor(std::vector<ObjectMember>& members) {
    const std::uint32_t start = token.span.start;
    const AccessorKind kind = at(Keyword::Get) ? AccessorKind::Getter : AccessorKind::Setter;
    JS_TRY(skip());
    PropName key = JS_TRY(parse_class_element_name());
    FunctionParts parts = JS_TRY(parse_function_params_and_body(false, false));
    const Span span{start, token.span.end};
    Expr function = ExprFunction{std::nullopt,         std::move(parts.params), std::move(parts.body),
                                 FunctionForm::Method, false,                   false,
                                 parts.strict,         span,                    parts.mentions_arguments};
    members.push_back(ObjectMember{ObjectMemberAccessor{kind, std::move(key), std::move(function), span}});
    return {};
}

JsExpected<void> Parser::parse_object_method(std::vector<ObjectMember>& members, PropName key, std::uint32_t start,
                                             bool is_generator, bool is_async) {
    FunctionParts parts = JS_TRY(parse_function_params_and_body(is_generator, is_async));
    const Span span{start, token.span.end};
    Expr method = ExprFunction{std::nullopt,         std::move(parts.params), std::move(parts.body),
                               FunctionForm::Method, is_generator,            is_async,
                               parts.strict,         span,                    parts.mentions_arguments};
    members.push_back(ObjectMember{ObjectMemberKeyValue{std::move(key), std::move(method), false, span}});
    return {};
}

// `name` or `name = initialiser`; the second is only valid once the literal
// becomes a pattern, so its error waits in pending_errors.
JsExpected<void> Parser::parse_object_shorthand(std::vector<ObjectMember>& members, MemberKey key,
                                                std::uint32_t start) {
    const std::string& name = *key.shorthand;
    JS_TRY(check_identifier_name(name));
    Expr value = ExprIdentifier{name, std::nullopt, key.span};
    if (at(TokenTag::Assign)) {
        if (is_strict_code() && (name == "eval" || name == "arguments"))
            return error_here("'eval' and 'arguments' may not be assigned in strict mode");
        JS_TRY(skip());
        Expr init = JS_TRY(parse_assignment());
        record_pending_error("object literal may not contain a shorthand property with an initializer",
                             Span{start, init.span().end});
        const Span assign_span = merge_spans(key.span, init.span());
        value = ExprAssign{AssignOp::Assign, std::move(value), std::move(init), true, assign_span};
    }
    const Span span{start, token.span.end};
    members.push_back(ObjectMember{ObjectMemberKeyValue{std::move(key.name), std::move(value), false, span}});
    return {};
}

}  // namespace js
