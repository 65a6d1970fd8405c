// Fuzz target for the regular-expression engine: any byte string becomes
// flags, a pattern and an input. Compiling must give a pattern or an error
// text; a compiled pattern must then match at every start position of the
// input under a bounded step budget, ending in no match, a match whose end
// and captures lie inside the input, or one of the two limit errors. The
// attempts share one scratch, as the searches of a run do, and each must
// hand it back clean. A search, which tries only the positions its
// pattern's plan allows, must find what the attempts find: at each start
// alone, and from the input's start on.
//
// Layout of an input: byte 0 picks the flags (bit n sets the n-th letter of
// "dgimsuvy"), then the pattern up to the first NUL byte, then the input.
// Each input runs on a thread with the engine's stack, as script runs do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "js/js_string.hpp"
#include "regexp/regexp.hpp"
#include "runtime/stack_thread.hpp"

namespace {

constexpr std::uint64_t k_step_budget = 200'000;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void run_one(std::string_view data) {
    if (data.empty()) return;
    std::string flags;
    constexpr std::string_view k_letters = "dgimsuvy";
    for (std::size_t bit = 0; bit < k_letters.size(); ++bit) {
        if ((static_cast<unsigned char>(data[0]) >> bit & 1U) != 0) flags += k_letters[bit];
    }
    data.remove_prefix(1);
    const std::size_t nul = data.find('\0');
    const std::string_view pattern = data.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view{} : data.substr(nul + 1);

    const auto compiled = js::regexp_compile(pattern, flags);
    if (!compiled) {
        check(!compiled.error().empty());
        return;
    }
    check((*compiled)->source == pattern);
    const std::vector<char32_t> input = js::str_to_chars(text);
    js::StepAccount account{0, k_step_budget};
    js::MatchScratch scratch;
    // The first match of the attempts, as (start, end).
    std::optional<std::pair<std::size_t, std::size_t>> first;
    for (std::size_t start = 0; start <= input.size(); ++start) {
        const std::uint64_t before = account.used;
        const auto outcome = js::regexp_exec_match(**compiled, input, start, account, scratch);
        check(scratch.trail.empty());
        for (const auto& slot : scratch.slots) check(!slot);
        if (outcome) {
            js::StepAccount search_account{0, k_step_budget};
            const auto found =
                js::regexp_search(**compiled, input, start, js::SearchFrom::StartOnly, search_account, scratch);
            if (found) {
                check(found->has_value() == outcome->has_value());
                if (*found) check((*found)->start == start && (*found)->match.end == (*outcome)->end &&
                                  (*found)->match.captures == (*outcome)->captures);
            }
            if (*outcome && !first) first = std::pair(start, (*outcome)->end);
        }
        if (!outcome) {
            const auto* fatal = outcome.error().fatal_if();
            check(fatal != nullptr);
            check(fatal->message == js::k_regexp_step_limit_message ||
                  fatal->message == js::k_regexp_recursion_limit_message);
            check(account.used == before);
            return;
        }
        check(account.used >= before && account.used <= account.limit);
        if (!*outcome) continue;
        const js::RegExpMatch& match = **outcome;
        check(match.end >= start && match.end <= input.size());
        check(match.captures.size() == std::size_t{(*compiled)->group_count} + 1 && !match.captures[0]);
        for (const auto& span : match.captures) {
            if (span) check(span->start <= span->end && span->end <= input.size());
        }
    }
    js::StepAccount search_account{0, k_step_budget};
    const auto found = js::regexp_search(**compiled, input, 0, js::SearchFrom::StartOnwards, search_account, scratch);
    if (found) {
        check(found->has_value() == first.has_value());
        if (*found) check((*found)->start == first->first && (*found)->match.end == first->second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(js::run_with_stack(js::k_engine_stack_bytes, [&] { run_one(bytes); }).has_value());
    return 0;
}
