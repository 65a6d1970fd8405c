// The stepper's statement forms, driven through generators: suspension
// shapes, blocks, try/catch/finally, loops, switch and labels, lowered
// statements, the two error channels and the run limits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "function_kinds.hpp"
#include "stepper_test_support.hpp"

namespace js {
namespace {

using testing::StepperRealm;

// One resumption: kind, argument (nullptr: undefined; digits: a number;
// anything else: a string) and the displayed answer.
struct Resume {
    ResumeKind kind;
    const char* value;
    const char* expected;
};

// The resumes are applied in order to one generator, so each expected answer depends on those
// before it. The log defaults to empty, and it is compared even then: a scenario that lists no log
// also states that nothing was logged.
struct Scenario {
    const char* name;
    const char* body;
    std::vector<Resume> resumes;
    std::vector<std::string> log = {};
};

// GoogleTest finds this overload through the argument's namespace and prints the scenario's name
// for a failing parameter, where it would otherwise dump the struct's bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

constexpr ResumeKind Next = ResumeKind::Next;
constexpr ResumeKind Return = ResumeKind::Return;
constexpr ResumeKind Throw = ResumeKind::Throw;

// Only the first character decides: "10" becomes the number 10, while "-1" would stay a string.
// The empty string is no digit and stays a string, which is how the tables pass a falsy value, for
// example to end a `while (yield 't')` loop. The null test has to come first, since the next line
// reads text[0].
JsValue argument(const char* text) {
    if (!text) return JsValue::undefined();
    if (text[0] >= '0' && text[0] <= '9') return JsValue::number(std::stod(text));
    return JsValue::string(text);
}

// The error travels as a returned result, not as a C++ exception. Installed as a getter, it makes
// the mere reading of a name fail.
JsResult throw_boom(Interpreter&, JsValue, std::span<const JsValue>) { return type_error("boom"); }

class Generators : public StepperRealm, public ::testing::WithParamInterface<Scenario> {
public:
    Generators() {
        markers();
        // `boom` and `fatal` are accessors, so a bare mention of the name in a script runs the
        // native. That lets a body fail in the middle of evaluating an operand, a loop test or a
        // discriminant without a call expression, as in `yield boom` or `while (boom)`.
        define(global(), "boom", Property::accessor(native(throw_boom, "boom"), std::nullopt, false, true));
        define(global(), "fatal",
               Property::accessor(native(testing::driver_natives::fatal, "fatal"), std::nullopt, false, true));
        // Taken last, so that the objects created by the definitions above are already part of the
        // baseline. A new global belongs before this line.
        interp.object_baseline = interp.objects.size();
    }
};

// The body is wrapped in `function* g(){ ... }` and all resumptions go to the one generator made
// from it. The checks are EXPECTs, so a wrong answer does not stop the later resumptions; after a
// first mismatch the following ones may merely be its consequences.
TEST_P(Generators, Resume) {
    const Scenario& s = GetParam();
    JsValue it = generator(std::string("function* g(){ ") + s.body + " }");
    for (const Resume& r : s.resumes) EXPECT_EQ(resume(it, r.kind, argument(r.value)), r.expected) << s.body;
    // The log is read once, after the last resumption. It fixes the order of the logged marks, but
    // not between which two resumptions each was made.
    EXPECT_EQ(take_log(), s.log) << s.body;
}

// This is both the answer of a body that runs off its end and the answer of a generator that has
// already finished, so a row ending in it may be checking either.
constexpr const char* k_done = "{ value: undefined, done: true }";

// The argument of the first `next` has no waiting yield to go to and is dropped: in the first row
// 7 disappears, 5 arrives as the value of `yield 1`, and the result is 'r5'. The three `return
// yield 3` rows differ only in the second resumption: next returns the 4 it was given, return ends
// with its own 7, and throw surfaces as an uncaught error, after which the generator is done.
const Scenario k_shapes[] = {
    {"the resumption value of a declaration",
     "let x = yield 1; return `r${x}`;",
     {{Next, "7", "{ value: 1, done: false }"}, {Next, "5", "{ value: 'r5', done: true }"}, {Next, nullptr, k_done}}},
    {"return yield, resumed by next", "return yield 3;", {{Next, nullptr, "{ value: 3, done: false }"}, {Next, "4", "{ value: 4, done: true }"}}},
    {"return yield, resumed by return", "return yield 3;", {{Next, nullptr, "{ value: 3, done: false }"}, {Return, "7", "{ value: 7, done: true }"}}},
    {"return yield, resumed by throw", "return yield 3;", {{Next, nullptr, "{ value: 3, done: false }"}, {Throw, "e", "Uncaught e"}, {Next, nullptr, k_done}}},
    {"a block's own binding", "{ let x = yield 1; yield x; }",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, "v", "{ value: 'v', done: false }"}}},
    {"a var declaration", "var v = yield 1; yield v;", {{Next, nullptr, "{ value: 1, done: false }"}, {Next, "w", "{ value: 'w', done: false }"}}},
    {"statements run whole between suspensions", "log_a; yield 1; log_b; log_c;",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, k_done}}, {"a", "b", "c"}},
};
// Several tables run through the same Generators fixture, so each instantiation needs a prefix of
// its own; the prefix also becomes the first part of the test names.
INSTANTIATE_TEST_SUITE_P(Shapes, Generators, ::testing::ValuesIn(k_shapes));

