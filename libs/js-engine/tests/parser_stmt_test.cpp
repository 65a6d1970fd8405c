// Statements, declarations, patterns, functions, arrows, classes and their
// early errors: each table row is a source and the parse outcome ("ok", or
// the exact message with its span), or the shape of the tree it gives.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser/early_errors.hpp"
#include "parser/parser.hpp"
#include "parser_test_support.hpp"
#include "runtime/stack_thread.hpp"

namespace js {
namespace {

using test::dump_program;
using test::parse_result;

// One table row, used both for parse outcomes and for tree dumps. Both members are views, so a row
// has to be built from string literals or other text that outlives the table; tests that assemble
// their sources at run time keep std::string pairs or vectors instead.
struct ParserStmtCase {
    std::string_view source;
    std::string_view expected;
};

// Parses each source and compares the one-line outcome. The comparison is an EXPECT, so a failing
// row is recorded and the rows after it still run.
void expect_results(const std::vector<ParserStmtCase>& cases) {
    for (const ParserStmtCase& c : cases) {
        // The trace lasts for one iteration, so a failure is reported with the source of its own
        // row. Without it the output would show two differing messages and not which row gave
        // them.
        SCOPED_TRACE(std::string(c.source));
        EXPECT_EQ(parse_result(c.source), c.expected);
    }
}

// Like expect_results, but on success the text is the printed tree. A source that does not parse
// dumps as its error message with the span, so a table of shapes may also hold a refusal, as the
// row for `let = 1` does.
void expect_dumps(const std::vector<ParserStmtCase>& cases) {
    for (const ParserStmtCase& c : cases) {
        SCOPED_TRACE(std::string(c.source));
        EXPECT_EQ(dump_program(c.source), c.expected);
    }
}

// Parses a source that is meant to succeed and hands the tree to the caller. On failure the test
// is marked failed and an empty Program comes back, so code that indexes the body must be given
// sources that parse, or check for emptiness as describe_members does.
Program parse_ok(std::string_view source) {
    JsExpected<Program> program = parse_program(source);
    // ASSERT_TRUE cannot stand here, because it returns without a value and this function returns
    // a Program. The streamed parse_result runs a second parse, but gtest evaluates it when the
    // check has failed, so passing sources are parsed once.
    EXPECT_TRUE(program.has_value()) << parse_result(source);
    // Moving out of the expected avoids copying the tree. The empty Program is the fallback that
    // lets the calling test go on to its own checks.
    return program ? std::move(*program) : Program{};
}

// Prints a span in the form the error messages use after "at", so both can be compared by eye. The
// end is exclusive: in `let = 1` the `=` alone is 4..5, and the end of a one-character input is
// 1..1.
std::string span_text(Span span) { return std::to_string(span.start) + ".." + std::to_string(span.end); }

// The span of a statement kind that has one.
Span stmt_span(const Stmt& stmt) {
    // Visits whichever statement kind the node holds. The lambda is generic, so one body is
    // compiled per kind and a new kind of statement needs no change here.
    return std::visit(
        [](const auto& alternative) -> Span {
            // The span has to be looked up on the node itself and not on whatever holds it in the
            // variant, so the wrapper is taken off before the member test.
            const auto& node = ast_detail::unboxed(alternative);
            // Decided at compile time for each kind. Since the type of node depends on the
            // lambda's parameter, a kind without a span member makes the test false instead of
            // stopping the build, and falls to the default Span below.
            if constexpr (requires { node.span; }) {
                return node.span;
            } else {
                return Span{};
            }
        },
        stmt.node);
}

// Two functions of one name may share a block if both are plain and the code is sloppy; a
// directive, `async` or `*` on one of them turns the pair into an error. In `{ class C {} let C; }
// x` the clash is reported on `x`, 22..23; with nothing after the block the span is empty, as
// 17..17 for a source of 17 characters. At the top level `let a; let a;` parses.
TEST(ParserStmtTest, StatementsAndDeclarations) {
    // An initialiser that is required but absent is reported at the token that stands in its
    // place: `const a;` fails on the `;` at 7..8. The clauses of a switch share one scope, so `let
    // a` in two cases clashes just as in one block. `using` and `await` are ordinary names unless
    // what follows makes them a declaration, which is why `using (x)`, `using.x` and `using`
    // before a line break parse at the top level while `using x = r;` is refused there.
    expect_results({
        // Block redeclarations, reported at the token after the block.
        {"{ let a; var a; }", "Identifier 'a' has already been declared (at 17..17)"},
        {"{ function f(){} function f(){} }", "ok"},
        {"'use strict'; { function f(){} function f(){} }", "Identifier 'f' has already been declared (at 47..47)"},
        {"{ async function f(){} function f(){} }", "Identifier 'f' has already been declared (at 39..39)"},
        {"{ function* f(){} function f(){} }", "Identifier 'f' has already been declared (at 34..34)"},
        {"{ let a; { var a; } }", "Identifier 'a' has already been declared (at 21..21)"},
        {"{ class C {} let C; } x", "Identifier 'C' has already been declared (at 22..23)"},
        {"{ const [a, {b}] = x; let b; }", "Identifier 'b' has already been declared (at 30..30)"},
        {"{ let a, a; }", "Identifier 'a' has already been declared (at 13..13)"},
        {"{ var a; var a; function f(){} }", "ok"},
        {"{ let a; } { let a; }", "ok"},
        {"{ let a; with (o) { var a; } }", "ok"},
        {"let a; let a;", "ok"},
        {"{", "expected '}' (at 1..1)"},
        // `using` declarations.
        {"using x = r;", "'using' declarations may only appear inside a block, function, or loop (at 0..5)"},
        {"{ using x = r; }", "ok"},
        {"{ using x; }", "missing initializer in declaration (at 9..10)"},
        {"{ using a = r, a = s; }", "duplicate binding in a 'using' declaration (at 20..21)"},
        {"try { using x = r; } finally {}", "ok"},
        {"function f() { using x = r; }", "ok"},
        {"async function f() { await using x = r; }", "ok"},
        {"await using x = r;", "expected ';' (at 6..11)"},
        {"async function f() { await using\nx = r; }", "ok"},
        {"async function f() { await using x; }", "missing initializer in declaration (at 34..35)"},
        // Declarations and their initialisers.
        {"var [a];", "missing initializer in declaration (at 7..8)"},
        {"const a;", "missing initializer in declaration (at 7..8)"},
        {"let {a};", "missing initializer in declaration (at 7..8)"},
        {"var a; let b; const c = 1, d = 2;", "ok"},
        {"let = 1;", "expected an identifier in declaration (at 4..5)"},
        {"var a b;", "expected ';' (at 6..7)"},
        // Simple statements.
        {"return;", "ok"},
        {"return 1", "ok"},
        {"break foo;", "an undefined 'break' target 'foo' (at 6..9)"},
        {"break\nfoo;", "ok"},
        {"continue 1;", "expected ';' (at 9..10)"},
        {"throw\n1;", "throw requires an expression on the same line (at 6..7)"},
        {"throw;", "throw requires an expression on the same line (at 5..6)"},
        {"{ throw }", "throw requires an expression on the same line (at 8..9)"},
        {"throw new Error('x');", "ok"},
        {"while (a) ;", "ok"},
        {"while a;", "expected '(' after 'while' (at 6..7)"},
        {"while (a;", "expected ')' (at 8..9)"},
        {"do x(); while (a) y()", "expected ';' (at 18..19)"},
        {"do x(); while (a)", "ok"},
        {"do x(); (a);", "expected 'while' after 'do' body (at 8..9)"},
        {"do ; while a;", "expected '(' (at 11..12)"},
        {"with (o) {}", "ok"},
        {"with o;", "expected '(' after 'with' (at 5..6)"},
        {"'use strict'; with (o) {}", "'with' statements are not allowed in strict mode (at 14..18)"},
        {"class A { m() { with (o) {} } }", "'with' statements are not allowed in strict mode (at 16..20)"},
        // `debugger` is a statement that does nothing.
        {"debugger;", "ok"},
        {"debugger", "ok"},
        {"if (x) debugger; else y;", "ok"},
        {"debugger x;", "expected ';' (at 9..10)"},
        // Switch.
        {"switch (x) { case 1: let a; break; default: }", "ok"},
        {"switch (x) { default: default: }", "ok"},
        {"switch (x) { foo }", "expected 'case' or 'default' in switch body (at 13..16)"},
        {"switch x {}", "expected '(' after 'switch' (at 7..8)"},
        {"switch (x {}", "expected ')' after the switch discriminant (at 10..11)"},
        {"switch (x) ;", "expected '{' to open the switch body (at 11..12)"},
        {"switch (x) { case 1 }", "expected ':' after a case label (at 20..21)"},
        {"switch (x) { default }", "expected ':' after 'default' (at 21..22)"},
        {"switch (x) { case 1:", "expected '}' to close the switch body (at 20..20)"},
        {"switch (v) { case 1: let a; case 2: let a; }", "Identifier 'a' has already been declared (at 44..44)"},
        {"switch (v) { case 1: let a; case 2: var a; }", "Identifier 'a' has already been declared (at 44..44)"},
        {"switch (v) { case 1: function f() {} case 2: function f() {} }", "ok"},
        {"'use strict'; switch (v) { case 1: function f() {} case 2: function f() {} }",
         "Identifier 'f' has already been declared (at 76..76)"},
        {"switch (x) { case 1: using r = f(); }", "ok"},
        // Labels.
        {"a: b: c;", "ok"},
        {"static: x;", "ok"},
        {"'use strict'; static: x;", "expected an expression (at 14..20)"},
        {"'use strict'; eval: arguments: 1;", "ok"},
        {"await: 1;", "expected ';' (at 5..6)"},
        {"l: let\nx", "ok"},
        // `using` that is no declaration.
        {"using (x);", "ok"},
        {"using.x;", "ok"},
        {"using\nx;", "ok"},
        {"{ using [a] = r; }", "ok"},
    });
}

// A name written right before a punctuator is told from a label or an
// arrow parameter without scanning the next token; it must parse as the
// same name before a space does, where the next token is scanned.
TEST(ParserStmtTest, NameRightBeforePunctuator) {
    // Each row holds one program twice, with the name touching the punctuator and with a space
    // between them. The rows cover labels, arrows, calls, member access, conditionals and
    // assignments, plus words such as `async`, `yield`, `await` and `static` that could also start
    // something else.
    const struct {
        const char* adjacent;
        const char* spaced;
    } rows[] = {
        {"a:b;", "a :b;"},           {"a;b:c;", "a; b :c;"},        {"a=>a;", "a =>a;"},
        {"a=b;", "a =b;"},           {"a==b;", "a ==b;"},           {"async(x)=>x;", "async (x)=>x;"},
        {"async(x);", "async (x);"}, {"yield(1);", "yield (1);"},   {"await(x);", "await (x);"},
        {"f(a)(b);", "f (a)(b);"},   {"a.b;", "a .b;"},             {"a[0]-b;", "a [0]-b;"},
        {"a?.b;", "a ?.b;"},         {"a?b:c;", "a ?b:c;"},         {"a,b;", "a ,b;"},
        {"x=a=>a;", "x=a =>a;"},     {"(a)=>a;", "(a) =>a;"},       {"static:a;", "static :a;"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.adjacent);
        // Kept because it is used twice: once against the spaced form and once to see that it is a
        // tree and no error text.
        const std::string adjacent = dump_program(row.adjacent);
        EXPECT_EQ(adjacent, dump_program(row.spaced));
        // Every error text carries its span after " (at ". Without this check two spellings that
        // fail with the same message at the same place would compare equal and the row would pass.
        EXPECT_EQ(adjacent.find(" (at "), std::string::npos);  // both parse
    }
}

// The program's list is grown ahead by a projection from the statements
// so far: short ones and then long ones (and the reverse) must all land in
// order.
TEST(ParserStmtTest, LongProgramsKeepEveryStatementInOrder) {
    // Runs the same check with both orders of statement size, so the growth estimate is once too
    // low and once too high for what follows.
    for (const bool short_first : {true, false}) {
        SCOPED_TRACE(short_first ? "short first" : "long first");
        std::string source;
        std::vector<std::string> expected;
        for (int i = 0; i < 200; ++i) {
            // True for the half that is to be short. With short_first false, i = 5 gives true ==
            // false, a long statement, and i = 150 gives false == false, a short one.
            const bool short_one = (i < 100) == short_first;
            // The index is written into each long statement, so the long ones differ in text and
            // slightly in length. The short ones are two characters each, which makes the average
            // size per statement jump at the halfway point.
            source += short_one ? "a;" : "if (b) { c = [1, 2, 3].map(x => x * " + std::to_string(i) + "); }\n";
            expected.push_back(short_one ? "Expression" : "If");
        }
        // Parsed here directly instead of through parse_ok, so that a failure can stop the test
        // before the body is looked at.
        const JsExpected<Program> program = parse_program(source);
        ASSERT_TRUE(program);
        // Must be an ASSERT and come before the loop: the loop indexes both lists by the length of
        // expected, so a shorter body would be read past its end.
        ASSERT_EQ(program->body.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(kind_name(program->body[i].kind()), expected[i]) << i;
    }
}

// Fixes two things at once: how ambiguous beginnings split into statements, and where the span of
// each kind of statement ends. The ends are not uniform, since many nodes reach to the end of the
// token that follows them, so a change to where a span is closed shows up here first.
TEST(ParserStmtTest, StatementShapesAndSpans) {
    // A line break decides several rows. `async` before a break is an expression statement and the
    // function after it is a plain declaration; `a` before a break ends there, because `++` after
    // it can no longer be postfix and is read as a prefix of `b`. Inside a block, `using [a] = r`
    // assigns to an element of `using`, and no declaration is made.
    expect_dumps({
        {"let = 1", "expected an identifier in declaration (at 4..5)"},
        {"var a, [b] = c, {d} = e;", "(Var a [b]=c {d: d}=e)"},
        {"using (x); using.x", "(call using x); (. using x)"},
        {"{ using [a] = r; }", "(block (= ([] using a) r))"},
        {"async\nfunction f() {}", "async; (FunctionDeclaration)"},
        {"a\n++b", "a; (++pre b)"},
    });

    // The spacing matters to the numbers below: `while` starts at 0, `break` at 13 with its `;`
    // four spaces later at 22, `lbl` at 24 and `var` at 32. Adding or removing a character before
    // any of them shifts every later span.
    const Program program = parse_ok("while (a) b; break    ; lbl: x;\nvar a = 1, b;\nreturn 1; throw x\ny");
    ASSERT_EQ(program.body.size(), 7u);
    // Loops and labels end with the token after them; break and continue
    // span their keyword; a declaration ended by `;` spans the `;`.
    EXPECT_EQ(span_text(stmt_span(program.body[0])), "0..18");
    // `break` covers 13 to 18 and the span stops there. The `;` at 22 is left out, which the wide
    // gap makes visible.
    EXPECT_EQ(span_text(stmt_span(program.body[1])), "13..18");
    // The labelled statement itself ends at 31, after its `;`. Its span runs on to 35, the end of
    // the `var` keyword that follows on the next line.
    EXPECT_EQ(span_text(stmt_span(program.body[2])), "24..35");
    // From the `v` of `var` at 32 to just past the `;` at 44, so the end is 45.
    EXPECT_EQ(span_text(stmt_span(program.body[3])), "32..45");
    const auto& declaration = *program.body[3].as<StmtVariableDeclaration>();
    ASSERT_EQ(declaration.declarations.size(), 2u);
    // A declarator also reaches over the token after it. `a = 1` occupies 36 to 41 and the comma
    // 41 to 42, giving 36..42; for `b` at 43 the following token is the `;`, giving 43..45.
    EXPECT_EQ(span_text(declaration.declarations[0].span), "36..42");
    EXPECT_EQ(span_text(declaration.declarations[1].span), "43..45");
    // A jump without a label leaves the label empty. This is what tells a plain `break` from one
    // with a target, such as the `break foo` checked next.
    EXPECT_FALSE(program.body[1].as<StmtBreak>()->label);
    EXPECT_EQ(program.body[2].as<StmtLabelled>()->label, "lbl");
    const Program labelled = parse_ok("foo: { break foo; }");
    EXPECT_EQ(labelled.body[0].as<StmtLabelled>()->body->as<StmtBlock>()->body[0].as<StmtBreak>()->label, "foo");

    // The clauses come out in source order, each with its own test and body. `default` is an
    // ordinary entry whose test is empty.
    const Program switches = parse_ok("switch (x) { case 1: a; b; default: c }");
    const auto& cases = switches.body[0].as<StmtSwitch>()->cases;
    ASSERT_EQ(cases.size(), 2u);
    // The first clause has a test and two statements, `a;` and `b;`. The second has no test and
    // the single statement `c`, which needs no `;` before the closing brace.
    EXPECT_TRUE(cases[0].test);
    EXPECT_EQ(cases[0].body.size(), 2u);
    EXPECT_FALSE(cases[1].test);
    EXPECT_EQ(cases[1].body.size(), 1u);
}

// Which words may bind a name depends on the mode. `yield` and `let` are refused by `var` even in
// sloppy code, `await` is refused inside an async function, and words such as `static` or `public`
// are refused once the code is strict, which includes a class body without any directive.
TEST(ParserStmtTest, BindingNamesAndParameters) {
    expect_results({
        {"function f(a, b,) {}", "ok"},
        {"function f(,) {}", "expected an identifier in declaration (at 11..12)"},
        {"function f(...a,) {}", "expected ')' after parameters (at 15..16)"},
        {"function f(...a = 1) {}", "expected ')' after parameters (at 16..17)"},
        {"function f(a b) {}", "expected ')' after parameters (at 13..14)"},
        {"function f {}", "expected '(' before parameters (at 11..12)"},
        {"var yield;", "expected an identifier in declaration (at 4..9)"},
        {"var let;", "expected an identifier in declaration (at 4..7)"},
        {"var await;", "ok"},
        {"async function f() { var await; }", "expected an identifier in declaration (at 25..30)"},
        {"var static, implements, interface, package, private, protected, public;", "ok"},
        {"'use strict'; var static;", "'static' is a reserved word in strict mode (at 18..24)"},
        {"class A { m() { var public; } }", "'public' is a reserved word in strict mode (at 20..26)"},
        {"var of, get, set, target, async, using, as, from;", "ok"},
        {"'use strict'; var of, get, set, target, async, using;", "ok"},
        {"'use strict'; var eval;", "'eval' may not be used as a binding name in strict mode (at 18..22)"},
        {"'use strict'; function f(arguments) {}", "'arguments' may not be used as a binding name in strict mode (at 25..34)"},
        {"var eval, arguments;", "ok"},
        {"var v\\u0061r;", "'var' is a reserved word and may not be used as an identifier here (at 4..12)"},
        {"var \\u0061wait;", "ok"},
        {"async function f() { var \\u0061wait; }",
         "'await' is a reserved word and may not be used as an identifier here (at 25..35)"},
        {"'use strict'; var st\\u0061tic;", "'static' is a reserved word and may not be used as an identifier here (at 18..29)"},
        {"function 1() {}", "expected a function name (at 9..10)"},
        {"var 1;", "expected an identifier in declaration (at 4..5)"},
    });
}

// Binding patterns are parsed as patterns from the start, so a wrong token is reported where it
// stands. Assignment patterns, tested after this, begin as literals and report elsewhere.
TEST(ParserStmtTest, BindingPatterns) {
    // In the dumps `_` is a hole and a shorthand name is printed as key and target, so `{a}`
    // becomes `{a: a}`. A comma makes a hole when nothing precedes it, so `[,]` has one element
    // and it is a hole, while the comma in `[a,]` merely ends `a`. Reserved words may be keys as
    // long as a separate target is given, as in `{if: x}`.
    expect_dumps({
        {"let [a, , b = 1, ...r] = x", "(Let [a _ b=1 ...r]=x)"},
        {"let [,] = x", "(Let [_]=x)"},
        {"let [a,] = x", "(Let [a]=x)"},
        {"let [] = x", "(Let []=x)"},
        {"let [...[a, b]] = x", "(Let [...[a b]]=x)"},
        {"let [...{length}] = x", "(Let [...{length: length}]=x)"},
        {"let {a, b: [c], 'd': e, 1: f, [k]: g = 2} = x",
         "(Let {a: a, b: [c], \"d\": e, 1: f, [k]: g=2}=x)"},
        {"let {a = 1, ...rest} = x", "(Let {a: a=1, ...rest}=x)"},
        {"let {if: x} = y", "(Let {if: x}=y)"},
        {"let {get, set, async, of} = y", "(Let {get: get, set: set, async: async, of: of}=y)"},
        {"let {a,} = x", "(Let {a: a}=x)"},
        {"let {} = x", "(Let {}=x)"},
    });
    // An array rest may itself be a pattern, but an object rest has to be a name, so `{...{a}}`
    // fails on the inner brace at 8..9. Keys that are strings, numbers or computed cannot double
    // as a binding and need `: target`; the error falls on the token where the colon should be.
    // `let [a, a]` passes at the top level and clashes inside a block, as for plain declarations.
    expect_results({
        {"let [...r,] = x", "expected ']' to close an array pattern (at 9..10)"},
        {"let [...r = 1] = x", "expected ']' to close an array pattern (at 10..11)"},
        {"let [a b] = x", "expected ']' to close an array pattern (at 7..8)"},
        {"let {...{a}} = x", "expected a rest binding name (at 8..9)"},
        {"let {...r, a} = x", "expected '}' to close an object pattern (at 9..10)"},
        {"let {a b} = x", "expected '}' to close an object pattern (at 7..8)"},
        {"let {'d'} = x", "this object-pattern key requires ': target' (at 8..9)"},
        {"let {1} = x", "this object-pattern key requires ': target' (at 6..7)"},
        {"let {[k]} = x", "this object-pattern key requires ': target' (at 8..9)"},
        {"let {[k} = x", "expected ']' in a computed pattern key (at 7..8)"},
        {"let {#a} = x", "expected a property name in the object pattern (at 5..7)"},
        {"let {1n: a} = x", "expected a property name in the object pattern (at 5..7)"},
        {"let {if} = y", "'if' is a reserved word and may not be used as an identifier here (at 7..8)"},
        {"let {yield} = y", "'yield' is a reserved word and may not be used as an identifier here (at 10..11)"},
        {"'use strict'; let {static} = y", "'static' is a reserved word and may not be used as an identifier here (at 25..26)"},
        {"let {static} = y", "ok"},
        {"let [1] = x", "expected an identifier in declaration (at 5..6)"},
        {"'use strict'; let [eval] = x", "'eval' may not be used as a binding name in strict mode (at 19..23)"},
        {"'use strict'; let {...arguments} = x", "'arguments' may not be used as a binding name in strict mode (at 22..31)"},
        {"'use strict'; let {a: eval} = x", "'eval' may not be used as a binding name in strict mode (at 22..26)"},
        // Shorthand names escape the strict-mode eval/arguments rule.
        {"'use strict'; let {eval} = x", "ok"},
        {"let [a, a] = x", "ok"},
        {"{ let [a, a] = x; }", "Identifier 'a' has already been declared (at 19..19)"},
        {"let [a = yield] = x", "ok"},
        {"function* g() { let [a = yield] = x; }", "ok"},
    });
}

// Here the left side is first read as an ordinary literal and turned into a pattern when the `=`
// after it is met. Faults of the pattern are therefore reported on that `=`, not on the element at
// fault: `[a + 1] = v` fails at 8..9 although the sum starts at 1.
TEST(ParserStmtTest, AssignmentPatterns) {
    // Names, member accesses and nested literals can be targets; calls, `this`, literals of other
    // kinds and functions cannot. An optional chain is refused even when its last step is a plain
    // access, as in `[a?.b.c]`. The comma after a rest element is fine in an array literal, so
    // `[...a,]` becomes an error through the `=` and not before. Assigning to `eval` is allowed in
    // sloppy code and refused in strict code.
    expect_results({
        {"[a, b] = [b, a]", "ok"},
        {"({a, b: {c}} = o)", "ok"},
        {"[x.y, z[0] = 1, ...w] = v", "ok"},
        {"[...[a, b]] = v", "ok"},
        {"({a: [b] = c, ...d} = o)", "ok"},
        {"({a = 1} = {})", "ok"},
        {"[f().x, super.y] = v", "ok"},
        {"[...a, b] = v", "a rest element must be last in an assignment pattern (at 10..11)"},
        {"({...a, b} = o)", "a rest property must be last in an assignment pattern (at 11..12)"},
        {"({...{a}} = o)", "a `...` rest target may not be a destructuring pattern (at 10..11)"},
        {"({...[a]} = o)", "a `...` rest target may not be a destructuring pattern (at 10..11)"},
        {"[...a,] = v", "an elision may not follow a rest element in an assignment pattern (at 8..9)"},
        {"[[...a,]] = v", "an elision may not follow a rest element in an assignment pattern (at 10..11)"},
        {"({m() {}} = o)", "invalid property in an assignment pattern (at 10..11)"},
        {"({get m() {}} = o)", "invalid property in an assignment pattern (at 14..15)"},
        {"({a: function () {}} = o)", "invalid assignment target in a destructuring pattern (at 21..22)"},
        {"[a + 1] = v", "invalid assignment target in a destructuring pattern (at 8..9)"},
        {"[f()] = v", "invalid assignment target in a destructuring pattern (at 6..7)"},
        {"[a?.b] = v", "invalid assignment target in a destructuring pattern (at 7..8)"},
        {"[a?.b.c] = v", "invalid assignment target in a destructuring pattern (at 9..10)"},
        {"[a?.().b] = v", "invalid assignment target in a destructuring pattern (at 10..11)"},
        {"({a: 1} = o)", "invalid assignment target in a destructuring pattern (at 8..9)"},
        {"[this] = v", "invalid assignment target in a destructuring pattern (at 7..8)"},
        {"[eval, arguments] = v", "ok"},
        {"'use strict'; [eval] = v", "'eval' and 'arguments' may not be assigned in strict mode (at 21..22)"},
        {"'use strict'; ({a: arguments} = v)", "'eval' and 'arguments' may not be assigned in strict mode (at 30..31)"},
        {"'use strict'; [...eval] = v", "'eval' and 'arguments' may not be assigned in strict mode (at 24..25)"},
    });

    // Spread elements span the `...` and the argument.
    const Program program = parse_ok("f(...a, b); [1, ...xs]");
    // The argument `...a` starts at 2 and its name ends at 6. A span covering just the name would
    // begin at 5, so this shows that the dots are included.
    const auto& call = *program.body[0].as<StmtExpression>()->expr->as<ExprCall>();
    EXPECT_EQ(span_text(call.arguments[0].span()), "2..6");
    // The first statement and the space after it take 12 characters, which puts the `[` at 12 and
    // `...xs` at 16..21.
    const auto& array = *program.body[1].as<StmtExpression>()->expr->as<ExprArray>();
    EXPECT_EQ(span_text(array.elements[1]->span()), "16..21");
}

// A parenthesised element, default or value inside a literal leaves the
// literal a pattern; only a parenthesised literal itself is no target.
TEST(ParserStmtTest, ParenthesesInsideAssignmentPatterns) {
    // What counts is which literal the parentheses close around. In `({ a: (b) } = c)` the outer
    // pair encloses the whole assignment and the literal is still a target; in `({a: (b)}) = 1`
    // the pair closes before the `=` and the literal is refused there, at 11..12. A member access
    // on a parenthesised literal, as `({a}).b`, is a target again. Compound assignment takes no
    // pattern, so `[(a)] += 1` fails with or without parentheses.
    expect_results({
        {"[(a)] = 1;", "ok"},
        {"[a = (b)] = c;", "ok"},
        {"({ a: (b) } = c);", "ok"},
        {"[x, (y)] = 1;", "ok"},
        {"({ a: (this).a } = 1);", "ok"},
        {"[ xCover = (0, function() {}) ] = []", "ok"},
        {"[(a.b), ((c))[0]] = d;", "ok"},
        {"for ([(a)] of b) ;", "ok"},
        {"({a}) = 1", "invalid assignment target (at 6..7)"},
        {"([a]) = 1", "invalid assignment target (at 6..7)"},
        {"(([a])) = 1", "invalid assignment target (at 8..9)"},
        {"({a: (b)}) = 1", "invalid assignment target (at 11..12)"},
        {"[(a)] += 1", "invalid assignment target (at 6..8)"},
        // Nor is a parenthesised literal inside a pattern.
        {"[({a})] = 1", "invalid assignment target in a destructuring pattern (at 8..9)"},
        {"[(([a]))] = 1", "invalid assignment target in a destructuring pattern (at 10..11)"},
        {"({b: ([a])} = 1)", "invalid assignment target in a destructuring pattern (at 12..13)"},
        {"[...({a})] = 1", "invalid assignment target in a destructuring pattern (at 11..12)"},
        {"for ([({a})] of b) ;", "invalid assignment target in a destructuring pattern (at 13..15)"},
        {"[({a}).b, ([a])[0]] = 1", "ok"},
        // A parenthesised assignment is an expression, not a target with a
        // default.
        {"[(a = 0)] = 1", "invalid assignment target in a destructuring pattern (at 10..11)"},
        {"({a: (b = 0)} = {})", "invalid assignment target in a destructuring pattern (at 14..15)"},
        {"[[(a = 0)]] = 1", "invalid assignment target in a destructuring pattern (at 12..13)"},
        {"for ([(a = 1)] of b) ;", "invalid assignment target in a destructuring pattern (at 15..17)"},
        {"[a = (0)] = 1", "ok"},
        {"[((a)) = 0] = 1", "ok"},
        {"x = [(a = 0)]", "ok"},
    });
}

// `break L` names an enclosing label of the same function; `continue L` one
// that labels a loop.
TEST(ParserStmtTest, JumpTargets) {
    // Several labels in a row all belong to the loop that follows, so `continue a` works in `a: b:
    // c: do`. A block between the label and the loop breaks that link, and a switch is no loop,
    // though `break s` may leave it. A label ends with its statement, hence `L: ; break L;` fails.
    // The span is that of the label name after the keyword, as 22..23 in the first row.
    expect_results({
        {"while (false) { break L }", "an undefined 'break' target 'L' (at 22..23)"},
        {"L: while (true) { break L; }", "ok"},
        {"L: { break L; }", "ok"},
        {"L: { continue L; }", "an undefined 'continue' target 'L' (at 14..15)"},
        {"L: while (x) { continue L; }", "ok"},
        {"a: b: while (x) { continue a; }", "ok"},
        {"a: b: c: do { continue a; } while (x)", "ok"},
        {"a: b: { while (x) { continue a; } }", "an undefined 'continue' target 'a' (at 29..30)"},
        {"x: while (y) { switch (z) { case 1: continue x; } }", "ok"},
        {"s: switch (z) { case 1: break s; }", "ok"},
        {"s: switch (z) { case 1: continue s; }", "an undefined 'continue' target 's' (at 33..34)"},
        {"L: ; break L;", "an undefined 'break' target 'L' (at 11..12)"},
        // A function body starts without labels.
        {"L: while (x) { (function(){ break L; }); }", "an undefined 'break' target 'L' (at 34..35)"},
        {"L: for (;;) { (() => { continue L; }); }", "an undefined 'continue' target 'L' (at 32..33)"},
        {"function f(){ L: { break L; } }", "ok"},
    });
}

// Whether a body is strict is known once its directives are read, but the parameters come before
// it. Checks that depend on strictness, such as duplicates or reserved names, therefore wait for
// the end of the body and are reported at the token after it.
TEST(ParserStmtTest, Functions) {
    // In `({m(implements){ 'use strict' }})` the body closes at 30 and the error falls on the next
    // brace, 31..32. Duplicate names pass in a sloppy function with a simple list; a default, a
    // pattern or a rest parameter makes the list non-simple and forbids both duplicates and an own
    // directive. A directive has to be a plain string statement in the opening run of strings:
    // after `'a';` it counts, while after `x;`, in parentheses, with an escape or as part of a sum
    // it does not.
    expect_results({
        // A body made strict by its own directive refuses the parameter
        // names strict code may not bind.
        {"package => {'use strict'}", "'package' is a reserved word in strict mode (at 25..25)"},
        {"(a, static) => { 'use strict' }", "'static' is a reserved word in strict mode (at 31..31)"},
        {"function f(package){'use strict'}", "'package' is a reserved word in strict mode (at 33..33)"},
        {"({m(implements){ 'use strict' }})", "'implements' is a reserved word in strict mode (at 31..32)"},
        {"package => {}", "ok"},
        {"function f(package){}", "ok"},
        {"function f(a, a) {}", "ok"},
        {"function f(a, a) { 'use strict' }", "duplicate parameter name is not allowed here (at 33..33)"},
        {"'use strict'; function f(a, a) {}", "duplicate parameter name is not allowed here (at 33..33)"},
        {"function f(a, [a]) {}", "duplicate parameter name is not allowed here (at 21..21)"},
        {"function f(a, ...a) {}", "duplicate parameter name is not allowed here (at 22..22)"},
        {"function f(a = 1, a) {}", "duplicate parameter name is not allowed here (at 23..23)"},
        {"({m(a, a) {}})", "ok"},
        {"class A { m(a, a) {} }", "duplicate parameter name is not allowed here (at 21..22)"},
        {"function f(a = 1) { 'use strict' }",
         "'use strict' is not allowed in a function with a non-simple parameter list (at 34..34)"},
        {"function f({a}) { 'use strict' }",
         "'use strict' is not allowed in a function with a non-simple parameter list (at 32..32)"},
        {"function f(...a) { 'use strict' }",
         "'use strict' is not allowed in a function with a non-simple parameter list (at 33..33)"},
        {"function f(a) { 'use strict' }", "ok"},
        {"function* g(a = yield) {}", "a function's own parameters may not contain a 'yield' expression (at 23..24)"},
        {"function* g([a = yield]) {}", "a function's own parameters may not contain a 'yield' expression (at 25..26)"},
        {"async function h(a = await x) {}",
         "a function's own parameters may not contain an 'await' expression (at 30..31)"},
        {"function f(a = function* () { yield }) {}", "ok"},
        {"(function await() {})", "ok"},
        {"(async function await() {})", "expected '(' before parameters (at 16..21)"},
        {"(function* yield() {})", "expected '(' before parameters (at 11..16)"},
        {"(function yield() {})", "ok"},
        {"'use strict'; (function yield() {})", "ok"},
        {"class A { m() { (function yield() {}) } }", "expected '(' before parameters (at 26..31)"},
        {"(function static() {})", "expected '(' before parameters (at 10..16)"},
        {"(function of() {}, function async() {})", "ok"},
        {"function yield() {}", "expected a function name (at 9..14)"},
        {"function if() {}", "expected a function name (at 9..11)"},
        {"function f() {", "expected '}' after function body (at 14..14)"},
        {"function f() 1", "expected '{' before function body (at 13..14)"},
        // A directive makes the rest of the body strict, not the code before.
        {"function f() { 'a'; 'use strict'; with (x) {} }", "'with' statements are not allowed in strict mode (at 34..38)"},
        {"function f() { x; 'use strict'; with (x) {} }", "ok"},
        {"function f() { 'use\\x20strict'; with (x) {} }", "ok"},
        {"function f() { ('use strict'); with (x) {} }", "ok"},
        {"function f() { 'use strict' + 1; with (x) {} }", "ok"},
        {"function f() { 'use strict'; } with (x) {}", "ok"},
        {"function f() { 'use strict'; function g() { with (x) {} } }",
         "'with' statements are not allowed in strict mode (at 44..48)"},
        // Parameter names meet the strictness in force before the body
        // (but for the words strict code reserves, above).
        {"function f(eval) { }", "ok"},
        {"function f(eval) { 'use strict' }", "ok"},
        {"async function f() { function g(await) {} }", "ok"},
        {"function* g() { function h(yield) {} }", "expected an identifier in declaration (at 27..32)"},
    });

    // Strictness is recorded per function: inherited inside a class and
    // after an enclosing directive, never leaked to a sibling before it.
    const Program program = parse_ok(
        "function a() {}\n"
        "function b() { function c() {} 'use strict'; }\n"
        "function d() { 'use strict'; function e() {} }\n"
        "class K { m() { return function g() {}; } }");
    // The three declarations stand for code before a directive, a body whose directive comes too
    // late, and a body with a proper one. Each strictness flag is read from the finished tree,
    // after the parser has moved on.
    const auto& a = *program.body[0].as<StmtFunctionDeclaration>();
    const auto& b = *program.body[1].as<StmtFunctionDeclaration>();
    const auto& d = *program.body[2].as<StmtFunctionDeclaration>();
    EXPECT_FALSE(a.is_strict);
    EXPECT_FALSE(b.is_strict);  // the directive comes after a statement
    // `c` is parsed before the late string, in a sloppy body, and keeps that state whatever
    // follows it.
    EXPECT_FALSE(b.body[0].as<StmtFunctionDeclaration>()->is_strict);
    EXPECT_TRUE(d.is_strict);
    // Index 1, because the directive stays in the body as the first statement and `e` comes
    // second.
    EXPECT_TRUE(d.body[1].as<StmtFunctionDeclaration>()->is_strict);
    const auto& method = *program.body[3].as<StmtClassDeclaration>()->members[0].as<ClassMemberMethod>();
    // The class has no directive of its own and neither has the method or the inner function. The
    // strictness checked below can come from the class body alone, passed down through the method.
    const auto& inner = *method.body[0].as<StmtReturn>()->argument->as<ExprFunction>();
    EXPECT_TRUE(inner.is_strict);
    // Function expressions and arrows share the ExprFunction node. The form is what separates
    // them, so a `function` expression has to come out as Normal.
    EXPECT_EQ(inner.form, FunctionForm::Normal);

    // Both flags are set together for an async generator. The parenthesised expressions after it
    // serve as the following tokens, the first `(` being at 23.
    const Program forms = parse_ok("async function* f() {}\n(function* g() {}); (async function () {})");
    const auto& f = *forms.body[0].as<StmtFunctionDeclaration>();
    EXPECT_TRUE(f.is_async);
    EXPECT_TRUE(f.is_generator);
    // A declaration after `async` still spans from `function`.
    EXPECT_EQ(span_text(f.span), "6..24");
    // The printed forms show the star and the `async` of expressions, a name when there is one,
    // and the parameter list even when it is empty.
    EXPECT_EQ(dump_program("(function* g(a) {}); (async function () {})"),
              "(function* g (a)); (async function ())");
}

// parse_function_declaration switches the parser to the state of the new function and has to put
// the caller's state back on each way out, errors included. A state that leaked would make later
// code in the same parser be read with the wrong rules for `yield`, `await` or strict mode.
TEST(ParserStmtTest, FunctionContextIsRestoredOnFailure) {
    const std::vector<std::string_view> failing = {
        "function* g(a = 1) { (",            // inside the body
        "async function* h([a], a) {}",      // after the body
        "function f(a = function* () {}, {",  // inside the parameters
        "function f() { 'use strict'; 08 }",  // after the body's directive
    };
    // A fresh parser is made per source, so nothing carries over from the row before.
    for (std::string_view source : failing) {
        SCOPED_TRACE(std::string(source));
        JsExpected<Parser> created = Parser::create(source);
        ASSERT_TRUE(created.has_value());
        Parser& parser = *created;
        // The outer state is chosen so that restoring differs from clearing. in_generator is true
        // and block_depth is 3, so a parser that merely reset its fields would fail, as would one
        // that kept the values of the inner function: `f` is no generator, `h` is async, and the
        // last source turns strict on.
        parser.in_generator = true;
        parser.in_async = false;
        parser.strict = false;
        parser.block_depth = 3;
        const bool is_async = source.starts_with("async");
        if (is_async) {
            // The declaration parser starts at the `function` keyword and learns about `async`
            // from its argument, so the `async` token has to be consumed first.
            ASSERT_TRUE(parser.advance().has_value());
        }
        // The failure is part of the test. If a source began to parse, the checks below would no
        // longer cover the error path they are for.
        EXPECT_FALSE(parser.parse_function_declaration(is_async).has_value());
        EXPECT_TRUE(parser.in_generator);
        EXPECT_FALSE(parser.in_async);
        EXPECT_FALSE(parser.strict);
        EXPECT_EQ(parser.block_depth, 3u);
    }
}

TEST(ParserStmtTest, VarDeclaredNames) {
    // Collects over all top-level statements into one list and joins it with spaces. The names are
    // views, so they are copied into the result while the program is still alive.
    const auto names_of = [](std::string_view source) {
        const Program program = parse_ok(source);
        std::vector<std::string_view> names;
        // The collector appends to the list it is given, so the names of several statements add up
        // in source order.
        for (const Stmt& stmt : program.body) collect_var_declared_names(stmt, names);
        std::string joined;
        // The separator is added when something has been written already, so an empty list gives
        // an empty string and no stray space.
        for (std::string_view name : names) joined += std::string(joined.empty() ? "" : " ") + std::string(name);
        return joined;
    };
    // Names come from nested blocks, loop heads and patterns, in the order they are written. The
    // catch parameter `f` is not among them, since it is no `var`, but the `g` declared in the
    // catch body is.
    EXPECT_EQ(names_of("{ var a; if (x) { var [b, c] = y } for (var d of e) {} try {} catch (f) { var g } }"),
              "a b c d g");
    // The body of a `with` is not searched. This agrees with the earlier row `{ let a; with (o) {
    // var a; } }`, which parses without a clash.
    EXPECT_EQ(names_of("with (o) { var h }"), "");
    EXPECT_EQ(names_of("let a; const b = 1; function f() { var c; } class C {}"), "");
    // Covers the heads as well as the bodies: `i` and the `j` inside a pattern come from the first
    // head, `k` from its body, `m` from a for-in head and `n` from a body without braces.
    EXPECT_EQ(names_of("for (var i = 0, {j} = o;;) { var k; } for (var m in o) {} while (x) var n;"), "i j k m n");
    // Duplicates are kept, one entry per declaration, so `a` appears twice. A caller that needs
    // distinct names has to remove the repeats itself.
    EXPECT_EQ(names_of("switch (x) { case 1: var a; default: var a; } l: var b; do var c; while (x);"), "a a b c");
    EXPECT_EQ(names_of("if (x) var a; else var b; try { var c } finally { var d }"), "a b c d");
    // The `let x` of a head is lexical and the bare `x` of the second loop is an assignment
    // target, so neither counts; `z` and `w` in the bodies do.
    EXPECT_EQ(names_of("for (let x of y) { var z; } for (x in y) var w;"), "z w");
}

// After an opening parenthesis the parser has to find out whether it holds an expression or
// parameters, and the answer lies in what follows the closing one. These cases cover that
// decision, the checks that apply once it is an arrow, and the state the arrow body runs in.
TEST(ParserStmtTest, ArrowFunctions) {
    // An expression body is stored as a single return statement, so `x => x * 2` dumps with
    // `return`. Text in a template must not be taken for brackets of the code: in the row with `)`
    // right before the closing backtick, that character is template text and the outer pair ends
    // one step later. `(a, b)` and `async(a)` show the other outcome, a comma expression and a
    // call.
    expect_dumps({
        {"x => x * 2", "(arrow (x) (return (* x 2)))"},
        {"(a, b) => a + b", "(arrow (a b) (return (+ a b)))"},
        {"() => {}", "(arrow ())"},
        {"(a = 1, {b}, ...c) => 0", "(arrow (a=1 {b: b} ...c) (return 0))"},
        {"(a, b)", "(, a b)"},
        {"async x => x", "(async arrow (x) (return x))"},
        {"async (a) => a", "(async arrow (a) (return a))"},
        {"async () => { await a; }", "(async arrow () (await a))"},
        {"x\n=> 1", "(arrow (x) (return 1))"},
        {"(a = `${b}`) => a", "(arrow (a=(template \"\" b \"\")) (return a))"},
        {"(`${a})`)", "(template \"\" a \")\")"},
        {"(a, b = `${(c)}`, d) => d", "(arrow (a b=(template \"\" c \"\") d) (return d))"},
        {"a => b => c", "(arrow (a) (return (arrow (b) (return c))))"},
        {"(a) => (b) => (c)", "(arrow (a) (return (arrow (b) (return c))))"},
        {"f((a) => a, (b))", "(call f (arrow (a) (return a)) b)"},
        {"async(a)", "(call async a)"},
        {"async\n(a)", "(call async a)"},
    });
    // Errors about `yield` and `await` in parameters are reported at the `=>`, since that token
    // makes the list one of parameters: in `function* g() { (a = yield) => 0; }` it is at 28..30.
    // Outside a generator `yield` is a plain name and the same list passes. Arrows refuse
    // duplicate parameters even in sloppy code, unlike ordinary functions. `x => await x` fails on
    // the second `x`, because `await` is a name there.
    expect_results({
        {"async\n(a) => a", "expected ';' (at 10..12)"},
        {"(a = yield) => 0", "ok"},
        {"function* g() { (a = yield) => 0; }", "arrow parameters may not contain a 'yield' expression (at 28..30)"},
        {"async function f() { (a = await b) => 0; }",
         "arrow parameters may not contain an 'await' expression (at 35..37)"},
        {"async function f() { async (a = await b) => 0; }",
         "arrow parameters may not contain an 'await' expression (at 41..43)"},
        {"async (a = await b) => 0", "arrow parameters may not contain an 'await' expression (at 20..22)"},
        {"async ([a = await b]) => 0", "arrow parameters may not contain an 'await' expression (at 22..24)"},
        {"(a = 1) => { 'use strict'; }",
         "'use strict' is not allowed in a function with a non-simple parameter list (at 28..28)"},
        {"(a) => { 'use strict'; with (x) {} }", "'with' statements are not allowed in strict mode (at 23..27)"},
        {"(a) => { with (x) {} }", "ok"},
        {"class C { m() { return () => { with (x) {} }; } }",
         "'with' statements are not allowed in strict mode (at 31..35)"},
        {"(a, a) => 0", "duplicate parameter name is not allowed here (at 11..11)"},
        {"([a], {b: a}) => 0", "duplicate parameter name is not allowed here (at 18..18)"},
        {"(a, b) 0", "expected ';' (at 7..8)"},
        {"(...a, b) => 0", "expected ')' after parameters (at 5..6)"},
        {"(a, b", "expected ')' (at 5..5)"},
        {"() => { using r = f(); }", "ok"},
        {"'use strict'; eval => 1", "'eval' may not be used as a binding name in strict mode (at 14..18)"},
        {"x => { 'use strict'; with (o) {} }", "'with' statements are not allowed in strict mode (at 21..25)"},
        {"async x => await x", "ok"},
        {"x => await x", "expected ';' (at 11..12)"},
    });

    // Strictness and spans of arrows.
    const Program program = parse_ok("(a) => { 'use strict'; }; b => b;\nclass K { f = () => 1 }");
    // The arrow ends with its brace at 23, and the span goes on over the `;` at 24 to 25, as
    // function spans do elsewhere in these tests.
    const auto& strict_arrow = *program.body[0].as<StmtExpression>()->expr->as<ExprFunction>();
    EXPECT_TRUE(strict_arrow.is_strict);
    EXPECT_EQ(span_text(strict_arrow.span), "0..25");
    // Parsed right after a strict arrow in the same program. If the directive's effect were not
    // undone at the end of that body, this arrow would come out strict.
    const auto& plain = *program.body[1].as<StmtExpression>()->expr->as<ExprFunction>();
    EXPECT_FALSE(plain.is_strict);
    // The return made for an expression body has no keyword in the source, so it takes the place
    // of the expression: the second `b`, at 31.
    EXPECT_EQ(span_text(plain.body[0].as<StmtReturn>()->span), "31..32");
    const auto& field = *program.body[2].as<StmtClassDeclaration>()->members[0].as<ClassMemberField>();
    // A field initialiser is class code and so strict; the arrow written there takes that over
    // without a directive.
    EXPECT_TRUE(field.value->as<ExprFunction>()->is_strict);
}

// A single unparenthesised parameter may be any word that names a binding
// where it stands, as in a parenthesised list.
TEST(ParserStmtTest, ContextualWordsAsArrowParameters) {
    // Outside async code `await` can be a parameter name, and in sloppy code so can `static` and
    // `implements`. A line break after `async` ends it as a statement of its own, and `get` then
    // starts a plain arrow. In the dumps an assignment to a bare name is printed `=named`, while
    // one to a member is printed `=`.
    expect_dumps({
        {"target => 1", "(arrow (target) (return 1))"},
        {"get => 1", "(arrow (get) (return 1))"},
        {"of => of", "(arrow (of) (return of))"},
        {"f(set => 1, from => 2, as => 3, using => 4)",
         "(call f (arrow (set) (return 1)) (arrow (from) (return 2)) (arrow (as) (return 3)) (arrow (using) (return 4)))"},
        {"async => async", "(arrow (async) (return async))"},
        {"async get => get", "(async arrow (get) (return get))"},
        {"async target => await target", "(async arrow (target) (return (await target)))"},
        {"await => 1", "(arrow (await) (return 1))"},
        {"static => 1", "(arrow (static) (return 1))"},
        {"x = implements => 1", "(=named x (arrow (implements) (return 1)))"},
        {"get\n=> 1", "(arrow (get) (return 1))"},
        {"async\nget => get", "async; (arrow (get) (return get))"},
        {"function* g() { of => 1; }", "(FunctionDeclaration)"},
        // A look-ahead reads `/ 2, (c) /` after `of` as a regular expression
        // where the parse divides; the parentheses it skipped are settled
        // by a later look-ahead all the same.
        {"x = (of / 2, (c) / 1, (d) => d)", "(=named x (, (/ of 2) (/ c 1) (arrow (d) (return d))))"},
    });
    // The refusal depends on who reads the word first. In an async function `await` begins an
    // await expression, so the error is the unexpected `=>` at 27..29; after `async`, a parameter
    // is expected and `await` itself is reported. `if` goes to the statement parser, which wants a
    // parenthesis. The `/` rows matter because after a name it divides: taking `/ 2 /` for a
    // regular expression would hide what comes after it.
    expect_results({
        {"'use strict'; static => 1", "'static' is a reserved word in strict mode (at 14..20)"},
        {"class C { m() { return private => 1; } }", "'private' is a reserved word in strict mode (at 23..30)"},
        {"async function f() { await => 1; }", "expected an expression (at 27..29)"},
        {"async function f() { async get => await get; }", "ok"},
        {"async await => 1", "expected an arrow parameter (at 6..11)"},
        {"async (await) => 1", "expected an identifier in declaration (at 7..12)"},
        {"yield => 1", "expected an arrow parameter (at 0..5)"},
        {"function* g() { yield => 1; }", "expected an expression (at 22..24)"},
        {"(let => 1)", "expected an arrow parameter (at 1..4)"},
        {"'use strict'; (let => 1)", "expected an expression (at 15..18)"},
        {"if => 1", "expected '(' after 'if' (at 3..5)"},
        {"this => 1", "expected ';' (at 5..7)"},
        {"target\n=> 1; target => 2", "ok"},
        // The look for `=>` after a word reads a `/` as the parse will.
        {"await / 2 / x; yield / 2; of / 1 / 1; async / 2 / x", "ok"},
        {"async function f() { async / 2 / x; }", "ok"},
    });
}

// The head of a class decides on its name, its parent and the strictness of what follows. A
// declaration needs a name and an expression may go without one, so the same word can fail with
// different messages in the two forms.
TEST(ParserStmtTest, ClassHeads) {
    // `of` can name a class expression, and so can `await` outside async code. The parent may be a
    // member access, which is dumped as an expression.
    expect_dumps({
        {"(class {})", "(class)"},
        {"(class extends B {})", "(class extends B)"},
        {"(class of {})", "(class of)"},
        {"(class await {})", "(class await)"},
        {"(class A extends B.C {})", "(class A extends (. B C))"},
        {"class A {}", "(ClassDeclaration)"},
    });
    // The name is held to strict rules although it stands before the body, so `class static {}`
    // and `class eval {}` fail in sloppy code. In an expression a word that cannot be a name is
    // left unread and the parser then asks for the `{`, as for `(class let {})`. The two rows with
    // `with` after a class show that strictness ends at its closing brace.
    expect_results({
        {"class {}", "expected a class name (at 6..7)"},
        {"class yield {}", "expected a class name (at 6..11)"},
        {"class static {}", "'static' is a reserved word in strict mode (at 6..12)"},
        {"class eval {}", "'eval' may not be used as a binding name in strict mode (at 6..10)"},
        {"(class let {})", "expected '{' to open a class body (at 7..10)"},
        {"(class st\\u0061tic {})", "'static' is a reserved word and may not be used as an identifier here (at 7..18)"},
        {"async function f() { (class await {}); }", "expected '{' to open a class body (at 28..33)"},
        {"class A { m() {} } with (x) {}", "ok"},
        {"(class { m() {} }); with (x) {}", "ok"},
    });
    // The declaration closes at 21, and its span takes in the `(` on the next line at 22, giving
    // 0..23. The expression begins right there at 23 and ends at 33, over the closing parenthesis
    // at 32.
    const Program program = parse_ok("class A extends B { }\n(class { })");
    const auto& declaration = *program.body[0].as<StmtClassDeclaration>();
    EXPECT_EQ(declaration.name, "A");
    EXPECT_EQ(span_text(declaration.span), "0..23");
    const auto& expression = *program.body[1].as<StmtExpression>()->expr->as<ExprClass>();
    // An expression without a name leaves it empty; no name is made up by the parser.
    EXPECT_FALSE(expression.name);
    EXPECT_EQ(span_text(expression.span), "23..33");
}

// Kind, key and flags of each member: `static` `async` `*` `get`/`set`.
std::string describe_members(std::string_view source) {
    // Turns the members of the first class in a source into one comma-separated line, so that a
    // whole class body can be compared in a table row. The node kinds are told apart by asking for
    // each in turn.
    const Program program = parse_ok(source);
    // parse_ok gives an empty program when the source fails. It has recorded the failure by then,
    // so an early return is enough and keeps the index below in range.
    if (program.body.empty()) return "";
    const auto* cls = program.body[0].as<StmtClassDeclaration>();
    // as returns a null pointer for any other kind, so a first statement that is not a class gives
    // a text that matches no expected row.
    if (cls == nullptr) return "not a class";
    std::string out;
    for (const ClassMember& member : cls->members) {
        if (!out.empty()) out += ", ";
        if (const auto* method = member.as<ClassMemberMethod>()) {
            // The words are added in a fixed order, `static`, `async`, `*`, then the kind and the
            // key. The expected strings in the table have to follow it, whatever the spacing in
            // the source.
            out += std::string(method->is_static ? "static " : "") + (method->is_async ? "async " : "") +
                   (method->is_generator ? "*" : "") + "method " + test::dump(method->key);
        } else if (const auto* field = member.as<ClassMemberField>()) {
            // The value is optional: `x` prints as a bare key and `x = 1` with `=1` after it.
            out += std::string(field->is_static ? "static " : "") + "field " + test::dump(field->key) +
                   (field->value ? "=" + test::dump(*field->value) : "");
        } else if (const auto* accessor = member.as<ClassMemberAccessor>()) {
            // A getter and a setter share one node type and differ in their kind, so a pair gives
            // two entries, as in `get #x, set #x`.
            out += std::string(accessor->is_static ? "static " : "") +
                   (accessor->kind == AccessorKind::Getter ? "get " : "set ") + test::dump(accessor->key);
        } else {
            // Reached when the three kinds above did not match, and dereferenced on the strength
            // of that. A further kind of member would need its own branch before this one. The
            // number is the count of statements in the block.
            out += "static block " + std::to_string(member.as<ClassMemberStaticBlock>()->body.size());
        }
    }
    return out;
}

// The first table fixes how a class body is cut into members and the second which bodies are
// refused. Much of the first turns on words that are a modifier in front of a member and a plain
// name otherwise.
TEST(ParserStmtTest, ClassBodies) {
    // `static`, `async`, `get` and `set` modify when a member follows and are names when a `(`,
    // `=` or `;` does: `get = 1; get; set` is three fields. `async` also needs its member on the
    // same line, so `async` and `m() {}` on two lines are a field and a method. A lone `;` adds no
    // member. Keywords such as `if` and `delete` may be method names.
    const std::vector<ParserStmtCase> shapes = {
        {"class A {}", ""},
        {"class A { ; ; }", ""},
        {"class A { static() {} }", "method static"},
        {"class A { static static() {} }", "static method static"},
        {"class A { static { } static { a; b } }", "static block 0, static block 2"},
        {"class A { async *gen() {} async m() {} *g() {} }", "async *method gen, async method m, *method g"},
        {"class A { async\nm() {} }", "field async, method m"},
        {"class A { *get() {} get() {} async get() {} get = 1; get; set }",
         "*method get, method get, async method get, field get=1, field get, field set"},
        {"class A { static async constructor() {} async ['constructor']() {} get constructor() {} }",
         "static async method constructor, async method [\"constructor\"], get constructor"},
        {"class A { constructor() {} constructor() {} }", "method constructor, method constructor"},
        {"class A { 1() {} 'a b'() {} [k]() {} #p = 1; x }",
         "method 1, method \"a b\", method [k], field #p=1, field x"},
        {"class A { x = 1; y }", "field x=1, field y"},
        {"class A { accessor\nx = 1 }", "field accessor, field x=1"},
        {"class A { if() {} delete() {} static async *[Symbol.iterator]() {} }",
         "method if, method delete, static async *method [(. Symbol iterator)]"},
        {"class A { get x(a, b) {} set y() {} static get #z() {} static set #z(v) {} }",
         "get x, set y, static get #z, static set #z"},
        {"class A { get #x() {} set #x(v) {} }", "get #x, set #x"},
        {"class A { static async\n*m() {} }", "static field async, *method m"},
    };
    // The loop is written out because these rows are compared through describe_members, while the
    // shared helpers compare parse results or whole-program dumps.
    for (const ParserStmtCase& c : shapes) {
        SCOPED_TRACE(std::string(c.source));
        EXPECT_EQ(describe_members(c.source), c.expected);
    }

    // A private name may occur twice in one class just as a getter and a setter that are both
    // static or both not; a nested class may use the name again. Repeats are reported after the
    // class, as 19..19 for `class A { #x; #x; }`. A static block behaves like a function body of
    // its own: `return` and `await` are refused, an arrow inside does not hide `arguments` but a
    // function does, and functions declared directly in it count as var-scoped, so `let f` clashes
    // and `var f` does not.
    expect_results({
        {"class A extends f() {}", "ok"},
        {"class A extends x + y {}", "expected '{' to open a class body (at 18..19)"},
        {"class A", "expected '{' to open a class body (at 7..7)"},
        {"class A {", "expected '}' to close a class body (at 9..9)"},
        {"class A { static = 1 }", "expected a method name in class body (at 17..18)"},
        {"class A { static; }", "expected a method name in class body (at 16..17)"},
        {"class A { 1n() {} }", "expected a method name in class body (at 10..12)"},
        {"class A { [k() {} }", "expected ']' in a computed method name (at 15..16)"},
        {"class A { *constructor() {} }", "a class constructor may not be a generator or async (at 22..23)"},
        {"class A { async constructor() {} }", "a class constructor may not be a generator or async (at 27..28)"},
        {"class A { async 'constructor'() {} }", "a class constructor may not be a generator or async (at 29..30)"},
        {"class A { async *constructor() {} }", "a class constructor may not be a generator or async (at 28..29)"},
        {"class A { async get x() {} }", "a getter or setter may not be async (at 16..19)"},
        {"class A { *x }", "a method requires a parameter list (at 13..14)"},
        {"class A { async x = 1 }", "a method requires a parameter list (at 18..19)"},
        {"class A { x = 1 y = 2 }", "expected ';' (at 16..17)"},
        {"class A { accessor x = 1 }", "expected ';' (at 19..20)"},
        {"class A { get x {} }", "expected '(' before parameters (at 16..17)"},
        {"class A { #constructor() {} }", "a class private name may not be #constructor (at 29..29)"},
        {"class A { #x; get #x() {} }", "duplicate private name #x in class body (at 27..27)"},
        {"class A { #x; #x; }", "duplicate private name #x in class body (at 19..19)"},
        {"class A { #x() {} static #x; }", "duplicate private name #x in class body (at 30..30)"},
        {"class A { static get #x() {} set #x(v) {} }", "duplicate private name #x in class body (at 43..43)"},
        {"class A { get #x() {} get #x() {} }", "duplicate private name #x in class body (at 35..35)"},
        {"class A { get #x() {} set #x(v) {} #x; }", "duplicate private name #x in class body (at 40..40)"},
        {"class A { set #x(v) {} get #x() {} }", "ok"},
        {"class A { #x; m() { class B { #x; } } }", "ok"},
        {"class A { #x; x; 'x'() {} }", "ok"},
        // Static blocks.
        {"class A { static { return; } }", "a class static block may not contain a 'return' statement (at 29..30)"},
        {"class A { static { await; } }", "a class static block may not contain the identifier 'await' (at 28..29)"},
        {"class A { static { var await; } }", "a class static block may not contain 'await' as a binding name (at 32..33)"},
        {"class A { static { arguments; } }", "a class static block may not contain 'arguments' (at 32..33)"},
        {"class A { static { () => arguments; } }", "a class static block may not contain 'arguments' (at 38..39)"},
        {"class A { static { super(); } }", "a class static block may not contain a 'super' call (at 30..31)"},
        {"class A { static { () => { return 1; }; } }", "ok"},
        {"class A { static { function f() { return arguments; } } }", "ok"},
        {"class A { static { break; } }", "a 'break' outside a loop or switch in a class static block (at 28..29)"},
        {"class A { static { continue; } }", "a 'continue' outside a loop in a class static block (at 31..32)"},
        {"class A { static { for (;;) { break; } } }", "ok"},
        {"class A { static { x: { break x; } } }", "ok"},
        {"class A { static { x: { break y; } } }",
         "an undefined 'break' target 'y' in a class static block (at 37..38)"},
        {"class A { static { x: { continue x; } } }",
         "an undefined 'continue' target 'x' in a class static block (at 40..41)"},
        {"class A { static { x: x: ; } }", "duplicate label 'x' in a class static block (at 29..30)"},
        {"class A { static { let a; let a; } }", "duplicate declaration of 'a' in a class static block (at 35..36)"},
        {"class A { static { const [a, a] = x; } }",
         "duplicate declaration of 'a' in a class static block (at 39..40)"},
        {"class A { static { class C {} let C; } }",
         "duplicate declaration of 'C' in a class static block (at 39..40)"},
        {"class A { static { let a; var a; } }",
         "'a' is declared both lexically and var-scoped in a class static block (at 35..36)"},
        {"class A { static { let a; { var a; } } }",
         "'a' is declared both lexically and var-scoped in a class static block (at 39..40)"},
        {"class A { static { let f; function f() {} } }",
         "'f' is declared both lexically and var-scoped in a class static block (at 44..45)"},
        {"class A { static { function f() {} var f; } }", "ok"},
        {"class A { static { using x = f(); } }", "ok"},
        {"class A { static { ", "expected '}' after function body (at 19..19)"},
        // Field initialisers run as their own function: no yield or await.
        {"function* g() { class A { x = yield; } }",
         "a class field initializer may not contain a 'yield' expression (at 35..36)"},
        {"async function g() { class A { x = await 1; } }",
         "a class field initializer may not contain an 'await' expression (at 42..43)"},
        {"async function g() { class A { [await k] = 1; } }", "ok"},
    });
}

// These errors need the whole class, so they are looked for after its body has been parsed and are
// reported at the token behind it, often the empty span at the end of the source. That is why a
// use of `#x` may precede its declaration.
TEST(ParserStmtTest, ClassEarlyErrors) {
    // The parent expression is outside the class's own private names but inside those of an
    // enclosing class, so `extends (o.#s, Object) { #s }` fails, while computed keys see the
    // class's own names. In a class with a parent, the constructor may call `super()` in its body,
    // its parameter defaults and arrows inside it; a static or computed `constructor` is an
    // ordinary method. When one member holds both faults, methods and accessors report the private
    // name first and fields the super call.
    expect_results({
        {"class A { m() { return this.#x; } #x = 1; }", "ok"},
        {"class A { #x; m() { return class { n(o) { return o.#x; } }; } }", "ok"},
        {"class A { m(o) { return o.#y; } }", "private name #y is not defined in an enclosing class (at 33..33)"},
        {"class A { m(o) { return #y in o; } }", "private name #y is not defined in an enclosing class (at 36..36)"},
        {"class A { m(o) { return o?.#y; } }", "private name #y is not defined in an enclosing class (at 34..34)"},
        {"this.#x;", "private name #x is not defined in an enclosing class (at 8..8)"},
        {"function f() { return #x in this; }", "private name #x is not defined in an enclosing class (at 35..35)"},
        {"class B extends A { #p; m() { return super.#p; } }",
         "a private name can not be accessed on 'super' (at 50..50)"},
        {"class B extends A { m() { return super.#q; } }",
         "a private name can not be accessed on 'super' (at 46..46)"},
        {"class A extends (class { static #s = 1 }) { }", "ok"},
        {"class A { static #s; static C = class extends (o.#s, Object) {} }", "ok"},
        {"class A extends (o.#s, Object) { #s }", "private name #s is not defined in an enclosing class (at 37..37)"},
        {"class A { static { this.#q; } #q; }", "ok"},
        {"class A { static { o.#r; } }", "private name #r is not defined in an enclosing class (at 28..28)"},
        {"class A { [this.#x] = 1; #x; }", "ok"},
        {"class A { m({a = o.#zz}) {} }", "private name #zz is not defined in an enclosing class (at 29..29)"},
        {"class A { m() { let {[o.#k]: v} = o; } }", "private name #k is not defined in an enclosing class (at 40..40)"},
        {"class A { #a; m() { for ([this.#a] of xs); } }", "ok"},
        {"class A { m() { for (o.#b of xs); } }", "private name #b is not defined in an enclosing class (at 37..37)"},
        // Classes and private names deep in functions, their parameters,
        // arrows and methods are found all the same.
        {"function f() { return () => ({ m() { class C { n() { super(); } } } }); }",
         "only a derived constructor may contain a 'super' call (at 73..73)"},
        {"class A { m() { function g(a = () => o.#q) {} } }",
         "private name #q is not defined in an enclosing class (at 49..49)"},
        {"var f = async function* () { yield (x) => { o.#w; }; };",
         "private name #w is not defined in an enclosing class (at 55..55)"},
        {"function f() {} function g() { class C { #a; m() { function h() { return this.#a; } } } }", "ok"},
        // Super calls.
        {"class A extends B { m() { super(); } }", "only a derived constructor may contain a 'super' call (at 38..38)"},
        {"class A { m() { () => super(); } }", "only a derived constructor may contain a 'super' call (at 34..34)"},
        {"class A extends B { constructor() { super(); } }", "ok"},
        {"class A extends B { constructor(a = super()) { () => super(); } }", "ok"},
        {"class A extends B { 'constructor'() { super(); } }", "ok"},
        {"class A { constructor() { super(); } }", "only a derived constructor may contain a 'super' call (at 38..38)"},
        {"class A extends B { static constructor() { super(); } }",
         "only a derived constructor may contain a 'super' call (at 55..55)"},
        {"class A extends B { ['constructor']() { super(); } }",
         "only a derived constructor may contain a 'super' call (at 52..52)"},
        {"class A extends B { m(a = super()) {} }", "only a derived constructor may contain a 'super' call (at 39..39)"},
        {"class A { m({a = super()}) {} }", "only a derived constructor may contain a 'super' call (at 31..31)"},
        {"class A { m() { function f() { super(); } } }", "ok"},
        {"class A { m(a = () => super()) {} }", "only a derived constructor may contain a 'super' call (at 35..35)"},
        {"class A { m() { super.x; super[y](); } }", "ok"},
        {"class A extends B { x = super(); }",
         "a class field initializer may not contain a 'super' call (at 34..34)"},
        {"class A { static x = super(); }", "a class field initializer may not contain a 'super' call (at 31..31)"},
        {"class A { x = arguments; }", "a class field initializer may not contain arguments (at 26..26)"},
        {"class A { x = () => arguments; }", "a class field initializer may not contain arguments (at 32..32)"},
        {"class A { x = function () { return arguments; }; }", "ok"},
        {"class A { [arguments] = 1; }", "ok"},
        {"class A extends B { get x() { super(); } }", "an accessor may not contain a 'super' call (at 42..42)"},
        {"class A extends B { set x(v = super()) {} }", "an accessor may not contain a 'super' call (at 43..43)"},
        {"class A extends B { get x() { return super.x; } }", "ok"},
        {"({ m() { super(); } })", "ok"},
        // The order of the checks inside one member and across members.
        {"class A { m() { super(); o.#x; } }", "private name #x is not defined in an enclosing class (at 34..34)"},
        {"class A { x = super() + o.#x; }", "a class field initializer may not contain a 'super' call (at 31..31)"},
        {"class A { get x() { super(); o.#x; } }",
         "private name #x is not defined in an enclosing class (at 38..38)"},
        // A parse error after the class wins over the class's early error.
        {"class A { m() { o.#x; } } )", "expected an expression (at 26..27)"},
    });

    // The scopes the walk pushes are popped again, also on failure.
    const std::string_view source = "class A { m() { class B { #y; n() { o.#z; } } } }";
    // Two classes are nested and the unknown name sits in the inner one, so the walk is inside
    // both when it fails.
    JsExpected<Parser> created = Parser::create(source);
    ASSERT_TRUE(created.has_value());
    // Parsing the statement accepts `#z`. The name is refused by the separate walk below, which is
    // called by hand here so that its scope list can be inspected afterwards.
    JsExpected<Stmt> stmt = created->parse_statement();
    ASSERT_TRUE(stmt.has_value());
    // Starts with one scope that belongs to the caller. An empty list could not show whether the
    // walk removes too much.
    PrivateNameScopes scopes{{"outer"}};
    // The failure happens while the scopes of both classes lie on top of the caller's. If one were
    // left behind, later checks with the same list would find names that are no longer in reach.
    EXPECT_FALSE(check_class_early_errors(*created, *stmt, scopes).has_value());
    ASSERT_EQ(scopes.size(), 1u);
    EXPECT_EQ(scopes[0], std::vector<std::string>{"outer"});
    // All scopes are searched, not just one end of the list, and each name in them: `c` is the
    // second name of the second scope.
    EXPECT_TRUE(private_name_in_scopes({{"a"}, {"b", "c"}}, "c"));
    EXPECT_FALSE(private_name_in_scopes({{"a"}, {"b", "c"}}, "d"));
}

// Places that take one statement and no block refuse declarations, with exceptions for functions
// in sloppy code. The message depends on the kind of declaration and on whether a label stands
// before it.
TEST(ParserStmtTest, SingleStatementContextsAndIf) {
    // Sloppy code lets a plain function be a branch of `if` or the target of a label, but not the
    // body of a loop or `with`, and not a labelled function as a branch. `let` is treated as a
    // declaration when a `[` follows, even on the next line, and is reported on the word itself,
    // 7..10; in `if (a) let x = 1;` it is a name and the `x` after it is unexpected. Most other
    // refusals are found after the declaration has been parsed and are reported at the next token,
    // as 19..19 for `const x = 1;`.
    expect_results({
        {"if (a) function f() {}", "ok"},
        {"if (a) function f() {} else function g() {}", "ok"},
        {"'use strict'; if (a) function f() {}",
         "a function declaration is not allowed in a single-statement context (at 36..36)"},
        {"if (a) x; else function* g() {}",
         "a generator or async function declaration is not allowed in a single-statement context (at 31..31)"},
        {"while (a) function f() {}", "a function declaration is not allowed in a single-statement context (at 25..25)"},
        {"do function f() {} while (a)", "a function declaration is not allowed in a single-statement context (at 19..24)"},
        {"with (o) function f() {}", "a function declaration is not allowed in a single-statement context (at 24..24)"},
        {"for (;;) function f() {}", "a function declaration is not allowed in a single-statement context (at 24..24)"},
        {"for (x in o) function f() {}",
         "a function declaration is not allowed in a single-statement context (at 28..28)"},
        {"for (x of o) function f() {}",
         "a function declaration is not allowed in a single-statement context (at 28..28)"},
        {"if (a) async function f() {}",
         "a generator or async function declaration is not allowed in a single-statement context (at 28..28)"},
        {"if (a) function* g() {}",
         "a generator or async function declaration is not allowed in a single-statement context (at 23..23)"},
        {"if (a) l1: l2: function f() {}", "a labelled function is not allowed in a single-statement context (at 30..30)"},
        {"'use strict'; if (a) l1: l2: function f() {}",
         "a function declaration is not allowed in a single-statement context (at 44..44)"},
        {"while (a) l: function f() {}", "a labelled function is not allowed in a single-statement context (at 28..28)"},
        {"if (a) l1: l2: x();", "ok"},
        {"l: function f() {}", "ok"},
        {"'use strict'; l: function f() {}",
         "a function declaration is not allowed in a single-statement context (at 32..32)"},
        {"l: async function f() {}",
         "a generator or async function declaration is not allowed in a single-statement context (at 24..24)"},
        {"l1: l2: function f() {}", "ok"},
        {"if (a) let [x] = b;", "a lexical declaration is not allowed in a single-statement context (at 7..10)"},
        {"if (a) let x = 1;", "expected ';' (at 11..12)"},
        {"if (a) const x = 1;", "a lexical declaration is not allowed in a single-statement context (at 19..19)"},
        {"while (a) let\n[x] = b;", "a lexical declaration is not allowed in a single-statement context (at 10..13)"},
        {"if (a) var x = 1;", "ok"},
        {"function f() { if (a) using r = f(); }",
         "a lexical declaration is not allowed in a single-statement context (at 37..38)"},
        {"async function f() { if (a) await using r = f(); }",
         "a lexical declaration is not allowed in a single-statement context (at 49..50)"},
        {"if (a) using r = f();", "'using' declarations may only appear inside a block, function, or loop (at 7..12)"},
        {"if (a) class C {}", "a class declaration is not allowed in a single-statement context (at 17..17)"},
        {"if (a) { let x; class C {} function* g() {} }", "ok"},
        {"if a) x;", "expected '(' after 'if' (at 3..4)"},
        {"if (a x;", "expected ')' (at 6..7)"},
        {"if (a", "expected ')' (at 5..5)"},
        {"if (a) x; else", "expected an expression (at 14..14)"},
    });

    // Two `if`s and one `else`, followed by a second `if` and a last `w` that gives it a token to
    // end on. The first line takes 25 characters with its line break, so the second `if` starts at
    // 25 and `w` ends at 36.
    const Program program = parse_ok("if (a) if (b) x; else y;\nif (c) z;\nw");
    ASSERT_EQ(program.body.size(), 3u);
    const auto& outer = *program.body[0].as<StmtIf>();
    EXPECT_FALSE(outer.alternate);  // the `else` went to the inner `if`
    EXPECT_TRUE(outer.consequent->as<StmtIf>()->alternate);
    // An `if` ends with the token after it.
    EXPECT_EQ(span_text(stmt_span(program.body[1])), "25..36");
}

// A loop head can be one of three kinds, and which one is settled before it is parsed. A head that
// does not fit the for-of or for-in shape is read as a plain `for`, so its error is that a `;` was
// expected.
TEST(ParserStmtTest, ForStatements) {
    // In `for (var x = 1 in o)` the initialiser takes in `1 in o`, and the error is the `)` at
    // 19..20; `of` is no operator, so `let x = 1 of xs` stops at `of`. A for-of iterable is one
    // expression without commas, while a for-in object may contain them. Lexical names of the head
    // clash with each other and with a `var` in the body, but a `var` head may repeat freely. `for
    // await` needs both an async function and an `of`.
    expect_results({
        {"for (x of xs) ;", "ok"},
        {"for (x.y[0].z of xs) ;", "ok"},
        {"for ([a, b] of pairs) ;", "ok"},
        {"for ({a} of objs) ;", "ok"},
        {"for ({a = 1} of objs) ;", "ok"},
        {"for ({a = 1} in objs) ;", "ok"},
        {"for (const [k, v] of m) ;", "ok"},
        {"for (x in o) ;", "ok"},
        {"for (var k in o) ;", "ok"},
        {"for (a[0].b in o) ;", "ok"},
        {"for ((x) of xs) ;", "expected ';' after for-initializer (at 9..11)"},
        {"for (this.x of xs) ;", "expected ';' after for-initializer (at 12..14)"},
        {"for (f().x in o) ;", "expected ';' after for-initializer (at 15..16)"},
        {"for (async of xs) ;", "expected ';' after for-initializer (at 11..13)"},
        {"for (of of xs) ;", "expected ';' after for-initializer (at 8..10)"},
        {"for (let x = 1 of xs) ;", "expected ';' after for-initializer (at 15..17)"},
        {"for (var x = 1 in o) ;", "expected ';' after for-initializer (at 19..20)"},
        {"for (var a, b of xs) ;", "expected ';' after for-initializer (at 14..16)"},
        {"for (let in o) ;", "expected an identifier in declaration (at 9..11)"},
        {"for (let of xs) ;", "expected ';' after for-initializer (at 12..14)"},
        {"for (i = 0 in o; ;) ;", "ok"},
        {"for (x of a, b) ;", "expected ')' after the for-of iterable (at 11..12)"},
        {"for (x in a, b) ;", "ok"},
        {"for (using of xs) ;", "ok"},
        {"for (using x of xs) ;", "ok"},
        {"for (using in o) ;", "ok"},
        {"for (using x in o) ;", "'using' declarations are not allowed in a for-in loop (at 5..10)"},
        {"async function f() { for (await using x in o) ; }",
         "'await using' declarations are not allowed in a for-in loop (at 26..31)"},
        {"async function f() { for (await using x of xs) ; }", "ok"},
        {"for (using x = f(); ;) ;", "ok"},
        {"for (let [a, a] of xs) ;", "Identifier 'a' has already been declared (at 24..24)"},
        {"for (const a of xs) { var a; }", "Identifier 'a' has already been declared (at 30..30)"},
        {"for (let {a, b: [a]} in o) ;", "Identifier 'a' has already been declared (at 28..28)"},
        {"for (let a in o) { var a; }", "Identifier 'a' has already been declared (at 27..27)"},
        {"for (var [a, a] of xs) ;", "ok"},
        {"for (var a of xs) { var a; }", "ok"},
        {"for (let i = 0; i < n; i++) { var i; }", "Identifier 'i' has already been declared (at 38..38)"},
        {"for (let i = 0, i = 1;;) ;", "Identifier 'i' has already been declared (at 26..26)"},
        {"for (var i = 0, i = 1;;) { var i; }", "ok"},
        {"async function f() { for await (x of xs) ; }", "ok"},
        {"for await (x of xs) ;", "'for await' is only valid inside an async function (at 4..9)"},
        {"async function f() { for await (x in o) ; }", "'for await' requires an 'of' head, not 'in' (at 32..33)"},
        {"async function f() { for await (;;) ; }", "'for await' requires an 'of' iterator (at 32..33)"},
        {"for (#x in o; ;) ;", "a private name is not allowed in a for-statement initializer (at 5..7)"},
        {"for (;;) let x = 1;", "expected ';' (at 13..14)"},
        {"for (;;) let [x] = 1;", "a lexical declaration is not allowed in a single-statement context (at 9..12)"},
        {"for x of y;", "expected '(' after 'for' (at 4..5)"},
        {"for (;;;) ;", "expected an expression (at 7..8)"},
        {"for (a; b) ;", "expected ';' after for-condition (at 9..10)"},
        {"for (var x in o ;", "expected ')' after the for-in object (at 16..17)"},
        {"for (var x of o ;", "expected ')' after the for-of iterable (at 16..17)"},
        {"for ([a, b] = c;;) ;", "ok"},
        {"for ([...a,] of c) ;", "an elision may not follow a rest element in an assignment pattern (at 13..15)"},
        {"for ([f()] of c) ;", "invalid assignment target in a destructuring pattern (at 11..13)"},
        {"'use strict'; for (eval of c) ;",
         "'eval' and 'arguments' may not be assigned in strict mode (at 24..26)"},
        {"for (const {a = `${b}`} of c) ;", "ok"},
        {"for (const [a = `}${b}{`] of c) ;", "ok"},
        {"for (x[`${a}`] of c) ;", "ok"},
        {"for (let x of a) function f() {}",
         "a function declaration is not allowed in a single-statement context (at 32..32)"},
        {"for (let x of a) l: function f() {}",
         "a labelled function is not allowed in a single-statement context (at 35..35)"},
    });

    // Six statements on six lines, used for the fields of each loop kind and for two spans. The
    // async function is there because `for await` is accepted nowhere else.
    const Program program = parse_ok(
        "for (const [k, v] of m) ;\nfor (x of y);\nasync function f() { for await (let a of b) ; }\n"
        "for (var i = 0; i < 3; i++) ;\nfor (;;) ;\nfor (k in o) x;\n");
    const auto& of_decl = *program.body[0].as<StmtForOf>();
    EXPECT_EQ(of_decl.kind, DeclKind::Const);
    // With a declaration the left side holds a binding pattern, and without one it holds an
    // expression. The kind and the type of the left side have to agree.
    EXPECT_TRUE(of_decl.left.is<ForTargetPattern>());
    EXPECT_FALSE(of_decl.is_await);
    // The body's `;` ends at 25. The span goes on over the `for` of the next line, which ends at
    // 29.
    EXPECT_EQ(span_text(of_decl.span), "0..29");
    const auto& of_plain = *program.body[1].as<StmtForOf>();
    // No kind means that the loop assigns to something that exists already; this is the one sign
    // that `x` is not declared here.
    EXPECT_FALSE(of_plain.kind);
    EXPECT_TRUE(of_plain.left.is<ForTargetExpression>());
    // The loop is the first statement in the function's body, hence the second step through body.
    const auto& awaiting = *program.body[2].as<StmtFunctionDeclaration>()->body[0].as<StmtForOf>();
    EXPECT_TRUE(awaiting.is_await);
    EXPECT_EQ(awaiting.kind, DeclKind::Let);
    const auto& plain = *program.body[3].as<StmtFor>();
    // The next line looks into the initialiser, so the test has to stop here if there is none.
    ASSERT_TRUE(plain.init);
    EXPECT_EQ(plain.init->as<ForInitDeclaration>()->kind, DeclKind::Var);
    EXPECT_TRUE(plain.test);
    EXPECT_TRUE(plain.update);
    const auto& empty = *program.body[4].as<StmtFor>();
    // All three parts may be left out, and each is then empty on its own. An empty test is kept as
    // such and not replaced by a constant.
    EXPECT_FALSE(empty.init);
    EXPECT_FALSE(empty.test);
    EXPECT_FALSE(empty.update);
    const auto& for_in = *program.body[5].as<StmtForIn>();
    EXPECT_FALSE(for_in.kind);
    // The last loop starts at 129 and its `;` ends at 144. The token after it is the end of the
    // input, which lies behind the final line break at 145, so the span includes that break.
    EXPECT_EQ(span_text(for_in.span), "129..145");

    // The same word in three roles: the loop variable itself, a declaration in a for-of head, and
    // a declaration in a plain head. Only the first leaves the kind empty.
    const Program using_heads = parse_ok("for (using of xs) ; for (using x of xs) ; for (using x = r;;) ;");
    EXPECT_FALSE(using_heads.body[0].as<StmtForOf>()->kind);
    EXPECT_EQ(using_heads.body[1].as<StmtForOf>()->kind, DeclKind::Using);
    EXPECT_EQ(using_heads.body[2].as<StmtFor>()->init->as<ForInitDeclaration>()->kind, DeclKind::Using);
}

// Words that are keywords only in some contexts name for-of and for-in
// bindings like any identifier.
TEST(ParserStmtTest, ContextualWordsAsForBindings) {
    // Eleven words with three kinds of declaration give 33 loops, all in sloppy code outside any
    // async function, where each of these words may be bound.
    for (const std::string_view word : {"target", "get", "set", "from", "as", "async", "of", "using", "static",
                                        "await", "implements"}) {
        for (const std::string_view declaration : {"const", "let", "var"}) {
            // Built as a string of its own because the views in the lists cannot be joined. With
            // the word `of` the head reads `of of a`, where the first is the name and the second
            // the keyword.
            const std::string source = "for (" + std::string(declaration) + " " + std::string(word) + " of a) {}";
            SCOPED_TRACE(source);
            EXPECT_EQ(parse_result(source), "ok");
        }
    }
    // The permission ends where the word is reserved: `static` in strict code and `await` in an
    // async function are refused at the word itself. `get` also works in for-in and plain heads,
    // so the head kind does not depend on the name.
    expect_results({
        {"for (const get in o) {}", "ok"},
        {"for (let of of a) {}", "ok"},
        {"for (const target of a) { target; }", "ok"},
        {"'use strict'; for (const static of a) {}", "'static' is a reserved word in strict mode (at 25..31)"},
        {"async function f() { for (const await of a) {} }",
         "expected an identifier in declaration (at 32..37)"},
        {"for (const get = 1; get < 2;) {}", "ok"},
        {"for (const get of a, b) {}", "expected ')' after the for-of iterable (at 19..20)"},
    });
}

// Tests the look-ahead by itself, without the loop parser behind it. It has to tell the head's
// kind and leave the parser where it was, since the head is parsed afterwards from its first
// token.
TEST(ParserStmtTest, ForHeadClassification) {
    struct HeadCase {
        std::string_view head;  // the tokens after `(`
        ForHeadKind expected;
    };
    // Plain is also the answer for whatever cannot be a for-in or for-of target: calls, `this`,
    // parenthesised names, a private name, and heads that break off early such as `x[1`. The
    // look-ahead raises no error for these; the parser that follows reports them. Brackets are
    // skipped as pairs, and the braces in the template text of the last row must not be counted
    // among them.
    const std::vector<HeadCase> cases = {
        {"x of xs)", ForHeadKind::Of},
        {"x.y[0].z of xs)", ForHeadKind::Of},
        {"x[a[b]] in o)", ForHeadKind::In},
        {"[a, {b}] of c)", ForHeadKind::Of},
        {"{a: [b]} in c)", ForHeadKind::In},
        {"let [a] of c)", ForHeadKind::Of},
        {"var x in o)", ForHeadKind::In},
        {"const {a} = b;;)", ForHeadKind::Plain},
        {"using of xs)", ForHeadKind::Of},
        {"using in o)", ForHeadKind::In},
        {"using x of xs)", ForHeadKind::Of},
        {"using x = r;;)", ForHeadKind::Plain},
        {"await using x of xs)", ForHeadKind::Of},
        {"await x;;)", ForHeadKind::Plain},
        {"async of xs)", ForHeadKind::Plain},
        {"this.x of xs)", ForHeadKind::Plain},
        {"(x) of xs)", ForHeadKind::Plain},
        {"x = 1 of xs)", ForHeadKind::Plain},
        {"f() in o;;)", ForHeadKind::Plain},
        {"[a, b", ForHeadKind::Plain},
        {"x[1", ForHeadKind::Plain},
        {"#x in o;;)", ForHeadKind::Plain},
        {"{a = `}${b}{`} of c)", ForHeadKind::Of},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(std::string(c.head));
        // The text begins after the parenthesis, so the parser's first token is already the first
        // one of the head.
        JsExpected<Parser> parser = Parser::create(c.head);
        ASSERT_TRUE(parser.has_value());
        const Span before = parser->token.span;
        // The result can carry an error as well as a kind, so it is checked before it is read.
        // Each row, the unfinished ones included, has to give a kind.
        const JsExpected<ForHeadKind> kind = parser->classify_for_head();
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(*kind, c.expected);
        EXPECT_EQ(parser->token.span, before);  // nothing consumed
    }
}

// A catch parameter, a handler and a final block are optional on their own, but at least one of
// the two blocks has to follow. The order is fixed too: a `catch` after `finally` is read as the
// start of a new statement and fails.
TEST(ParserStmtTest, TryStatements) {
    // Repeated names in a catch pattern are reported once the parenthesis is closed, at the brace
    // of the block: 22..23 for `catch ([a, a])`. When neither block follows, the error is at
    // whatever stands there instead, which is the empty end at 6..6 for a lone `try {}`. Each of
    // the three blocks may hold a `using` declaration.
    expect_results({
        {"try {} catch {}", "ok"},
        {"try {} catch (e) {}", "ok"},
        {"try {} finally {}", "ok"},
        {"try {} catch (e) {} finally {}", "ok"},
        {"try {} catch ({a, b: [c]}) {}", "ok"},
        {"try {} catch ([a, a]) {}", "duplicate binding in a catch parameter is not allowed (at 22..23)"},
        {"try {} catch ({a, b: a}) {}", "duplicate binding in a catch parameter is not allowed (at 25..26)"},
        {"try {} catch (e) { let e; }", "ok"},
        {"try {}", "'try' requires a 'catch' or 'finally' block (at 6..6)"},
        {"try {} x;", "'try' requires a 'catch' or 'finally' block (at 7..8)"},
        {"{ try {} }", "'try' requires a 'catch' or 'finally' block (at 9..10)"},
        {"try x; catch {}", "expected '{' after 'try' (at 4..5)"},
        {"try {} catch (e) x", "expected '{' to open the catch block (at 17..18)"},
        {"try {} finally x", "expected '{' to open the finally block (at 15..16)"},
        {"try {} catch (e {}", "expected ')' after the catch parameter (at 16..17)"},
        {"try {", "expected '}' (at 5..5)"},
        {"try {} finally {} catch (e) {}", "expected an expression (at 18..23)"},
        {"try { using r = f(); } finally {}", "ok"},
        {"try {} catch { using r = f(); }", "ok"},
        {"try {} finally { using r = f(); }", "ok"},
        {"'use strict'; try {} catch (eval) {}", "'eval' may not be used as a binding name in strict mode (at 28..32)"},
    });

    // The first statement has a handler without a parameter, the second has all the parts, and the
    // two follow each other without a `;`.
    const Program program = parse_ok("try { a } catch { b } try {} catch ([x]) {} finally { c; d }\ne");
    const auto& no_param = *program.body[0].as<StmtTry>();
    // The handler is present and its parameter is not, so code that wants to know whether there is
    // a `catch` has to ask for the handler and not for the parameter.
    EXPECT_FALSE(no_param.handler_param);
    ASSERT_TRUE(no_param.handler);
    EXPECT_FALSE(no_param.finalizer);
    // The handler closes at 21, and the span includes the next `try` at 22, which makes the end
    // 25.
    EXPECT_EQ(span_text(no_param.span), "0..25");
    const auto& both = *program.body[1].as<StmtTry>();
    ASSERT_TRUE(both.handler_param);
    EXPECT_TRUE(both.handler_param->is<PatternArray>());
    ASSERT_TRUE(both.finalizer);
    EXPECT_EQ(both.finalizer->size(), 2u);
}

// The parser works by recursion, so each level of nesting costs stack. A depth limit has to stop
// it first, on every path that can nest: patterns, functions, classes, arrows, statements,
// templates and mixtures of them. A path without the check would crash the whole test program here
// instead of failing one row.
TEST(ParserStmtTest, DeepNestingEndsInSyntaxErrors) {
    // Builds the long inputs. The final size is known beforehand and reserved, so the string is
    // not moved while it grows.
    const auto repeat = [](std::string_view piece, std::size_t count) {
        std::string out;
        out.reserve(piece.size() * count);
        for (std::size_t i = 0; i < count; ++i) out += piece;
        return out;
    };
    // Which of the two counters' messages comes first is incidental; the
    // point is a syntax error instead of a stack overflow.
    const std::vector<std::string> cases = {
        "let " + repeat("[", 100000),
        "let " + repeat("{a:", 100000),
        "let [" + repeat("a = [", 100000),
        "try {} catch (" + repeat("[", 100000),
        "(" + repeat("[", 100000),
        repeat("function f(){", 100000),
        repeat("(function(){return ", 100000),
        "function f(" + repeat("a = function(", 100000),
        repeat("class A extends ", 100000),
        repeat("(class { m() { return ", 100000),
        repeat("class A { static { ", 100000),
        "class A { " + repeat("[", 100000),
        repeat("x => ", 100000) + "x",
        repeat("async x => ", 100000) + "x",
        repeat("(a) => ", 100000) + "x",
        repeat("(", 100000),
        repeat("if (a) ", 100000),
        repeat("for (;;) ", 100000),
        repeat("while (a) ", 100000),
        repeat("try {", 100000),
        repeat("l: ", 100000),
        repeat("(`${", 30000),
    };
    for (const std::string& source : cases) {
        // The sources run to hundreds of thousands of characters and more, so the trace shows the
        // first 40, which are enough to recognise the repeated piece.
        SCOPED_TRACE(source.substr(0, 40));
        const std::string result = parse_result(source);
        // Checks the start and the common middle of the message and leaves open which limit was
        // named and where it struck.
        EXPECT_TRUE(result.starts_with("maximum ") && result.find(" nesting depth exceeded (at ") != std::string::npos)
            << result;
    }
    // Runs the parse on a stack of the engine's size, where a limit that leaves too little room
    // would show. The frames between two checks count as well, so heads that hold nested arrow
    // defaults are tried here.
    const auto cases_on_engine_stack = [](const std::vector<std::string>& sources) {
        for (const std::string& source : sources) {
            SCOPED_TRACE(source.substr(0, 40));
            std::string result;
            // The lambda returns nothing, so an ASSERT is allowed in it; a failure leaves the
            // lambda and skips its remaining sources, while the test goes on. The result is
            // written by the callback and read after the call has returned.
            ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] { result = parse_result(source); }));
            // Stricter than the check above: for these sources it has to be the expression limit
            // that ends the parse.
            EXPECT_TRUE(result.starts_with("maximum expression nesting depth exceeded (at ")) << result;
        }
    };

