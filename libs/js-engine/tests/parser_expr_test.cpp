// Parser: the program frame, operators and assignment, calls and members,
// primary expressions and literals, templates, `new`, the cover-grammar
// errors and the nesting limit.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parser/early_errors.hpp"
#include "parser/parser.hpp"
#include "engine_test_driver.hpp"
#include "parser_test_support.hpp"
#include "runtime/stack_thread.hpp"

namespace js {
namespace {

using test::dump_program;
using test::parse_result;

struct ParserExprCase {
    std::string source;
    std::string expected;
};

void run_table(const std::vector<ParserExprCase>& cases, std::string (*run)(std::string_view)) {
    for (const ParserExprCase& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(run(c.source), c.expected);
    }
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ParserExprTest, PrecedenceAndAssociativity) {
    run_table(
        {
            {"a ?? b || c", "(?? a (|| b c))"},
            {"a || b ?? c", "(?? (|| a b) c)"},
            {"a && b || c && d", "(|| (&& a b) (&& c d))"},
            {"2 ** 3 ** 2", "(** 2 (** 3 2))"},
            {"-2 ** 2", "(** (- 2) 2)"},
            {"a - b - c", "(- (- a b) c)"},
            {"a + b * c - d / e % f", "(- (+ a (* b c)) (% (/ d e) f))"},
            {"a | b ^ c & d", "(| a (^ b (& c d)))"},
            {"a == b < c << d", "(== a (< b (<< c d)))"},
            {"a instanceof b in c", "(in (instanceof a b) c)"},
            {"a !== b === c != d", "(!= (=== (!== a b) c) d)"},
            {"a >>> b >> c", "(>> (>>> a b) c)"},
            {"a ? b : c ? d : e", "(? a b (? c d e))"},
            {"a ? b = 1 : c", "(? a (=named b 1) c)"},
            {"a || b ? c : d", "(? (|| a b) c d)"},
            {"a = b = c", "(=named a (=named b c))"},
            {"a += b -= c", "(+=named a (-=named b c))"},
            {"a &&= b ||= c ?\?= d", "(&&=named a (||=named b (?\?=named c d)))"},
            {"a **= 2, b.c >>>= 1", "(, (**=named a 2) (>>>= (. b c) 1))"},
            {"a, b, c", "(, a b c)"},
            {"typeof void delete a.b", "(typeof (void (delete (. a b))))"},
            {"!~-+a", "(! (~ (- (+ a))))"},
            {"++a + b++", "(+ (++pre a) (post++ b))"},
            {"- -a", "(- (- a))"},
            {"a\n++b", "a; (++pre b)"},
            {"a\n--\nb", "a; (--pre b)"},
            {"a++\nb", "(post++ a); b"},
            {"(a, b) * c", "(* (, a b) c)"},
            {"x = (a)", "(=named x a)"},
            {"(x) = 1", "(= x 1)"},
            {"x.y = 1", "(= (. x y) 1)"},
            {"[a, b] = [b, a]", "(= [a b] [b a])"},
            {"({a, b} = o)", "(= {a: a, b: b} o)"},
            {"f() ++", "(post++ (call f))"},
            {"1 ++", "(post++ 1)"},
        },
        dump_program);
}

TEST(ParserExprTest, MembersCallsAndOptionalChains) {
    run_table(
        {
            {"a.b.c", "(. (. a b) c)"},
            {"a[b][c]", "([] ([] a b) c)"},
            {"a.b(x)[y]", "([] (call (. a b) x) y)"},
            {"a?.b.c", "(. (?. a b) c)"},
            {"a?.b()", "(call (?. a b))"},
            {"a?.(1)", "(?call a 1)"},
            {"a?.[0]", "(?[] a 0)"},
            // Parentheses end an optional chain; around a plain chain they
            // leave no mark.
            {"(a?.b).c", "(. (paren (?. a b)) c)"},
            {"(a?.b)()", "(call (paren (?. a b)))"},
            {"(a?.b.c)?.()", "(?call (paren (. (?. a b) c)))"},
            {"((a?.b).c).d", "(. (. (paren (?. a b)) c) d)"},
            {"(a?.())[0]", "([] (paren (?call a)) 0)"},
            {"(a.b).c", "(. (. a b) c)"},
            {"a.if.class.new.await.of", "(. (. (. (. (. a if) class) new) await) of)"},
            {"a?.new", "(?. a new)"},
            {"f(...xs, 1,)", "(call f (... xs) 1)"},
            {"f()", "(call f)"},
            {"f(a)(b)", "(call (call f a) b)"},
            {"a[b, c]", "([] a (, b c))"},
            {"super.x", "(. super x)"},
            {"super(1)", "(call super 1)"},
            {"this.x", "(. this x)"},
            {"tag`a${1}b`", "(tagged tag \"a\" 1 \"b\" raw 'a' 'b')"},
            {"a.b`x`", "(tagged (. a b) \"x\" raw 'x')"},
            {"a?.b`x`", "(tagged (?. a b) \"x\" raw 'x')"},
            {"f`\\n`", "(tagged f \"\n\" raw '\\n')"},
            {"f`\\x${1}\\1\\u{`", "(tagged f undefined 1 undefined raw '\\x' '\\1\\u{')"},
            {"f\n`C:\\users\\name`", "(tagged f undefined raw 'C:\\users\\name')"},
        },
        dump_program);
}

// The expression of the first statement of a method of a class that
// declares `#x`, so private names are in scope.
std::string dump_in_class(std::string_view expression) {
    const std::string source = "class C { #x; m() { " + std::string(expression) + "; } }";
    const JsExpected<Program> program = parse_program(source);
    if (!program) return parse_result(source);
    const auto& cls = *program->body[0].as<StmtClassDeclaration>();
    const auto& method = *cls.members[1].as<ClassMemberMethod>();
    return test::dump(method.body[0]);
}

TEST(ParserExprTest, PrivateNames) {
    run_table(
        {
            {"#x in a in b", "(in (#x in a) b)"},
            {"#x in a + b", "(#x in (+ a b))"},
            {"a && #x in b", "(&& a (#x in b))"},
            {"a < #x in b", "expected an expression (at 24..26)"},
            {"a + #x in b", "expected an expression (at 24..26)"},
            {"#x + 1", "a private name is only valid as the left operand of 'in' (at 23..24)"},
            {"#x", "a private name is only valid as the left operand of 'in' (at 22..23)"},
            {"a?.#x", "(?.# a x)"},
            {"a.#x.y", "(. (.# a x) y)"},
            {"this.#x = 1", "(= (.# this x) 1)"},
            {"delete this.#x", "private fields can not be deleted (at 34..35)"},
            {"delete a?.#x", "private fields can not be deleted (at 32..33)"},
        },
        dump_in_class);
}

TEST(ParserExprTest, NewAndNewTarget) {
    run_table(
        {
            {"new X", "(new X)"},
            {"new X()", "(new X)"},
            {"new a.b[c].d(1, ...xs)", "(new (. ([] (. a b) c) d) 1 (... xs))"},
            {"new a[b, c]()", "(new ([] a (, b c)))"},
            {"new new X()()", "(new (new X))"},
            {"new new X", "(new (new X))"},
            {"new a.b(1)(2)", "(call (new (. a b) 1) 2)"},
            {"new Foo().bar()", "(call (. (new Foo) bar))"},
            {"new X?.y", "(?. (new X) y)"},
            {"new.target", "new.target"},
            {"new.target.name", "(. new.target name)"},
            {"new.target()", "(call new.target)"},
            {"new (f())", "(new (call f))"},
            {"new a.if", "(new (. a if))"},
        },
        dump_program);
}

TEST(ParserExprTest, ObjectMethodsAndAccessors) {
    run_table(
        {
            {"({ get x() {}, set x(v) {} })", "{get x: (method ()), set x: (method (v))}"},
            {"({ async *x() {}, *y() {}, async z() {}, m() {} })",
             "{x: (async method* ()), y: (method* ()), z: (async method ()), m: (method ())}"},
            {"({ get() {}, set: 1, async() {}, get })", "{get: (method ()), set: 1, async: (method ()), get: get}"},
            {"({ get [a]() {}, set 1(v) {}, get 'b'() {} })", "{get [a]: (method ()), set 1: (method (v)), get \"b\": (method ())}"},
            {"({ get x(a, b) {}, set y() {} })", "{get x: (method (a b)), set y: (method ())}"},
            {"({ async [a]() {}, async 1() {}, async 'b'() {}, async if() {} })",
             "{[a]: (async method ()), 1: (async method ()), \"b\": (async method ()), if: (async method ())}"},
            {"({ __proto__() {}, __proto__: b })", "{__proto__: (method ()), __proto__ proto: b}"},
            {"({ get x })", "expected '(' before parameters (at 9..10)"},
            {"({ get [a }", "expected ']' in a computed method name (at 10..11)"},
            {"({ async\n x() {} })", "expected '}' to close object literal (at 10..11)"},
            {"({ async *[a]: 1 })", "a method requires a parameter list (at 13..14)"},
        },
        dump_program);
}

TEST(ParserExprTest, YieldAndAwait) {
    run_table(
        {
            {"(async function () { await x; await await y })", "(async function () (await x) (await (await y)))"},
            {"(function () { await })", "(function () await)"},
            {"(function* () { yield* x; yield; yield a, b; [yield]; yield\n})",
             "(function* () (yield* x) (yield) (, (yield a) b) [(yield)] (yield))"},
            {"(function* () { yield yield a })", "(function* () (yield (yield a)))"},
            {"(function* () { x = yield a })", "(function* () (=named x (yield a)))"},
            {"(function* () { yield\n* x })", "expected an expression (at 22..23)"},
            {"(function* () { yield = 1 })", "expected an expression (at 22..23)"},
            {"(function* () { (yield) = 1 })", "invalid assignment target (at 24..25)"},
            {"(function () { yield = 1 })", "(function () (=named yield 1))"},
            {"(async function () { await = 1 })", "expected an expression (at 27..28)"},
        },
        dump_program);
}

TEST(ParserExprTest, PrimaryExpressionsAndLiterals) {
    run_table(
        {
            {"this; null; true; false; super", "this; null; true; false; super"},
            {"1n; 0x1Fn; 1.5; 'a'", "1n; 0x1Fn; 1.5; \"a\""},
            {"/a+/gimsuy", "/a+/gimsuy"},
            {"/[/]/dg", "/[/]/dg"},
            {"[let, yield, static, await, async, of, get, set, target, using, as, from]",
             "[let yield static await async of get set target using as from]"},
            {"`a${b}c${d}`", "(template \"a\" b \"c\" d \"\")"},
            {"`${a}${b}`", "(template \"\" a \"\" b \"\")"},
            {"`${a, b}`", "(template \"\" (, a b) \"\")"},
            {"`a${`b${c}`}`", "(template \"a\" (template \"b\" c \"\") \"\")"},
            {"`${ {a: '}'} }`", "(template \"\" {a: \"}\"} \"\")"},
            {"``", "\"\""},
            {"`x\r\ny`", "\"x\ny\""},
            {"[,]", "[_]"},
            {"[1,,2]", "[1 _ 2]"},
            {"[1,]", "[1]"},
            {"[...a,]", "[(... a)]"},
            {"[...a, b]", "[(... a) b]"},
            {"({})", "{}"},
            {"({a: 1, 'b': 2, 3: c, [d]: e, ...f,})", "{a: 1, \"b\": 2, 3: c, [d]: e, ...f}"},
            {"({if: 1, class: 2, new: 3})", "{if: 1, class: 2, new: 3}"},
            {"({get, set, async, await, of})", "{get: get, set: set, async: async, await: await, of: of}"},
            {"({get: 1, async: 2})", "{get: 1, async: 2}"},
            {"({__proto__: a})", "{__proto__ proto: a}"},
            {"({'__proto__': a})", "{\"__proto__\" proto: a}"},
            {"({['__proto__']: a, __proto__: b})", "{[\"__proto__\"]: a, __proto__ proto: b}"},
            {"({__proto__, __proto__: b})", "{__proto__: __proto__, __proto__ proto: b}"},
            {"({ 010: 1, '\\01': 2 })", "{8: 1, \"\x01\": 2}"},
            {"'use strict'; ({ 010: 1, '\\01': 2 })", "\"use strict\"; {8: 1, \"\x01\": 2}"},
            {"(a)", "a"},
            {"((a))", "a"},
            {"0; 0.5; 0x1F; 0o17; 0b1; 017; 08", "0; 0.5; 31; 15; 1; 15; 8"},
        },
        dump_program);
}

// Every syntax error of the expression layer, with its span.
TEST(ParserExprTest, SyntaxErrors) {
    run_table(
        {
            // semicolon insertion
            {"a = 1 b = 2", "expected ';' (at 6..7)"},
            {"a = 1\nb = 2", "ok"},
            {"{ a = 1 }", "ok"},
            {"a++ ++", "expected ';' (at 4..6)"},
            {"throw\nx", "throw requires an expression on the same line (at 6..7)"},
            {"x => {} = 1", "expected ';' (at 8..9)"},
            {"x => {}\n(1)", "ok"},
            // assignment targets
            {"f() = 1", "invalid assignment target (at 4..5)"},
            {"1 = 1", "invalid assignment target (at 2..3)"},
            {"[a] += 1", "invalid assignment target (at 4..6)"},
            {"({a}) = 1", "invalid assignment target (at 6..7)"},
            {"a + b = c", "invalid assignment target (at 6..7)"},
            {"a ? b : c = d", "ok"},
            {"(a ? b : c) = d", "invalid assignment target (at 12..13)"},
            {"a.b = 1; a[0] = 1; a.b++; --a[0]; a?.b; a?.b.c", "ok"},
            // an optional chain is no target, wherever its `?.` stands
            {"a?.b = 1", "invalid assignment target (at 5..6)"},
            {"a?.b += 1", "invalid assignment target (at 5..7)"},
            {"a?.b ??= 1", "invalid assignment target (at 5..8)"},
            {"a?.b.c = 1", "invalid assignment target (at 7..8)"},
            {"a?.[0] = 1", "invalid assignment target (at 7..8)"},
            {"f?.().x = 1", "invalid assignment target (at 8..9)"},
            {"(a?.b) = 1", "invalid assignment target (at 7..8)"},
            // ... but a member of a parenthesised one is
            {"(a?.b).c = 1; (a?.b)[0]++; (a?.()).c += 1", "ok"},
            {"(a?.b.c).d?.e = 1", "invalid assignment target (at 14..15)"},
            {"a?.b++", "invalid assignment target (at 4..6)"},
            {"a?.b.c--", "invalid assignment target (at 6..8)"},
            {"++a?.b", "invalid assignment target (at 0..2)"},
            {"--a?.b.c", "invalid assignment target (at 0..2)"},
            {"for (a?.b of c);", "expected ';' after for-initializer (at 10..12)"},
            {"for (a?.b in c);", "expected ';' after for-initializer (at 14..15)"},
            {"({ x: a?.b } = o)", "invalid assignment target in a destructuring pattern (at 13..14)"},
            {"'use strict'; eval = 1", "'eval' and 'arguments' may not be assigned in strict mode (at 19..20)"},
            {"'use strict'; arguments += 1", "'eval' and 'arguments' may not be assigned in strict mode (at 24..26)"},
            {"eval = 1; arguments += 1; eval++; --arguments", "ok"},
            {"'use strict'; eval++", "'eval' and 'arguments' may not be updated in strict mode (at 18..20)"},
            {"'use strict'; --arguments;", "'eval' and 'arguments' may not be updated in strict mode (at 25..26)"},
            {"'use strict'; ({ eval = 1 } = {})",
             "'eval' and 'arguments' may not be assigned in strict mode (at 22..23)"},
            // delete
            {"delete x", "ok"},
            {"'use strict'; delete x;", "a variable may not be deleted in strict mode (at 22..23)"},
            {"'use strict'; delete (x)", "a variable may not be deleted in strict mode (at 24..24)"},
            {"'use strict'; delete x.y", "ok"},
            // private names
            {"#x", "a private name is only valid as the left operand of 'in' (at 2..2)"},
            // conditional
            {"a ? b", "expected ':' in conditional expression (at 5..5)"},
            {"a ? b ; c", "expected ':' in conditional expression (at 6..7)"},
            // members and calls
            {"a. 1", "expected a property name (at 3..4)"},
            {"a.#", "expected identifier after '#' (at 2..3)"},
            {"a?.`x`", "expected a property name (at 3..6)"},
            {"a[b", "expected ']' (at 3..3)"},
            {"f(a b)", "expected ')' after arguments (at 4..5)"},
            {"f(a,,b)", "expected an expression (at 4..5)"},
            {"f(,)", "expected an expression (at 2..3)"},
            // new
            {"new.foo", "expected 'target' after 'new.' (at 4..7)"},
            {"new.t\\u0061rget", "expected 'target' after 'new.' (at 4..15)"},
            {"new a.#x()", "expected a property name (at 6..8)"},
            {"new a[b", "expected ']' (at 7..7)"},
            {"new", "expected an expression (at 3..3)"},
            // primary
            {"()", "expected an expression (at 1..2)"},
            {"(a", "expected ')' (at 2..2)"},
            {"(a,)", "expected an expression (at 3..4)"},
            {"a = ;", "expected an expression (at 4..5)"},
            {"new import", "expected an expression (at 4..10)"},
            {"typeof break", "expected an expression (at 7..12)"},
            {"'use strict'; (let)", "expected an expression (at 15..18)"},
            {"'use strict'; yield", "expected an expression (at 14..19)"},
            {"'use strict'; static", "expected an expression (at 14..20)"},
            {"'use strict'; await; of; async", "ok"},
            {"v\\u0061r", "'var' is a reserved word and may not be used as an identifier here (at 0..8)"},
            {"'use strict'; st\\u0061tic",
             "'static' is a reserved word and may not be used as an identifier here (at 14..25)"},
            {"st\\u0061tic", "ok"},
            {"'use strict'; 017", "legacy octal literals are not allowed in strict mode (at 14..17)"},
            {"'use strict'; 08", "legacy octal literals are not allowed in strict mode (at 14..16)"},
            {"'use strict'; '\\01'", "legacy octal escape sequences are not allowed in strict mode (at 14..19)"},
            {"'use strict'; '\\8'", "legacy octal escape sequences are not allowed in strict mode (at 14..18)"},
            {"'use strict'; '\\09'", "legacy octal escape sequences are not allowed in strict mode (at 14..19)"},
            {"'use strict'; '\\0'", "ok"},
            {"'\\01'; 017", "ok"},
            {"'use strict'; `\\0`; x`\\0`", "ok"},
            {"/a/gg", "Duplicate regular expression flag 'g' (at 0..5)"},
            {"x = /a/x", "Invalid regular expression flag 'x' (at 4..8)"},
            {"/a/uv", "Invalid regular expression flags: 'u' and 'v' are mutually exclusive (at 0..5)"},
            {"/a/gé", "Invalid regular expression flag 'é' (at 0..5)"},
            // array and object literals
            {"[1 2]", "expected ']' to close array literal (at 3..4)"},
            {"[1", "expected ']' to close array literal (at 2..2)"},
            {"({[a: 1})", "expected ']' in computed property key (at 4..5)"},
            {"({ async x })", "a method requires a parameter list (at 11..12)"},
            {"({ *x })", "a method requires a parameter list (at 6..7)"},
            {"({ async *x: 1 })", "a method requires a parameter list (at 11..12)"},
            {"({ \"a\" })", "expected ':' after property name (at 7..8)"},
            {"({ 1 })", "expected ':' after property name (at 5..6)"},
            {"({ if })", "expected ':' after property name (at 6..7)"},
            {"({ [a] })", "expected ':' after property name (at 7..8)"},
            {"({ 1n: 0 })", "expected a property name (at 3..5)"},
            {"({ #x: 0 })", "expected a property name (at 3..5)"},
            {"({ , })", "expected a property name (at 3..4)"},
            {"({ a b })", "expected '}' to close object literal (at 5..6)"},
            {"({ a: 1", "expected '}' to close object literal (at 7..7)"},
            {"({ v\\u0061r })", "'var' is a reserved word and may not be used as an identifier here (at 12..13)"},
            // templates
            {"`${a b}`", "expected '}' to close a template substitution (at 5..6)"},
            {"`${a", "expected '}' to close a template substitution (at 4..4)"},
            {"`${}`", "expected an expression (at 3..4)"},
            {"`a", "unterminated template literal (at 0..2)"},
            // A malformed escape fails every template that is not tagged,
            // wherever the parse stands at it.
            {"`\\u{`", "invalid unicode escape (at 0..4)"},
            {"`${1}\\x`", "invalid hex digit (at 5..8)"},
            {"var `\\x`;", "invalid hex digit (at 4..8)"},
        },
        parse_result);
}

// Errors that hold only for a literal that stays a literal are reported at
// the end, first by position; an assignment pattern drops the ones inside it.
TEST(ParserExprTest, CoverGrammarErrors) {
    run_table(
        {
            {"({__proto__: 1, __proto__: 2})", "duplicate __proto__ property in object literal (at 16..29)"},
            {"({__proto__: a, \"__proto__\": b})", "duplicate __proto__ property in object literal (at 16..31)"},
            {"({__proto__: a, __proto__: b} = c)", "ok"},
            {"({__proto__: a, ['__proto__']: b})", "ok"},
            {"({__proto__, __proto__: b})", "ok"},
            {"({a = 1})", "object literal may not contain a shorthand property with an initializer (at 2..7)"},
            {"({a = 1} = {})", "ok"},
            {"[{a = 1}] = []", "ok"},
            {"({b: {a = 1}} = {})", "ok"},
            {"x = {a = 1}", "object literal may not contain a shorthand property with an initializer (at 5..10)"},
            {"({a = 1}).b = 1", "object literal may not contain a shorthand property with an initializer (at 2..7)"},
            // The earliest remaining entry wins, whatever the order recorded.
            {"({b: {c = 1}, a = 2}); ({d = 3})",
             "object literal may not contain a shorthand property with an initializer (at 6..11)"},
            {"({a: {__proto__: 1, __proto__: 2}, b = 1})",
             "duplicate __proto__ property in object literal (at 20..33)"},
            // A real error anywhere wins over a pending one.
            {"({a = 1}); )", "expected an expression (at 11..12)"},
        },
        parse_result);
}

// `/` after a name is division: a keyword used as a property name after `.`
// or `?.`, or a contextual word used as an identifier. Where the word is an
// operator or a keyword's syntax, a regular expression still follows it.
TEST(ParserExprTest, DivisionAfterNamesAndRegExpAfterKeywords) {
    run_table(
        {
            {"o.default / 2", "(/ (. o default) 2)"},
            {"x.in / 2", "(/ (. x in) 2)"},
            {"a.of / 2", "(/ (. a of) 2)"},
            {"obj.static / 2", "(/ (. obj static) 2)"},
            {"a?.if / b / c", "(/ (/ (?. a if) b) c)"},
            {"var get = 4; get / 2", "(Var get=4); (/ get 2)"},
            {"of / 2 / x", "(/ (/ of 2) x)"},
            {"set /= 2", "(/=named set 2)"},
            {"x = let / 2", "(=named x (/ let 2))"},
            {"async / 2", "(/ async 2)"},
            {"yield / 2", "(/ yield 2)"},
            {"await / 2", "(/ await 2)"},
            {"function* g() { yield /a/g }", "(FunctionDeclaration)"},
            {"for (x of /a/g) ;", "(ForOf)"},
            {"typeof /a/", "(typeof /a/)"},
            // After a parenthesised expression `/` divides.
            {"(a)/b/g", "(/ (/ a b) g)"},
            {"f(a) / 2", "(/ (call f a) 2)"},
        },
        dump_program);
    run_table(
        {
            {"async function f() { await /a/g; }", "ok"},
            {"async function f() { return x.await / 2; }", "ok"},
            // Blind to the grammar, by design: after a block's `}` a `/`
            // divides, so this statement has no left operand.
            {"if (a) {} /re/g.test(s)", "expected an expression (at 10..11)"},
            // After the `)` of a statement's head a statement starts, so a
            // `/` there begins a regular expression.
            {"if (a) /re/g.test(s)", "ok"},
            {"if (a) ; else /re/.test(s)", "ok"},
            {"while (a) /re/.test(s)", "ok"},
            {"for (;;) /re/.test(s)", "ok"},
            {"for (k in o) /[/]/.test(k)", "ok"},
            {"for (v of o) /re/.test(v)", "ok"},
            {"async function f() { for await (v of o) /re/.test(v) }", "ok"},
            {"with (o) /re/.test(s)", "ok"},
            {"do ; while (a)\n/re/.test(s)", "ok"},
        },
        parse_result);
}

// The same in a run: the statement after the head tests its expression.
TEST(ParserExprTest, RegularExpressionAfterAStatementHeadRuns) {
    const testing::ScriptCase cases[] = {
        {"var s = 'abc', n = 0; if (s) /b/.test(s) && n++; n", "1"},
        {"var n = 0; for (var i = 0; i < 3; i++) /a/g.test('a') && n++; n", "3"},
        {"var n = 0; while (n < 4) /x/.test('x') && n++; n", "4"},
        {"var n = 0; for (var k in {ab: 1, cd: 2}) /a/.test(k) && n++; for (var v of ['a', 'b']) /b/.test(v) && n++; n",
         "2"},
        {"var r; with ({}) r = /a/.test('a'); r", "true"},
        {"var r; do ; while (0)\nr = /a/.test('a'); r", "true"},
        {"var r; if (0) ; else r = /a/.test('a'); r", "true"},
        {"var a = 8, b = 2, g = 2; [(a)/b/g, Math.max(a)/b/g]", "[ 2, 2 ]"},
    };
    testing::check_script_cases(cases);
}

TEST(ParserExprTest, AssignmentNamesAnonymousValues) {
    run_table(
        {
            {"x = y", "(=named x y)"},
            {"(x) = y", "(= x y)"},
            {"((x)) = y", "(= x y)"},
            {"x.y = z", "(= (. x y) z)"},
            {"x += y", "(+=named x y)"},
            {"x ?\?= y", "(?\?=named x y)"},
            {"({a = 1} = {})", "(= {a: (=named a 1)} {})"},
            {"x = function () {}", "(=named x (function ()))"},
            {"x = function f() {}", "(=named x (function f ()))"},
            {"(x) = function () {}", "(= x (function ()))"},
            {"x.y = function () {}", "(= (. x y) (function ()))"},
            {"x = class {}", "(=named x (class))"},
            {"x = () => 1", "(=named x (arrow () (return 1)))"},
            {"x ||= async () => {}", "(||=named x (async arrow ()))"},
        },
        dump_program);
}

TEST(ParserExprTest, DirectivePrologue) {
    run_table(
        {
            {"", "ok"},
            {"  // only a comment\n/* and another */ ", "ok"},
            {"'use strict'; 017", "legacy octal literals are not allowed in strict mode (at 14..17)"},
            {"\"use strict\"; 017", "legacy octal literals are not allowed in strict mode (at 14..17)"},
            {"'a'; 'use strict'; 017", "legacy octal literals are not allowed in strict mode (at 19..22)"},
            {"0; 'use strict'; 017", "ok"},
            {"'use strict' + 1; 017", "ok"},
            {"'use\\x20strict'; 017", "ok"},
            {"('use strict'); 017", "ok"},
            {"'use strict'\n017", "legacy octal literals are not allowed in strict mode (at 13..16)"},
            // The directive itself and what precedes it were parsed before
            // the switch.
            {"017; 'use strict'", "ok"},
            {"'\\01'; 'use strict'", "ok"},
        },
        parse_result);

    const JsExpected<Program> sloppy = parse_program("");
    ASSERT_TRUE(sloppy);
    EXPECT_TRUE(sloppy->body.empty());
    EXPECT_FALSE(sloppy->is_strict);
    const JsExpected<Program> strict = parse_program("'a'\n'use strict'\nx");
    ASSERT_TRUE(strict);
    EXPECT_TRUE(strict->is_strict);
    EXPECT_EQ(strict->body.size(), 3u);
}

// Spans of expression nodes: operators cover their parts; members, calls,
// literals with brackets and `new` end with the token that follows them.
TEST(ParserExprTest, Spans) {
    struct SpanCase {
        std::string source;
        Span span;
    };
    const std::vector<SpanCase> cases = {
        {"a.b;", {0, 4}},      {"a.b\n;", {0, 5}},      {"a.b", {0, 3}},         {"f(x) ;", {0, 6}},      {"a + b;", {0, 5}},
        {"-a;", {0, 2}},       {"a++;", {0, 3}},        {"x = y;", {0, 5}},      {"a ? b : c;", {0, 9}},
        {"[1] ;", {0, 5}},     {"({}) ;", {1, 4}},      {"new X;", {0, 6}},      {"new X() ;", {0, 9}},
        {"new.target;", {0, 10}}, {"`a${b}c` ;", {0, 10}}, {"t`x` ;", {0, 6}},   {"(a);", {1, 2}},
        {"a, b;", {0, 4}},         {"a?.[b] ;", {0, 8}},     {"'s';", {0, 3}},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.source);
        const JsExpected<Program> program = parse_program(c.source);
        ASSERT_TRUE(program) << parse_result(c.source);
        ASSERT_EQ(program->body.size(), 1u);
        const auto* statement = program->body[0].as<StmtExpression>();
        ASSERT_NE(statement, nullptr);
        EXPECT_EQ(statement->expr->span(), c.span);
    }
}

TEST(ParserExprTest, TemplateParts) {
    // Entered on a token that is not a template.
    JsExpected<Parser> parser = Parser::create("x");
    ASSERT_TRUE(parser);
    const JsExpected<TemplateParts> refused = parser->parse_template(Parser::TemplateUse::Untagged);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().syntax_if()->message, "expected a template literal");
    EXPECT_EQ(refused.error().syntax_if()->span, (Span{0, 1}));

