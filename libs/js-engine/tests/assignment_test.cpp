// Plain, compound and logical assignment through scripts. Globals: `obj`
// is {a: 1}; `setter` has an accessor `s` whose getter (answering 42) and
// setter log.

#include "interpreter/assignment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "function_kinds.hpp"
#include "script_fixtures.hpp"

namespace js {
namespace {

struct AssignmentCase {
    const char* source;
    const char* expected;
    std::vector<std::string> console = {};
};

void PrintTo(const AssignmentCase& c, std::ostream* os) { *os << c.source; }

class Assignment : public testing::FixtureRun, public ::testing::WithParamInterface<AssignmentCase> {
public:
    Assignment() {
        JsValue obj = new_object();
        put(obj, "a", JsValue::number(1));
        put(global(), "obj", obj);
        JsValue setter = new_object();
        define(setter, "s",
               Property::accessor(native(testing::natives::return_42, "get s"),
                                  native(testing::natives::return_first, "set s"), true, true));
        put(global(), "setter", setter);
        interp.object_baseline = interp.objects.size();
    }
};

TEST_P(Assignment, Evaluate) {
    const AssignmentCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

const AssignmentCase k_plain_cases[] = {
    {"var x; x = 5", "5"},
    {"var x, y; x = y = 'v'; [x, y]", "[ 'v', 'v' ]"},
    {"undeclared = 1; undeclared", "1"},
    {"'use strict'; undeclared = 1", "Uncaught ReferenceError: undeclared is not defined"},
    // The value runs before the constant refuses it.
    {"const c = 1; c = (tick, 2)", "Uncaught TypeError: Assignment to constant variable 'c'", {"tick"}},
    {"x = 1; let x", "Uncaught ReferenceError: Cannot access 'x' before initialization"},
    {"obj.b = 2; ['b' in obj, obj['b'] = 3]", "[ true, 3 ]"},
    {"var a = []; a[2] = 'z'; a", "[ <2 empty items>, 'z' ]"},
    {"null.p = (tick, 1)", "Uncaught TypeError: Cannot set properties of null (setting 'p')", {"tick"}},
    {"setter.s = 7", "7", {"return_first this={ s: [Getter/Setter] } 7"}},
    // In a function body, by the object's form: a local, `this`, a
    // constant and any other expression, then the value, then the write.
    {"(function () { var o = {}; return [o.x = (tick, 5), o.x] })()", "[ 5, 5 ]", {"tick"}},
    {"var o = {m: function () { this.y = 3; return this.y }}; o.m()", "3"},
    {"(function () { return 'k'.length = 2 })()", "2"},
    {"(function () { return (tick, setter).s = 7 })()", "7", {"tick", "return_first this={ s: [Getter/Setter] } 7"}},
};
INSTANTIATE_TEST_SUITE_P(Plain, Assignment, ::testing::ValuesIn(k_plain_cases));

const AssignmentCase k_compound_cases[] = {
    {"let n = 5n; n -= 2n; n", "3n"},
    {"let n = 3n; n **= 2n", "9n"},
    {"let s = 'a'; s += 1; s", "a1"},
    {"var x = 6; x %= 4", "2"},
    {"var x = 1; x <<= 31", "-2147483648"},
    {"var x = -1; x >>>= 0", "4294967295"},
    {"var x = 5; [x &= 3, x |= 4, x ^= 1]", "[ 1, 5, 4 ]"},
    {"var x = 2; x **= 10", "1024"},
    {"var x = 1n; x += 1", "Uncaught TypeError: Cannot mix BigInt and other types, use explicit conversions"},
    {"obj.a += 1", "2"},
    // Base, key, read, value, write: the key and the value run once each.
    {"var o = [0]; o[(tick, 0)] += (tick, 1); o", "[ 1 ]", {"tick", "tick"}},
    {"setter.s += 1", "43",
     {"return_42 this={ s: [Getter/Setter] }", "return_first this={ s: [Getter/Setter] } 43"}},
    {"undeclared += 1", "Uncaught ReferenceError: undeclared is not defined"},
};
INSTANTIATE_TEST_SUITE_P(Compound, Assignment, ::testing::ValuesIn(k_compound_cases));

const AssignmentCase k_logical_cases[] = {
    {"var x = 0, c = 0; x &&= (c = 1); x + ',' + c", "0,0"},
    {"var x = false; x ??= tick", "false"},
    {"var x = NaN; x ||= 1; x", "1"},
    {"var x = null; x ??= 5; x", "5"},
    {"var x = 2; x &&= 3; x", "3"},
    {"var x = 'k'; x ||= tick", "k"},
    // A short circuit writes nothing, so a constant does not refuse.
    {"const k = 0; k &&= 1", "0"},
    {"const k = 1; k &&= 2", "Uncaught TypeError: Assignment to constant variable 'k'"},
    {"setter.s ??= 1", "42", {"return_42 this={ s: [Getter/Setter] }"}},
    {"setter.s &&= 1", "1",
     {"return_42 this={ s: [Getter/Setter] }", "return_first this={ s: [Getter/Setter] } 1"}},
};
INSTANTIATE_TEST_SUITE_P(Logical, Assignment, ::testing::ValuesIn(k_logical_cases));

const AssignmentCase k_function_cases[] = {
    // Only `name = anonymous function` names it: not a parenthesised name,
    // not a logical assignment.
    {"var a; a = function () {}; a.name", "a"},
    {"var a; a = () => 0; a.name", "a"},
    {"var a; (a) = function () {}; a.name", ""},
    {"var a; a ||= function () {}; a.name", ""},
    {"var a; a = function own() {}; a.name", "own"},
    {"var o = [0]; o[0] = function () {}; o[0].name", ""},
    {"(function () { var o = {}; o.f = function () {}; return o.f.name })()", ""},
    {"var c = 0; function f() { c++ } var x = 0; x &&= f(); c", "0"},
    {"var c = 0; function f() { c++; return 2 } var x = 1; x &&= f(); x + c", "3"},
    {"var o = [0]; function k() { tick; return 0 } function g() { tick; return 5 } o[k()] += g(); o",
     "[ 5 ]", {"tick", "tick"}},
};
INSTANTIATE_TEST_SUITE_P(Functions, Assignment, ::testing::ValuesIn(k_function_cases));

TEST(AssignmentInTheRealm, Scripts) {
    const testing::ScriptCase cases[] = {
        {"var x = 0, c = 0; x &&= (c = 1); x + ',' + c", "0,0"},
        {"var s = Symbol(), a = []; a[s] = 1; a[s] += 1; a[s]", "2"},
        {"var f; f = function () {}; var g; (g) = function () {}; [f.name, g.name].join()", "f,"},
        {"var a; a = class {}; var b; b = class { static name = 'k' }; [a.name, b.name].join()", "a,k"},
        {"var n = 0; var o = {get x() { n++; return 1 }, set x(v) { n += 10 }}; o.x += 1; n", "11"},
        {"var log = []; function k() { log.push('k'); return 'p' } function g() { log.push('g'); return 1 }"
         " var o = {get p() { log.push('get'); return 0 }, set p(v) { log.push('set ' + v) }}; o[k()] += g();"
         " log.join()",
         "k,get,g,set 1"},
        {"'use strict'; var o = Object.freeze({}); o.x = 1",
         "Uncaught TypeError: Cannot add property x, object is not extensible"},
        {"(function () { 'use strict'; var o = Object.freeze({a: 1}); o.a = 2 })()",
         "Uncaught TypeError: Cannot assign to read-only property 'a'"},
        // Through `super`, the write starts at the home object's prototype
        // and lands on `this`.
        {"class C { m() { super.x = 1; return this.x + ',' + ('x' in C.prototype) } } new C().m()", "1,false"},
        {"class C { static m() { super.x = 1; return C.x } } C.m()", "1"},
        {"function f() { super.x = 1 } f()", "Uncaught SyntaxError: 'super' keyword unexpected here"},
    };
    testing::check_script_cases(cases);
}

// super.x = v, super[k] = v, the compound, logical and update forms and
// super targets of a destructuring assignment, in every kind of method:
// reads go to the home object's prototype with `this` as the receiver,
// writes run its setters with `this` or define the property on `this`,
// and in strict code a refused write throws.
TEST(AssignmentInTheRealm, SuperTargetsInEveryKindOfMethod) {
    const testing::KindsCase cases[] = {
        {"class B { set v(x) { console.log('set v', String(x), String(this === t)); } get n() { return "
         "this._n; } set n(x) { this._n = x; } } class C extends B { $Mm(k) { super.v = $S 3; super[k] = "
         "$S 4; this._n = 1; super.n += $S 1; super.w = 5; return this._n + ' ' + this.w + ' ' + this.k2 "
         "+ ' ' + Object.keys(this).join() + ' ' + Object.keys(B.prototype).length; } } var t = new C(); "
         "drive(() => t.m('k2'));",
         {"set v 3 true", "done 2 5 4 k2,_n,w 0"}},
        {"class B {} class C extends B { $Mm() { super.c = $S 1; super.c++; ++super.c; super.c ||= 9; "
         "super.d ??= 'd'; super.c &&= super.c * 2; [super.e, super['f']] = [$S 'e', 'f']; return "
         "[this.c, this.d, this.e, this.f, 'c' in B.prototype].join(); } } drive(() => new C().m());",
         {"done 9,d,e,f,false"}},
        {"class B {} Object.defineProperty(B.prototype, 'r', {value: 1, writable: false}); class C "
         "extends B { $Mm() { super.r = $S 2; return 'no'; } } drive(() => new C().m());",
         {"threw TypeError"}},
        {"class B {} class C extends B { $Mm() { Object.freeze(this); super.z = $S 1; return 'no'; } } "
         "drive(() => new C().m());",
         {"threw TypeError"}},
        {"class B { get g() { return 1; } } class C extends B { $Mm() { super.g = $S 2; return 'no'; } } "
         "drive(() => new C().m());",
         {"threw TypeError"}},
        {"class B { set v(x) { console.log('set v', String(x)); } } class C extends B { f = (super.v = "
         "7); $Mm() { return $S this.f; } } drive(() => new C().m());",
         {"set v 7", "done 7"}},
    };
    testing::check_in_every_kind(cases);
}

}  // namespace
}  // namespace js
