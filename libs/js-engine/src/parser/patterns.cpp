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

#include <algorithm>
#include <string>

#include "parser/early_errors.hpp"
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
        std::string name(token.kind.text());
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

namespace {

// A default after `=`, if there is one, into `default_value`.
[[gnu::noinline]] JsExpected<void> parse_optional_default(Parser& parser, Box<Expr>& default_value) {
    if (!parser.at(TokenTag::Assign)) return {};
    JS_TRY(parser.skip());
    default_value = JS_TRY(parser.parse_assignment());
    return {};
}

[[gnu::noinline]] JsExpected<void> parse_rest_parameter(Parser& parser, std::vector<Param>& params) {
    JS_TRY(parser.skip());
    params.push_back(Param{JS_TRY(parser.parse_binding_target()), nullptr, true});
    return {};
}

// One parameter, appended to `params`; answers whether another may follow
// (a rest parameter is always last: a comma or a default after it fails at
// the closing parenthesis).
[[gnu::noinline]] JsExpected<bool> parse_formal_parameter(Parser& parser, std::vector<Param>& params) {
    if (parser.at(TokenTag::Ellipsis)) {
        JS_TRY(parse_rest_parameter(parser, params));
        return false;
    }
    JsExpected<Pattern> target = parser.parse_binding_target();
    if (!target) return std::unexpected(std::move(target).error());
    params.push_back(Param{std::move(*target), nullptr, false});
    JS_TRY(parse_optional_default(parser, params.back().default_value));
    return parser.eat(TokenTag::Comma);
}

// One element of an array pattern, appended to `pattern`; answers whether
// the element list goes on.
[[gnu::noinline]] JsExpected<bool> parse_array_pattern_element(Parser& parser, PatternArray& pattern) {
    if (parser.at(TokenTag::Comma)) {
        pattern.elements.emplace_back(std::nullopt);  // a hole
        JS_TRY(parser.skip());
        return true;
    }
    if (parser.at(TokenTag::RBracket)) return false;
    const bool is_rest = JS_TRY(parser.eat(TokenTag::Ellipsis));
    JsExpected<Pattern> target = parser.parse_binding_target();
    if (!target) return std::unexpected(std::move(target).error());
    if (is_rest) {
        // No default and nothing after it, not even a comma: the closing
        // bracket must follow.
        pattern.rest = std::move(*target);
        return false;
    }
    pattern.elements.emplace_back(ArrayPatternElement{std::move(*target), nullptr});
    JS_TRY(parse_optional_default(parser, pattern.elements.back()->default_value));
    return parser.eat(TokenTag::Comma);
}

[[gnu::noinline]] JsExpected<PropName> parse_pattern_key(Parser& parser) {
    PropName key;
    switch (parser.token.kind.tag()) {
    case TokenTag::LBracket: {
        JS_TRY(parser.skip());
        Expr computed = JS_TRY(parser.parse_assignment());
        JS_TRY(parser.expect(TokenTag::RBracket, "']' in a computed pattern key"));
        key.node = PropNameComputed{std::move(computed)};
        return key;
    }
    case TokenTag::Identifier:
        key.node = PropNameIdentifier{std::string(parser.token.kind.text())};
        break;
    case TokenTag::Keyword:
        key.node = PropNameIdentifier{keyword_to_string(parser.token.kind.keyword())};
        break;
    case TokenTag::Number:
        key.node = PropNameNumber{parser.token.kind.number()};
        break;
    case TokenTag::String:
        key.node = PropNameString{std::string(parser.token.kind.text())};
        break;
    default:
        return parser.error_here("expected a property name in the object pattern");
    }
    JS_TRY(parser.skip());
    return key;
}

// The value of a property after its key: `: target`, or the shorthand's
// own name (which must not be a reserved word; the strict-mode rule on
// `eval` and `arguments` does not apply to it).
[[gnu::noinline]] JsExpected<Pattern> parse_pattern_value(Parser& parser, const PropName& key) {
    if (JS_TRY(parser.eat(TokenTag::Colon))) return parser.parse_binding_target();
    const auto* name = key.as<PropNameIdentifier>();
    if (name == nullptr) return parser.error_here("this object-pattern key requires ': target'");
    JS_TRY(parser.check_identifier_name(name->name));
    return PatternIdentifier{name->name};
}

// One property of an object pattern, appended to `pattern`; answers
// whether the property list goes on.
[[gnu::noinline]] JsExpected<bool> parse_object_pattern_property(Parser& parser, PatternObject& pattern) {
    if (parser.at(TokenTag::Ellipsis)) {
        // Object rest binds a plain name and is always last.
        JS_TRY(parser.skip());
        pattern.rest = JS_TRY(parser.parse_binding_identifier("a rest binding name", true));
        return false;
    }
    JsExpected<PropName> key = parse_pattern_key(parser);
    if (!key) return std::unexpected(std::move(key).error());
    JsExpected<Pattern> value = parse_pattern_value(parser, *key);
    if (!value) return std::unexpected(std::move(value).error());
    pattern.properties.push_back(ObjectPatternProperty{std::move(*key), std::move(*value), nullptr});
    JS_TRY(parse_optional_default(parser, pattern.properties.back().default_value));
    return parser.eat(TokenTag::Comma);
}

[[gnu::noinline]] JsExpected<Pattern> parse_identifier_pattern(Parser& parser) {
    std::string name = JS_TRY(parser.parse_binding_identifier("an identifier in declaration", true));
    return PatternIdentifier{std::move(name)};
}

[[gnu::noinline]] JsExpected<Expr> parse_spread(Parser& parser) {
    const Span dots = parser.token.span;
    JS_TRY(parser.skip());
    Expr argument = JS_TRY(parser.parse_assignment());
    const Span span = merge_spans(dots, argument.span());
    return ExprSpread{std::move(argument), span};
}

}  // namespace

