// One body, four function kinds: generated control-flow shapes run as a
// plain function, a generator driven to its end, an async function and an
// async generator drained to its end must print the same lines and answer
// the same value. The drivers send each yielded value back, so a
// suspension's expression has the plain form's value in every kind and a
// difference is the evaluator's, never the program's: the plain form runs
// the flat nodes whole, the other three run the stepper, which lowers,
// indexes and enters the same statements its own way.
//
// A new statement form is one more row of k_forms (or of k_enclosers).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine_test_driver.hpp"
#include "function_kinds.hpp"

namespace js::testing {
namespace {

enum class Kind { Plain, Generator, Async, AsyncGenerator };
constexpr std::array k_kinds{Kind::Plain, Kind::Generator, Kind::Async, Kind::AsyncGenerator};

// Where the shape stands: `@` is replaced by the shape and the
// declarations after it.
struct Encloser {
    const char* name;
    const char* text;
};

constexpr Encloser k_enclosers[] = {
    {"body", "@"},
    {"block", "{ @ }"},
    {"nested-blocks", "{ { @ } }"},
    {"try-block", "try { @ } finally { log('fin') }"},
    {"catch-block", "try { throw 'x' } catch (e) { @ }"},
    {"if-branch", "if (log('if') === undefined) { @ } else { log('else') }"},
    {"loop-body", "for (let r = 0; r < 1; r++) { @ }"},
    {"labelled-block", "O: { @ }"},
};

// What a jump may leave, as far as the form allows.
enum Allows : unsigned { k_break = 1, k_continue = 2 };

// A statement form. `$L` is the form's label (with its colon, or nothing),
// `#` the inner statements, `%` the form's value in them.
struct Form {
    const char* name;
    const char* text;
    const char* value;
    unsigned allows;
    bool labels_nest = false;
};

constexpr Form k_forms[] = {
    {"for", "$L for (let i = 0; i < 3; i++) { # }", "i", k_break | k_continue},
    {"for-var-unbraced", "$L for (var j = 0; j < 3; j++) #", "j", k_break | k_continue},
    {"for-of", "$L for (const x of [1, 2, 3]) { # }", "x", k_break | k_continue},
    {"for-of-let-pattern", "$L for (let [x] of [[1], [2], [3]]) { # }", "x", k_break | k_continue},
    {"for-in", "$L for (const k in {1: 1, 2: 2, 3: 3}) { # }", "k", k_break | k_continue},
    {"while", "var w = 0; $L while (w < 3) { w++; # }", "w", k_break | k_continue},
    {"do-while", "var d = 0; $L do { d++; # } while (d < 3);", "d", k_break | k_continue},
    {"two-labels", "$L M: for (let i = 0; i < 3; i++) { # }", "i", k_break | k_continue, true},
    {"switch", "$L switch (2) { case 1: log('one'); case 2: { # } case 3: log('three'); break; default: log('d') }", "2",
     k_break},
    {"block", "$L { # }", "2", 0},
    {"try-catch-finally", "$L try { # } catch (e) { log('caught ' + e) } finally { log('finally') }", "2", 0},
    {"if", "$L if (true) { # } else { log('else') }", "2", 0},
};

// The jump in the inner statements, taken when the form's value is 2.
struct Jump {
    const char* name;
    const char* text;  // `$J` is the label named, when the form has one
    unsigned needs;    // what the form must allow unlabelled
    unsigned needs_labelled;
};

constexpr Jump k_jumps[] = {
    {"none", "", 0, 0},
    {"break", "break$J;", k_break, 0},
    {"continue", "continue$J;", k_continue, k_continue},
    {"return", "return 'r' + %;", 0, 0},
    {"throw", "throw 't' + %;", 0, 0},
};

// Where the shape suspends.
enum class At { Nowhere, Before, Inner, InnerValue, InnerAssigned, After, Declaration };
constexpr std::array k_places{At::Nowhere, At::Before,        At::Inner,
                                At::InnerValue, At::InnerAssigned, At::After, At::Declaration};

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// A statement that suspends where the kind can, and does nothing in a
// plain function; the async generator both yields and awaits.
std::string suspension_statement(Kind kind) {
    switch (kind) {
    case Kind::Plain: return "void 0; ";
    case Kind::Generator: return "yield 0; ";
    case Kind::Async: return "await 0; ";
    case Kind::AsyncGenerator: return "yield 0; await 0; ";
    }
    return "";
}

// An expression whose value is `value` in every kind, suspending on the way
// where the kind can: bare, as a declaration's or assignment's whole
// initialiser (the stepper's own statement forms), or in parentheses.
std::string suspension_value(Kind kind, std::string_view value) {
    const std::string v(value);
    switch (kind) {
    case Kind::Plain: return v;
    case Kind::Generator: return "yield " + v;
    case Kind::Async: return "await " + v;
    case Kind::AsyncGenerator: return "yield " + v;
    }
    return "";
}

std::string in_parentheses(Kind kind, std::string_view value) {
    if (kind == Kind::AsyncGenerator) return "(await (yield " + std::string(value) + "))";
    return "(" + suspension_value(kind, value) + ")";
}

struct Shape {
    const Encloser* encloser;
    const Form* form;
    bool labelled;
    const Jump* jump;
    At at;
    // Whether declarations come before the form too: without them the form
    // is its list's first statement.
    bool declares_before;

