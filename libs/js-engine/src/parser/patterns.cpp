// Binding names, formal parameter lists, binding patterns, and the check
// that an array or object literal already parsed as an expression may stand
// on the left of an assignment.
//
// Binding patterns are parsed straight into Pattern nodes. Assignment
// patterns are not converted: the literal stays in the tree (the interpreter
// destructures from it) and is only checked for the shape of a pattern.
//
// Depth: every `[` or `{` level of a binding pattern takes one level of the
// shared nesting counter, so `let [[[[...` ends in a syntax error, not in a
// stack overflow. Nested literals reach the assignment check only after the
// expression parser has counted each of their levels, so its recursion is
// bounded by the same limit.

#include <string>

#include "parser/parser.hpp"

namespace js {

namespace {

bool is_strict_reserved(Keyword keyword) { return keyword >= Keyword::Static && keyword <= Keyword::Public; }
bool is_contextual(Keyword keyword) { return keyword >= Keyword::As && keyword < Keyword::None; }

}  // namespace

JsExpected<std::string> Parser::parse_binding_identifier(std::string_view description, bool is_binding) {
    if (at(TokenTag::Identifier)) {
        // An identifier token spells a keyword only when written with
        // escapes; the keyword rules still apply to its text.
        std::string name = token.kind.text();
        JS_TRY(check_identifier_name(name));
        if (is_binding && is_strict_code() && (name == "eval" || name == "arguments"))
            return error_here("'" + name + "' may not be used as a binding name in strict mode");
        JS_TRY(advance());
        return name;
    }
    if (at(TokenTag::Keyword)) {
        const Keyword keyword = token.kind.keyword();
        const bool accepted =
            is_contextual(keyword) || (keyword == Keyword::Await && !in_async) || is_strict_reserved(keyword);
        if (accepted) {
            if (is_strict_reserved(keyword) && is_strict_code())
                return error_here("'" + keyword_to_string(keyword) + "' is a reserved word in strict mode");
            JS_TRY(advance());
            return keyword_to_string(keyword);
        }
    }
    return error_here("expected " + std::string(description));
}

JsExpected<std::vector<Param>> Parser::parse_formal_parameters() {
    JS_TRY(expect(TokenTag::LParen, "'(' before parameters"));
    std::vector<Param> params;
    while (!at(TokenTag::RParen)) {
        if (at(TokenTag::Ellipsis)) {
            JS_TRY(advance());
            Pattern target = JS_TRY(parse_binding_target());
            // A rest parameter is last: a comma or a default after it fails
            // at the closing parenthesis.
            params.push_back(Param{std::move(target), nullptr, true});
            break;
        }
        Pattern target = JS_TRY(parse_binding_target());
        Box<Expr> default_value;
        if (JS_TRY(eat(TokenTag::Assign))) default_value = JS_TRY(parse_assignment());
        params.push_back(Param{std::move(target), std::move(default_value), false});
        if (!JS_TRY(eat(TokenTag::Comma))) break;
    }
    JS_TRY(expect(TokenTag::RParen, "')' after parameters"));
    return params;
}

JsExpected<Pattern> Parser::parse_binding_target() {
    if (at(TokenTag::LBracket)) return parse_array_pattern();
    if (at(TokenTag::LBrace)) return parse_object_pattern();
    std::string name = JS_TRY(parse_binding_identifier("an identifier in declaration", true));
    return PatternIdentifier{std::move(name)};
}

JsExpected<Pattern> Parser::parse_array_pattern() {
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    JS_TRY(expect(TokenTag::LBracket, "'[' to open an array pattern"));
    PatternArray pattern;
    while (true) {
        if (at(TokenTag::Comma)) {
            pattern.elements.emplace_back(std::nullopt);  // a hole
            JS_TRY(advance());
            continue;
        }
        if (at(TokenTag::RBracket)) break;
        if (at(TokenTag::Ellipsis)) {
            JS_TRY(advance());
            // No default and nothing after it, not even a comma: the
            // closing bracket must follow.
            pattern.rest = JS_TRY(parse_binding_target());
            break;
        }
        Pattern target = JS_TRY(parse_binding_target());
        Box<Expr> default_value;
        if (JS_TRY(eat(TokenTag::Assign))) default_value = JS_TRY(parse_assignment());
        pattern.elements.emplace_back(ArrayPatternElement{std::move(target), std::move(default_value)});
        if (!JS_TRY(eat(TokenTag::Comma))) break;
    }
    JS_TRY(expect(TokenTag::RBracket, "']' to close an array pattern"));
    return pattern;
}

JsExpected<Pattern> Parser::parse_object_pattern() {
    NestingGuard depth = JS_TRY(nest(k_expression_nesting_message));
    JS_TRY(expect(TokenTag::LBrace, "'{' to open an object pattern"));
    PatternObject pattern;
    while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
        if (at(TokenTag::Ellipsis)) {
            // Object rest binds a plain name and is always last.
            JS_TRY(advance());
            pattern.rest = JS_TRY(parse_binding_identifier("a rest binding name", true));
            break;
        }

        PropName key;
        switch (token.kind.tag()) {
        case TokenTag::LBracket: {
            JS_TRY(advance());
            Expr computed = JS_TRY(parse_assignment());
            JS_TRY(expect(TokenTag::RBracket, "']' in a computed pattern key"));
            key.node = PropNameComputed{std::move(computed)};
            break;
        }
        case TokenTag::Identifier:
            key.node = PropNameIdentifier{token.kind.text()};
            JS_TRY(advance());
            break;
        case TokenTag::Keyword:
            key.node = PropNameIdentifier{keyword_to_string(token.kind.keyword())};
            JS_TRY(advance());
            break;
        case TokenTag::Number:
            key.node = PropNameNumber{token.kind.number()};
            JS_TRY(advance());
            break;
        case TokenTag::String:
            key.node = PropNameString{token.kind.text()};
            JS_TRY(advance());
            break;
        default:
            return error_here("expected a property name in the object pattern");
        }

        Pattern value;
        if (JS_TRY(eat(TokenTag::Colon))) {
            value = JS_TRY(parse_binding_target());
        } else {
            const auto* name = key.as<PropNameIdentifier>();
            if (name == nullptr) return error_here("this object-pattern key requires ': target'");
            JS_TRY(check_identifier_name(name->name));
            value = PatternIdentifier{name->name};
        }
        Box<Expr> default_value;
        if (JS_TRY(eat(TokenTag::Assign))) default_value = JS_TRY(parse_assignment());
        pattern.properties.push_back(ObjectPatternProperty{std::move(key), std::move(value), std::move(default_value)});
        if (!JS_TRY(eat(TokenTag::Comma))) break;
    }
    JS_TRY(expect(TokenTag::RBrace, "'}' to close an object pattern"));
    return pattern;
}