    parser = Parser::create("`a\\x41${1}${2}\\u{42}` + 1");
    ASSERT_TRUE(parser);
    const JsExpected<TemplateParts> parts = parser->parse_template(Parser::TemplateUse::Untagged);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->cooked, (std::vector<std::optional<std::string>>{"aA", "", "B"}));
    EXPECT_EQ(parts->raw, (std::vector<std::string>{"a\\x41", "", "\\u{42}"}));
    EXPECT_EQ(parts->expressions.size(), 2u);
    EXPECT_EQ(parts->span, (Span{0, 23}));
    EXPECT_TRUE(parser->at(TokenTag::Plus));

    // Parts with escapes outside the template grammar: a tagged template
    // takes them without their cooked texts; an untagged one reads a
    // legacy escape as a string does and stops at a malformed one.
    const char* odd = "`\\1${1}\\x${2}\\u{110000}` + 1";
    parser = Parser::create(odd);
    ASSERT_TRUE(parser);
    const JsExpected<TemplateParts> tagged = parser->parse_template(Parser::TemplateUse::Tagged);
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->cooked, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(tagged->raw, (std::vector<std::string>{"\\1", "\\x", "\\u{110000}"}));
    EXPECT_TRUE(parser->at(TokenTag::Plus));
    parser = Parser::create(odd);
    ASSERT_TRUE(parser);
    const JsExpected<TemplateParts> untagged = parser->parse_template(Parser::TemplateUse::Untagged);
    ASSERT_FALSE(untagged);
    EXPECT_EQ(untagged.error().syntax_if()->message, "invalid hex digit");
    EXPECT_EQ(untagged.error().syntax_if()->span, (Span{7, 10}));
}