JsExpected<std::vector<Param>> Parser::parse_formal_parameters() {
    JS_TRY(expect(TokenTag::LParen, "'(' before parameters"));
    std::vector<Param> params;
    while (!at(TokenTag::RParen)) {
        if (!JS_TRY(parse_formal_parameter(*this, params))) break;
    }
    JS_TRY(expect(TokenTag::RParen, "')' after parameters"));
    return params;
}

JsExpected<Pattern> Parser::parse_binding_target() {
    if (at(TokenTag::LBracket)) return parse_array_pattern();
    if (at(TokenTag::LBrace)) return parse_object_pattern();
    return parse_identifier_pattern(*this);
}

JsExpected<Pattern> Parser::parse_array_pattern() {
    JsExpected<NestingGuard> depth = nest(k_expression_nesting_message);
    if (!depth) return std::unexpected(std::move(depth).error());
    JS_TRY(expect(TokenTag::LBracket, "'[' to open an array pattern"));
    PatternArray pattern;
    while (JS_TRY(parse_array_pattern_element(*this, pattern))) {
    }
    JS_TRY(expect(TokenTag::RBracket, "']' to close an array pattern"));
    return pattern;
}

JsExpected<Pattern> Parser::parse_object_pattern() {
    JsExpected<NestingGuard> depth = nest(k_expression_nesting_message);
    if (!depth) return std::unexpected(std::move(depth).error());
    JS_TRY(expect(TokenTag::LBrace, "'{' to open an object pattern"));
    PatternObject pattern;
    while (!at(TokenTag::RBrace) && !at(TokenTag::Eof)) {
        if (!JS_TRY(parse_object_pattern_property(*this, pattern))) break;
    }
    JS_TRY(expect(TokenTag::RBrace, "'}' to close an object pattern"));
    return pattern;
}

JsExpected<Expr> Parser::parse_spread_or_assignment() {
    if (!at(TokenTag::Ellipsis)) return parse_assignment();
    return parse_spread(*this);
}

// ---------------------------------------------------------------------------
// Assignment patterns

namespace {

// Whether `spans`, ordered by end, holds `span`.
bool contains_span(const std::vector<Span>& spans, Span span) {
    const auto found = std::lower_bound(spans.begin(), spans.end(), span.end,
                                        [](const Span& entry, std::uint32_t end) { return entry.end < end; });
    for (auto it = found; it != spans.end() && it->end == span.end; ++it) {
        if (*it == span) return true;
    }
    return false;
}

// The target inside a default: `a = 1` in a pattern checks `a`. A
// parenthesised `(a = 1)` is an expression and no target.
JsExpected<const Expr*> default_target(const Parser& parser, const Expr& element) {
    const auto* assign = element.as<ExprAssign>();
    if (assign == nullptr || assign->op != AssignOp::Assign) return &element;
    if (contains_span(parser.parenthesized_assignments, element.span()))
        return parser.error_here("invalid assignment target in a destructuring pattern");
    return assign->target.get();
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
        JS_TRY(check_assignment_target(parser, *JS_TRY(default_target(parser, *entry->value))));
    }
    return {};
}

JsExpected<void> check_array_assignment_pattern(const Parser& parser, const ExprArray& array) {
    if (contains_span(parser.rest_elision_spans, array.span))
        return parser.error_here("an elision may not follow a rest element in an assignment pattern");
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
        JS_TRY(check_assignment_target(parser, *JS_TRY(default_target(parser, *element))));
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
    if (target.is<ExprObject>() || target.is<ExprArray>()) {
        // A parenthesised literal is an expression, and no simple target.
        if (contains_span(parser.parenthesized_literals, target.span()))
            return parser.error_here("invalid assignment target in a destructuring pattern");
        return check_assignment_pattern(parser, target);
    }
    if (const auto* identifier = target.as<ExprIdentifier>()) {
        if (parser.is_strict_code() && (identifier->name == "eval" || identifier->name == "arguments"))
            return parser.error_here("'eval' and 'arguments' may not be assigned in strict mode");
        return {};
    }
    if (target.is<ExprMember>() && !is_optional_chain(target)) return {};
    return parser.error_here("invalid assignment target in a destructuring pattern");
}

}  // namespace js
