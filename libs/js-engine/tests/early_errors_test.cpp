// Early errors: the bound-name collection, the searches for `super(...)`,
// `arguments`, `yield` and `await`, the static-block rules and the
// redeclaration checks, through whole programs and on their own.

#include "parser/early_errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_test_support.hpp"

namespace js {
namespace {

using test::parse_result;

// `expected` is the exact text parse_result must return: "ok", or the message followed by its
// position as "(at start..end)".
struct EarlyErrorsCase {
    std::string source;
    std::string expected;
};

void run_table(const std::vector<EarlyErrorsCase>& cases) {
    for (const EarlyErrorsCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(parse_result(c.source), c.expected);
    }
}

// "... (at n..n)" where n is the length of the source: the class early-error
// pass runs after the end of input and points there.
std::string at_end(const std::string& message, std::string_view source) {
    // For "class A { m() { super(); } }", 28 characters long, the suffix is " (at 28..28)": an
    // empty range just past the last character.
    const std::string n = std::to_string(source.size());
    return message + " (at " + n + ".." + n + ")";
}

// Runs the declarators of both statements through collect_bound_names with one shared vector. The
// function appends and does not clear, so the names of the second statement follow those of the
// first.
TEST(EarlyErrorsTest, BoundNamesInSourceOrder) {
    const JsExpected<Program> program = parse_program("let {a, b: [c, , ...d], e = 1, ...f} = o; let [g, [h = 2], ...{length: i}] = p;");
    ASSERT_TRUE(program);
    std::vector<std::string_view> names;
    for (const Stmt& stmt : program->body)
        for (const Declarator& declarator : stmt.as<StmtVariableDeclaration>()->declarations)
            collect_bound_names(*declarator.target, names);
    // Property keys are not bindings: b and length are missing because only their targets c and i
    // are bound. The hole in the array pattern and the default values add nothing.
    EXPECT_EQ(names, (std::vector<std::string_view>{"a", "c", "d", "e", "f", "g", "h", "i"}));
    EXPECT_FALSE(has_duplicate_names(names));
    // Six other names stand between the two "c" entries, so a check that compared only neighbours
    // in collection order would miss the duplicate.
    names.push_back("c");
    EXPECT_TRUE(has_duplicate_names(names));
    EXPECT_FALSE(has_duplicate_names({}));
}

TEST(EarlyErrorsTest, SuperCallsAndArgumentsInClassMembers) {
    // Each row pairs a class with the bare message; an empty message means the class is accepted.
    // Arrow functions are searched as part of the member around them, while an ordinary function
    // or an object method is a boundary the search does not cross. super.x() is a property access
    // and no hit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"class A extends B { constructor() { super(); } }", ""},
        {"class A extends B { 'constructor'() { super(); } }", ""},
        {"class A { m() { super(); } }", "only a derived constructor may contain a 'super' call"},
        {"class A { static constructor() { super(); } }", "only a derived constructor may contain a 'super' call"},
        {"class A { m(a = super()) {} }", "only a derived constructor may contain a 'super' call"},
        {"class A { m() { () => super(); } }", "only a derived constructor may contain a 'super' call"},
        {"class A { m() { if (a) { for (;;) { x = [super()]; } } } }",
         "only a derived constructor may contain a 'super' call"},
        {"class A { m() { function f() { super(); } } }", ""},
        {"class A { m() { super.x(); } }", ""},
        {"class A { get x() { super(); } }", "an accessor may not contain a 'super' call"},
        {"class A { set x(v = super()) {} }", "an accessor may not contain a 'super' call"},
        {"class A { x = arguments; }", "a class field initializer may not contain arguments"},
        {"class A { static x = () => arguments; }", "a class field initializer may not contain arguments"},
        {"class A { x = super(); }", "a class field initializer may not contain a 'super' call"},
        {"class A { x = function () { return arguments; }; }", ""},
        {"class A { x = { m() { return arguments; } }; }", ""},
        {"class A { x = a?.[arguments]; }", "a class field initializer may not contain arguments"},
        // Parts of a nested class evaluated where it stands are searched;
        // its own field initialisers are its own.
        {"class A { x = class extends (arguments) {}; }", "a class field initializer may not contain arguments"},
        {"class A { x = class { [arguments] = 1 }; }", "a class field initializer may not contain arguments"},
        {"class A { x = class { y = arguments }; }", "a class field initializer may not contain arguments"},
        {"class A { #p; x = #p in arguments; }", "a class field initializer may not contain arguments"},
    };
    for (const auto& [source, message] : cases) {
        SCOPED_TRACE(source);
        EXPECT_EQ(parse_result(source), message.empty() ? "ok" : at_end(message, source));
    }
}

// A static block is checked once it has been read, so the error points to the token after the
// block. In "class A { static { return; } }" that is the brace closing the class, at 29..30, and
// not the return at 19..25.
TEST(EarlyErrorsTest, StaticBlocks) {
    // Jumps must find their target inside the block: a loop around the class does not count. A
    // switch is a target for a plain break but not for continue. A labelled continue needs a label
    // that stands on a loop, also through further labels, so x in "x: y: while (1)" qualifies and
    // x on a bare block does not.
    run_table({
        {"class A { static { return; } }", "a class static block may not contain a 'return' statement (at 29..30)"},
        {"class A { static { () => { return 1; }; } }", "ok"},
        {"class A { static { function f() { return 1; } } }", "ok"},
        {"class A { static { var await; } }",
         "a class static block may not contain 'await' as a binding name (at 32..33)"},
        {"class A { static { function await() {} } }",
         "a class static block may not contain 'await' as a binding name (at 41..42)"},
        {"class A { static { let {a: [await]} = o; } }",
         "a class static block may not contain 'await' as a binding name (at 43..44)"},
        {"class A { static { await; } }", "a class static block may not contain the identifier 'await' (at 28..29)"},
        {"class A { static { arguments; } }", "a class static block may not contain 'arguments' (at 32..33)"},
        {"class A { static { () => arguments; } }", "a class static block may not contain 'arguments' (at 38..39)"},
        {"class A { static { () => { await; }; } }", "ok"},
        {"class A { static { super(); } }", "a class static block may not contain a 'super' call (at 30..31)"},
        {"class A { static { super.x; } }", "ok"},
        {"class A { static { try {} catch (await) {} } }",
         "a class static block may not contain 'await' as a binding name (at 45..46)"},
        {"class A { static { break; } }", "a 'break' outside a loop or switch in a class static block (at 28..29)"},
        {"class A { static { continue; } }", "a 'continue' outside a loop in a class static block (at 31..32)"},
        {"class A { static { for (;;) { break; } } }", "ok"},
        {"class A { static { while (1) { if (a) continue; else break; } } }", "ok"},
        {"class A { static { switch (a) { case 1: break; } } }", "ok"},
        {"class A { static { switch (a) { case 1: continue; } } }",
         "a 'continue' outside a loop in a class static block (at 54..55)"},
        {"class A { static { x: { break x; } } }", "ok"},
        {"class A { static { x: y: while (1) { continue x; } } }", "ok"},
        {"class A { static { x: { continue x; } } }",
         "an undefined 'continue' target 'x' in a class static block (at 40..41)"},
        {"class A { static { break y; } }", "an undefined 'break' target 'y' in a class static block (at 30..31)"},
        {"class A { static { x: x: ; } }", "duplicate label 'x' in a class static block (at 29..30)"},
        {"class A { static { try { break; } finally {} } }",
         "a 'break' outside a loop or switch in a class static block (at 47..48)"},
        {"for (;;) { class A { static { break; } } }",
         "a 'break' outside a loop or switch in a class static block (at 39..40)"},
    });
}

// Clashes in a switch or a for loop are found after the statement's last token, here also the end
// of the source: the first row has 44 characters and reports 44..44. A catch parameter is checked
// before its body, so "try {} catch ([a, a]) {}" reports the opening brace at 22..23.
TEST(EarlyErrorsTest, Redeclarations) {
    // The clauses of a switch share one scope, so a let in case 1 clashes with a let or var in
    // case 2, while a nested block has its own scope. A var inside an if block still clashes with
    // the switch's const. Repeated plain functions pass outside strict mode, but not with a
    // generator among them.
    run_table({
        {"switch (v) { case 1: let a; case 2: let a; }", "Identifier 'a' has already been declared (at 44..44)"},
        {"switch (v) { case 1: function f() {} case 2: function f() {} }", "ok"},
        {"'use strict'; switch (v) { case 1: function f() {} case 2: function f() {} }",
         "Identifier 'f' has already been declared (at 76..76)"},
        {"switch (v) { case 1: function* f() {} case 2: function f() {} }",
         "Identifier 'f' has already been declared (at 63..63)"},
        {"switch (v) { case 1: let a; case 2: var a; }", "Identifier 'a' has already been declared (at 44..44)"},
        {"switch (v) { case 1: var a; default: var a; }", "ok"},
        {"switch (v) { case 1: class C {} case 2: { let C; } }", "ok"},
        {"switch (v) { case 1: const [a, {b}] = o; default: if (x) { var b; } }",
         "Identifier 'b' has already been declared (at 69..69)"},
        {"for (let [a, a] of xs) ;", "Identifier 'a' has already been declared (at 24..24)"},
        {"for (const a of xs) { var a; }", "Identifier 'a' has already been declared (at 30..30)"},
        {"for (let a in o) { { var a; } }", "Identifier 'a' has already been declared (at 31..31)"},
        {"for (var a of xs) { var a; }", "ok"},
        {"for (let a of xs) { with (o) { var a; } }", "ok"},
        // The first var-declared name of the body that the head binds.
        {"for (let [a, b] of xs) { var b; var a; }", "Identifier 'b' has already been declared (at 40..40)"},
        {"try {} catch ([a, a]) {}", "duplicate binding in a catch parameter is not allowed (at 22..23)"},
        {"try {} catch ({a, b: {a}}) {}", "duplicate binding in a catch parameter is not allowed (at 27..28)"},
        {"try {} catch ([a, b]) {}", "ok"},
    });
}

// A nested generator or async arrow owns its yield or await, but a computed key in a pattern or a
// nested class is evaluated with the parameters themselves and so counts. The error points to the
// token after the list: the body's brace at 23..24 in the first row, the arrow at 20..22 in the
// last.
TEST(EarlyErrorsTest, YieldAndAwaitInParameters) {
    run_table({
        {"function* g(a = yield) {}", "a function's own parameters may not contain a 'yield' expression (at 23..24)"},
        {"function* g(a = function* () { yield; }) {}", "ok"},
        {"function* g({[yield]: a}) {}", "a function's own parameters may not contain a 'yield' expression (at 26..27)"},
        {"function* g([a = [yield]]) {}",
         "a function's own parameters may not contain a 'yield' expression (at 27..28)"},
        // A rest element is searched like the other elements.
        {"function* g([...[a = yield]]) {}",
         "a function's own parameters may not contain a 'yield' expression (at 30..31)"},
        {"async function f(a = await 1) {}", "a function's own parameters may not contain an 'await' expression (at 30..31)"},
        {"async function f(a = async () => await 1) {}", "ok"},
        {"async function f(a = class { [await 1] = 2 }) {}",
         "a function's own parameters may not contain an 'await' expression (at 46..47)"},
        {"async (a = await 1) => 1", "arrow parameters may not contain an 'await' expression (at 20..22)"},
    });
}

// The searches on their own: source order decides which hit is reported.
TEST(EarlyErrorsTest, SearchesReportTheFirstHitInSourceOrder) {
    // The same two hits appear in both orders, so a search that looked for one kind before the
    // other would fail on one of the arrays. The third array has neither, and its comma expression
    // adds nested operands to go through.
    const JsExpected<Program> program = parse_program("[arguments, super()]; [super(), arguments]; [a, (b, c)]");
    ASSERT_TRUE(program);
    const Expr& first = *program->body[0].as<StmtExpression>()->expr;
    const Expr& second = *program->body[1].as<StmtExpression>()->expr;
    const Expr& clean = *program->body[2].as<StmtExpression>()->expr;
    // The flag decides whether arguments counts as a hit. With true the search stops at it; with
    // false it passes over it and finds the super call behind it.
    EXPECT_EQ(find_super_call(first, true), std::optional<std::string_view>("arguments"));
    EXPECT_EQ(find_super_call(first, false), std::optional<std::string_view>("a 'super' call"));
    EXPECT_EQ(find_super_call(second, true), std::optional<std::string_view>("a 'super' call"));
    EXPECT_EQ(find_super_call(clean, true), std::nullopt);
    // This search reports arguments even with its flag false, so the flag is not the switch that
    // find_super_call has. The name also comes back in quotes, as in the static-block messages.
    EXPECT_EQ(find_forbidden_in_class_expr(first, false), std::optional<std::string>("'arguments'"));
    EXPECT_EQ(find_forbidden_in_class_expr(second, false), std::optional<std::string>("a 'super' call"));
    EXPECT_EQ(find_forbidden_in_class_expr(clean, true), std::nullopt);

    EXPECT_TRUE(is_eval_or_arguments(*program->body[0].as<StmtExpression>()->expr->as<ExprArray>()->elements[0]));
    EXPECT_FALSE(is_eval_or_arguments(clean));
}

}  // namespace
}  // namespace js