TEST(ParserExprTest, ParserCursorAndLookaheads) {
    JsExpected<Parser> parser = Parser::create("async function");
    ASSERT_TRUE(parser);
    EXPECT_TRUE(parser->at_async_function());
    EXPECT_TRUE(parser->at(Keyword::Async));  // lookahead leaves the cursor
    EXPECT_EQ(parser->peek_token()->tag(), TokenTag::Keyword);

    parser = Parser::create("async\nfunction");
    EXPECT_FALSE(parser->at_async_function());

    parser = Parser::create("async #m");
    EXPECT_TRUE(*parser->at_async_method(true));
    EXPECT_FALSE(*parser->at_async_method(false));
    parser = Parser::create("async\nm");
    EXPECT_FALSE(*parser->at_async_method(false));
    parser = Parser::create("async 1n");
    EXPECT_FALSE(*parser->at_async_method(false));
    parser = Parser::create("async '");
    EXPECT_FALSE(parser->at_async_method(false));  // the lexical error is passed on

    parser = Parser::create("using x");
    EXPECT_TRUE(parser->at_using_declaration());
    parser = Parser::create("using\nx");
    EXPECT_FALSE(parser->at_using_declaration());
    parser = Parser::create("using [a]");
    EXPECT_FALSE(parser->at_using_declaration());
    parser = Parser::create("using yield");
    EXPECT_TRUE(parser->at_using_declaration());
    parser = Parser::create("using '");
    EXPECT_FALSE(parser->at_using_declaration());

    parser = Parser::create("await using x");
    EXPECT_TRUE(parser->at_await_using());
    parser = Parser::create("await using\nx");
    EXPECT_FALSE(parser->at_await_using());
    parser = Parser::create("await\nusing x");
    EXPECT_FALSE(parser->at_await_using());

    parser = Parser::create("get x");
    EXPECT_TRUE(parser->at_accessor_name(false));
    parser = Parser::create("get [");
    EXPECT_TRUE(parser->at_accessor_name(false));
    parser = Parser::create("get #x");
    EXPECT_TRUE(parser->at_accessor_name(true));
    EXPECT_FALSE(parser->at_accessor_name(false));
    for (const char* source : {"get (", "get :", "set ,", "get }", "set =", "get 1n", "get `x`", "get", "x y"}) {
        parser = Parser::create(source);
        EXPECT_FALSE(parser->at_accessor_name(false)) << source;
    }

    // expect at the end of the input spans (len, len).
    parser = Parser::create("a");
    ASSERT_TRUE(parser->advance());
    const JsExpected<void> missing = parser->expect(TokenTag::RParen, "')'");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().syntax_if()->message, "expected ')'");
    EXPECT_EQ(missing.error().syntax_if()->span, (Span{1, 1}));

    // A lexical error in the first token is the result of create.
    const JsExpected<Parser> bad = Parser::create("'open");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().syntax_if()->message, "unterminated string literal");
}

