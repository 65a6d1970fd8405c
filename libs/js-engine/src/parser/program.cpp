// The program entry: the directive prologue, the statement loop, the passes
// that run over the finished program, and automatic semicolon insertion.

#include <algorithm>
#include <utility>
#include <vector>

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
    // Written without escapes: an escape such as 'use\x20strict' cooks to
    // the same value but is not the directive. The quotes and the ten
    // characters of the value span twelve code points; any escape or line
    // continuation would make the literal longer.
    constexpr std::uint32_t k_directive_length = 12;
    const bool exact = token.kind.text() == "use strict" && token.span.end - token.span.start == k_directive_length;
    return exact ? DirectiveCheck::UseStrict : DirectiveCheck::NotUseStrict;
}

JsExpected<Program> parse_program(std::string_view source) {
    Parser parser = JS_TRY(Parser::create(source));
    Program program;
    // The statements during which the parse consumed a class or a private
    // name: only they can fail the class early-error pass.
    std::vector<bool> has_class_marks;
    bool in_prologue = true;
    while (!parser.at(TokenTag::Eof)) {
        const DirectiveCheck directive = in_prologue ? parser.is_use_strict_directive() : DirectiveCheck::NotAString;
        const std::size_t marks_before = parser.class_marks.size();
        Stmt stmt = JS_TRY(parser.parse_statement());
        has_class_marks.push_back(parser.class_marks.size() != marks_before);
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
    for (std::size_t i = 0; i < program.body.size(); ++i) {
        if (has_class_marks[i]) JS_TRY(check_class_early_errors(parser, program.body[i], scopes));
    }

    if (!parser.pending_errors.empty()) {
        const PendingError& error = first_pending_error(parser.pending_errors);
        return syntax_error_at(error.span, error.message);
    }

    program.is_strict = parser.strict;
    return analyze_function_scope(std::move(program));
}

}  // namespace js