JsExpected<Expr> Parser::parse_spread_or_assignment() {
    if (!at(TokenTag::Ellipsis)) return parse_assignment();
    const Span dots = token.span;
    JS_TRY(advance());
    Expr argument = JS_TRY(parse_assignment());
    const Span span = merge_spans(dots, argument.span());
    return ExprSpread{std::move(argument), span};
}

// ---------------------------------------------------------------------------
// Assignment patterns

namespace {

// The target inside a default: `a = 1` in a pattern checks `a`.
const Expr& default_target(const Expr& element) {
    const auto* assign = element.as<ExprAssign>();
    return assign != nullptr && assign->op == AssignOp::Assign ? *assign->target : element;
}

JsExpected<void> check_object_assignment_pattern(const Parser& parser, const ExprObject& object) {
    for (std::size_t i = 0; i < object.members.size(); ++i) {
        const ObjectMember& member = object.members[i];
        if (const auto* spread = member.as<ObjectMemberSpread>()) {
            if (i + 1 != object.members.size())
                return parser.error_here("a rest property must be last in an assignment pattern");
            if (spread->argument->is<ExprObject>() || spread->argument->is<ExprArray>())
                return parser.error_here("a `...` rest target may not be a destructuring pattern");
            JS_TRY(check_assignment_target(parser, *spread->argument));
            continue;
        }
        const auto* entry = member.as<ObjectMemberKeyValue>();
        // Only methods give a key-value member a Method-form function.
        const bool is_method = entry != nullptr && entry->value->is<ExprFunction>() &&
                               entry->value->as<ExprFunction>()->form == FunctionForm::Method;
        if (entry == nullptr || is_method) return parser.error_here("invalid property in an assignment pattern");
        JS_TRY(check_assignment_target(parser, default_target(*entry->value)));
    }
    return {};
}

JsExpected<void> check_array_assignment_pattern(const Parser& parser, const ExprArray& array) {
    for (const Span& span : parser.rest_elision_spans) {
        if (span == array.span)
            return parser.error_here("an elision may not follow a rest element in an assignment pattern");
    }
    for (std::size_t i = 0; i < array.elements.size(); ++i) {
        const Box<Expr>& element = array.elements[i];
        if (!element) continue;  // a hole
        if (const auto* spread = element->as<ExprSpread>()) {
            if (i + 1 != array.elements.size())
                return parser.error_here("a rest element must be last in an assignment pattern");
            // An array rest may itself be a pattern.
            JS_TRY(check_assignment_target(parser, *spread->argument));
            continue;
        }
        JS_TRY(check_assignment_target(parser, default_target(*element)));
    }
    return {};
}

}  // namespace

JsExpected<void> check_assignment_pattern(const Parser& parser, const Expr& target) {
    if (const auto* object = target.as<ExprObject>()) return check_object_assignment_pattern(parser, *object);
    if (const auto* array = target.as<ExprArray>()) return check_array_assignment_pattern(parser, *array);
    return check_assignment_target(parser, target);
}

JsExpected<void> check_assignment_target(const Parser& parser, const Expr& target) {
    if (target.is<ExprObject>() || target.is<ExprArray>()) return check_assignment_pattern(parser, target);
    if (const auto* identifier = target.as<ExprIdentifier>()) {
        if (parser.is_strict_code() && (identifier->name == "eval" || identifier->name == "arguments"))
            return parser.error_here("'eval' and 'arguments' may not be assigned in strict mode");
        return {};
    }
    if (target.is<ExprMember>()) {
        // No link of the chain may be optional: `a?.b.c = 1` has no target
        // when `a` is nullish.
        const Expr* link = &target;
        while (true) {
            if (const auto* member = link->as<ExprMember>()) {
                if (member->optional) break;
                link = member->object.get();
            } else if (const auto* call = link->as<ExprCall>()) {
                if (call->optional) break;
                link = call->callee.get();
            } else {
                return {};
            }
        }
    }
    return parser.error_here("invalid assignment target in a destructuring pattern");
}

}  // namespace js