TEST(ParserExprTest, ReservedWordRule) {
    struct NameCase {
        std::string name;
        bool strict;
        bool in_async;
        bool accepted;
    };
    const std::vector<NameCase> cases = {
        {"yield", false, false, false}, {"let", false, false, false},    {"var", false, false, false},
        {"enum", false, false, false},  {"static", false, false, true},  {"static", true, false, false},
        {"public", false, false, true}, {"public", true, false, false},  {"await", false, false, true},
        {"await", false, true, false},  {"async", true, true, true},     {"of", true, false, true},
        {"get", true, false, true},     {"target", true, false, true},   {"using", true, false, true},
        {"foo", true, true, true},      {"Yield", true, true, true},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        JsExpected<Parser> parser = Parser::create("x");
        ASSERT_TRUE(parser);
        parser->strict = c.strict;
        parser->in_async = c.in_async;
        const JsExpected<void> result = parser->check_identifier_name(c.name);
        EXPECT_EQ(result.has_value(), c.accepted);
        if (!result) {
            EXPECT_EQ(result.error().syntax_if()->message,
                      "'" + c.name + "' is a reserved word and may not be used as an identifier here");
        }
    }
    // A class body is strict code for the rule.
    JsExpected<Parser> parser = Parser::create("x");
    parser->in_class = true;
    EXPECT_FALSE(parser->check_identifier_name("static"));
}

