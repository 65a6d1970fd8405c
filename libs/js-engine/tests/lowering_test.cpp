// The stepper's lowering, as tree-to-tree rewriting of parsed statements:
// temporaries in source order, spills only where a later operand suspends,
// logical and conditional operators as `if` statements, the statement
// rewrites, the refusals, and the suspension tests.

#include "interpreter/lowering.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "function_kinds.hpp"
#include "parser_test_support.hpp"

namespace js {
namespace {

// Feeds short generator and async functions through the parser and the stepper's lowering, and
// compares the resulting statement trees, printed as text, with expected strings. A source string
// is parsed, the first statement of its first function is lowered with a fresh counter, and the
// list that comes back is printed by two mutually recursive dump functions, hence this forward
// declaration. A refused statement takes the same path and ends as its error text, so one
// parameterized test serves successes and refusals alike. Further tests call the expression
// lowering and the suspension predicates directly, and the last one compares running scripts.
std::string dump_lowered(const Stmt& stmt);

// The separator depends on the text gathered so far, so it stands only between statements and an
// empty list prints as nothing. An empty block therefore comes out as `{}`, as in `(for-of %t0
// {})`.
std::string dump_lowered_list(const std::vector<Stmt>& statements) {
    std::string out;
    for (const Stmt& stmt : statements) {
        if (!out.empty()) out += "; ";
        out += dump_lowered(stmt);
    }
    return out;
}

// test::dump, with the compound statements the lowering builds written out.
std::string dump_lowered(const Stmt& stmt) {
    // The lowering nests its own blocks inside `if` and `while`, so each branch and loop body has
    // to come back through dump_lowered. Sent to test::dump instead, a nested block would not be
    // written out. Kinds without a case here go to test::dump as they are.
    switch (stmt.kind()) {
    case StmtKind::Block: return "{" + dump_lowered_list(stmt.as<StmtBlock>()->body) + "}";
    case StmtKind::If: {
        const StmtIf& s = *stmt.as<StmtIf>();
        // A missing alternate adds no text, not even a space. That tells the exit test `(if (! (>
        // %t0 0)) (break))` from a two-armed `(if c {...} {...})`.
        return "(if " + test::dump(*s.test) + " " + dump_lowered(*s.consequent) +
               (s.alternate ? " " + dump_lowered(*s.alternate) : "") + ")";
    }
    case StmtKind::While: {
        const StmtWhile& s = *stmt.as<StmtWhile>();
        return "(while " + test::dump(*s.test) + " " + dump_lowered(*s.body) + ")";
    }
    // The break is printed bare, so an expected string cannot show a label on it.
    case StmtKind::Break: return "(break)";
    case StmtKind::ForOf: {
        const StmtForOf& s = *stmt.as<StmtForOf>();
        // Only the iterable and the body are printed. The loop binding is left out, so `for (const
        // x of %t0)` shows no `x` and the tables cannot notice a change to it.
        return "(for-of " + test::dump(*s.right) + " " + dump_lowered(*s.body) + ")";
    }
    // The case list is not printed. A row with a `switch` checks the discriminant and the
    // statements placed before it, and says nothing about the cases.
    case StmtKind::Switch: return "(switch " + test::dump(*stmt.as<StmtSwitch>()->discriminant) + ")";
    default: return test::dump(stmt);
    }
}

// The first statement of the body of the function in `source`.
Stmt first_body_statement(std::string_view source) {
    // EXPECT is used here and below because ASSERT macros return without a value and cannot stand
    // in a function that returns a Stmt. Each check is therefore followed by a guard, which hands
    // back an empty Stmt after recording the failure.
    JsExpected<Program> program = parse_program(source);
    EXPECT_TRUE(program.has_value()) << test::parse_result(source);
    if (!program) return Stmt();
    // The source must begin with a function declaration whose body holds at least one statement.
    // Whatever follows that first statement is ignored.
    const auto* function = program->body.at(0).as<StmtFunctionDeclaration>();
    EXPECT_NE(function, nullptr);
    return function ? function->body.at(0) : Stmt();
}

// Returns either the lowered statements joined by "; " or the rendered error. Since both are
// strings, a row that should lower but is refused fails with the refusal's message in the output.
std::string lowered(std::string_view source) {
    Stmt stmt = first_body_statement(source);
    // Starting from zero on each call makes the first temporary `%t0` in every row, whatever rows
    // ran before it.
    std::uint32_t counter = 0;
    JsExpected<std::vector<Stmt>> result = lower_statement_for_stepper(stmt, counter);
    if (!result) return render_uncaught_error(result.error());
    return dump_lowered_list(*result);
}

// One row of the three lowering tables. The body must be a single statement, because `lowered`
// looks at the first one only and a second would go unchecked without any failure.
struct LoweringCase {
    const char* body;  // one statement of a generator
    // Either the printed statements in order, or the whole text starting with "Uncaught
    // SyntaxError:" when the lowering refuses the body.
    const char* expected;
};

// Holds no state of its own. It exists so that the expression, statement and refusal tables can
// all be run by the one test below.
class LowerStatement : public ::testing::TestWithParam<LoweringCase> {};

TEST_P(LowerStatement, Rewrites) {
    const LoweringCase& c = GetParam();
    // The body is wrapped in `function*`, so rows can suspend with `yield` but not with `await`,
    // which has its own test further down. Streaming the body names the failing source, as the
    // generated test name carries only an index.
    EXPECT_EQ(lowered(std::string("function* g(){ ") + c.body + " }"), c.expected) << c.body;
}

// Temporaries are numbered in the order they are handed out. In `r = y + (yield x)`, `y` goes to
// `%t0` first, since code running during the suspension could assign it, while the `1` in `1 +
// (yield x)` cannot change and stays put. Operands after the last suspension stay too, like `g()`
// in the first row. `read-callee` fills `this` and then the function, which is why `f?.(yield x)`
// tests `%t1` for null. A conditional takes its result temporary before its branches: in `c ?
// (yield 1) : 2` both arms write `%t0` and the yield gets `%t1`.
const LoweringCase k_expression_cases[] = {
    // The callee and its `this`, then an earlier argument, are read before
    // the suspension; the call of what was read stays in place. A name is
    // read as a call by it reads it (in a `with`, its object is `this`).
    {"x = f(yield a) + g();",
     "(read-callee f %t0 %t1); (= %t2 (yield a)); (=named x (+ (call-read f %t0 %t1 %t2) (call g)))"},
    {"f(a(), yield b);", "(read-callee f %t0 %t1); (= %t2 (call a)); (= %t3 (yield b)); (call-read f %t0 %t1 %t2 %t3)"},
    // A method is read once, its object kept as `this`: a named one with
    // its object in one read; `super`'s `this` is the function's.
    {"o.m(yield x);", "(read-callee (. o m) %t0 %t1); (= %t2 (yield x)); (call-read (. %t0 m) %t0 %t1 %t2)"},
    {"a.b.m(yield x);",
     "(read-callee (. (. a b) m) %t0 %t1); (= %t2 (yield x)); (call-read (. %t0 m) %t0 %t1 %t2)"},
    {"this.m(yield x);", "(= %t0 (. this m)); (= %t1 (yield x)); (call-read (. this m) this %t0 %t1)"},
    {"o[k](yield x);",
     "(= %t0 o); (= %t1 k); (= %t2 ([] %t0 %t1)); (= %t3 (yield x)); (call-read ([] %t0 %t1) %t0 %t2 %t3)"},
    {"super.m(yield x);", "(= %t0 (. super m)); (= %t1 (yield x)); (call-read (. super m) this %t0 %t1)"},
    {"f()(yield x);", "(= %t0 (call f)); (= %t1 (yield x)); (call-read (void 0) (void 0) %t0 %t1)"},
    // A closed chain cut short inside calls undefined, after the arguments.
    {"(a?.b.c)(yield x);",
     "(= %t0 a); (if (== %t0 null) {(= %t1 (void 0)); (= %t2 (void 0))} {(read-callee (paren (. (. %t0 b) c)) %t3 %t4); "
     "(= %t1 %t3); (= %t2 %t4)}); (= %t5 (yield x)); (call-read (paren (. %t3 c)) %t1 %t2 %t5)"},
    // A callee that alone suspends is read in its place: its chain, which
    // a `?.` may cut short, stays whole.
    {"(yield a)?.b.m(x);", "(= %t0 (yield a)); (call (. (?. %t0 b) m) x)"},
    {"o[yield k](x);", "(= %t0 o); (= %t1 (yield k)); (call ([] %t0 %t1) x)"},
    {"r = 1 + (yield x);", "(= %t0 (yield x)); (=named r (+ 1 %t0))"},
    {"r = y + (yield x);", "(= %t0 y); (= %t1 (yield x)); (=named r (+ %t0 %t1))"},
    {"r = (yield a) + y;", "(= %t0 (yield a)); (=named r (+ %t0 y))"},
    {"r = a && (yield b);", "(= %t0 a); (if %t0 {(= %t1 (yield b)); (= %t0 %t1)}); (=named r %t0)"},
    {"r = a || (yield b);", "(= %t0 a); (if (! %t0) {(= %t1 (yield b)); (= %t0 %t1)}); (=named r %t0)"},
    {"r = a ?? (yield b);", "(= %t0 a); (if (== %t0 null) {(= %t1 (yield b)); (= %t0 %t1)}); (=named r %t0)"},
    {"r = c ? (yield 1) : 2;", "(if c {(= %t1 (yield 1)); (= %t0 %t1)} {(= %t0 2)}); (=named r %t0)"},
    {"r = ({ [k()]: yield v });", "(= %t0 (call k)); (= %t1 (yield v)); (=named r {[%t0]: %t1})"},
    {"r = ({ a: f(), [yield k]: 1 });", "(= %t0 (call f)); (= %t1 (yield k)); (=named r {a: %t0, [%t1]: 1})"},
    {"r = ({ ...(yield a), b });", "(= %t0 (yield a)); (=named r {...%t0, b: b})"},
    {"r = [, yield a, , b];", "(= %t0 (yield a)); (=named r [_ %t0 _ b])"},
    {"r = [...xs, yield a];", "(= %t0 xs); (= %t1 (yield a)); (=named r [(... %t0) %t1])"},
    // A compound assignment reads its target before the value suspends, and
    // writes the operator's result after.
    {"x += yield v;", "(= %t0 x); (= %t1 (yield v)); (= x (+ %t0 %t1))"},
    {"o.p += yield v;", "(= %t0 o); (= %t1 (. %t0 p)); (= %t2 (yield v)); (= (. %t0 p) (+ %t1 %t2))"},
    {"o[k] >>>= yield v;",
     "(= %t0 o); (= %t1 k); (= %t2 ([] %t0 %t1)); (= %t3 (yield v)); (= ([] %t0 %t1) (>>> %t2 %t3))"},
    {"o[yield k] += 1;", "(= %t0 o); (= %t1 (yield k)); (+= ([] %t0 %t1) 1)"},
    {"o[yield k] ||= b;", "(= %t0 o); (= %t1 (yield k)); (||= ([] %t0 %t1) b)"},
    // An optional link is tested before a suspension after it: the chain
    // cut short answers undefined without it.
    {"a?.[yield k];", "(= %t0 a); (if (== %t0 null) {(= %t1 (void 0))} {(= %t2 (yield k)); (= %t1 ([] %t0 %t2))}); %t1"},
    {"f?.(yield x);",
     "(read-callee f %t0 %t1); (if (== %t1 null) {(= %t2 (void 0))} {(= %t3 (yield x)); "
     "(= %t2 (call-read f %t0 %t1 %t3))}); %t2"},
    {"r = a?.b.c[yield k];",
     "(= %t0 a); (if (== %t0 null) {(= %t1 (void 0))} {(= %t2 (. (. %t0 b) c)); (= %t3 (yield k)); (= %t1 ([] %t2 %t3))});"
     " (=named r %t1)"},
    // The method is read once, for the test, and called from its temporary.
    {"o.m?.(yield x);",
     "(read-callee (. o m) %t0 %t1); (if (== %t1 null) {(= %t2 (void 0))} {(= %t3 (yield x)); "
     "(= %t2 (call-read (. %t0 m) %t0 %t1 %t3))}); %t2"},
    {"o[k()]?.(yield x).y;",
     "(= %t0 o); (= %t1 (call k)); (= %t2 ([] %t0 %t1)); (if (== %t2 null) {(= %t3 (void 0))} {(= %t4 (yield x)); "
     "(= %t3 (. (call-read ([] %t0 %t1) %t0 %t2 %t4) y))}); %t3"},
    // Parentheses end a chain: the optional link inside them is not tested
    // here, and the part in them is evaluated whole.
    {"r = (a?.b)[yield k];", "(= %t0 (paren (?. a b))); (= %t1 (yield k)); (=named r ([] %t0 %t1))"},
    {"r = (a?.b)?.[yield k];",
     "(= %t0 (paren (?. a b))); (if (== %t0 null) {(= %t1 (void 0))} {(= %t2 (yield k)); (= %t1 ([] %t0 %t2))});"
     " (=named r %t1)"},
    {"r = delete a?.[yield k];",
     "(= %t0 a); (if (== %t0 null) {(= %t1 true)} {(= %t2 (yield k)); (= %t1 (delete ([] %t0 %t2)))}); (=named r %t1)"},
    // A suspension before the test needs none of this.
    {"r = (yield a)?.b;", "(= %t0 (yield a)); (=named r (?. %t0 b))"},
    {"r = `a${b}c${yield d}`;", "(= %t0 b); (= %t1 (yield d)); (=named r (template \"a\" %t0 \"c\" %t1 \"\"))"},
    // `new` reads its constructor first, and names it as written.
    {"r = new C(x, yield y);", "(= %t0 C); (= %t1 x); (= %t2 (yield y)); (=named r (new-read C %t0 %t1 %t2))"},
    {"r = new (yield C)();", "(= %t0 (yield C)); (=named r (new-read (void 0) %t0))"},
    {"r = (yield a, b);", "(= %t0 (yield a)); (=named r (, %t0 b))"},
    {"r = typeof (yield a);", "(= %t0 (yield a)); (=named r (typeof %t0))"},
    {"r = yield* (yield a);", "(= %t0 (yield a)); (= %t1 (yield* %t0)); (=named r %t1)"},
    {"r = this.x + (yield a);", "(= %t0 (. this x)); (= %t1 (yield a)); (=named r (+ %t0 %t1))"},
};
// The generated tests are numbered by position in the table, so inserting a row in the middle
// renames those after it. Adding rows at the end keeps existing test filters valid.
INSTANTIATE_TEST_SUITE_P(Expressions, LowerStatement, ::testing::ValuesIn(k_expression_cases));

// Here the suspension sits in a statement's own head. `let a = f(), b = yield a` is split in two,
// because `a` must be declared before the yield reads it. An `if`, `switch` or `for-of` head is
// evaluated once, so its temporary goes in front. A `while` test must run again on each pass, so
// it moves inside a `while true`: the yield is stored in `%t0`, `(! (> %t0 0))` breaks out, and
// the original body follows as a nested block.
const LoweringCase k_statement_cases[] = {
    {"let a = f(), b = yield a;", "(Let a=(call f)); (= %t0 (yield a)); (Let b=%t0)"},
    {"return f(a(), yield 'y');",
     "(read-callee f %t0 %t1); (= %t2 (call a)); (= %t3 (yield \"y\")); (return (call-read f %t0 %t1 %t2 %t3))"},
    {"throw g(yield 1);", "(read-callee g %t0 %t1); (= %t2 (yield 1)); (throw (call-read g %t0 %t1 %t2))"},
    {"if (yield x) a(); else b();", "(= %t0 (yield x)); (if %t0 (call a) (call b))"},
    {"while ((yield) > 0) { c(); }",
     "(while true {(= %t0 (yield)); (if (! (> %t0 0)) (break)); {(call c)}})"},
    {"for (const x of yield list) {}", "(= %t0 (yield list)); (for-of %t0 {})"},
    {"switch (yield v) { case 1: }", "(= %t0 (yield v)); (switch %t0)"},
};
INSTANTIATE_TEST_SUITE_P(Statements, LowerStatement, ::testing::ValuesIn(k_statement_cases));

// Messages are compared in full, so rewording one means changing its row. Position decides what is
// refused: a yield on the right of `||=` is refused here, while `o[yield k] ||= b` in the
// expression table is lowered, as its suspension lies in the target and always happens. Likewise
// the test of a `while` can be lowered but that of a `do` loop cannot.
const LoweringCase k_refusal_cases[] = {
    {"tag`x${yield 1}`;", "Uncaught SyntaxError: yield in this expression position is not yet supported"},
    {"a ||= (yield 1);",
     "Uncaught SyntaxError: yield in the right-hand side of a logical assignment is not yet supported (a later "
     "increment)"},
    {"do {} while (yield);", "Uncaught SyntaxError: yield in this statement position is not yet supported (a later increment)"},
    {"for (let i = yield; ; ) {}",
     "Uncaught SyntaxError: yield in this statement position is not yet supported (a later increment)"},
    {"with (yield o) {}", "Uncaught SyntaxError: yield in this statement position is not yet supported (a later increment)"},
    // The case test is refused before the discriminant is looked at.
    {"switch (yield v) { case yield 1: }",
     "Uncaught SyntaxError: yield in a `switch` case test is not yet supported (a later increment)"},
};
INSTANTIATE_TEST_SUITE_P(Refusals, LowerStatement, ::testing::ValuesIn(k_refusal_cases));

// Two functions produce the names of temporaries and must agree for each index below
// k_spelled_temporaries, or one temporary would go by two names. Higher indexes are not compared.
TEST(LowerStatement, SpelledTemporariesAreTheirNames) {
    for (std::uint32_t k = 0; k < k_spelled_temporaries; ++k) EXPECT_EQ(spelled_temp_name(k), temp_name(k));
}

// Calls `lowered` directly, since the parameterized test wraps its rows in a plain generator,
// where `await` is not an operator.
TEST(LowerStatementAwait, AwaitIsLoweredLikeYield) {
    // `f`-style callees take two temporaries, so `g` uses `%t0` and `%t1`, the argument `x` is
    // saved in `%t2` because the awaited code could change it, and the awaited value lands in
    // `%t3`.
    EXPECT_EQ(lowered("async function f(){ r = g(x, await p); }"),
              "(read-callee g %t0 %t1); (= %t2 x); (= %t3 (await p)); (=named r (call-read g %t0 %t1 %t2 %t3))");
    // The refusal says "yield" although the source has `await`: the message is the same for both
    // kinds of suspension.
    EXPECT_EQ(lowered("async function f(){ r = tag`${await p}`; }"),
              "Uncaught SyntaxError: yield in this expression position is not yet supported");
}

// Guards the cheap path. With nothing to suspend, even the call to `f` keeps its plain `(call f b
// c)` form instead of being split into a callee read and a `call-read`.
TEST(LowerExpression, AnExpressionWithoutSuspensionIsCopiedWithoutTemporaries) {
    Stmt stmt = first_body_statement("function* g(){ a + f(b, c); }");
    std::uint32_t counter = 0;
    JsExpected<LoweredExpr> result = lower_expr_for_stepper(*stmt.as<StmtExpression>()->expr, counter);
    // This has to be an ASSERT: the lines below dereference the result, which holds no expression
    // if the lowering failed.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->statements.empty());
    EXPECT_EQ(counter, 0U);
    EXPECT_EQ(test::dump(result->expression), "(+ a (call f b c))");
}

// The counter is both input and output, and ends one past the last number used. Here `f` takes
// `%t0` for `this` and `%t1` for the function, `a()` takes `%t2` and the yield `%t3`, which leaves
// 4.
TEST(LowerExpression, TheCounterEndsAtTheTemporariesUsed) {
    Stmt stmt = first_body_statement("function* g(){ f(a(), yield b); }");
    std::uint32_t counter = 0;
    ASSERT_TRUE(lower_statement_for_stepper(stmt, counter).has_value());
    EXPECT_EQ(counter, 4U);
}

// The two flags are the answers of two separate predicates and do not imply each other: `{ await
// using r = x; }` is false for the first and true for the second.
struct ContainsCase {
    const char* body;
    bool yield_or_await;
    bool await_using;
};

class SuspensionTests : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(SuspensionTests, Classify) {
    const ContainsCase& c = GetParam();
    // An async generator is used because both `yield` and `await`, as well as `for await` and
    // `await using`, can be parsed in its body.
    Stmt stmt = first_body_statement(std::string("async function* g(){ ") + c.body + " }");
    EXPECT_EQ(stmt_contains_yield_or_await(stmt), c.yield_or_await) << c.body;
    EXPECT_EQ(stmt_contains_await_using(stmt), c.await_using) << c.body;
}

// Suspensions inside a nested function belong to that function and do not count, but a computed
// method name in an object literal runs in the outer one and does. `for await` counts without a
// written `await` expression. The `await using` flag concerns scopes inside the statement: the
// bare declaration answers false, the same declaration in a block, loop body or switch case
// answers true. In `[x = yield 1] = [yield 2]` it is the right-hand side that makes the answer
// true.
const ContainsCase k_contains_cases[] = {
    {"a + b;", false, false},
    {"f(function* () { yield 1; });", false, false},
    {"x = class { [yield 1]() {} };", false, false},
    {"({ m() { return 1; } });", false, false},
    {"({ [yield k]() {} });", true, false},
    {"if (a) { b(); } else { await c; }", true, false},
    {"try { a(); } finally { yield 1; }", true, false},
    {"for (;;) { a(); }", false, false},
    {"for (; yield; ) { }", true, false},
    {"for await (const x of xs) { }", true, false},
    {"for (const x of xs) { await using r = x; }", false, true},
    {"await using r = x;", false, false},
    {"{ await using r = x; }", false, true},
    {"{ using r = x; }", false, false},
    {"switch (a) { case 1: { await using r = x; } }", false, true},
    {"lbl: while (a) { yield; }", true, false},
    // Patterns are not taken apart: what they hold is left to the evaluator.
    {"[x = yield 1] = [];", false, false},
    {"({ [yield k]: x } = o);", false, false},
    {"[x = yield 1] = [yield 2];", true, false},
    {"o[yield k] = 1;", true, false},
};
// The prefix "Statements" is used for LowerStatement as well. That is allowed because a prefix
// only has to be unique within one fixture.
INSTANTIATE_TEST_SUITE_P(Statements, SuspensionTests, ::testing::ValuesIn(k_contains_cases));

// An optional chain answers the same in every kind of function: cut short,
// nothing after the optional link runs, a suspension included (`s` logs
// each operand it is given).
TEST(LowerExpression, OptionalChainsCutShortInEveryKind) {
    // `$F` stands where the function keyword goes and `$S` in front of the operand that may
    // suspend. The logged lines show whether the operand ran: with `{a: {b: [10, 20]}}`, `s(1)`
    // logs "s 1" and index 1 gives 20. With `a` undefined, the `?.` on `o` does not protect the
    // later `.b`, so a TypeError comes before `s` is called and no "s 1" appears. The method rows
    // check `this` too: 4 + 2 gives 6, and a function called out of a two-element array sees its
    // length, 2.
    const testing::KindsCase cases[] = {
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = null; return "
         "o?.a.b[$S s(1)]; } drive(f);",
         {"done undefined"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {a: {b: [10, 20]}}; "
         "return o?.a.b[$S s(1)]; } drive(f);",
         {"s 1", "done 20"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {a: undefined}; "
         "return o?.a.b[$S s(1)]; } drive(f);",
         {"threw TypeError"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = null; return o?.[$S "
         "s('k')]; } drive(f);",
         {"done undefined"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {k: 5}; return o?.[$S "
         "s('k')]; } drive(f);",
         {"s k", "done 5"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var g = null; return g?.($S "
         "s(2)); } drive(f);",
         {"done undefined"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var g = x => x * 3; return "
         "g?.($S s(2)); } drive(f);",
         {"s 2", "done 6"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = null; return o?.m($S "
         "s(2)); } drive(f);",
         {"done undefined"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {n: 4, m(x) { return "
         "this.n + x; }}; return o?.m($S s(2)); } drive(f);",
         {"s 2", "done 6"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {}; return o.m?.($S "
         "s(2)); } drive(f);",
         {"done undefined"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {n: 1, m(x) { return "
         "this.n + x; }}; return o[s('m')]?.($S s(2)); } drive(f);",
         {"s m", "s 2", "done 3"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {a: [null]}; return "
         "o?.a[$S s(0)]?.b[$S s(1)]; } drive(f);",
         {"s 0", "done undefined"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {a: [{b: [7, 8]}]}; "
         "return o?.a[$S s(0)]?.b[$S s(1)]; } drive(f);",
         {"s 0", "s 1", "done 8"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {a: {x: 1}}; var r = "
         "delete o?.a[$S s('x')]; return r + ' ' + ('x' in o.a); } drive(f);",
         {"s x", "done true false"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = null; return o?.a[$S "
         "s(1)](); } drive(f);",
         {"done undefined"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = {a: [0, function () { "
         "return this.length; }]}; return o?.a[$S s(1)](); } drive(f);",
         {"s 1", "done 2"}},
        {"function s(v) { console.log('s', String(v)); return v; } $F f() { var o = null; var r = "
         "o?.a.b[$S s(1)] ?? 'none'; return r + ' ' + typeof o?.[$S s(2)]; } drive(f);",
         {"done none undefined"}},
    };
    testing::check_in_every_kind(cases);
}

}  // namespace
}  // namespace js
