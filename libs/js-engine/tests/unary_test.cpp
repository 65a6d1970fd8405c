// The unary operators, delete and the update operators through scripts.
// Globals: `obj` is {a: 1}, `fixed` holds a non-configurable `a`.

#include "interpreter/unary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_fixtures.hpp"

namespace js {
namespace {

// One script with the text it must produce. A row that omits `console` demands that the script
// logs nothing, because the whole vector is compared.
struct UnaryCase {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
};

// googletest finds this overload through the argument's namespace and prints the script in failure
// messages and parameter listings, instead of the raw bytes of the struct.
void PrintTo(const UnaryCase& c, std::ostream* os) { *os << c.source; }

// Inside namespace js, plain `testing` means the engine's own helpers, so googletest's namespace
// needs its leading `::`. Dropping it would look up WithParamInterface in the wrong place.
class Unary : public testing::FixtureRun, public ::testing::WithParamInterface<UnaryCase> {
public:
    // googletest builds a new fixture for each row, so a script that removes `obj.a` or increments
    // it leaves nothing behind for the next row.
    Unary() {
        JsValue obj = new_object();
        put(obj, "a", JsValue::number(1));
        put(global(), "obj", obj);
        JsValue fixed = new_object();
        // The `delete fixed.a` rows rest on this property refusing deletion: sloppy code then gets
        // false, and strict code gets a TypeError.
        define(fixed, "a", Property::data(JsValue::number(1), false, true, false));
        put(global(), "fixed", fixed);
        // Taken after both globals exist, so that the recorded count includes the objects made
        // here.
        interp.object_baseline = interp.objects.size();
    }
};

// `outcome.text` holds either the printed final value, such as `[ true, 1 ]`, or the `Uncaught
// ...` message, so successes and errors share one comparison.
TEST_P(Unary, Evaluate) {
    const UnaryCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    // Checked for silent rows too. That is how `delete tick` proves that its operand was not read:
    // a read would have logged `tick`.
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

// An unresolvable name answers `undefined` instead of throwing. Under `with`, the object's
// properties are searched first: the array gives a number for `length`, while `zz` is found
// nowhere.
const UnaryCase k_typeof_cases[] = {
    {"typeof undeclared", "undefined"},
    {"typeof null", "object"},
    {"typeof 1n", "bigint"},
    {"typeof 'x'", "string"},
    {"typeof []", "object"},
    {"typeof obj", "object"},
    {"typeof undefined", "undefined"},
    // A found name is read: its getter runs, and a binding in its temporal
    // dead zone fails.
    {"typeof tick", "number", {"tick"}},
    {"typeof x; let x", "Uncaught ReferenceError: Cannot access 'x' before initialization"},
    {"{ typeof y; let y }", "Uncaught ReferenceError: Cannot access 'y' before initialization"},
    {"typeof (undeclared)", "undefined"},
    {"with (obj) typeof a", "number"},
    {"with (obj) typeof zz", "undefined"},
    {"with ([1]) typeof length", "number"},
};
INSTANTIATE_TEST_SUITE_P(Typeof, Unary, ::testing::ValuesIn(k_typeof_cases));

// `~` on a number works on its 32-bit form: 2147483648 wraps to -2147483648, whose complement is
// 2147483647, and NaN and 0.5 both become 0 and give -1. On a BigInt it is -n - 1, so 5n gives
// -6n. Dividing 1 by the result exposes the sign of a zero, which a BigInt does not have.
const UnaryCase k_numeric_cases[] = {
    {"~-1n", "0n"},
    {"~5n", "-6n"},
    {"~2147483648", "2147483647"},
    {"~NaN", "-1"},
    {"~0.5", "-1"},
    {"~-0", "-1"},
    {"-1n", "-1n"},
    {"-(0n)", "0n"},
    {"1 / -0", "-Infinity"},
    {"1 / -(-0)", "Infinity"},
    {"-'3'", "-3"},
    {"+'  12  '", "12"},
    {"+true", "1"},
    {"+undefined", "NaN"},
    {"+1n", "Uncaught TypeError: Cannot convert a BigInt value to a number"},
    {"!0n", "true"},
    {"!NaN", "true"},
    {"!''", "true"},
    {"![]", "false"},
    {"!1n", "false"},
    {"void tick", "undefined", {"tick"}},
};
INSTANTIATE_TEST_SUITE_P(Numeric, Unary, ::testing::ValuesIn(k_numeric_cases));

// On a null or undefined base the key expression still runs before the TypeError, which is why
// `delete undefined[tick]` logs. In `delete o?.x.y` with an empty `o`, the chain is not cut, since
// `o` exists; `o.x` is then undefined and the delete throws.
const UnaryCase k_delete_cases[] = {
    // Answers true and removes nothing outside `with`.
    {"x = 1; [delete x, x]", "[ true, 1 ]"},
    {"var y = 2; [delete y, y]", "[ true, 2 ]"},
    {"delete undeclared", "true"},
    // Nothing but an identifier or member is evaluated.
    {"delete tick", "true"},
    {"delete (tick, 1)", "true"},
    {"delete 1", "true"},
    {"delete obj.a; 'a' in obj", "false"},
    {"delete obj['a']", "true"},
    {"delete obj.missing", "true"},
    {"delete fixed.a", "false"},
    {"'use strict'; delete fixed.a", "Uncaught TypeError: Cannot delete property in strict mode"},
    {"'use strict'; delete obj.a", "true"},
    {"var a = [1, 2]; delete a[0]; [0 in a, 1 in a]", "[ false, true ]"},
    {"delete [1].length", "false"},
    {"delete 'abc'.length", "true"},
    {"delete null.p", "Uncaught TypeError: Cannot delete property of null"},
    {"delete undefined[tick]", "Uncaught TypeError: Cannot delete property of undefined", {"tick"}},
    {"with (obj) { delete a } 'a' in obj", "false"},
    {"with (obj) delete zz", "true"},
    {"with ([1]) delete length", "false"},
    // A chain cut short names no property: it deletes nothing and answers
    // true, and nothing after the cut runs.
    {"var o = {}; delete o?.x?.y", "true"},
    {"var n = null; [delete n?.x, delete n?.x.y, delete n?.[tick], delete n?.x[tick]]", "[ true, true, true, true ]"},
    {"var o = {a: {b: 1}}; [delete o?.a?.b, 'b' in o.a]", "[ true, false ]"},
    {"var o = {f() { return obj; }}; [delete o?.f().a, 'a' in obj]", "[ true, false ]"},
    {"var o = {}; delete o?.x.y", "Uncaught TypeError: Cannot delete property of undefined"},
    // A parenthesised chain ends at its parentheses.
    {"var n = null; delete (n?.x).y", "Uncaught TypeError: Cannot delete property of undefined"},
    {"var n = null; delete (n?.x)", "true"},
};
INSTANTIATE_TEST_SUITE_P(Delete, Unary, ::testing::ValuesIn(k_delete_cases));

// A postfix update yields the old value after conversion, so `'5'` gives the number 5 and leaves
// 6. Updating an undeclared name fails on the read, before anything is stored. The name of a
// function expression ignores the write in sloppy code, so `h` stays a function.
const UnaryCase k_update_cases[] = {
    {"let s = '5'; [s++, s]", "[ 5, 6 ]"},
    {"let b = 1n; [++b, b--, b]", "[ 2n, 2n, 1n ]"},
    {"let u; u++", "NaN"},
    {"let v = 1; [v--, --v, v]", "[ 1, -1, -1 ]"},
    {"var a = [1]; a[0]++; a", "[ 2 ]"},
    {"obj.a++; ++obj['a']", "3"},
    {"var n = null; n++", "0"},
    {"const c = 1; c++", "Uncaught TypeError: Assignment to constant variable 'c'"},
    {"undeclared++", "Uncaught ReferenceError: undeclared is not defined"},
    {"let t = Infinity; --t", "Infinity"},
    {"(function () { x++; let x = 1 })()", "Uncaught ReferenceError: Cannot access 'x' before initialization"},
    {"var o = {k: 1}; with (o) { k++ } o.k", "2"},
    {"var f = function h() { h++; return typeof h }; f()", "function"},
    {"null.x++", "Uncaught TypeError: Cannot read properties of null (reading 'x')"},
};
INSTANTIATE_TEST_SUITE_P(Update, Unary, ::testing::ValuesIn(k_update_cases));

// `delete f()` does not make the call, or `tick` would be logged. In `g()[0]++` the call runs once
// although the element is both read and written, so `n` ends at 1.
const UnaryCase k_function_cases[] = {
    {"typeof function () {}", "function"},
    {"function f() { tick } delete f()", "true"},
    {"function f() {} [delete f.name, 'name' in f]", "[ true, false ]"},
    {"function s() { 'use strict'; return delete fixed.a } s()",
     "Uncaught TypeError: Cannot delete property in strict mode"},
    {"function f() { return typeof inner; var inner = 1 } f()", "undefined"},
    {"function f() { var local = 1; return delete local } f()", "true"},
    {"var n = 0; function g() { n++; return [1] } g()[0]++; n", "1"},
};
INSTANTIATE_TEST_SUITE_P(Functions, Unary, ::testing::ValuesIn(k_function_cases));

// These scripts need globals such as Symbol, Proxy and Object, so they go through
// check_script_cases instead of the fixture. The BigInt row starts at 2^53 + 1, which a double
// cannot hold, so a detour through a number would show. In the accessor row the getter adds 1 and
// the setter 10: a second read would give 12.
TEST(UnaryInTheRealm, Scripts) {
    const testing::ScriptCase cases[] = {
        {"x = 1; [delete x, x].join()", "true,1"},
        {"let s = '5'; [s++, s].join()", "5,6"},
        {"typeof Symbol.iterator", "symbol"},
        {"typeof new Proxy(function () {}, {})", "function"},
        {"[delete Object.freeze({a: 1}).a, typeof Object.freeze({a: 1}).a].join()", "false,number"},
        {"'use strict'; delete Object.freeze({a: 1}).a", "Uncaught TypeError: Cannot delete property in strict mode"},
        {"with ({a: 1}) { delete a }", "true"},
        {"var o = {p: 1, [Symbol.unscopables]: {p: true}}; with (o) { typeof p }", "undefined"},
        {"var p = new Proxy({x: 1}, {deleteProperty: () => false}); delete p.x", "false"},
        {"var s = Symbol(), a = []; a[s] = 1; [delete a[s], s in a].join()", "true,false"},
        {"var b = 9007199254740993n; [++b, b--, b].join()", "9007199254740994,9007199254740994,9007199254740993"},
        // A global accessor is read once and written once by an update.
        {"var calls = 0; Object.defineProperty(globalThis, 'g', {get() { calls++; return 1 }, set(v) { calls += 10 }}); g++; calls",
         "11"},
        {"var w = 1; (function () { w++ })(); [w, globalThis.w].join()", "2,2"},
        {"'use strict'; var f = function h() { h++ }; f()", "Uncaught TypeError: Assignment to constant variable 'h'"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