// The nesting limit: 512 levels parse, the 513th is refused. An expression
// statement takes one level and its outermost operand another.
TEST(ParserExprTest, NestingLimitBoundaries) {
    const std::string statement_limit = "maximum statement nesting depth exceeded";
    const std::string expression_limit = "maximum expression nesting depth exceeded";
    auto nested = [](std::string_view open, std::string_view middle, std::string_view close, std::size_t n) {
        return repeat(open, n) + std::string(middle) + repeat(close, n);
    };
    auto check = [&](const std::string& source, const std::string& expected) {
        SCOPED_TRACE(source.substr(0, 24));
        std::string outcome;
        ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] { outcome = parse_result(source); }));
        EXPECT_EQ(outcome.substr(0, expected.size()), expected);
    };
    check(nested("{", "", "}", 512), "ok");
    check(nested("{", "", "}", 513), statement_limit + " (at 512..513)");
    check(nested("(", "a", ")", 510), "ok");
    check(nested("(", "a", ")", 511), expression_limit + " (at 511..512)");
    check(repeat("- ", 510) + "a", "ok");
    check(repeat("- ", 511) + "a", expression_limit + " (at 1022..1023)");
    check(nested("[", "a", "]", 510), "ok");
    check(nested("[", "a", "]", 511), expression_limit);
    // One counter: statements use up the budget of expressions inside them.
    check(nested("{", nested("(", "a", ")", 500), "}", 10), "ok");
    check(nested("{", nested("(", "a", ")", 501), "}", 10), expression_limit);
}