    // Arrow defaults nesting arrows, in every head that holds parameters.
    cases_on_engine_stack({
        "class A { m(a = " + repeat("(b = ", 10000) + "1" + repeat(") => 0", 10000) + ") {} }",
        "for (let [a = " + repeat("(b = ", 10000) + "1" + repeat(") => 0", 10000) + "] of x) ;",
        "try {} catch ({a = " + repeat("async (b = ", 10000) + "1" + repeat(") => 0", 10000) + "}) {}",
    });

    // 512 levels parse; the 513th fails. The statement takes one.
    EXPECT_EQ(parse_result("let " + repeat("[", 511) + "a" + repeat("]", 511) + " = x"), "ok");
    // The brackets fill the offsets 4 to 515, and the statement has used one level before them.
    // The 512th bracket is thus level 513 and is reported at its own position, 515..516. With 511
    // brackets the count stops at 512 and the source parses.
    EXPECT_EQ(parse_result("let " + repeat("[", 512) + "a" + repeat("]", 512) + " = x"),
              "maximum expression nesting depth exceeded (at 515..516)");
    // Long flat forms recurse nowhere and parse.
    EXPECT_EQ(parse_result("class A { #a; m() { return this" + repeat(".#a", 100000) + "; } }"), "ok");
    // One list of 100000 parameters and a last `b`, on a single level. The limit counts depth and
    // not length, so this has to pass.
    std::string parameters = "(";
    // Each name carries its number because an arrow refuses duplicate parameters, and a repeated
    // name would fail for that reason.
    for (int i = 0; i < 100000; ++i) parameters += "a" + std::to_string(i) + ", ";
    EXPECT_EQ(parse_result(parameters + "b) => 0"), "ok");
}

