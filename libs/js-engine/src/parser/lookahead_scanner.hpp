#pragma once
// Reading ahead on a copy of the lexer without parsing.
//
// The lexer hands back the `}` that closes a template substitution as an
// ordinary `}`; only the template parser knows to continue the template
// there. A lookahead that scanned on past it would read template text as
// code. This scanner keeps count of the braces inside each substitution it
// has seen open and continues the template at the `}` that closes one, so
// callers see TemplateHead ... TemplateMiddle ... TemplateTail with the
// substitutions' own tokens in between.

#include <cstdint>
#include <utility>
#include <vector>

#include "js/engine_error.hpp"
#include "lexer/lexer.hpp"

namespace js {

class LookaheadScanner {
public:
    // `lexer` is a copy, positioned where the scan starts.
    explicit LookaheadScanner(Lexer lexer) : m_lexer(std::move(lexer)) {}

    JsExpected<Token> next() {
        Token token = JS_TRY(m_lexer.next_token());
        switch (token.kind.tag()) {
        case TokenTag::TemplateHead:
            m_substitution_braces.push_back(0);
            break;
        case TokenTag::LBrace:
            if (!m_substitution_braces.empty()) ++m_substitution_braces.back();
            break;
        case TokenTag::RBrace:
            if (m_substitution_braces.empty()) break;
            if (m_substitution_braces.back() > 0) {
                --m_substitution_braces.back();
                break;
            }
            token = JS_TRY(m_lexer.rescan_template_continuation());
            if (token.kind.is(TokenTag::TemplateTail)) m_substitution_braces.pop_back();
            break;
        default:
            break;
        }
        return token;
    }

private:
    Lexer m_lexer;
    // Braces open inside each enclosing substitution, innermost last.
    std::vector<std::uint32_t> m_substitution_braces;
};

}  // namespace js
