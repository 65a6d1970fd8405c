// Fuzz target for the JavaScript parser: any byte string, valid UTF-8 or
// not, must parse to a program or end in a syntax error whose span lies
// inside the source, and a parsed program must copy and release cleanly.
//
// Each input is parsed on a thread with the engine's stack, as script runs
// are, so that the nesting limit (not the fuzzer's own stack) is what deep
// inputs meet.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "js/parser.hpp"
#include "lexer/lexer.hpp"
#include "runtime/stack_thread.hpp"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void parse_one(std::string_view source) {
    const std::size_t len = js::Lexer(source).len();
    const js::JsExpected<js::Program> program = js::parse_program(source);
    if (!program) {
        const auto* syntax = program.error().syntax_if();
        check(syntax != nullptr && !syntax->message.empty());
        check(syntax->span.start <= syntax->span.end && syntax->span.end <= len);
        return;
    }
    const js::Program copy = *program;
    check(copy.body.size() == program->body.size() && copy.is_strict == program->is_strict);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    check(js::run_with_stack(js::k_engine_stack_bytes, [&] { parse_one(source); }).has_value());
    return 0;
}