// Inputs whose checks once cost a pass over everything recorded before
// them, per use: they give the same results as small ones, in one pass.
TEST(ParserStmtTest, ManyPrivateNamesAndPendingErrorsStayLinear) {
    // Large enough that a check which walks over all earlier entries for each use would need
    // billions of steps. Nothing here measures time, so such a slowdown shows as a test that takes
    // very long. Keep it a multiple of 5, since the shorter inputs below rely on that.
    const int n = 100000;
    std::string declared;
    std::string used;
    for (int i = 0; i < n; ++i) {
        declared += "#p" + std::to_string(i) + "; ";
        // The uses run against the order of declaration: the first asks for #p99999, the last one
        // declared, and the last for #p0. A match therefore never lies where the previous one was.
        used += "this.#p" + std::to_string(n - 1 - i) + "; ";
    }
    const std::string cls = "class A { " + declared + "m() { " + used + "} }";
    // The same class with one more use that has no declaration. All valid names are used before
    // it, so the error has to be found after 100000 successful look-ups.
    const std::string undeclared = "class A { " + declared + "m() { " + used + "this.#q; } }";
    // The error of a class is reported at the token after it. Nothing follows here, so that is the
    // empty span at the length of the source.
    const std::string end = std::to_string(undeclared.size());
    std::string shorthands;
    std::string destructurings;
    // Both pieces are nine characters long with their comma and space. The first is valid just as
    // part of a pattern, and the second is a small assignment that turns its own left side into
    // one.
    for (int i = 0; i < n; ++i) {
        shorthands += "{a = 1}, ";
        destructurings += "[x] = y, ";
    }
    // The variants need less to show the same cost.
    const std::string fewer_shorthands = shorthands.substr(0, shorthands.size() / 5);
    // A fifth of 900000 characters is 180000, which is exactly 20000 pieces of nine. The cut
    // therefore falls between two pieces; a count that does not divide by 5 would cut one in the
    // middle and give a different error.
    const std::string fewer_destructurings = destructurings.substr(0, destructurings.size() / 5);
    // The rows own their text because it is put together here. In the call, the first shorthand `a
    // = 1` stands at 3..8 and is the one reported, though thousands wait behind it. `[...a,]` is
    // fine as a literal; in the last row the final one becomes a pattern at its `=`, eight
    // characters after its bracket. With 180000 characters of destructurings the bracket is at
    // 180001 and the `=` at 180009..180010.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {cls, "ok"},
        {undeclared, "private name #q is not defined in an enclosing class (at " + end + ".." + end + ")"},
        // Shorthand initialisers kept pending while many assignments become
        // patterns; the whole array becomes a pattern at the end.
        {"[" + shorthands + destructurings + "] = z;", "ok"},
        {"f(" + fewer_shorthands + fewer_destructurings + ");",
         "object literal may not contain a shorthand property with an initializer (at 3..8)"},
        {"(" + std::string("[...a,], ") + fewer_destructurings + "[...b,]" + ");", "ok"},
        {"(" + fewer_destructurings + "[...b,] = c);",
         "an elision may not follow a rest element in an assignment pattern (at " +
             std::to_string(1 + fewer_destructurings.size() + 8) + ".." +
             std::to_string(1 + fewer_destructurings.size() + 9) + ")"},
    };
    for (const auto& [source, expected] : cases) {
        // Shortened for the same reason as in the nesting test; the sources here are longer still.
        SCOPED_TRACE(source.substr(0, 40));
        std::string result;
        // Run on the engine's stack size, so that long lists are shown to need no depth either.
        // The result is declared outside the callback and compared once the call has returned.
        ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] { result = parse_result(source); }));
        EXPECT_EQ(result, expected);
    }
}

}  // namespace
}  // namespace js