// A completion that meets a yielding finally has to be kept until the finally ends: return with 5
// first hands out 2, and the next resumption delivers the 5. A return inside the finally replaces
// the kept one, so 2 wins over 1. In the first switch the default stands between the cases: 2
// matches case 2, and control then falls through in source order, giving 'b', 'c' and 'd'. In the
// last row the empty string is falsy and selects 'no'.
const Scenario k_compound[] = {
    {"catch body yields", "try { throw 1; } catch (e) { yield e; }", {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, k_done}}},
    {"a return stops at a finally that yields", "try { yield 1; } finally { yield 2; }",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Return, "5", "{ value: 2, done: false }"}, {Next, nullptr, "{ value: 5, done: true }"}}},
    {"a finally's return replaces the try's", "try { yield 0; return 1; } finally { return 2; }",
     {{Next, nullptr, "{ value: 0, done: false }"}, {Next, nullptr, "{ value: 2, done: true }"}}},
    {"a throw passes a finally and reaches the caller", "try { yield 1; } finally { log_a; }",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Throw, "x", "Uncaught x"}}, {"a"}},
    {"do-while runs its body before the test", "do { yield 1; } while (false); yield 2;",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, "{ value: 2, done: false }"}, {Next, nullptr, k_done}}},
    {"switch falls through from the matching case",
     "switch (2) { case 1: yield 'a'; case 2: yield 'b'; default: yield 'c'; case 3: yield 'd'; }",
     {{Next, nullptr, "{ value: 'b', done: false }"}, {Next, nullptr, "{ value: 'c', done: false }"},
      {Next, nullptr, "{ value: 'd', done: false }"}, {Next, nullptr, k_done}}},
    {"switch without a match or default", "switch (9) { case 1: yield 'a'; } yield 'z';",
     {{Next, nullptr, "{ value: 'z', done: false }"}}},
    {"break leaves a switch", "switch (1) { case 1: yield 'a'; break; case 2: yield 'b'; } yield 'z';",
     {{Next, nullptr, "{ value: 'a', done: false }"}, {Next, nullptr, "{ value: 'z', done: false }"}}},
    {"a loop without suspension runs whole", "yield 1; while (true) { break; } yield 2;",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, "{ value: 2, done: false }"}}},
    {"break to a labelled block", "a: { yield 1; break a; } yield 3;",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, "{ value: 3, done: false }"}}},
    {"break to an outer labelled loop", "outer: while (true) { while (true) { yield 1; break outer; } } yield 2;",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, "{ value: 2, done: false }"}}},
    {"if takes the branch of the resumed value", "if (yield 'q') { yield 'yes'; } else { yield 'no'; }",
     {{Next, nullptr, "{ value: 'q', done: false }"}, {Next, "", "{ value: 'no', done: false }"}}},
};
INSTANTIATE_TEST_SUITE_P(Compound, Generators, ::testing::ValuesIn(k_compound));

// Here the yield sits inside an expression, so the operands to its left must be evaluated and kept
// before the suspension. The loop test yields 't' again on every pass: 1 is truthy and enters the
// body, the empty string ends the loop. In `yield [1, yield 'a']` the inner yield suspends first;
// the 2 sent back becomes the second element, and only then does the outer yield hand out [1, 2].
const Scenario k_lowered[] = {
    {"an earlier operand read before suspending", "var r = `${log_a}${yield 1}`;",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, k_done}}, {"a"}},
    {"a loop whose test suspends, rewritten", "while (yield 't') { yield 'body'; }",
     {{Next, nullptr, "{ value: 't', done: false }"}, {Next, "1", "{ value: 'body', done: false }"},
      {Next, nullptr, "{ value: 't', done: false }"}, {Next, "", k_done}}},
    {"array elements in source order", "var r = [(yield 'a'), (yield 'b')]; yield r;",
     {{Next, nullptr, "{ value: 'a', done: false }"}, {Next, "10", "{ value: 'b', done: false }"},
      {Next, "3", "{ value: [ 10, 3 ], done: false }"}}},
    {"a nested yield", "yield [1, yield 'a'];",
     {{Next, nullptr, "{ value: 'a', done: false }"}, {Next, "2", "{ value: [ 1, 2 ], done: false }"}}},
    {"a template of resumed values", "return `${yield 1}-${yield 2}`;",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, "x", "{ value: 2, done: false }"},
      {Next, "y", "{ value: 'x-y', done: true }"}}},
};
INSTANTIATE_TEST_SUITE_P(Lowered, Generators, ::testing::ValuesIn(k_lowered));

