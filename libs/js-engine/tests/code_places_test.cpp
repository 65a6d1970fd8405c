// Code in the places outside a plain function body's statements: a
// generator's or async function's statements, a class's fields and keys, a
// parameter's default or pattern, a declaration's pattern or resource, and
// syntax whose nodes were made short of native stack. Every row answers and
// prints what it must and charges the steps recorded for it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_test_driver.hpp"

namespace js {
namespace {

struct PlaceRun {
    std::string text;
    std::vector<std::string> console;
    std::uint64_t steps = 0;
};

PlaceRun run_script(std::string_view source, std::size_t stack_bytes) {
    PlaceRun run;
    JsExpected<Program> program = parse_program(source);
    EXPECT_TRUE(program.has_value());
    if (!program) return run;
    auto ran = run_with_stack(stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        JsResult result = interp.run_program(*program);
        run.steps = interp.steps;
        run.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
        run.console = std::move(interp.console_lines);
    });
    EXPECT_TRUE(ran.has_value());
    return run;
}

struct PlaceCase {
    std::string source;
    // The answer, then the console lines joined by '|'.
    std::string expected;
    // The steps the run charges; none where a run goes as deep as the native
    // stack allows, which depends on how large the build's frames are.
    std::optional<std::uint64_t> steps;
    std::size_t stack_bytes = k_engine_stack_bytes;
};

std::string answer(const PlaceRun& run) {
    std::string text = run.text;
    for (const std::string& line : run.console) text += "|" + line;
    return text;
}

// A function and a generator whose bodies nest `depth` expressions and
// `blocks` blocks, first called where the native stack is nearly used up: probe
// recurses until a call is refused, and every frame on the way back up
// tries them, so the deepest frame that can still call them makes their
// nodes short of stack. Called again from the top, they must answer in
// full.
std::string deep_nesting_source(int depth, int blocks) {
    std::string nested = "n";
    for (int i = 0; i < depth; ++i) nested = "(1 + " + nested + ")";
    std::string loop = "while ((i - 0) < limit) { yield i; i++ }";
    for (int i = 0; i < blocks; ++i) loop = "{ " + loop + " }";
    return "function deep(n) { if (n > 0) { return " + nested + " } return 0 }"
           " function* steps(limit) { let i = 0; " + loop + " }"
           " function probe(n) { try { return probe(n + 1) } catch (e) {"
           " try { deep(1) } catch (e2) {} try { [...steps(2)] } catch (e3) {} if (n > 0) throw e; return 'probed' } }"
           " [probe(0), deep(1), deep(0), [...steps(3)].join()].join()";
}

std::vector<PlaceCase> place_cases() {
    return {
        // Generators: yields inside loops, switch, try/finally, for-in and
        // for-of with destructured heads, labels; defaults and patterns of
        // their parameters and declarations.
        {"function* g(n, { k = 'K', ...rest } = {}, [p = n * 2] = []) {"
         " outer: for (let i = 0; i < n; i++) { switch (i % 3) { case 0: yield `a${i}`; break;"
         " case 1: try { yield `b${i}`; continue outer } finally { yield `f${i}` }"
         " default: for (const [x, y = x + 1] of [[i], [i, 0]]) yield x + y } }"
         " for (const key in { u: 1, v: 2 }) { if (key === 'v') break; yield key }"
         " let { q = p } = {}; yield k + q + Object.keys(rest) }"
         " [...g(4, { z: 1 })].join()",
         "a0,b1,f1,5,2,a3,u,K8z", 313},
        // Async functions: awaits inside loops, a destructured loop head
        // with defaults, a catch clause's pattern, finally, a resource.
        {"const log = []; async function a(xs, [first = 'F'] = []) {"
         " for (const { v, w = v * 10 } of xs) log.push(await w);"
         " let i = 0; while (i < 2) { try { await Promise.reject({ code: i }) }"
         " catch ({ code, extra = 'E' + code }) { log.push(extra) } finally { i++ } }"
         " { using r = { [Symbol.dispose]() { log.push('disposed') } }; await null; log.push(first) }"
         " return log.join() } a([{ v: 1 }, { v: 2, w: 3 }]).then((v) => console.log(v)); 'started'",
         "started|10,3,E0,E1,F,disposed", 575},
        // Async generators: awaits and yields in loops, a labelled block,
        // for await with a destructured head.
        {"async function* ag(n = 2) { for (let i = 0; i < n; i++) { const [x = i] = [await undefined]; yield x * 10 }"
         " done: { await 0; break done } yield 'end' }"
         " (async () => { const out = []; for await (const v of ag()) out.push(v);"
         " for await (const [w = 'W'] of [[], ['x']]) out.push(w); console.log(out.join()) })(); 'started'",
         "started|0,10,end,W,x", 793},
        // Classes: fields with initialisers (public, private, computed),
        // static fields and blocks, private methods and accessors, methods
        // with destructured parameters, a derived class's fields.
        {"const side = []; const key = 'dyn';"
         " class A { #p = side.push('p'); [key + 1] = this.#p * 2; static s = side.push('s'); static #q = 5;"
         " static { side.push('block' + A.#q) } static [`${key}s`] = 's'; get #x() { return this.#p }"
         " #twice(v) { return v * 2 } m({ a = this.#twice(this.#x) } = {}) { return a } }"
         " class B extends A { f = this.m(); constructor(...args) { super(); this.g = args } }"
         " const C = class { x = side.length; static [key] = 'c' };"
         " const b = new B(1); [side.join(), b.dyn1, A.dyns, b.f, b.m({}), b.g, new C().x, C.dyn].join('|')",
         "s,block5,p|6|s|6|6|1|3|c", 284},
        // Parameters: defaults that read earlier parameters and `arguments`,
        // nested patterns with defaults, a rest pattern, arrows and methods.
        {"function f(a, b = a + 1, { c = b * 2, d: [e = c + 1] = [] } = {}, ...[r = 'R']) {"
         " return [a, b, c, e, r, arguments.length].join() }"
         " const arrow = ({ x = 1 } = {}, y = x) => x + y; const o = { m(k = this.base, [j] = [k]) { return k + j }, base: 4 };"
         " [f(1), f(1, 5, { d: [9] }, 'r'), arrow(), arrow({ x: 3 }), o.m(), o.m(1)].join('|')",
         "1,2,4,5,R,1|1,5,10,9,r,4|2|6|8|2", 449},
        // Declarations and loop heads: patterns with defaults and computed
        // keys, member and pattern targets of for-of and for-in, a catch
        // clause's pattern, `using` in a block and a for head.
        {"const o = {}; const out = []; const k = 'key';"
         " for (o.v of [1, 2]) out.push(o.v); for ([o.a, o.b = 'B'] of [[1], [2, 3]]) out.push(o.a + o.b);"
         " for ({ length: o[`n${out.length}`] = 'M' } in { xy: 1 }) ;"
         " var { p = 'P', [k]: q = 'Q', ...others } = { z: 1 };"
         " try { throw { t: 'T' } } catch ({ t, u = t + 'U' }) { out.push(u) }"
         " { using res = { [Symbol.dispose]() { out.push('d') } } }"
         " for (using r = { [Symbol.dispose]() { out.push('r') } }; ; ) break;"
         " for (let [i, j = i] = [0]; i < 2; i++) out.push(i + j);"
         " [out.join(), p, q, Object.keys(others), JSON.stringify(o)].join('|')",
         "1,2,1B,5,TU,d,r,0,1|P|Q|z|{\"v\":2,\"a\":2,\"b\":3,\"n4\":2}", 421},
        // Generators whose suspensions sit in declarations with patterns and
        // in loop heads.
        {"function* h() { const { a = 1, b = 'B' } = yield 'first'; for (const [x = a] of [[], [b]]) yield x;"
         " let [c = 'c'] = [yield 'second']; try { throw [c] } catch ([d = 0]) { yield d } }"
         " const it = h(); [it.next().value, it.next({ b: 2 }).value, it.next().value, it.next().value, it.next().value].join()",
         "first,1,2,second,c", 138},
        // Nesting whose nodes are first made with the native stack nearly
        // used up, on a stack small enough to reach that within the call
        // depth limit.
        {deep_nesting_source(200, 40), "probed,201,0,0,1,2", std::nullopt, std::size_t{512} << 10},
    };
}

TEST(CodePlaces, AnswerAndChargeAsRecorded) {
    for (const PlaceCase& row : place_cases()) {
        SCOPED_TRACE(row.source);
        const PlaceRun run = run_script(row.source, row.stack_bytes);
        EXPECT_EQ(answer(run), row.expected);
        if (row.steps) {
            EXPECT_EQ(run.steps, *row.steps);
        }
    }
}

}  // namespace
}  // namespace js
