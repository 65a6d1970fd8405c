// A thrown value stays alive for as long as an error carries it: every
// place where script runs while a throw waits (an iterator's `return` read
// through a getter or a proxy trap and called, a `finally` block, a
// disposer, a generator's `throw`, a rejection on its way through jobs,
// the display of an uncaught value) may collect, and the catch must still
// receive the very value thrown.
//
// The thrown objects are reachable only through the error: `tagged` keeps
// their identity in a WeakMap, which does not keep them alive, so a catch
// that receives a freed or reused record prints "wrong" or ends the run
// with the collector's internal error. Each table runs as a server
// collects and with a collection after every allocation, freed ids never
// handed out again; both must print the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collection_mode_scope.hpp"
#include "engine_test_driver.hpp"
#include "function_kinds.hpp"
#include "interpreter/collector.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/stack_thread.hpp"

namespace js::testing {
namespace {

constexpr CollectionMode k_modes[] = {CollectionMode::WhenDue, CollectionMode::EveryAllocation};

const char* mode_name(CollectionMode mode) {
    return mode == CollectionMode::WhenDue ? "when due" : "every allocation";
}

// `churn` makes garbage (with a collection after every allocation, a
// little is enough to collect at the next safe point); `closable` is an
// iterator whose `return` is read through a getter and allocates there
// and in the call.
#define VARN_THROWN_PRELUDE                                                                                     \
    "const ids = new WeakMap();\n"                                                                              \
    "function tagged(tag) { const o = { tag, pad: [tag] }; ids.set(o, tag); return o; }\n"                      \
    "function check(e, tag) { console.log(typeof e === 'object' && e !== null && e.tag === tag &&\n"            \
    "  ids.get(e) === tag && e.pad[0] === tag ? 'caught ' + tag : 'wrong ' + tag); }\n"                          \
    "function churn() { const a = [{ i: 0, s: [0] }]; for (let i = 1; i < 6; i++) a.push({ i }); return a; }\n" \
    "function closable(value) { return { [Symbol.iterator]() { return this; },\n"                              \
    "  next() { churn(); return { value, done: false }; },\n"                                                   \
    "  get return() { churn(); return function () { churn(); return {}; }; } }; }\n"                            \
    "function trapped(value) { return new Proxy(closable(value), { get(t, k, r) { churn();\n"                   \
    "  const v = Reflect.get(t, k, r); return typeof v === 'function' ? v.bind(t) : v; } }); }\n"

// Each site in each function kind ($F, $S, drive: function_kinds.hpp).
const KindsCase k_sites_in_every_kind[] = {
    // Destructuring closes its iterator after a default throws.
    {VARN_THROWN_PRELUDE "$F f() { try { $S 0; const [a = (() => { throw tagged('D'); })()] = closable(undefined); }\n"
                         "  catch (e) { check(e, 'D'); } return 'end'; }\ndrive(f);",
     {"caught D", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { try { let a; [a = (() => { throw tagged('P'); })()] = trapped(undefined); $S 0; }\n"
                         "  catch (e) { check(e, 'P'); } return 'end'; }\ndrive(f);",
     {"caught P", "done end"}},
    // A `return` that throws loses to the throw that closed the iterator.
    {VARN_THROWN_PRELUDE "const it = { [Symbol.iterator]() { return this; }, next: () => ({ value: undefined }),\n"
                         "  get return() { churn(); return () => { churn(); throw tagged('lost'); }; } };\n"
                         "$F f() { try { const [a = (() => { throw tagged('R'); })()] = it; } catch (e) { $S 0;\n"
                         "  check(e, 'R'); } return 'end'; }\ndrive(f);",
     {"caught R", "done end"}},
    // for-of closes its iterator when its body throws.
    {VARN_THROWN_PRELUDE "$F f() { try { for (const x of closable(1)) { $S x; throw tagged('F'); } }\n"
                         "  catch (e) { check(e, 'F'); } return 'end'; }\ndrive(f);",
     {"caught F", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { try { for (const x of trapped(1)) { throw tagged('T'); } } catch (e) { $S 0;\n"
                         "  check(e, 'T'); } return 'end'; }\ndrive(f);",
     {"caught T", "done end"}},
    // Natives that close what they iterate when a callback throws.
    {VARN_THROWN_PRELUDE "$F f() { try { $S 0; Array.from(trapped(1), () => { throw tagged('A'); }); }\n"
                         "  catch (e) { check(e, 'A'); } return 'end'; }\ndrive(f);",
     {"caught A", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { try { Iterator.from(closable(1)).map(() => { churn(); throw tagged('H'); }).toArray(); }\n"
                         "  catch (e) { $S 0; check(e, 'H'); } return 'end'; }\ndrive(f);",
     {"caught H", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { try { $S 0; Iterator.from(trapped(1)).forEach(() => { throw tagged('E'); }); }\n"
                         "  catch (e) { check(e, 'E'); } return 'end'; }\ndrive(f);",
     {"caught E", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { try { $S 0; Iterator.from(trapped(1)).some(() => { churn(); throw tagged('S'); }); }\n"
                         "  catch (e) { check(e, 'S'); } return 'end'; }\ndrive(f);",
     {"caught S", "done end"}},
    // A spread does not close, but its native loop holds the list while
    // the throw leaves `next`.
    {VARN_THROWN_PRELUDE "let n = 0; const it = { [Symbol.iterator]() { return this; },\n"
                         "  next() { churn(); if (++n > 3) throw tagged('N'); return { value: churn(), done: false }; } };\n"
                         "$F f() { try { $S 0; Math.max(...it); } catch (e) { check(e, 'N'); } return 'end'; }\ndrive(f);",
     {"caught N", "done end"}},
    // yield* hands a throw to its delegate, whose finally allocates.
    {VARN_THROWN_PRELUDE "function* inner() { try { yield 1; } finally { churn(); } }\n"
                         "function* outer() { try { yield* inner(); } finally { churn(); } }\n"
                         "$F f() { const g = outer(); g.next(); try { $S 0; g.throw(tagged('Y')); } catch (e) {\n"
                         "  check(e, 'Y'); } return 'end'; }\ndrive(f);",
     {"caught Y", "done end"}},
    // ... and closes a delegate without `throw` before its TypeError.
    {VARN_THROWN_PRELUDE "function* outer() { yield* closable(1); }\n"
                         "$F f() { const g = outer(); g.next(); try { g.throw(tagged('lost')); } catch (e) { $S 0;\n"
                         "  console.log(e instanceof TypeError); } return 'end'; }\ndrive(f);",
     {"true", "done end"}},
    // finally blocks that allocate and suspend while the throw waits.
    {VARN_THROWN_PRELUDE "$F f() { try { try { throw tagged('Z'); } finally { $S 0; churn(); $S 1; } }\n"
                         "  catch (e) { check(e, 'Z'); } return 'end'; }\ndrive(f);",
     {"caught Z", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { try { try { try { throw tagged('W'); } finally { churn(); } } catch (e) { churn();\n"
                         "  $S 0; throw e; } finally { $S churn(); } } catch (e) { check(e, 'W'); } return 'end'; }\n"
                         "drive(f);",
     {"caught W", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { for (const x of closable(1)) { try { throw tagged('B'); } finally { churn(); $S x; } }\n"
                         "  return 'never'; }\ndrive(() => { const r = f(); return r; });",
     {"threw undefined"}},
    // Disposal runs while the throw waits; a disposer that throws chains it.
    {VARN_THROWN_PRELUDE "$F f() { try { using r = { [Symbol.dispose]() { churn(); } }; $S 0; throw tagged('U'); }\n"
                         "  catch (e) { check(e, 'U'); } return 'end'; }\ndrive(f);",
     {"caught U", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { try { using r = { [Symbol.dispose]() { churn(); throw tagged('V'); } };\n"
                         "  throw tagged('U'); } catch (e) { $S 0; check(e.error, 'V'); check(e.suppressed, 'U'); }\n"
                         "  return 'end'; }\ndrive(f);",
     {"caught V", "caught U", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { const s = new DisposableStack(); s.defer(() => { churn(); throw tagged('K'); });\n"
                         "  s.defer(() => { churn(); throw tagged('L'); }); try { $S 0; s.dispose(); } catch (e) {\n"
                         "  check(e.error, 'K'); check(e.suppressed, 'L'); } return 'end'; }\ndrive(f);",
     {"caught K", "caught L", "done end"}},
    // A generator's throw() and return() run its finally blocks.
    {VARN_THROWN_PRELUDE "function* g() { try { yield 1; } finally { churn(); } }\n"
                         "$F f() { const it = g(); it.next(); try { $S 0; it.throw(tagged('G')); } catch (e) {\n"
                         "  check(e, 'G'); } return 'end'; }\ndrive(f);",
     {"caught G", "done end"}},
    {VARN_THROWN_PRELUDE "function* g() { try { yield 1; } finally { churn(); throw tagged('Q'); } }\n"
                         "$F f() { const it = g(); it.next(); try { it.return(5); } catch (e) { $S 0; check(e, 'Q'); }\n"
                         "  return 'end'; }\ndrive(f);",
     {"caught Q", "done end"}},
    // The value thrown out of the function itself, to each kind's driver.
    {VARN_THROWN_PRELUDE "$F f() { try { $S 0; throw Object.assign(tagged('O'), { name: 'tagged' }); }\n"
                         "  finally { churn(); } }\ndrive(f);",
     {"threw tagged"}},
};

// for await closes its iterator (through the async-from-sync wrapper or
// an async iterator's own `return`) when its body throws.
const KindsCase k_sites_in_async_kinds[] = {
    {VARN_THROWN_PRELUDE "$F f() { try { for await (const x of closable(1)) { $S x; throw tagged('X'); } }\n"
                         "  catch (e) { check(e, 'X'); } return 'end'; }\ndrive(f);",
     {"caught X", "done end"}},
    {VARN_THROWN_PRELUDE "const ait = { [Symbol.asyncIterator]() { return this; }, next: async () => ({ value: 1 }),\n"
                         "  get return() { churn(); return async () => { churn(); await null; churn(); return {}; }; } };\n"
                         "$F f() { try { for await (const x of ait) { throw tagged('J'); } } catch (e) { $S 0;\n"
                         "  check(e, 'J'); } return 'end'; }\ndrive(f);",
     {"caught J", "done end"}},
    {VARN_THROWN_PRELUDE "$F f() { try { await using r = { async [Symbol.asyncDispose]() { churn(); await null; churn(); } };\n"
                         "  $S 0; throw tagged('I'); } catch (e) { check(e, 'I'); } return 'end'; }\ndrive(f);",
     {"caught I", "done end"}},
};

// Rejections travel through jobs, reactions and the settling of async
// functions and generators; an uncaught value is displayed by its own
// methods.
const ScriptCase k_sites_in_jobs[] = {
    {VARN_THROWN_PRELUDE "Promise.reject(tagged('P')).finally(() => churn()).then(churn).catch((e) => check(e, 'P'));\n"
                         "churn(); 0",
     "0", {"caught P"}},
    {VARN_THROWN_PRELUDE "new Promise((_, reject) => { churn(); reject(tagged('E')); churn(); }).then((x) => x)\n"
                         "  .then(null, (e) => { churn(); throw e; }).catch((e) => check(e, 'E'));\n0",
     "0", {"caught E"}},
    {VARN_THROWN_PRELUDE "async function f() { await null; churn(); throw tagged('A'); }\n"
                         "f().catch((e) => check(e, 'A'));\nchurn(); 0",
     "0", {"caught A"}},
    {VARN_THROWN_PRELUDE "async function* g() { try { yield 1; } finally { churn(); await null; churn(); } }\n"
                         "const it = g(); it.next().then(() => it.throw(tagged('G'))).catch((e) => check(e, 'G'));\n0",
     "0", {"caught G"}},
    {VARN_THROWN_PRELUDE "Promise.all([Promise.reject(tagged('L')), new Promise(() => {})]).catch((e) => check(e, 'L'));\n"
                         "Promise.any([Promise.reject(tagged('Y'))]).catch((e) => check(e.errors[0], 'Y'));\n0",
     "0", {"caught L", "caught Y"}},
    {VARN_THROWN_PRELUDE "throw { tag: 'U', toString() { churn(); return 'no'; } };", "Uncaught { tag: 'U', toString: [Function: toString] }"},
    {VARN_THROWN_PRELUDE "Promise.reject({ tag: 'V', inner: [churn().length] }); churn(); 0",
     "Uncaught (in promise) { tag: 'V', inner: [ 6 ] }"},
};

// The two programs that found the fault: a logging proxy around a
// generator closed by Array.from's mapper, and a destructuring default
// that throws while `return` is a getter that allocates.
const ScriptCase k_found_programs[] = {
    {"const seen = [];\n"
     "function traced(target) {\n"
     "  return new Proxy(target, { get(t, key, r) { seen.push(`get ${String(key)}`); const v = Reflect.get(t, key, r);\n"
     "    return typeof v === 'function' ? v.bind(t) : v; } });\n"
     "}\n"
     "function* rows(n) { for (let i = 0; i < n; i++) yield { id: i, name: 'row' + i }; }\n"
     "let ok = 0, bad = 0;\n"
     "for (let round = 0; round < ROUNDS; round++) {\n"
     "  try {\n"
     "    Array.from({ [Symbol.iterator]: () => traced(rows(5)) }, (row) => {\n"
     "      if (row.id === 2) throw new Error(`bad row ${row.id} in round ${round}`); return row.name; });\n"
     "  } catch (e) { if (e instanceof Error && e.message === `bad row 2 in round ${round}`) ok++; else bad++; }\n"
     "  if (seen.length > 1000) seen.length = 0;\n"
     "}\n"
     "console.log('ok ' + ok + ' bad ' + bad);",
     "undefined", {"ok ROUNDS bad 0"}},
    {"const it = { [Symbol.iterator]() { return this; }, next: () => ({ value: undefined, done: false }),\n"
     "  get return() { const junk = [{}, {}, [1, 2]]; return () => ({ junk }); } };\n"
     "let ok = 0;\n"
     "for (let round = 0; round < ROUNDS; round++) {\n"
     "  try { const [a = (() => { throw { tag: 'T', round }; })()] = it; }\n"
     "  catch (e) { if (e.tag === 'T' && e.round === round) ok++; }\n"
     "}\n"
     "ok",
     "ROUNDS"},
};

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

TEST(ThrownValueScripts, EverySiteInEveryKindCatchesTheValueThrown) {
    for (CollectionMode mode : k_modes) {
        SCOPED_TRACE(mode_name(mode));
        CollectionModeScope scope(mode);
        check_in_every_kind(k_sites_in_every_kind);
        check_in_every_kind(k_sites_in_async_kinds, k_async_kinds);
        check_script_cases(k_sites_in_jobs);
    }
}

TEST(ThrownValueScripts, TheProgramsThatFoundTheFaultAnswerInBothModes) {
    // Every round collects with a collection after every allocation; as a
    // server collects, the rounds must be enough for collections to fall
    // inside the window.
    for (CollectionMode mode : k_modes) {
        SCOPED_TRACE(mode_name(mode));
        CollectionModeScope scope(mode);
        const std::string rounds = mode == CollectionMode::WhenDue ? "3000" : "200";
        for (const ScriptCase& row : k_found_programs) {
            std::string source = row.source;
            std::string expected = row.expected;
            std::vector<std::string> console = row.console;
            replace_all(source, "ROUNDS", rounds);
            replace_all(expected, "ROUNDS", rounds);
            for (std::string& line : console) replace_all(line, "ROUNDS", rounds);
            SCOPED_TRACE(source);
            const ScriptOutcome outcome = run_in_realm(source);
            EXPECT_EQ(outcome.text, expected);
            EXPECT_EQ(outcome.console, console);
        }
    }
}

// The construction itself: an error keeps its thrown object through a
// collection that reads the running stack, wherever the error is held (here
// in a result on the heap, which no collector root names), with no copy of
// the value anywhere else.
[[gnu::noinline]] void throw_into(Interpreter& interp, std::unique_ptr<JsResult>& held) {
    const ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    held = std::make_unique<JsResult>(throw_value(JsValue::object(object)));
}

TEST(ThrownValues, AnErrorKeepsItsValueThroughACollectionWhereverItIsHeld) {
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        memory::AccountScope account(std::uint64_t{1} << 30);
        Interpreter interp(RealmSetup::Full);
        std::unique_ptr<JsResult> held;
        throw_into(interp, held);
        interp.collect({}, true);
        const Exception::Value* thrown = held->error().thrown_if()->exception.value_if();
        ASSERT_NE(thrown, nullptr);
        EXPECT_FALSE(interp.objects.raw_record(thrown->value.as_object()).collected);
    });
    EXPECT_TRUE(ran.has_value());
}

// --- Generated programs ----------------------------------------------------------
//
// Every combination of a way to leave with a throw pending, a way the
// iterator's `return` is reached, a place that allocates while the throw
// waits, a kind of value thrown and a function kind, each printing
// "caught" with its number when its catch receives the value intact.

// A named piece of program text, with places other pieces fill.
struct Fragment {
    const char* name;
    const char* text;
};

// Ways to leave: `@` is the iterable, `!` the throw expression.
constexpr Fragment k_exits[] = {
    {"destructuring default", "const [a = (() => { throw !; })()] = @;"},
    {"assignment pattern", "let a; ({ a: [a = (() => { throw !; })()] } = { a: @ });"},
    {"for-of body", "for (const x of @) { throw !; }"},
    {"Array.from mapper", "Array.from(@, () => { throw !; });"},
    {"iterator helper", "Iterator.from(@).filter(() => { throw !; }).next();"},
    {"iterator reducer", "Iterator.from(@).reduce(() => { throw !; }, 0);"},
    {"iterator flatMap mapper", "Iterator.from(@).flatMap(() => { throw !; }).next();"},
    {"yield* forwarding a throw",
     "const g = (function* () { yield* (function* () { for (const x of @) yield x; })(); })(); g.next(); g.throw(!);"},
    // These close with a normal completion while the throw waits outside:
    // a `return` that throws would replace it, so they drop its error.
    {"generator throw", "const g = (function* () { try { yield 1; } finally { try { for (const x of @) break; }"
                        " catch (_) {} } })(); g.next(); g.throw(!);"},
    {"try-finally", "try { throw !; } finally { try { for (const x of @) break; } catch (_) {} }"},
    {"disposal", "using r = { [Symbol.dispose]() { try { for (const x of @) break; } catch (_) {} } }; throw !;"},
};

// Iterators over `undefined` values whose `return` allocates as named.
constexpr Fragment k_closers[] = {
    {"method", "({ [Symbol.iterator]() { return this; }, next() { return { value: undefined }; },"
               " return() { churn(); return {}; } })"},
    {"getter", "({ [Symbol.iterator]() { return this; }, next() { return { value: undefined }; },"
               " get return() { churn(); return () => ({ junk: churn() }); } })"},
    {"proxy trap", "new Proxy({ [Symbol.iterator]() { return this; }, next() { return { value: undefined }; },"
                   " return() { return {}; } }, { get(t, k, r) { churn(); const v = Reflect.get(t, k, r);"
                   " return typeof v === 'function' ? v.bind(t) : v; } })"},
    {"throwing return", "({ [Symbol.iterator]() { return this; }, next() { return { value: undefined }; },"
                        " get return() { churn(); return () => { churn(); throw { tag: 'lost' }; }; } })"},
    {"generator", "(function* () { try { for (;;) yield undefined; } finally { churn(); } })()"},
    {"inherited getter", "new (class { [Symbol.iterator]() { return this; } next() { return { value: undefined }; }"
                         " get return() { churn(); return () => ({ junk: churn() }); } })()"},
};

// What surrounds the exit: `#` is the exit.
constexpr Fragment k_arounds[] = {
    {"bare", "try { # } catch (e) { check(e); }"},
    {"finally that allocates", "try { try { # } finally { churn(); $S 0; churn(); } } catch (e) { check(e); }"},
    {"catch that rethrows", "try { try { # } catch (e) { churn(); $S 0; throw e; } } catch (e) { check(e); }"},
    {"suspends first", "try { $S 0; churn(); # } catch (e) { $S 0; check(e); }"},
};

// The values thrown.
constexpr Fragment k_thrown[] = {
    {"object", "tagged({})"},
    {"error", "tagged(new TypeError('t'))"},
    {"array", "tagged([1, [2]])"},
    {"class instance", "tagged(new (class Box { constructor() { this.v = [1]; } })())"},
};

struct Generated {
    const Fragment* exit;
    const Fragment* closer;
    const Fragment* around;
    const Fragment* thrown;

    std::string name() const {
        return std::string(exit->name) + " / " + closer->name + " / " + around->name + " / " + thrown->name;
    }

    std::string body() const {
        std::string exit_text = exit->text;
        replace_all(exit_text, "@", closer->text);
        replace_all(exit_text, "!", thrown->text);
        std::string text = around->text;
        replace_all(text, "#", exit_text);
        return text;
    }
};

std::vector<Generated> generated_programs(const Fragment& exit) {
    std::vector<Generated> programs;
    for (const Fragment& closer : k_closers)
        for (const Fragment& around : k_arounds)
            for (const Fragment& thrown : k_thrown) programs.push_back({&exit, &closer, &around, &thrown});
    return programs;
}

// One script runs many programs, each in every kind, and each program's
// functions print lines tagged with its number and kind.
std::string generated_script(std::span<const Generated> programs) {
    std::string script =
        "const ids = new WeakMap(); let serial = 0;\n"
        "function tagged(o) { const tag = 't' + ++serial; o.tag = tag; o.pad = [tag]; ids.set(o, tag); return o; }\n"
        "function churn() { const a = [{ i: 0, s: [0] }]; for (let i = 1; i < 4; i++) a.push({ i }); return a; }\n"
        "function report(p) { return (e) => console.log(p + (typeof e === 'object' && e !== null &&\n"
        "  typeof e.tag === 'string' && ids.get(e) === e.tag && e.pad[0] === e.tag ? 'caught' : 'wrong')); }\n";
    for (std::size_t i = 0; i < programs.size(); ++i) {
        for (std::size_t k = 0; k < std::size(k_function_kinds); ++k) {
            const FunctionKind& kind = k_function_kinds[k];
            const std::string tag = std::to_string(i) + " " + std::to_string(k) + " ";
            const std::string name = "f" + std::to_string(i) + "_" + std::to_string(k);
            std::string body = "const check = report('" + tag + "'); " + programs[i].body() + " return 'end';";
            replace_all(body, "$S", kind.suspension);
            script += std::string(kind.function_keyword) + " " + name + "() { " + body + " }\n";
            if (k == 0)
                script += "console.log('" + tag + "' + " + name + "());\n";
            else if (k == 1)
                script += "{ const it = " + name + "(); let r = it.next(); while (!r.done) r = it.next(r.value);"
                          " console.log('" + tag + "' + r.value); }\n";
            else if (k == 2)
                script += name + "().then((v) => console.log('" + tag + "' + v), (e) => console.log('" + tag +
                          "threw ' + e));\n";
            else
                script += "(async () => { const it = " + name + "(); let r = await it.next();"
                          " while (!r.done) r = await it.next(r.value); return r.value; })().then((v) =>"
                          " console.log('" + tag + "' + v), (e) => console.log('" + tag + "threw ' + e));\n";
        }
    }
    return script + "0;\n";
}

// Each program's lines, by kind, in the order printed.
using KindLines = std::array<std::vector<std::string>, std::size(k_function_kinds)>;
std::vector<KindLines> lines_by_program(const std::vector<std::string>& console, std::size_t programs) {
    std::vector<KindLines> lines(programs);
    for (const std::string& line : console) {
        std::size_t program = 0;
        std::size_t kind = 0;
        int taken = 0;
        if (std::sscanf(line.c_str(), "%zu %zu %n", &program, &kind, &taken) == 2 && program < programs &&
            kind < std::size(k_function_kinds))
            lines[program][kind].push_back(line.substr(static_cast<std::size_t>(taken)));
        else
            lines[0][0].push_back("stray line: " + line);
    }
    return lines;
}

constexpr std::size_t k_programs_per_run = 20;

// One test per exit, so that shards share the table.
class GeneratedThrownValueScripts : public ::testing::TestWithParam<Fragment> {};

TEST_P(GeneratedThrownValueScripts, AnswerAlikeInBothModes) {
    const std::vector<Generated> programs = generated_programs(GetParam());
    const std::vector<std::string> expected = {"caught", "end"};
    for (std::size_t first = 0; first < programs.size(); first += k_programs_per_run) {
        const std::span<const Generated> batch =
            std::span(programs).subspan(first, std::min(k_programs_per_run, programs.size() - first));
        const std::string script = generated_script(batch);
        std::vector<std::vector<KindLines>> by_mode;
        for (CollectionMode mode : k_modes) {
            SCOPED_TRACE(mode_name(mode));
            CollectionModeScope scope(mode);
            const ScriptOutcome outcome = run_in_realm(script);
            ASSERT_EQ(outcome.text, "0") << script;
            by_mode.push_back(lines_by_program(outcome.console, batch.size()));
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            SCOPED_TRACE(batch[i].name());
            for (std::size_t k = 0; k < std::size(k_function_kinds); ++k) {
                SCOPED_TRACE(k_function_kinds[k].name);
                EXPECT_EQ(by_mode[0][i][k], expected) << generated_script({&batch[i], 1});
                EXPECT_EQ(by_mode[1][i][k], by_mode[0][i][k]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Exits, GeneratedThrownValueScripts, ::testing::ValuesIn(k_exits),
                         [](const ::testing::TestParamInfo<Fragment>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace js::testing