// Inputs that recurse without bound in a naive recursive descent parser end
// in the nesting error, not in a stack overflow; run on the gtest thread's
// own stack, like the parser's callers in tests.
TEST(ParserExprTest, RunawayRecursionIsRefused) {
    const std::string expression_limit = "maximum expression nesting depth exceeded";
    const std::size_t n = 100000;
    const std::vector<std::string> sources = {
        repeat("a=", n) + "a",
        repeat("a?b:", n) + "c",
        repeat("a?", n) + "b",
        repeat("a**", n) + "a",
        repeat("new ", n) + "X",
        repeat("(", n),
        repeat("[", n),
        repeat("-", n) + "a",
        repeat("!", n),
        repeat("++", n) + "a",
        repeat("typeof ", n) + "a",
        repeat("f(", n),
        repeat("a[", n),
        repeat("`${", n),
        repeat("[...", n),
        repeat("({a:", n),
        repeat("new new X(", n),
        repeat("x=>", n) + "x",
        repeat("async x=>", n) + "x",
        repeat("()=>", n) + "x",
        "function* g() {" + repeat("yield ", n) + "}",
        "async function f() {" + repeat("await ", n) + "}",
        "x = " + repeat("class extends ", n) + "X",
        "let " + repeat("[", n),
        repeat("(a = ", n),
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(0, 16));
        const std::string outcome = parse_result(source);
        EXPECT_EQ(outcome.substr(0, expression_limit.size()), expression_limit);
    }
}

