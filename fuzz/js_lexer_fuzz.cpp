// Fuzz target for the JavaScript lexer: any byte string, valid UTF-8 or not,
// must end in Eof or a syntax error, with spans inside the source and moving
// forward, and a lookahead copy must agree with the lexer it was copied from.
//
// The first byte chooses whether every `}` is treated as the end of a
// template substitution (as the template parser does), so continuations are
// scanned from arbitrary places too.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lexer/lexer.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool rescan_after_brace = (data[0] & 1) != 0;
    const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);

    js::Lexer lexer(source);
    const std::size_t len = lexer.len();
    check(len <= source.size());
    std::uint32_t previous_end = 0;
    bool rescan = false;
    // Every token but Eof consumes at least one code point.
    for (std::size_t count = 0; count <= len + 1; ++count) {
        js::Lexer lookahead = lexer;
        const auto token = rescan ? lexer.rescan_template_continuation() : lexer.next_token();
        const auto peeked = rescan ? lookahead.rescan_template_continuation() : lookahead.next_token();
        check(token.has_value() == peeked.has_value());
        if (!token) {
            const auto* syntax = token.error().syntax_if();
            check(syntax != nullptr && !syntax->message.empty());
            check(syntax->span.start <= syntax->span.end && syntax->span.end <= len);
            check(syntax->message == peeked.error().syntax_if()->message);
            return 0;
        }
        check(js::Token::eq(token->kind, peeked->kind) || token->kind.number() != token->kind.number());
        check(token->span == peeked->span && lookahead.pos() == lexer.pos());
        check(previous_end <= token->span.start && token->span.start <= token->span.end);
        check(token->span.end <= len && token->span.end == lexer.pos());
        if (token->kind.is(js::TokenTag::Eof)) {
            check(token->span.start == len);
            return 0;
        }
        check(token->span.start < token->span.end);
        previous_end = token->span.end;
        rescan = rescan_after_brace && token->kind.is(js::TokenTag::RBrace);
    }
    check(false);  // more tokens than code points: the lexer is looping
    return 0;
}