// Three outcomes are kept apart. Ordinary errors, such as a failing test or operand, reach the
// body's catch. Fatal errors and refused statement forms pass it by. For `c = yield 1` with a
// constant c, the yield still hands out 1; the assignment fails only when 5 comes back, at the
// place of the yield and so inside its try. A refusal is raised when the statement is reached: the
// labelled loop fails before its yield hands out anything, while the `do {} while (yield)` behind
// `return 2` never matters.
const Scenario k_errors[] = {
    // Errors of the stepper's own evaluation reach the body's try.
    {"a throwing yield operand is caught", "try { yield boom; } catch (e) { yield 'caught'; }",
     {{Next, nullptr, "{ value: 'caught', done: false }"}}},
    // A Fatal error passes every try: a finally's continue or return never
    // turns it back into a run.
    {"a finally's continue keeps a Fatal error", "for (;;) { try { yield 1; fatal; } finally { continue; } }",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, "Fatal: test abort"}}},
    {"a finally's return keeps a Fatal error", "try { yield 1; fatal; } finally { return 2; }",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, "Fatal: test abort"}}},
    {"a throwing if test is caught", "try { if (boom) { yield 1; } } catch (e) { yield 'caught'; }",
     {{Next, nullptr, "{ value: 'caught', done: false }"}}},
    {"a throwing loop test is caught", "try { while (boom) { yield 1; } } catch (e) { yield 'caught'; }",
     {{Next, nullptr, "{ value: 'caught', done: false }"}}},
    {"a throwing discriminant is caught", "try { switch (boom) { case 1: yield 1; } } catch (e) { yield 'caught'; }",
     {{Next, nullptr, "{ value: 'caught', done: false }"}}},
    {"a yield* operand that is not iterable is caught", "try { yield* 5; } catch (e) { yield 'caught'; }",
     {{Next, nullptr, "{ value: 'caught', done: false }"}}},
    {"a resumption value for a constant", "const c = 1; try { c = yield 1; } catch (e) { yield 'caught'; }",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, "5", "{ value: 'caught', done: false }"}}},
    {"a resumption value for a constant, uncaught", "const c = 1; c = yield 1;",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, "5", "Uncaught TypeError: Assignment to constant variable 'c'"}}},
    {"a resumption value for a name in its dead zone", "{ x = yield 1; let x; }",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, "2", "Uncaught ReferenceError: Cannot access 'x' before initialization"}}},
    // Refusals pass every try and end the generator.
    {"a labelled loop whose test suspends", "try { lbl: while (yield 1) {} } catch (e) { yield 'caught'; }",
     {{Next, nullptr, "Uncaught SyntaxError: yield in a loop test is not yet supported (a later increment)"}, {Next, nullptr, k_done}}},
    {"do-while whose test suspends", "do {} while (yield);",
     {{Next, nullptr, "Uncaught SyntaxError: yield in this statement position is not yet supported (a later increment)"}}},
    {"a logical assignment whose value suspends", "a ||= (yield 1);",
     {{Next, nullptr,
       "Uncaught SyntaxError: yield in the right-hand side of a logical assignment is not yet supported (a later increment)"}}},
    {"a labelled switch whose discriminant suspends", "lbl: switch (yield 1) { }",
     {{Next, nullptr, "Uncaught SyntaxError: yield in a `switch` discriminant is not yet supported (a later increment)"}}},
    {"a labelled switch whose case test must be read", "lbl: switch (2) { case yield 1: }",
     {{Next, nullptr, "Uncaught SyntaxError: yield in a `switch` case test is not yet supported (a later increment)"}}},
    {"an unreached refusal does not matter", "yield 1; return 2; do {} while (yield);",
     {{Next, nullptr, "{ value: 1, done: false }"}, {Next, nullptr, "{ value: 2, done: true }"}}},
};
INSTANTIATE_TEST_SUITE_P(Errors, Generators, ::testing::ValuesIn(k_errors));