    std::string name() const {
        static constexpr const char* places[] = {"nowhere",  "before", "inner",      "inner-value",
                                                 "inner-assigned", "after", "declaration"};
        return std::string(encloser->name) + " / " + (declares_before ? "declarations, " : "") +
               (labelled ? "L: " : "") + form->name + " / " + jump->name + " / suspends " + places[static_cast<int>(at)];
    }

    // The function body in `kind`.
    std::string body(Kind kind) const {
        auto here = [&](At place) { return at == place ? suspension_statement(kind) : std::string(); };
        std::string inner = "log('a' + %); " + here(At::Inner);
        if (at == At::InnerValue) inner += "log('v' + " + in_parentheses(kind, "%") + "); ";
        if (at == At::InnerAssigned) inner += "{ let t; t = " + suspension_value(kind, "%") + "; log('t' + t); } ";
        inner += std::string("if (% == 2) { ") + jump->text + " } log('b' + %);";
        std::string jump_label = labelled ? " L" : "";
        replace_all(inner, "$J", jump_label);
        std::string statement = form->text;
        replace_all(statement, "$L", labelled ? "L:" : "");
        // A for body without braces takes the inner statements as a block.
        replace_all(statement, "#", std::string(form->text).find("{ #") == std::string::npos ? "{ " + inner + " }" : inner);
        replace_all(statement, "%", form->value);

        const std::string declared = at == At::Declaration ? suspension_value(kind, "'ok'") : "'ok'";
        const std::string before =
            declares_before ? "let before = 'b0'; const cb = 1; function hb() { return 'hb' } " : "";
        const std::string used_before = declares_before ? "before, cb, hb(), " : "";
        std::string shaped = before + here(At::Before) + statement + " " + here(At::After) + "let v = " + declared +
                             "; const q = 5; function h() { return 'h' } class C { m() { return 'c' } } log([" +
                             used_before + "v, typeof q, h(), typeof h, new C().m(), [v][0], 1 + q].join()); "
                             "return v + q + h();";
        std::string text = encloser->text;
        replace_all(text, "@", shaped);
        return text;
    }

