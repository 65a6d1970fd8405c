// The program entry: the directive prologue, the statement loop, the passes
// that run over the finished program, and automatic semicolon insertion.

#include <algorithm>
#include <utility>

#include "js/parser.hpp"
#include "parser/parser.hpp"
#include "parser/scope_analysis.hpp"

namespace js {

namespace {

// The cover-grammar error to report: the smallest span (by start, then end);
// among equal spans the one recorded first.
const PendingError& first_pending_error(const std::vector<PendingError>& errors) {
    return *std::min_element(errors.begin(), errors.end(), [](const PendingError& a, const PendingError& b) {
        if (a.span.start != b.span.start) return a.span.start < b.span.start;
        return a.span.end < b.span.end;
    });
}

bool is_string_statement(const Stmt& stmt) {
    const auto* expression = stmt.as<StmtExpression>();
    return expression != nullptr && expression->expr && expression->expr->is<ExprString>();
}

}  // namespace

JsExpected<void> Parser::consume_semicolon() {
    if (at(TokenTag::Semicolon)) {
        JS_TRY(skip());
        return {};
    }
    if (at(TokenTag::RBrace) || at(TokenTag::Eof) || token.newline_before) return {};
    return error_here("expected ';'");
}

DirectiveCheck Parser::is_use_strict_directive() const {
    if (!at(TokenTag::String)) return DirectiveCheck::NotAString;
    // The raw text, quotes included: an escape such as 'use\x20strict'
    // cooks to the same value but is not the directive.
    static constexpr std::u32string_view k_single = U"'use strict'";
    static constexpr std::u32string_view k_double = U"\"use strict\"";
    const auto chars = lexer.chars();
    const std::size_t end = std::min<std::size_t>(token.span.end, chars.size());
    const std::size_t start = std::min<std::size_t>(token.span.start, end);
    const std::u32string_view raw(chars.data() + start, end - start);
    return raw == k_single || raw == k_double ? DirectiveCheck::UseStrict : DirectiveCheck::NotUseStrict;
}

JsExpected<Program> parse_program(std::string_view source) {
    Parser parser = JS_TRY(Parser::create(source));
    Program program;
    bool in_prologue = true;
    while (!parser.at(TokenTag::Eof)) {
        const DirectiveCheck directive = in_prologue ? parser.is_use_strict_directive() : DirectiveCheck::NotAString;
        Stmt stmt = JS_TRY(parser.parse_statement());
        if (in_prologue) {
            if (directive != DirectiveCheck::NotAString && is_string_statement(stmt)) {
                if (directive == DirectiveCheck::UseStrict) parser.strict = true;
            } else {
                in_prologue = false;
            }
        }
        program.body.push_back(std::move(stmt));
    }

    PrivateNameScopes scopes;
    for (const Stmt& stmt : program.body) JS_TRY(check_class_early_errors(parser, stmt, scopes));

    if (!parser.pending_errors.empty()) {
        const PendingError& error = first_pending_error(parser.pending_errors);
        return syntax_error_at(error.span, error.message);
    }

    program.is_strict = parser.strict;
    return analyze_function_scope(std::move(program));
}

}  // namespace js
