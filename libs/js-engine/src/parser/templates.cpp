// Template literals: the cooked and raw text of each part and the
// substitution expressions between them.
//
// The lexer scans a template's first part as one token. After the `}` that
// closes a substitution (the current token, with the lexer just past it) the
// lexer is asked to scan the continuation from there, so braces inside a
// substitution (object literals, nested templates, function bodies) are
// matched by the expression parser and never by counting characters.

#include "parser/parser.hpp"

namespace js {

namespace {

// A part's cooked text; none in a tagged template when the part holds an
// escape outside the template grammar (a legacy octal one included), and
// the lexical error of a malformed escape in an untagged one.
JsExpected<std::optional<std::string>> cooked_text(const Token& part, Parser::TemplateUse use) {
    if (part.template_escape == TemplateEscape::Valid) return std::optional<std::string>(part.kind.text());
    if (use == Parser::TemplateUse::Tagged) return std::optional<std::string>();
    if (std::optional<EngineError> error = untagged_template_error(part)) return std::unexpected(std::move(*error));
    return std::optional<std::string>(part.kind.text());
}

}  // namespace

JsExpected<TemplateParts> Parser::parse_template(TemplateUse use) {
    const Span first = token.span;
    const bool head = at(TokenTag::TemplateHead);
    if (!head && !at(TokenTag::NoSubstitutionTemplate)) return error_here("expected a template literal");

    TemplateParts parts;
    parts.cooked.push_back(JS_TRY(cooked_text(token, use)));
    parts.raw.emplace_back(token.kind.raw());
    JS_TRY(skip());
    if (head) {
        for (;;) {
            parts.expressions.push_back(JS_TRY(parse_expression()));
            if (!at(TokenTag::RBrace)) return error_here("expected '}' to close a template substitution");
            Token continuation = JS_TRY(lexer.rescan_template_continuation());
            const bool tail = continuation.kind.is(TokenTag::TemplateTail);
            if (!tail && !continuation.kind.is(TokenTag::TemplateMiddle)) {
                return error_here("malformed template literal");
            }
            token = std::move(continuation);
            parts.cooked.push_back(JS_TRY(cooked_text(token, use)));
            parts.raw.emplace_back(token.kind.raw());
            JS_TRY(skip());
            if (tail) break;
        }
    }
    parts.span = merge_spans(first, token.span);
    return parts;
}

}  // namespace js