// Parameter defaults that are arrows, whose defaults are arrows, and so on:
// a cycle through the parameter list that no operator counts. At any depth
// it ends in the nesting error, on the stack the engine runs on, after one
// pass over the input (the arrow-head scan settles every parenthesis once).
TEST(ParserExprTest, ArrowParameterDefaultCyclesAreBounded) {
    const std::string expression_limit = "maximum expression nesting depth exceeded";
    const std::size_t n = 100000;
    // Variants need not be as long to pass the limit many times over.
    const std::size_t m = 10000;
    const std::vector<std::string> sources = {
        repeat("(a = ", n) + "1" + repeat(") => 0", n) + ";",
        repeat("async (a = ", n) + "1" + repeat(") => 0", n) + ";",
        "function f(a = " + repeat("(b = ", n) + "1" + repeat(") => 0", n) + ") {}",
        repeat("([a = ", m) + "1" + repeat("]) => 0", m),
        repeat("({a = ", m) + "1" + repeat("}) => 0", m),
        repeat("(a = async b => ", m) + "1" + repeat(") => 0", m),
        repeat("({m(a = ", m) + "1" + repeat(") {}})", m),
        repeat("(class { m(a = ", m) + "1" + repeat(") {} })", m),
        repeat("(a = ", m) + "1" + repeat(") => 0", m - 1),  // one `=>` short
    };
    for (const std::string& source : sources) {
        SCOPED_TRACE(source.substr(0, 24));
        std::string outcome;
        ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] { outcome = parse_result(source); }));
        EXPECT_EQ(outcome.substr(0, expression_limit.size()), expression_limit);
    }
    // Within the limit the same forms parse.
    for (const std::string& source : {repeat("(a = ", 100) + "1" + repeat(") => 0", 100),
                                      repeat("async (a = ", 100) + "1" + repeat(") => 0", 100)}) {
        SCOPED_TRACE(source.substr(0, 24));
        EXPECT_EQ(parse_result(source), "ok");
    }
}