// --- Whole scripts ----------------------------------------------------------------

class StepperScripts : public testing::AsyncScriptRun, public ::testing::WithParamInterface<testing::CoreCase> {};

// Here the script drives its generators itself, and the whole run is judged by its final text and
// its console lines. Both are needed: a loop that breaks out of `src()` gives [ 1 ] whether or not
// the source was closed, and only the console line 'closed' tells the two apart.
TEST_P(StepperScripts, Run) {
    const testing::CoreCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

// In `while ((yield i) < 3)` the value sent back is what gets compared: 0 is handed out, 1 < 3
// runs the body, 1 is handed out, and 5 < 3 fails, so the generator is done. The closures over
// `let i` add up to 0 + 2 = 2; one binding shared by all passes would give 3 + 3 = 6. The
// statement `s = s + ',' + (i * 10 + (yield i))` must read s and i anew on each pass: 0 + 1, 10 +
// 2 and 20 + 3 give ",1,12,23".
const testing::CoreCase k_loop_scripts[] = {
    {"function* g(){ var i = 0; do { yield i++; } while (i < 3); } [...g()]", "[ 0, 1, 2 ]"},
    {"function* g(){ var i = 0; while (i < 3) { yield i; i++; } } [...g()]", "[ 0, 1, 2 ]"},
    {"function* g(){ var i = 0; while ((yield i) < 3) { i++; } } var it = g(); [it.next().value, "
     "it.next(1).value, it.next(5).done]",
     "[ 0, 1, true ]"},
    // A binding per iteration: each closure keeps its pass's value.
    {"function* g(){ var fns = []; for (let i = 0; i < 3; i++) { fns[i] = () => i; yield; } yield fns[0]() + fns[2](); }"
     "var it = g(); it.next(); it.next(); it.next(); it.next().value",
     "2"},
    {"function* g(){ for (let i = 0; i < 4; i++) { if (i === 1) { continue; } yield i; } } [...g()]", "[ 0, 2, 3 ]"},
    {"function* g(){ outer: for (var i = 0; i < 3; i++) { for (var j = 0; j < 3; j++) { if (j === 1) "
     "{ continue outer; } yield `${i}${j}`; } } } [...g()]",
     "[ '00', '10', '20' ]"},
    {"function* three(){ yield 1; yield 2; yield 3; } function* g(){ for (const x of three()) { yield "
     "x * 10; } } [...g()]",
     "[ 10, 20, 30 ]"},
    // Each pass gets a fresh binding.
    {"function* two(){ yield 1; yield 2; }"
     "function* g(){ var fns = []; for (const x of two()) { fns[fns.length] = () => x; yield; } yield fns[0]() + fns[1](); }"
     "var it = g(); it.next(); it.next(); it.next().value",
     "3"},
    {"function* src(){ try { yield 1; yield 2; } finally { log('closed'); } }"
     "function* g(){ for (const x of src()) { yield x; break; } } [...g()]",
     "[ 1 ]", {"closed"}},
    {"function* src(){ try { yield 1; yield 2; } finally { log('closed'); } }"
     "function* g(){ for (const x of src()) { yield x; continue; } } [...g()]",
     "[ 1, 2 ]", {"closed"}},
    {"function* src(){ try { yield 1; yield 2; } finally { log('closed'); } }"
     "function* g(){ for (const x of src()) { return x; } } var it = g(); it.next()",
     "{ value: 1, done: true }", {"closed"}},
    {"function* g(){ for (const k in 'ab') { yield k; } } [...g()]", "[ '0', '1' ]"},
    {"function* g(){ for (k in 5) { yield k; } yield 'end'; } [...g()]", "[ 'end' ]"},
    {"function* g(){ switch (2) { case 1: yield 'a'; case 2: yield 'b'; default: yield 'c'; case 3: "
     "yield 'd'; } } [...g()]",
     "[ 'b', 'c', 'd' ]"},
    // Lowered heads: evaluated once, before the loop.
    {"function* two(){ yield 7; yield 8; }"
     "function* g(){ for (const x of yield 'list') { yield x; } } var it = g(); [it.next().value, it.next(two()).value, it.next().value]",
     "[ 'list', 7, 8 ]"},
    {"function* g(){ switch (yield 'd') { case 1: yield 'one'; break; default: yield 'other'; } } var "
     "it = g(); it.next(); it.next(1).value",
     "one"},
    {"function* g(){ var i = 0; for (using r = res('r'); i < 2; i++) { yield i; } log('after'); } [...g()]", "[ 0, 1 ]",
     {"dispose r", "after"}},
    {"function* two(){ yield res('a'); yield res('b'); } function* g(){ for (using r of two()) { "
     "yield r.name; } } [...g()]",
     "[ 'a', 'b' ]",
     {"dispose a", "dispose b"}},
    {"function* g(){ lbl: while (yield 1) {} } g().next()",
     "Uncaught SyntaxError: yield in a loop test is not yet supported (a later increment)"},
    {"function* g(){ lbl: for (const x of yield 1) {} } g().next()",
     "Uncaught SyntaxError: yield in a `for\xE2\x80\xA6of` iterable is not yet supported (a later increment)"},
    {"function* g(){ lbl: for (const k in yield 1) {} } g().next()",
     "Uncaught SyntaxError: yield in a `for\xE2\x80\xA6in` object is not yet supported (a later increment)"},
    {"function* g(){ lbl: for (let i = yield; ; ) {} } g().next()",
     "Uncaught SyntaxError: yield in a `for` initializer is not yet supported (a later increment)"},
    {"function* g(){ lbl: for (; yield; ) {} } g().next()",
     "Uncaught SyntaxError: yield in a `for` test is not yet supported (a later increment)"},
    {"function* g(){ lbl: for (; ; yield) { break lbl; } yield 'out'; } g().next().value", "out"},
    {"function* g(){ try { for (const x of 5) { yield x; } } catch (e) { yield 'caught'; } } g().next().value", "caught"},
    // A statement rewritten at its first visit runs afresh at every later one.
    {"function* g(){ var s = ''; for (let i = 0; i < 3; i++) { s = s + ',' + (i * 10 + (yield i)); } return s; }"
     "var it = g(); it.next(); it.next(1); it.next(2); it.next(3).value",
     ",1,12,23"},
    {"function* g(){ var i = 0; do { log(i + ':' + (yield i)); } while (++i < 2); }"
     "var it = g(); it.next(); it.next('a'); it.next('b').done",
     "true", {"0:a", "1:b"}},
    // Defaults of the patterns in a loop head, a for head and a catch clause.
    {"function* two(){ yield {}; yield {a: 5}; }"
     "function* g(){ for (const {a = 1, b = a + 1} of two()) { yield a + b; }"
     " for (let {i = 7} = {}; i < 8; i++) { yield i; } try { throw {}; } catch ({c = 'd'}) { yield c; } } [...g()]",
     "[ 3, 11, 7, 'd' ]"},
    // A labelled block keeps its own record and ends on a break naming it.
    {"function* g(){ let x = 'outer'; lbl: { let x = yield 1; if (x) break lbl; yield 'no'; } yield x; }"
     "var it = g(); it.next(); it.next(true).value",
     "outer"},
    // Branches that are blocks without a suspension still run a statement at a time.
    {"function* two(){ yield 1; yield 2; }"
     "function* g(){ for (const k of two()) { if (k === 1) { let m = k * 5; log(m); } else { yield k; } } } [...g()]",
     "[ 2 ]", {"5"}},
    {"function* g(){ lbl: switch (1) { case 1: { let v = yield 'a'; if (v) break lbl; } case 2: yield 'b'; } yield 'c'; }"
     "var it = g(); [it.next().value, it.next(true).value, it.next().done]",
     "[ 'a', 'c', true ]"},
};
// Some rows in the table above differ only in when cleanup happens. A `using` in a `for`
// initializer is disposed once, when the loop ends and before 'after' is logged; in a `for...of`
// head it is disposed at the end of each pass, so 'a' goes before 'b'. With `src()`, break and
// return close the source early, while after `continue` its finally runs because the source
// reaches its own end.
INSTANTIATE_TEST_SUITE_P(Loops, StepperScripts, ::testing::ValuesIn(k_loop_scripts), testing::case_name);

// What stands to the left of a yield is read before the suspension. In `x += yield 'v'` the old 1
// is kept and 5 makes it 6; the script's `x = 0` in between sets a global and not the generator's
// own x. `log('a')` runs before 'y' is handed out, and its undefined result joins with 1 to
// "undefined1". Short-circuiting must also skip the yield itself: `t && (yield 'no')` with t = 0
// and `a?.[yield 'k']` with a null both finish on the first `next` without suspending.
const testing::CoreCase k_lowering_scripts[] = {
    {"function* g(){ var r = [1 + (yield 'a'), (yield 'b') * 2]; yield r; } var it = g(); it.next(); "
     "it.next(10); it.next(3).value",
     "[ 11, 6 ]"},
    {"function* g(){ return add(log('a'), yield 'y'); } var it = g(); log(it.next().value); "
     "it.next(1).value", "undefined1",
     {"a", "y"}},
    {"function* g(){ var x = 1; x += yield 'v'; return x; } var it = g(); it.next(); x = 0; it.next(5).value", "6"},
    {"function* g(){ var x = 1; x += yield 'v'; return x; } var it = g(); it.next(); it.next(5).value", "6"},
    {"function* g(){ var o = res('p'); var r = o.name + (yield); return r; } var it = g(); it.next(); it.next(2).value", "p2"},
    {"function* g(){ var t = 0; var r = t && (yield 'no'); return r; } var it = g(); it.next().value", "0"},
    {"function* g(){ var r = null ?? (yield 'asked'); return r; } var it = g(); [it.next().value, it.next(4).value]",
     "[ 'asked', 4 ]"},
    {"function* g(){ var a = null; var r = a?.[yield 'k']; return r; } var it = g(); [it.next(), it.next('x')]",
     "[ { value: undefined, done: true }, { value: undefined, done: true } ]"},
    {"function* g(){ a ||= (yield 1); } g().next()",
     "Uncaught SyntaxError: yield in the right-hand side of a logical assignment is not yet supported (a later increment)"},
    {"function* g(){ do {} while (yield); } g().next()",
     "Uncaught SyntaxError: yield in this statement position is not yet supported (a later increment)"},
};
INSTANTIATE_TEST_SUITE_P(Lowering, StepperScripts, ::testing::ValuesIn(k_lowering_scripts), testing::case_name);

class StepperLimits : public StepperRealm {};

// The yield behind `if (false)` is never reached, but it makes this a loop that contains a
// suspension, unlike the `while (true) { break; }` in k_compound. The try around it has a catch
// that would yield 'caught' if the limit could be caught like an ordinary error.
TEST_F(StepperLimits, ARunawayLoopInABodyEndsWithTheStepLimitPastItsTry) {
    JsValue it = generator("function* g(){ yield 0; try { while (true) { if (false) { yield 1; } } } catch (e) { yield 'caught'; } }");
    ASSERT_EQ(resume(it, ResumeKind::Next), "{ value: 0, done: false }");
    // The limit is set relative to the steps already spent, so creating the generator and running
    // to its first yield do not eat into the 10'000. Setting it before the first resumption would
    // make the test depend on the cost of the setup.
    interp.step_limit = interp.steps + 10'000;
    // The answer must be the Fatal text and not a yielded 'caught'. The three escaped bytes are
    // the UTF-8 form of the dash in the message.
    EXPECT_EQ(resume(it, ResumeKind::Next),
              "Fatal: step limit exceeded \xE2\x80\x94 execution aborted (possible non-terminating computation)");
    // Being aborted also finishes the generator: one more `next` gives the plain done answer and
    // does not enter the loop again.
    EXPECT_EQ(resume(it, ResumeKind::Next), k_done);
}

// for await over a synchronous iterable awaits each value: a rejected one
// is thrown at the loop and closes the iterator, as does every early exit
// from the body; the iterator's own failures leave it open.
TEST(StepperInTheRealm, ForAwaitOverASynchronousIterable) {
    // An iterator of 0, 1, 2 whose "return" logs.
    const std::string counting =
        "let i = 0; const it = { [Symbol.iterator](){ return this }, next(){ return { value: i, done: i++ >= 2 } },"
        " return(){ console.log('return'); return {} } };";
    // The scripts live in named strings because the cases below keep only `c_str()` pointers, and
    // those built with `counting +` would otherwise be temporaries gone before the check. The two
    // arrays are matched by index, so a script inserted in the middle shifts every case after it.
    // Each script ends in `0`, its own result; what the async function does shows only in the
    // console lines. `counting` compares before it increments, so it delivers 0 and 1 and then
    // reports done with the value 2.
    const std::string sources[] = {
        "(async () => { for await (const v of [Promise.resolve(1), 2]) console.log(typeof v, v) })(); 0",
        "function* g(){ try { yield Promise.reject('bad'); yield 2 } finally { console.log('closed') } }"
        "(async () => { try { for await (const v of g()) console.log('body', v) } catch (e) { console.log('caught', e) } })(); 0",
        "function* g(){ try { yield 1; yield 2 } finally { console.log('closed') } }"
        "(async () => { for await (const v of g()) { console.log(v); break } console.log('after') })(); 0",
        counting + "(async () => { try { for await (const v of it) throw 'x' } catch (e) { console.log('caught', e) } })(); 0",
        "function* g(){ try { yield 1 } finally { console.log('closed') } }"
        "async function f(){ for await (const v of g()) return v } f().then(v => console.log('got', v)); 0",
        counting + "(async () => { for await (const v of it) { if (v === 0) continue; console.log(v) } console.log('end') })(); 0",
        counting + "(async () => { outer: for (const k of [1]) { for await (const v of it) continue outer } console.log('end') })(); 0",
        "const it = { [Symbol.iterator](){ return this }, next(){ return { value: Promise.reject('last'), done: true } },"
        " return(){ console.log('return'); return {} } };"
        "(async () => { try { for await (const v of it) console.log(v) } catch (e) { console.log('caught', e) } })(); 0",
        "const it = { [Symbol.iterator](){ return this }, next(){ throw 'nx' }, return(){ console.log('return'); return {} } };"
        "(async () => { try { for await (const v of it) console.log(v) } catch (e) { console.log('caught', e) } })(); 0",
        "const it = { [Symbol.iterator](){ return this }, next(){ return { value: 1, done: false } },"
        " return(){ return 5 } };"
        "(async () => { try { for await (const v of it) break } catch (e) { console.log(e.message) } })(); 0",
        // An async iterator is closed too, its `return` awaited.
        "async function* ag(){ try { yield 1; yield 2 } finally { console.log('closed') } }"
        "(async () => { for await (const v of ag()) { console.log(v); break } console.log('after') })(); 0",
    };
    // The order of the lines carries the rule. In case 1 'closed' comes before 'caught bad', so
    // the source is closed before the error reaches the catch. In case 6 the inner loop is left by
    // a continue of the outer one, which counts as an exit and logs 'return'; the plain continue
    // in case 5 logs none. Cases 7 and 8 would also log 'return' if a rejected final value or a
    // throwing `next` closed the iterator. In case 9 the 5 returned by `return` turns a plain
    // break into an error.
    const testing::ScriptCase cases[] = {
        {sources[0].c_str(), "0", {"number 1", "number 2"}},
        {sources[1].c_str(), "0", {"closed", "caught bad"}},
        {sources[2].c_str(), "0", {"1", "closed", "after"}},
        {sources[3].c_str(), "0", {"return", "caught x"}},
        {sources[4].c_str(), "0", {"closed", "got 1"}},
        {sources[5].c_str(), "0", {"1", "end"}},
        {sources[6].c_str(), "0", {"return", "end"}},
        {sources[7].c_str(), "0", {"caught last"}},
        {sources[8].c_str(), "0", {"caught nx"}},
        {sources[9].c_str(), "0", {"iterator return result is not an object"}},
        {sources[10].c_str(), "0", {"1", "closed", "after"}},
    };
    testing::check_script_cases(cases);
}

// Leaving a for await over an asynchronous iterator by break, return, throw
// or a continue aimed further out calls the iterator's `return` and awaits
// its result before going on (an async generator's finally runs, awaits
// included); a result that is not an object, or a failure of `return`,
// fails the loop unless a throw left it. `next` failing, rejecting or
// answering no object, and a continue of the loop itself, close nothing;
// failing to bind a value closes it.
TEST(StepperInTheRealm, ForAwaitClosesItsAsynchronousIteratorWhenLeft) {
    // `$F` stands where the function's head goes and `$S` in front of an expression, so a new row
    // needs them in the same places. Several rows come in pairs that differ only in how the loop
    // is left: with `return` answering 5, a break ends in a TypeError, while a throw from the body
    // keeps its RangeError. The summing row logs 'fin' because the generator ran to its end, 1 + 2
    // = 3, and not because `continue` closed it. 'fin after await' before 'after loop' shows that
    // the loop waits for the closing to finish.
    const testing::KindsCase cases[] = {
        {"async function* gen() { try { yield 1; yield 2; } finally { console.log('fin'); } } $F f() { "
         "for await (const v of gen()) { console.log('v', String(v)); break; } return $S 'after'; } "
         "drive(f);",
         {"v 1", "fin", "done after"}},
        {"async function* gen() { try { yield 1; yield 2; } finally { console.log('fin'); } } $F f() { "
         "for await (const v of gen()) { return $S 'r' + v; } } drive(f);",
         {"fin", "done r1"}},
        {"async function* gen() { try { yield 1; yield 2; } finally { console.log('fin'); } } $F f() { "
         "for await (const v of gen()) { throw new RangeError($S 'x'); } } drive(f);",
         {"fin", "threw RangeError"}},
        {"async function* gen() { try { yield 1; yield 2; } finally { console.log('fin'); } } $F f() { "
         "var n = 0; for await (const v of gen()) { n += $S v; continue; } return n; } drive(f);",
         {"fin", "done 3"}},
        {"async function* gen() { try { yield 1; yield 2; } finally { console.log('fin'); } } $F f() { "
         "outer: for (const k of [1, 2]) { for await (const v of gen()) { console.log(String(k)); "
         "continue outer; } } return $S 'end'; } drive(f);",
         {"1", "fin", "2", "fin", "done end"}},
        {"async function* gen() { try { yield 1; } finally { await null; console.log('fin after await'); "
         "} } $F f() { for await (const v of gen()) break; console.log('after loop'); return $S 'ok'; } "
         "drive(f);",
         {"fin after await", "after loop", "done ok"}},
        {"function it(ret) { return { [Symbol.asyncIterator]() { return this; }, next() { return "
         "Promise.resolve({value: 1, done: false}); }, return: ret }; } $F f() { for await (const v of "
         "it(function () { console.log('return', String(this === undefined)); return {done: true}; })) "
         "break; return $S 'b'; } drive(f);",
         {"return false", "done b"}},
        {"function it(ret) { return { [Symbol.asyncIterator]() { return this; }, next() { return "
         "Promise.resolve({value: 1, done: false}); }, return: ret }; } $F f() { for await (const v of "
         "it(() => 5)) break; return $S 'b'; } drive(f);",
         {"threw TypeError"}},
        {"function it(ret) { return { [Symbol.asyncIterator]() { return this; }, next() { return "
         "Promise.resolve({value: 1, done: false}); }, return: ret }; } $F f() { for await (const v of "
         "it(() => 5)) throw new RangeError($S 'body'); } drive(f);",
         {"threw RangeError"}},
        {"function it(ret) { return { [Symbol.asyncIterator]() { return this; }, next() { return "
         "Promise.resolve({value: 1, done: false}); }, return: ret }; } $F f() { for await (const v of "
         "it(() => { throw new SyntaxError('r'); })) break; return $S 'b'; } drive(f);",
         {"threw SyntaxError"}},
        {"function it(ret) { return { [Symbol.asyncIterator]() { return this; }, next() { return "
         "Promise.resolve({value: 1, done: false}); }, return: ret }; } $F f() { for await (const v of "
         "it(() => { throw new SyntaxError('r'); })) throw new RangeError($S 'body'); } drive(f);",
         {"threw RangeError"}},
        {"function it(ret) { return { [Symbol.asyncIterator]() { return this; }, next() { return "
         "Promise.resolve({value: 1, done: false}); }, return: ret }; } $F f() { for await (const v of "
         "it(() => Promise.reject(new EvalError('rej')))) break; return $S 'b'; } drive(f);",
         {"threw EvalError"}},
        {"function it(ret) { return { [Symbol.asyncIterator]() { return this; }, next() { return "
         "Promise.resolve({value: 1, done: false}); }, return: ret }; } $F f() { for await (const v of "
         "it(async () => { console.log('closing'); return {}; })) { console.log('body'); break; } "
         "console.log('after'); return $S 'b'; } drive(f);",
         {"body", "closing", "after", "done b"}},
        {"$F f() { var it = { [Symbol.asyncIterator]() { return this; }, next() { return "
         "Promise.reject(new URIError('n')); }, return() { console.log('return'); return {}; } }; for "
         "await (const v of it) break; return $S 'b'; } drive(f);",
         {"threw URIError"}},
        {"$F f() { var it = { [Symbol.asyncIterator]() { return this; }, next() { return {value: null, "
         "done: false}; }, return() { console.log('return'); return {}; } }; for await (const [a] of it) "
         "break; return $S 'b'; } drive(f);",
         {"return", "threw TypeError"}},
        {"$F f() { var it = { [Symbol.asyncIterator]() { return this; }, next() { return 3; }, return() { "
         "console.log('return'); return {}; } }; for await (const v of it) break; return $S 'b'; } "
         "drive(f);",
         {"threw TypeError"}},
        {"$F f() { var it = { [Symbol.asyncIterator]() { return this; }, next() { return {done: false}; "
         "}, return: 7 }; for await (const v of it) break; return $S 'b'; } drive(f);",
         {"threw TypeError"}},
        {"async function* gen() { await using r = { async [Symbol.asyncDispose]() { "
         "console.log('disposed'); } }; yield 1; yield 2; } $F f() { for await (const v of gen()) break; "
         "return $S 'b'; } drive(f);",
         {"disposed", "done b"}},
    };
    // Near the end of the table, two rows separate a bad step from a bad value: `next` answering 3
    // throws without a 'return' line, but a null that `const [a]` cannot take apart comes from a
    // valid step, so 'return' is logged before the TypeError. Only the async kinds are run, since
    // `for await` is not allowed in the body of a plain function or generator.
    testing::check_in_every_kind(cases, testing::k_async_kinds);
}

}  // namespace
}  // namespace js