    // Whether the form allows the jump (a labelled one also through blocks,
    // a `continue` only to a loop).
    bool valid() const {
        if (labelled) return (jump->needs_labelled & ~form->allows) == 0;
        // Unlabelled: the nearest loop or switch may be the encloser's.
        const unsigned around = form->allows | (std::string_view(encloser->name) == "loop-body" ? k_break | k_continue : 0u);
        return (jump->needs & ~around) == 0;
    }
};

std::vector<Shape> shapes_in(const Encloser& encloser) {
    std::vector<Shape> shapes;
    for (const Form& form : k_forms)
        for (bool labelled : {false, true}) {
            if (form.labels_nest && !labelled) continue;
            for (const Jump& jump : k_jumps)
                for (At at : k_places)
                    for (bool declares_before : {false, true}) {
                        Shape shape{&encloser, &form, labelled, &jump, at, declares_before};
                        if (shape.valid()) shapes.push_back(shape);
                    }
        }
    return shapes;
}

// One script holding the four functions of each shape in `shapes`, each
// printing lines that start with the shape's place in the list and its
// kind's index; the drivers run the two synchronous kinds at once and the
// two asynchronous ones through the job queue, sending each yielded value
// back. Many shapes share a run, as a realm costs more to set up than a
// shape to run.
std::string four_way_script(std::span<const Shape> shapes) {
    std::string script = "function show(p, how, v) { console.log(p + how + ' ' + typeof v + ' ' + String(v)) }\n";
    static constexpr const char* heads[] = {"function ", "function* ", "async function ", "async function* "};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        for (std::size_t k = 0; k < k_kinds.size(); ++k) {
            const std::string tag = std::to_string(i) + " " + std::to_string(k) + " ";
            script += heads[k] + ("f" + std::to_string(i) + "_" + std::to_string(k)) + "() { const log = (s) => console.log('" +
                      tag + "' + s); " + shapes[i].body(k_kinds[k]) + " }\n";
        }
        const std::string f = "f" + std::to_string(i) + "_";
        const std::string p = "'" + std::to_string(i) + " ";
        script += "try { show(" + p + "0 ', 'returned', " + f + "0()) } catch (e) { show(" + p + "0 ', 'threw', e) }\n" +
                  "try { const it = " + f + "1(); let s = it.next(); for (let n = 0; !s.done; s = it.next(s.value))"
                  " if (++n > 50) throw 'runaway'; show(" + p + "1 ', 'returned', s.value) } catch (e) { show(" + p +
                  "1 ', 'threw', e) }\n" + f + "2().then((v) => show(" + p + "2 ', 'returned', v), (e) => show(" + p +
                  "2 ', 'threw', e));\n" + "(async () => { const it = " + f +
                  "3(); let s = await it.next(); let n = 0; while (!s.done) { if (++n > 50) throw 'runaway';"
                  " s = await it.next(s.value) } return s.value })().then((v) => show(" + p +
                  "3 ', 'returned', v), (e) => show(" + p + "3 ', 'threw', e));\n";
    }
    return script + "0;\n";
}

// Each shape's lines for each kind, without their tags, in the order
// printed; a line without a tag is kept as the first shape's.
using KindLines = std::array<std::vector<std::string>, 4>;
std::vector<KindLines> lines_by_kind(const std::vector<std::string>& console, std::size_t shapes) {
    std::vector<KindLines> lines(shapes);
    for (const std::string& line : console) {
        std::size_t shape = 0;
        std::size_t kind = 0;
        int taken = 0;
        if (std::sscanf(line.c_str(), "%zu %zu %n", &shape, &kind, &taken) == 2 && shape < shapes && kind < 4)
            lines[shape][kind].push_back(line.substr(static_cast<std::size_t>(taken)));
        else
            lines[0][0].push_back("stray line: " + line);
    }
    return lines;
}

constexpr std::size_t k_shapes_per_run = 40;

class EveryFunctionKind : public ::testing::TestWithParam<Encloser> {};

TEST_P(EveryFunctionKind, AnswersAsAPlainFunction) {
    const std::vector<Shape> shapes = shapes_in(GetParam());
    for (std::size_t first = 0; first < shapes.size(); first += k_shapes_per_run) {
        const std::span<const Shape> batch =
            std::span(shapes).subspan(first, std::min(k_shapes_per_run, shapes.size() - first));
        const std::string script = four_way_script(batch);
        ScriptOutcome outcome = run_in_realm(script);
        if (outcome.text != "0") {
            // A run that ended early: find its shape by running each alone.
            for (const Shape& shape : batch) {
                SCOPED_TRACE(shape.name());
                ASSERT_EQ(run_in_realm(four_way_script({&shape, 1})).text, "0") << four_way_script({&shape, 1});
            }
            FAIL() << "the shapes answered alone but not together: " << outcome.text;
        }
        const std::vector<KindLines> lines = lines_by_kind(outcome.console, batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            SCOPED_TRACE(batch[i].name());
            const KindLines& kinds = lines[i];
            // The plain form answered, and the others agree with it line by line.
            ASSERT_FALSE(kinds[0].empty()) << four_way_script({&batch[i], 1});
            ASSERT_TRUE(kinds[0].back().starts_with("returned ") || kinds[0].back().starts_with("threw "))
                << four_way_script({&batch[i], 1});
            for (std::size_t k = 1; k < kinds.size(); ++k)
                ASSERT_EQ(kinds[k], kinds[0]) << "kind " << k << "\n" << four_way_script({&batch[i], 1});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EveryFunctionKind, ::testing::ValuesIn(k_enclosers),
                         [](const ::testing::TestParamInfo<Encloser>& info) {
                             std::string name = info.param.name;
                             replace_all(name, "-", "_");
                             return name;
                         });

// Expressions the stepper's lowering takes apart, run as each kind through
// check_in_every_kind ($F, $S, drive: function_kinds.hpp): every kind reads
// and calls what a plain function does, in its order. `s` logs each operand
// it is given.
#define VARN_S "function s(v) { console.log('s', String(v)); return v; } "
const KindsCase k_expression_cases[] = {
    // An optional call of a method reads the method once, before the
    // suspension in its arguments, and calls it with its object as `this`.
    {VARN_S "var n = 0; var o = {get m() { n++; return n === 1 ? function (x) { return this === o ? x : 'bad'; } "
            ": undefined; }}; $F f() { return o.m?.($S s(7)) + ' ' + n; } drive(f);",
     {"s 7", "done 7 1"}},
    {VARN_S "var keys = 0, gets = 0; var k = {toString() { keys++; return 'm'; }}; var p = new Proxy({m(x) { "
            "return this === p ? x : 'bad'; }}, {get(t, key, r) { gets++; return Reflect.get(t, key, r); }}); "
            "$F f() { return p[k]?.($S s(5)) + ' ' + keys + ' ' + gets; } drive(f);",
     {"s 5", "done 5 1 1"}},
    {VARN_S "var o = {get m() { console.log('get'); return undefined; }}; $F f() { return o.m?.($S s(1)); } "
            "drive(f);",
     {"get", "done undefined"}},
    {VARN_S "class A { m(x) { return this.v + x; } } class B extends A { v = 2; $Mg() { return super.m?.($S s(3)); "
            "} } drive(() => new B().g());",
     {"s 3", "done 5"}},
    // A call reads its callee, and the callee's `this`, before the
    // arguments; `new` its constructor.
    {VARN_S "var o = {get m() { console.log('get'); return function (x) { return this === o && x; }; }}; "
            "$F f() { return o.m($S s(1)); } drive(f);",
     {"get", "s 1", "done 1"}},
    {VARN_S "var o = {m(x) { return 'old' + x; }}; $F f() { return o.m($S (o.m = null, 1)); } drive(f);",
     {"done old1"}},
    {VARN_S "var k = {toString() { console.log('key'); return 'm'; }}; var o = {get m() { console.log('get'); "
            "return function (x) { return this === o && x; }; }}; $F f() { return o[k]($S s(1)); } drive(f);",
     {"key", "get", "s 1", "done 1"}},
    {VARN_S "class A { get m() { console.log('get'); return function (x) { return this.v + x; }; } } "
            "class B extends A { v = 2; $Mg() { return super.m($S s(3)); } } drive(() => new B().g());",
     {"get", "s 3", "done 5"}},
    {VARN_S "var C = function (x) { this.x = 'old' + x; }; var o = {get D() { console.log('get'); "
            "return function (x) { this.x = 'd' + x; }; }}; "
            "$F f() { return new C($S (C = null, 1)).x + new o.D($S s(2)).x; } drive(f);",
     {"get", "s 2", "done old1d2"}},
    {VARN_S "var a = {b: {c(x) { return this === a.b && x; }}}; $F f() { return (a?.b.c)($S s(1)); } drive(f);",
     {"s 1", "done 1"}},
    // Inside `with`, a call by a name the object holds keeps the object as
    // `this` across a suspension in its arguments.
    {VARN_S "var o = {m(x) { return this === o && x; }}; var f; with (o) { f = $F () { "
            "return [m($S s(1)), m?.($S s(2)), (m)($S s(3))].join(); }; } drive(f);",
     {"s 1", "s 2", "s 3", "done 1,2,3"}},
    // A callee that is no function is refused once the arguments have run,
    // and named as written.
    {VARN_S "$F f() { var r = []; var m = 1; var o = {m: null, n: 1}; var a = null; var C = 1; "
            "try { m($S s(1)); } catch (e) { r.push(e.message); } "
            "try { o.m($S s(2)); } catch (e) { r.push(e.message); } "
            "try { o.n?.($S s(3)); } catch (e) { r.push(e.message); } "
            "try { new C($S s(4)); } catch (e) { r.push(e.message); } "
            "try { (a?.b.c)($S s(5)); } catch (e) { r.push(e.message); } "
            "try { m`${s(6)}`; } catch (e) { r.push(e.message); } "
            "try { ($S 1)?.(s(7)); } catch (e) { r.push(e.message); } return r.join(' | '); } drive(f);",
     {"s 1", "s 2", "s 3", "s 4", "s 5", "s 6", "s 7",
      "done m is not a function (got number) | m is not a function (got object) | n is not a function (got number) | "
      "C is not a constructor | c is not a function (got undefined) | "
      "tagged template tag is not a function (got number) | expression is not a function (got number)"}},
    {VARN_S "class A {} class B extends A { $Mg() { try { return super.m($S s(1)); } catch (e) { return e.message; } } } "
            "drive(() => new B().g());",
     {"s 1", "done super.m is not a function"}},
    // Parentheses end an optional chain: the links after them run on its
    // undefined, before any suspension after them.
    {VARN_S "$F f() { var o = null; $S 0; return (o?.a).b; } drive(f);", {"threw TypeError"}},
    {VARN_S "$F f() { var o = null; return (o?.a).b[$S s(1)]; } drive(f);", {"threw TypeError"}},
    {VARN_S "$F f() { var o = null; $S 0; return (o?.m)(); } drive(f);", {"threw TypeError"}},
    {VARN_S "$F f() { var o = null; return (o?.a.b)[$S s(1)]; } drive(f);", {"s 1", "threw TypeError"}},
    {VARN_S "$F f() { var o = null; return (o?.a)?.b[$S s(1)]; } drive(f);", {"done undefined"}},
    {VARN_S "$F f() { var o = {a: {b: [4, 5]}}; return (o?.a).b[$S s(1)]; } drive(f);", {"s 1", "done 5"}},
    {VARN_S "$F f() { var o = {m() { return this === o; }}; var x = $S 'x'; return (o?.m)() + x; } drive(f);",
     {"done truex"}},
    {VARN_S "$F f() { var o = {m(y) { return this === o && y; }}; return (o?.m)?.($S s(2)); } drive(f);",
     {"s 2", "done 2"}},
    {VARN_S "$F f() { var o = null; return (o?.m)?.($S s(2)); } drive(f);", {"done undefined"}},
    {VARN_S "$F f() { var o = {a: {}}; (o?.a).c = $S 4; return o.a.c; } drive(f);", {"done 4"}},
    // Inside `with`, an optional call and a tag found by name in the object
    // take the object as `this`.
    {VARN_S "$F f() { var o = {m() { return this === o; }, t(q) { return this === o && q[0]; }}; var x = $S 1; "
            "var r; with (o) { r = [m?.(), t`x`, m?.call(o)]; } return r.join() + x; } drive(f);",
     {"done true,x,true1"}},
    // Deleting through a chain cut short deletes nothing and answers true.
    {VARN_S "$F f() { var o = {}; return delete o?.x?.[$S s('y')]; } drive(f);", {"done true"}},
    {VARN_S "$F f() { var o = {x: {y: 1}}; var r = delete o?.x?.[$S s('y')]; return r + ' ' + ('y' in o.x); } "
            "drive(f);",
     {"s y", "done true false"}},
    // A tagged template passes its site's strings array at each evaluation.
    {VARN_S "function t(q) { return q; } $F f() { var a = []; for (var i = 0; i < 2; i++) a.push($S t`x${i}`); "
            "return (a[0] === a[1]) + ' ' + Object.isFrozen(a[0]); } drive(f);",
     {"done true true"}},
    // A compound assignment reads its target before the value suspends.
    {VARN_S "var x = 1; var o = {p: 1}; $F f() { o.p += $S (o.p = 5); x += $S (x = 5); return o.p + ',' + x; } "
            "drive(f);",
     {"done 6,6"}},
    {VARN_S "var o = {get p() { console.log('get'); return 1; }, set p(v) { console.log('set', v); }}; "
            "$F f() { o.p *= $S s(3); } drive(f);",
     {"get", "s 3", "set 3", "done undefined"}},
    {VARN_S "var o = {q: 2}; $F f() { var k = 'q'; o[k] **= $S (o.q = 10, 3); var y = 'a'; y += $S 'b'; "
            "return o.q + y; } drive(f);",
     {"done 8ab"}},
};
#undef VARN_S

TEST(EveryFunctionKindExpressions, AnswerAsAPlainFunction) { check_in_every_kind(k_expression_cases); }

}  // namespace
}  // namespace js::testing
