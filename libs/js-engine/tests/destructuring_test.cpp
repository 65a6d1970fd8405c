// Binding and assignment patterns through scripts, with the iterables of
// script_fixtures.hpp. Globals: `src` is {a: 1, b: 2, c: 3},
// `nulls` is {a: null}.

#include "interpreter/destructuring.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_fixtures.hpp"
#include "js/parser.hpp"

namespace js {
namespace {

struct Case {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

class Destructuring : public testing::FixtureRun, public ::testing::WithParamInterface<Case> {
public:
    Destructuring() {
        JsValue src = new_object();
        put(src, "a", JsValue::number(1));
        put(src, "b", JsValue::number(2));
        put(src, "c", JsValue::number(3));
        put(global(), "src", src);
        JsValue nulls = new_object();
        put(nulls, "a", JsValue::null());
        put(global(), "nulls", nulls);
        interp.object_baseline = interp.objects.size();
    }
};

TEST_P(Destructuring, Run) {
    const Case& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

constexpr const char* k_nullish = "Uncaught TypeError: cannot destructure 'null' or 'undefined'";

const Case k_array_binding_cases[] = {
    {"const [a, , b] = [1, 2, 3]; [a, b]", "[ 1, 3 ]"},
    {"const [x] = three; x", "1", {"return"}},
    {"const [] = three", "undefined", {"return"}},
    {"const [a, b, c] = three; c", "3", {"return"}},
    // The fourth step finds the iterator done: nothing to close.
    {"const [a, b, c, d] = three; d", "undefined"},
    {"const [...r] = three; r", "[ 1, 2, 3 ]"},
    {"const [a, ...r] = three; r", "[ 2, 3 ]"},
    {"const [a, ...r] = []; [a, r]", "[ undefined, [] ]"},
    {"const [a = 1, b = 2] = [undefined, null]; [a, b]", "[ 1, null ]"},
    {"const [a, [b, c]] = [1, [2, 3]]; a + b + c", "6"},
    {"var [v, w] = three; v + w", "3", {"return"}},
    {"const [y] = 5", "Uncaught TypeError: number is not iterable"},
    {"const [y] = null", "Uncaught TypeError: object is not iterable"},
    // An error of the iterator itself leaves it open; any other error
    // closes it, and the element's error stands over the closing's.
    {"const [x] = throwingNext", "Uncaught TypeError: next failed", {"next"}},
    {"const [[y]] = three", "Uncaught TypeError: number is not iterable", {"return"}},
    {"const [a, b = boom] = [1]", "Uncaught TypeError: boom"},
    {"const [[y]] = throwingReturn", "Uncaught TypeError: number is not iterable", {"return"}},
    {"const [[y]] = badReturn", "Uncaught TypeError: number is not iterable", {"return"}},
    {"const [x] = throwingReturn", "Uncaught TypeError: return failed", {"return"}},
    {"const [x] = badReturn", "Uncaught TypeError: iterator return result is not an object", {"return"}},
    {"const [x] = noReturn; x", "1"},
    {"const [[y]] = fatalReturn", "Fatal: return fatal", {"return"}},
    {"const [[y]] = fatalGetter", "Fatal: getter fatal"},
    // A Fatal error of an element is passed on without calling "return".
    {"const [{a: y = fatal}] = three", "Fatal: test abort"},
    {"const [x = fatal] = three", "undefined", {"return"}},
};
INSTANTIATE_TEST_SUITE_P(ArrayBinding, Destructuring, ::testing::ValuesIn(k_array_binding_cases));

const Case k_object_binding_cases[] = {
    {"const {x} = null", k_nullish},
    {"let {x} = undefined", k_nullish},
    {"const {a, ...r} = src; r", "{ b: 2, c: 3 }"},
    {"const {...r} = src; r", "{ a: 1, b: 2, c: 3 }"},
    {"const {length} = 'abc'; length", "3"},
    {"const {...r} = 'abc'; r", "{}"},
    {"const {...r} = 5; r", "{}"},
    {"const {} = 1", "undefined"},
    {"const {a = 1} = nulls; a", "null"},
    {"const {zz = 1} = src; zz", "1"},
    {"const {a: first, c: third} = src; [first, third]", "[ 1, 3 ]"},
    {"const {q: {a: deep} = src} = nulls; deep", "1"},
    {"const {['a' + 'b']: k = 5} = src; k", "5"},
    {"const {0: zero, 1.5: half} = ['x']; [zero, half]", "[ 'x', undefined ]"},
    {"const {a: {x}} = nulls", k_nullish},
    {"const {0: f, ...r} = [7, 8]; r", "{ 1: 8 }"},
    // The key runs before the value is read; the read runs getters.
    {"const {[(tick, 'a')]: got} = src; got", "1", {"tick"}},
    {"var {a: va, b: vb} = src; va + vb", "3"},
    {"try { throw three } catch ([a, b]) { a + b }", "3", {"return"}},
    {"try { throw null } catch ({x}) { 'caught' }", k_nullish},
    {"let e = 'outer'; try { throw src } catch ({a: e}) { let f = e; f }", "1"},
};
INSTANTIATE_TEST_SUITE_P(ObjectBinding, Destructuring, ::testing::ValuesIn(k_object_binding_cases));

const Case k_assignment_cases[] = {
    {"var a, b; [a, b] = three; a + b", "3", {"return"}},
    {"var arr = [1, 2]; var a, b; ([a, b] = arr) === arr", "true"},
    {"var a, r; [a, ...r] = three; r", "[ 2, 3 ]"},
    {"var a; [, a] = three; a", "2", {"return"}},
    {"var a, b; [[a], b] = [[1], 2]; a + b", "3"},
    {"var a = 9; [a = 5] = [undefined]; a", "5"},
    {"var a = 9; [a = boom] = [0]; a", "0"},
    {"var o = []; [o[0], o[1]] = three; o", "[ 1, 2 ]", {"return"}},
    // The target's reference is made before the iterator is stepped.
    {"var o = [0]; [(tick, o)[0]] = three; o", "[ 1 ]", {"tick", "return"}},
    {"var a; [null.p] = three", "Uncaught TypeError: Cannot set properties of null (setting 'p')", {"return"}},
    {"var x; ({a: x = 5} = nulls); x", "null"},
    {"var x; ({zz: x = 5} = src); x", "5"},
    {"var a, r; ({a, ...r} = src); r", "{ b: 2, c: 3 }"},
    {"var o = []; ({a: o[0], ...o[1]} = src); o", "[ 1, { b: 2, c: 3 } ]"},
    {"var x; ({x} = null)", k_nullish},
    {"var y; [y] = 5", "Uncaught TypeError: number is not iterable"},
    {"const c = 0; [c] = three", "Uncaught TypeError: Assignment to constant variable 'c'", {"return"}},
    {"var a, b; ({a, b: [b]} = src)", "Uncaught TypeError: number is not iterable"},
};
INSTANTIATE_TEST_SUITE_P(Assignment, Destructuring, ::testing::ValuesIn(k_assignment_cases));

const Case k_naming_cases[] = {
    {"const {f = function () {}} = src; f.name", "f"},
    {"const [g = () => 0] = []; g.name", "g"},
    {"const [g = function named() {}] = []; g.name", "named"},
    {"var h; [h = function () {}] = []; h.name", "h"},
    {"var h; ({zz: h = () => 0} = src); h.name", "h"},
    {"var o = []; [o[0] = function () {}] = []; o[0].name", ""},
    // Parameters destructure like let.
    {"function f([a, b], {c = 3}) { return a + b + c } f([1, 2], src)", "6"},
    {"function f([a]) { return a } f(three)", "1", {"return"}},
};
INSTANTIATE_TEST_SUITE_P(Naming, Destructuring, ::testing::ValuesIn(k_naming_cases));

TEST(DestructuringInTheRealm, Scripts) {
    const testing::ScriptCase cases[] = {
        {"const {a, ...r} = {a: 1, b: 2, c: 3}; Object.keys(r).join()", "b,c"},
        {"const {x} = null", "Uncaught TypeError: cannot destructure 'null' or 'undefined'"},
        {"const [y] = 5", "Uncaught TypeError: number is not iterable"},
        {"var log = []; var it = {i: 0, next() { return {value: ++this.i, done: false} },"
         " return() { log.push('return'); return {} }, [Symbol.iterator]() { return this }};"
         " try { const [a, {b}] = it; } catch (e) { log.push(e.message) } log.join()",
         "return"},
        {"var log = []; var it = {next() { return {value: undefined, done: false} },"
         " return() { log.push('return'); return {} }, [Symbol.iterator]() { return this }};"
         " try { const [a = (() => { throw new Error('default') })()] = it; } catch (e) { log.push(e.message) }"
         " log.join()",
         "return,default"},
        {"const {a = 1} = {a: null}; a", "null"},
        {"const {f = function () {}} = {}; f.name", "f"},
        {"const {...r} = {[Symbol.iterator]: 1, a: 2}; Object.keys(r).join() + Object.getOwnPropertySymbols(r).length",
         "a0"},
        {"const {[Symbol()]: s} = {}", "Uncaught TypeError: Cannot convert a Symbol value to a string"},
        {"var x; ({a: x = 5} = {a: undefined}); x", "5"},
    };
    testing::check_script_cases(cases);
}

TEST(BoundNames, DepthFirstInSourceOrder) {
    struct Row {
        const char* declaration;
        std::vector<std::string_view> names;
    };
    const Row rows[] = {
        {"let [a, {b, c: [d]}, ...e] = 0", {"a", "b", "d", "e"}},
        {"let {x: y = 1, ...z} = 0", {"y", "z"}},
        {"var [p, , p] = 0", {"p", "p"}},
        {"let q = 0", {"q"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.declaration);
        JsExpected<Program> program = parse_program(row.declaration);
        ASSERT_TRUE(program.has_value());
        const auto& declaration = *program->body[0].as<StmtVariableDeclaration>();
        EXPECT_EQ(bound_names(*declaration.declarations[0].target), row.names);
    }
}

}  // namespace
}  // namespace js