// Chains that nest the tree but not the parser: long, and they parse.
TEST(ParserExprTest, LongFlatChainsParse) {
    const std::size_t n = 100000;
    for (const std::string& source : {repeat("a.b", 1) + repeat(".b", n), "a" + repeat("+a", n),
                                      "f" + repeat("()", n), "a" + repeat("[0]", n), "a" + repeat(",a", n),
                                      "a" + repeat("?.b", n), "t" + repeat("`x`", n)}) {
        SCOPED_TRACE(source.substr(0, 16));
        EXPECT_EQ(parse_result(source), "ok");
    }
}

TEST(ParserExprTest, EarlyErrorWalksOnLongChains) {
    // A left chain as deep as the script is long: the walks keep their own
    // work list.
    const JsExpected<Program> program = parse_program("a" + repeat(".b", 200000) + ".c(super(1))");
    ASSERT_TRUE(program);
    const Expr& chain = *program->body[0].as<StmtExpression>()->expr;
    EXPECT_EQ(find_super_call(chain, false), std::optional<std::string_view>("a 'super' call"));
    EXPECT_EQ(find_yield_or_await_expr(chain), std::nullopt);
    EXPECT_EQ(find_forbidden_in_class_expr(chain, true), std::optional<std::string>("a 'super' call"));
}

}  // namespace
}  // namespace js
