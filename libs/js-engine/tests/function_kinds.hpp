#pragma once
// One body, every kind of function: a plain function, a generator driven to
// its end, an async function and an async generator must print the same.
//
// A case is a program with three markers:
//   $F  the keyword of a function declaration or expression of the kind
//       ("function", "function*", "async function", "async function*")
//   $M  the prefix of a method of the kind ("", "*", "async ", "async *")
//   $S  a suspension: nothing in a plain function, "yield " in generators,
//       "await " in async functions; an async generator runs the case twice,
//       once suspending with each
// and calls `drive(() => call)` once, where `call` calls a function of the
// kind. `drive` runs it to its end and logs "done <value>" or
// "threw <error name>". A generator is resumed with the value it yielded
// and an await settles to its operand, so `$S x` is `x` in every kind.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine_test_driver.hpp"

namespace js::testing {

struct KindsCase {
    const char* source;
    std::vector<std::string> console;
};

struct FunctionKind {
    const char* name;
    const char* function_keyword;
    const char* method_prefix;
    const char* suspension;
    const char* drive;
};

// Both ways of suspending an async generator drain it alike.
inline constexpr const char k_async_generator_drive[] =
    "function drive(call) { (async () => { const it = call(); let r = await it.next();"
    " while (!r.done) r = await it.next(r.value); return r.value; })()"
    ".then(v => console.log('done', String(v)), e => console.log('threw', e.name)); }\n";

inline constexpr FunctionKind k_function_kinds[] = {
    {"plain", "function", "", "",
     "function drive(call) { try { console.log('done', String(call())); }"
     " catch (e) { console.log('threw', e.name); } }\n"},
    {"generator", "function*", "*", "yield ",
     "function drive(call) { try { const it = call(); let r = it.next();"
     " while (!r.done) r = it.next(r.value); console.log('done', String(r.value)); }"
     " catch (e) { console.log('threw', e.name); } }\n"},
    {"async", "async function", "async ", "await ",
     "function drive(call) { call().then(v => console.log('done', String(v)),"
     " e => console.log('threw', e.name)); }\n"},
    {"async generator (yield)", "async function*", "async *", "yield ", k_async_generator_drive},
    {"async generator (await)", "async function*", "async *", "await ", k_async_generator_drive},
};

// `source` with the markers of `kind` filled in.
inline std::string source_of_kind(std::string_view source, const FunctionKind& kind) {
    std::string out(kind.drive);
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '$' && i + 1 < source.size()) {
            const char marker = source[i + 1];
            if (marker == 'F' || marker == 'M' || marker == 'S') {
                out += marker == 'F' ? kind.function_keyword : marker == 'M' ? kind.method_prefix : kind.suspension;
                ++i;
                continue;
            }
        }
        out += source[i];
    }
    return out;
}

// The kinds whose bodies may await (for `for await`).
inline constexpr std::span<const FunctionKind> k_async_kinds = std::span(k_function_kinds).subspan(2);

// Runs every case as every kind (of `kinds`), each in a fresh realm; each
// must print the case's console lines and complete.
inline void check_in_every_kind(std::span<const KindsCase> cases,
                                std::span<const FunctionKind> kinds = k_function_kinds) {
    for (const KindsCase& row : cases) {
        for (const FunctionKind& kind : kinds) {
            const std::string source = source_of_kind(row.source, kind);
            SCOPED_TRACE(kind.name);
            SCOPED_TRACE(source);
            ScriptOutcome outcome = run_in_realm(source);
            EXPECT_EQ(outcome.text, "undefined");
            EXPECT_EQ(outcome.console, row.console);
        }
    }
}

}  // namespace js::testing
