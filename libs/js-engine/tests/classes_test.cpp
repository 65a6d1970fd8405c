// Classes: constructors and heritage, methods, accessors, fields and static
// blocks in member order, private elements and their identities, super
// calls and super property access, and the derived-class result rules.

#include "interpreter/classes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core_test_support.hpp"
#include "engine_test_driver.hpp"
#include "function_kinds.hpp"
#include "runtime/private_names.hpp"

namespace js {
namespace {

using testing::CoreRun;
using testing::CoreCase;

// The driver's natives plus `sym`, a symbol with the description "sym".
class ClassRun : public CoreRun {
public:
    ClassRun() {
        put(global(), "sym", JsValue::symbol(interp.new_symbol(JsString("sym"))));
        interp.intrinsics.array_constructor = native(array_stand_in, "Array", 1).as_function();
        std::get<FunctionRecord::Builtin>(interp.functions[*interp.intrinsics.array_constructor].payload)
            .can_construct = true;
        put(global(), "Array", JsValue::function(*interp.intrinsics.array_constructor));
        define(JsValue::function(*interp.intrinsics.array_constructor), "prototype",
               Property::data(JsValue::object(*interp.intrinsics.array_prototype), false, false, false));
        interp.object_baseline = interp.objects.size();
    }

    static JsResult array_stand_in(Interpreter&, JsValue, std::span<const JsValue>) {
        return Interpreter::internal_error("construct builds arrays itself");
    }
};

class ClassScripts : public ClassRun, public ::testing::WithParamInterface<CoreCase> {};

TEST_P(ClassScripts, Run) {
    const CoreCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

const CoreCase k_definition_cases[] = {
    {"class C { m(){ return 'm'; } } new C().m()", "m"},
    {"class C { static s(){ return 's'; } } C.s()", "s"},
    {"class C { 'constructor'(){ return ['explicit']; } } new C()", "[ 'explicit' ]"},
    {"class C { get x(){ return 'gx'; } } new C().x", "gx"},
    {"class C { static get x(){ return 'static gx'; } } C.x", "static gx"},
    {"class C { x = 'field'; } new C().x", "field"},
    {"class C { x; } new C()", "C { x: undefined }"},
    {"class C { a = log('a'); static s = log('s'); b = log('b'); } new C(); new C()", "C { a: undefined, b: undefined }",
     {"s", "a", "b", "a", "b"}},
    {"class C { static { log(same(this, C)); } }", "undefined", {"true"}},
    {"class C { static a = log('a'); static { log('block'); } static b = log('b'); }", "undefined",
     {"a", "block", "b"}},
    // Members are defined in order: a static initialiser sees only what
    // came before it.
    {"class C { static x = C.m(); static m(){ return 1; } }",
     "Uncaught TypeError: m is not a function (got undefined)"},
    {"class C { static m(){ return 1; } static x = C.m(); } C.x", "1"},
    // Symbol keys, and a static "name" field.
    {"class C { [sym](){ return 'by symbol'; } } new C()[sym]()", "by symbol"},
    {"class C { [sym](){} } new C()[sym].name", "[sym]"},
    {"class C { static [sym] = 'static symbol field'; } C[sym]", "static symbol field"},
    {"class C { [sym] = 'symbol field'; } new C()[sym]", "symbol field"},
    {"class C { static get [sym](){ return 'symbol getter'; } } C[sym]", "symbol getter"},
    {"class C { static name = 'D'; } C.name", "D"},
    {"class C {} C.name", "C"},
    {"var K = class {}; K.name", "K"},
    {"class C { static length = 3; } C.length", "3"},
    {"class C { ['a' + 'b'](){ return 'computed'; } } new C().ab()", "computed"},
    // The class name is bound inside the class, immutably; outside, the
    // declaration's binding is uninitialised until the class runs.
    {"class C { static self(){ return C; } } same(C.self(), C)", "true"},
    {"C; class C {}", "Uncaught ReferenceError: Cannot access 'C' before initialization"},
    {"class C extends null {}", "Uncaught TypeError: class extends value is not a constructor"},
    {"class C extends 5 {}", "Uncaught TypeError: class extends value is not a constructor"},
    {"class C extends (() => 0) {} new C()", "C {}"},
    {"class A {} class B extends A {} [same(proto_of(B), A), same(proto_of(B.prototype), A.prototype)]",
     "[ true, true ]"},
    {"function B(){} B.prototype = 5; class A extends B {} proto_of(A.prototype)", "null"},
    // A class constructor can be called without new; `this` is then the
    // given value.
    {"class C { constructor(){ return [this]; } } C()", "[ undefined ]"},
};
INSTANTIATE_TEST_SUITE_P(Definitions, ClassScripts, ::testing::ValuesIn(k_definition_cases), testing::case_name);

// A field is defined as CreateDataPropertyOrThrow defines it: on an object
// that is not extensible (an initialiser may freeze `this`), or over a
// non-configurable property, its definition is a TypeError; a configurable
// property of any kind is replaced. Private fields are not properties.
TEST(ClassFieldsInTheRealm, AFieldThatCannotBeDefinedThrows) {
    const testing::ScriptCase cases[] = {
        {"class T { f = Object.freeze(this); g = 1 } new T()",
         "Uncaught TypeError: Cannot define property f, object is not extensible"},
        {"class T { g = 1; f = Object.preventExtensions(this) } new T()",
         "Uncaught TypeError: Cannot define property f, object is not extensible"},
        {"var s = Symbol('s'); class T { f = Object.seal(this); [s] = 1 } new T()",
         "Uncaught TypeError: Cannot define property f, object is not extensible"},
        {"class B { constructor() { Object.preventExtensions(this) } } class D extends B { x = 1 } new D()",
         "Uncaught TypeError: Cannot define property x, object is not extensible"},
        {"class B { constructor() { Object.defineProperty(this, 'x', {value: 1, writable: true}) } }"
         " class D extends B { x = 2 } new D()",
         "Uncaught TypeError: Cannot redefine property: x"},
        {"class S { static { Object.preventExtensions(this) } static y = 1 }",
         "Uncaught TypeError: Cannot define property y, object is not extensible"},
        {"var log = []; class T { a = log.push('a'); f = Object.freeze(this); b = log.push('b') }"
         " try { new T() } catch (e) { log.push(e.name) } log.join()",
         "a,TypeError"},
        {"class B { constructor() { Object.defineProperty(this, 'x', {value: 1, configurable: true}) } }"
         " class D extends B { x = 2 } var d = new D(); [d.x, Object.getOwnPropertyDescriptor(d, 'x').writable]",
         "[ 2, true ]"},
        {"class B { constructor() { Object.freeze(this) } } class D extends B { #p = 1; static p(o) { return o.#p } }"
         " D.p(new D())",
         "1"},
    };
    testing::check_script_cases(cases);
}

const CoreCase k_private_cases[] = {
    {"class C { #x = 1; static has(o){ return #x in o; } } class K { #x = 2; } [C.has(new C()), C.has(new K())]",
     "[ true, false ]"},
    {"class C { #x = 'px'; get(){ return this.#x; } } new C().get()", "px"},
    {"class C { #m(){ return 'pm'; } get #a(){ return 'pa'; } t(){ return [this.#m(), this.#a]; } } new C().t()",
     "[ 'pm', 'pa' ]"},
    {"class C { static #s = 'ps'; static get(){ return C.#s; } } C.get()", "ps"},
    {"class C { #x; static read(o){ return o.#x; } } C.read([])",
     "Uncaught TypeError: object has no private member #x"},
    // A method keeps its class's private names when called from outside.
    {"class C { #x = 'kept'; m(){ return this.#x; } } var o = new C(); bind(o.m, o)()", "kept"},
    // Returning an existing object from a base constructor lets a subclass
    // stamp it twice.
    {"class B { constructor(o){ return o; } } class D extends B { #x = 1; } var o = []; new D(o); new D(o)",
     "Uncaught TypeError: private field is already defined"},
    {"class B { constructor(o){ return o; } } class D extends B { #m(){} } var o = []; new D(o); new D(o)",
     "Uncaught TypeError: private method is already defined"},
    {"class C { #x = 1; static has(o){ return #x in o; } } C.has(5)",
     "Uncaught TypeError: the right-hand side of a private 'in' check must be an object"},
};
INSTANTIATE_TEST_SUITE_P(Private, ClassScripts, ::testing::ValuesIn(k_private_cases), testing::case_name);

const CoreCase k_derived_cases[] = {
    {"class A extends Array {} var a = new A(3); [a.length, same(proto_of(a), A.prototype)]", "[ 3, true ]"},
    {"class A extends Array { constructor(){ super(1, 2); } } var a = new A(); [a[1], same(proto_of(a), A.prototype)]",
     "[ 2, true ]"},
    {"class A extends Array { tag = 't'; } new A(1, 2).tag", "t"},
    {"class B {} class D extends B { constructor(){ return 5; } } new D()",
     "Uncaught ReferenceError: Must call super constructor in derived class before returning from derived constructor"},
    {"class B {} class D extends B { constructor(){ super(); return 5; } } same(proto_of(new D()), D.prototype)",
     "true"},
    {"class B {} class D extends B { constructor(){ return [1]; } } new D()", "[ 1 ]"},
    {"class B {} class D extends B { constructor(){ super(); super(); } } new D()",
     "Uncaught ReferenceError: Super constructor may only be called once per derived class"},
    {"class B {} class D extends B { constructor(){ super(); super(tick); } } new D()",
     "Uncaught ReferenceError: Super constructor may only be called once per derived class", {"tick"}},
    // `this` before super() is the pre-made object; after it, the parent's.
    {"class B { constructor(){ return [1]; } } class D extends B { constructor(){ var t = this; super(); "
     "log(same(proto_of(t), D.prototype), same(this, t), this[0]); } } new D()",
     "[ 1 ]", {"true false 1"}},
    {"class B { constructor(){ this.x; } } class D extends B { constructor(){ super(); } } D()",
     "Uncaught TypeError: 'super' call with no object 'this'"},
    // Fields: the parent's after the parent's constructor, the child's after
    // super() returns.
    {"class A { a = log('A field'); constructor(){ log('A body'); } } class B extends A { b = log('B field'); "
     "constructor(){ log('B before'); super(); log('B after'); } } new B(); 'done'",
     "done", {"B before", "A field", "A body", "B field", "B after"}},
    // super.m() and super.x read from the home object's prototype with the
    // current this as receiver.
    {"class A { m(){ return 'A.m'; } } class B extends A { m(){ return super.m(); } } new B().m()", "A.m"},
    {"class A { get who(){ return this; } } class B extends A { t(){ return same(super.who, this); } } new B().t()",
     "true"},
    {"class A { static s(){ return 'A.s'; } } class B extends A { static s(){ return super.s(); } } B.s()", "A.s"},
    {"class A {} class B extends A { m(){ return super.nope(); } } new B().m()",
     "Uncaught TypeError: super.nope is not a function"},
    {"class A {} class B extends A { m(){ return super[sym]; } } new B().m()",
     "Uncaught TypeError: Cannot convert a Symbol value to a string"},
    {"class A { m(){ return 'arrow'; } } class B extends A { m(){ return (() => super.m())(); } } new B().m()",
     "arrow"},
};
INSTANTIATE_TEST_SUITE_P(Derived, ClassScripts, ::testing::ValuesIn(k_derived_cases), testing::case_name);

// A class evaluated more than once: each evaluation has members of its own
// (a method, field, static block, private method and static field, an
// accessor pair and a computed key each see the evaluation's `i`), never
// those of another class of the same body or of an earlier evaluation.
const CoreCase k_evaluation_cases[] = {
    {"const made = []; let n = 0; for (let i = 0; i < 2; i++) {"
     "  made[n++] = class { static #n = 'n' + i; a(){ return 'a' + i; } static { log('block' + i); } f = 'f' + i;"
     "    #p(){ return 'p' + i; } get g(){ return 'g' + i; } set g(v){ log(v + i); } ['k' + i](){ return 'k' + i; }"
     "    static s = 's' + i; b(){ return this.#p() + this.constructor.#n; } };"
     "  made[n++] = class { a(){ return 'A' + i; } f = 'F' + i; }; }"
     "let text = ''; for (let j = 0; j < 4; j++) { const C = made[j]; const o = new C(); text += o.a() + o.f;"
     "  if (o.b) { o.g = 'set'; text += o.b() + o.g + C.s + o['k' + (j >> 1)](); } text += ' '; }"
     "text + (made[0] !== made[2]) + (made[0].prototype.a !== made[2].prototype.a)",
     "a0f0p0n0g0s0k0 A0F0 a1f1p1n1g1s1k1 A1F1 truetrue",
     {"block0", "block1", "set0", "set1"}},
    // A declaration in a function called twice, its default constructor
    // calling the parent's.
    {"class B { constructor(){ this.y = 'y'; } }"
     "function f(i) { class D extends B { m(){ return 'm' + i; } static { log('D' + i); } x = i; } return D; }"
     "const D0 = f(0), D1 = f(1); const a = new D0(), b = new D1();"
     "a.m() + b.m() + a.x + b.x + a.y + b.y + (D0 !== D1) + (D0.prototype.m !== D1.prototype.m)",
     "m0m101yytruetrue", {"D0", "D1"}},
};
INSTANTIATE_TEST_SUITE_P(Evaluations, ClassScripts, ::testing::ValuesIn(k_evaluation_cases), testing::case_name);

// Every evaluation of a class makes fresh functions around the code its
// first made: one code per member (an explicit constructor, a method, a
// getter, a default constructor).
class ClassCodeSharing : public ClassRun {
protected:
    JsValue element(const JsValue& array, const char* index) {
        return interp.objects.get_plain_value(array.as_object(), index);
    }
    JsValue prototype_of(const JsValue& constructor) {
        return interp.objects.get_plain_value(*interp.function_object(constructor.as_function()), "prototype");
    }
    const CompiledCode* code_of(const JsValue& function) {
        const auto* script = interp.functions[function.as_function()].as<FunctionRecord::ScriptFunction>();
        return script ? script->code.get() : nullptr;
    }
};

TEST_F(ClassCodeSharing, EvaluationsShareTheirMembersCode) {
    JsResult made = evaluate("function make() { return [class { constructor(){} m(){} get g(){ return 1; } }, class {}]; }"
                             "[make(), make()]");
    ASSERT_TRUE(made && made->is_object()) << testing::error_text(made);
    const JsValue first = element(*made, "0");
    const JsValue second = element(*made, "1");
    std::vector<std::pair<JsValue, JsValue>> pairs;  // one member's function of each evaluation
    for (const char* index : {"0", "1"}) pairs.emplace_back(element(first, index), element(second, index));
    const JsValue prototypes[] = {prototype_of(element(first, "0")), prototype_of(element(second, "0"))};
    pairs.emplace_back(interp.objects.get_plain_value(prototypes[0].as_object(), "m"),
                       interp.objects.get_plain_value(prototypes[1].as_object(), "m"));
    std::optional<Property> getters[2];
    for (int i = 0; i < 2; ++i) {
        getters[i] = interp.objects.get_own_property(prototypes[i].as_object(), "g");
        ASSERT_TRUE(getters[i] && getters[i]->accessor_if() && getters[i]->accessor_if()->get);
    }
    pairs.emplace_back(*getters[0]->accessor_if()->get, *getters[1]->accessor_if()->get);

    std::vector<const CompiledCode*> codes;
    for (const auto& [earlier, later] : pairs) {
        ASSERT_TRUE(earlier.is_function() && later.is_function());
        EXPECT_NE(earlier.as_function(), later.as_function());
        ASSERT_NE(code_of(earlier), nullptr);
        EXPECT_EQ(code_of(earlier), code_of(later));
        codes.push_back(code_of(earlier));
    }
    // And no two members share one.
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (std::size_t j = i + 1; j < codes.size(); ++j) EXPECT_NE(codes[i], codes[j]) << i << " " << j;
}

TEST_F(ClassRun, MembersAreNotEnumerableAndFieldsAre) {
    JsResult made = evaluate("class C { m(){} get g(){ return 1; } set g(v){} f = 1; } [C, new C()]");
    ASSERT_TRUE(made && made->is_object()) << testing::error_text(made);
    JsValue constructor = interp.objects.get_plain_value(made->as_object(), "0");
    JsValue instance = interp.objects.get_plain_value(made->as_object(), "1");
    JsValue prototype = interp.objects.get_plain_value(*interp.function_object(constructor.as_function()), "prototype");
    ASSERT_TRUE(prototype.is_object());
    EXPECT_TRUE(interp.objects.own_enumerable_string_keys(prototype.as_object()).empty());
    std::optional<Property> accessor = interp.objects.get_own_property(prototype.as_object(), "g");
    ASSERT_TRUE(accessor && accessor->accessor_if());
    EXPECT_TRUE(accessor->accessor_if()->get && accessor->accessor_if()->set);
    std::optional<Property> field = interp.objects.get_own_property(instance.as_object(), "f");
    ASSERT_TRUE(field && field->data_if());
    EXPECT_TRUE(field->enumerable() && field->configurable() && field->data_if()->writable);
}

TEST_F(ClassRun, PrivateAccessorHalvesShareOneElementAndNamesGetFreshIdentities) {
    JsResult made = evaluate("class C { get #a(){ return 1; } set #a(v){} } class K { #a; } [new C(), new K()]");
    ASSERT_TRUE(made && made->is_object()) << testing::error_text(made);
    JsValue c = interp.objects.get_plain_value(made->as_object(), "0");
    JsValue k = interp.objects.get_plain_value(made->as_object(), "1");
    const auto& c_elements = interp.objects.record(c.as_object()).private_elements;
    ASSERT_EQ(c_elements.size(), 1u);
    const PrivateNameId c_name = c_elements.keys()[0];
    const PrivateElement::Accessor* accessor = c_elements.find(c_name)->accessor_if();
    ASSERT_NE(accessor, nullptr);
    EXPECT_TRUE(accessor->get && accessor->set);
    const auto& k_elements = interp.objects.record(k.as_object()).private_elements;
    ASSERT_EQ(k_elements.size(), 1u);
    EXPECT_NE(k_elements.keys()[0], c_name);
}

TEST_F(ClassRun, PrivateScopeIsRestoredAfterAFailedDefinition) {
    const std::optional<PrivateScopeId> before = interp.private_scope;
    JsResult failed = evaluate("class C { #x; static y = boom; }");
    EXPECT_EQ(testing::error_text(failed), "Uncaught TypeError: boom");
    EXPECT_EQ(interp.private_scope, before);
}

TEST(ClassesInTheRealm, Checks) {
    const testing::ScriptCase cases[] = {
        // A generator method resumed from outside its class still reads its
        // class's private names.
        {"class A { #x = 1; *g(){ yield this.#x; } } new A().g().next().value", "1"},
        {"Object.keys(class { m(){} get g(){ return 1; } static s(){} }.prototype).length", "0"},
        {"Object.getPrototypeOf(class D extends (class B {}) {}).name", "B"},
        {"class C { static name = 'D'; } C.name", "D"},
        {"class C { [Symbol.iterator](){ return [1].values(); } } [...new C()]", "[ 1 ]"},
        {"class C { static { this.x = 1; } } C.x", "1"},
    };
    testing::check_script_cases(cases);
}

// Methods and accessors take their names from their keys: "[description]"
// for a Symbol, with "get " or "set " in front for an accessor.
TEST(ClassesInTheRealm, FunctionNamesFromKeys) {
    const testing::ScriptCase cases[] = {
        {"var k = Symbol('k'); class C { [k](){} } C.prototype[k].name", "[k]"},
        {"var k = Symbol('k'); class C { static [k](){} } C[k].name", "[k]"},
        {"var k = Symbol('k'); class C { get [k](){ return 1 } set [k](v){} }"
         "var d = Object.getOwnPropertyDescriptor(C.prototype, k); [d.get.name, d.set.name].join()",
         "get [k],set [k]"},
        {"class C { static get s(){ return 1 } } Object.getOwnPropertyDescriptor(C, 's').get.name", "get s"},
    };
    testing::check_script_cases(cases);
}

// An anonymous function or class that a field's initialiser makes takes
// the field's name: its key, "[description]" for a Symbol, "#" and the name
// for a private field. A named function, a class with its own static
// "name" and a value that is no definition keep theirs. The class is
// defined in every kind of function, its computed key after a suspension.
TEST(ClassFieldsInTheRealm, AnonymousFunctionsTakeTheFieldsName) {
    const testing::KindsCase cases[] = {
        {"$F f() { const k = $S 'c'; const d = Symbol('d'); class B { f = () => 1; static s = function () {};"
         " [k] = class {}; #p = () => 2; static [d] = () => 3; q = function named() {}; r = (0, function () {});"
         " static t = async () => 0; static u = class { static name = 'kept' }; static #v = function* () {};"
         " getP() { return this.#p } static getV() { return B.#v } }"
         " const b = new B(); console.log([b.f.name, B.s.name, b.c.name, b.getP().name, B[d].name, b.q.name,"
         " JSON.stringify(b.r.name), B.t.name, B.u.name, B.getV().name].join());"
         " console.log(b.f, B.getV()); } drive(f);",
         {"f,s,c,#p,[d],named,\"\",t,kept,#v", "[Function: f] [GeneratorFunction: #v]", "done undefined"}},
    };
    testing::check_in_every_kind(cases);
}

// Private access in every kind of function: each site remembers what its
// name resolved to, which must hold only for the class evaluation it was
// found in (two evaluations of one definition brand their instances apart),
// for the innermost class that declares the name, for reads, writes,
// updates, calls and `#x in o` alike, and for classes of a few names
// (scanned) and of more (hashed), suspensions between the accesses.
TEST(PrivateNamesInTheRealm, EachSiteAnswersForItsOwnClass) {
    const testing::KindsCase cases[] = {
        {"$F f() { const make = () => class { #x = 1; static has(o) { return #x in o; }"
         " static get(o) { return o.#x; } static set(o, v) { o.#x = v; return o.#x; } };"
         " const A = make(), B = make(); const a = new A(), b = new B();"
         " const r = [A.has(a), A.has(b), B.has(a), B.has(b), A.get(a), B.get(b), A.set(a, $S 5), B.get(b)];"
         " try { A.get(b); } catch (e) { r.push(e.message); } try { B.set(a, 1); } catch (e) { r.push(e.message); }"
         " return r.join(); } drive(f);",
         {"done true,false,false,true,1,1,5,1,object has no private member #x,object has no private member #x"}},
        {"class C { #n = 1; static #s = 10; get #g() { return this.#n * 100; } set #g(v) { this.#n = v; }"
         " #m(x) { return x + this.#n; } $Mrun() { this.#n += $S 2; this.#n++; ++this.#n; const a = this.#g;"
         " this.#g = $S 7; const c = this.#m($S 1); C.#s ??= 0; C.#s *= $S 2;"
         " return [a, this.#n, c, C.#s, #g in this, #m in {}].join(); } } drive(() => new C().run());",
         {"done 500,7,8,20,true,false"}},
        {"class O { #x = 'o'; #y = 'oy'; $Mrun() { const outer = this;"
         " class I { #x = 'i'; read(o) { return o.#x; } outerY(o) { return o.#y; } } const i = new I();"
         " const r = [i.read($S i), i.outerY(outer), O.x(outer)];"
         " try { i.read(outer); } catch (e) { r.push(e.message); }"
         " try { i.outerY(i); } catch (e) { r.push(e.message); } return r.join(); } static x(o) { return o.#x; } }"
         " drive(() => new O().run());",
         {"done i,oy,o,object has no private member #x,object has no private member #y"}},
        {"class M { #a = 1; #b = 2; #c = 3; #d = 4; #e = 5; #f = 6; #g = 7; #h = 8; #i = 9;"
         " get #j() { return this.#a + this.#i; } set #j(v) { this.#a = v; } static #k = 11;"
         " $Msum() { this.#j = $S 100; return [this.#a, this.#b, this.#c, this.#d, this.#e, this.#f, this.#g,"
         " this.#h, this.#i, this.#j, M.#k, #k in M, #j in this, #a in {}].join(); } }"
         " drive(() => new M().sum());",
         {"done 100,2,3,4,5,6,7,8,9,109,11,true,true,false"}},
    };
    testing::check_in_every_kind(cases);
}

// Brand checks: an element belongs to the objects its class installed it
// on, a static one to its class alone (not a subclass), and a method of a
// class evaluated again reads only its own evaluation's elements.
TEST(PrivateNamesInTheRealm, BrandChecks) {
    const testing::ScriptCase cases[] = {
        {"class A { static #s = 1; static get(o) { return o.#s; } } class B extends A {} A.get(B)",
         "Uncaught TypeError: object has no private member #s"},
        {"class A { static #s = 1; static get(o) { return o.#s; } } class B extends A {} A.get(A)", "1"},
        {"class A { #m() { return 1; } static call(o) { return o.#m(); } } A.call(Object.create(A.prototype))",
         "Uncaught TypeError: object has no private member #m"},
        {"class A { #x = 1; static set(o) { o.#x = 2; } } A.set({})",
         "Uncaught TypeError: object has no private member #x"},
        {"class A { #m() {} static set(o) { o.#m = 2; } } A.set(new A())",
         "Uncaught TypeError: private method #m is not writable"},
        {"class A { get #g() { return 1; } static set(o) { o.#g = 2; } } A.set(new A())",
         "Uncaught TypeError: private member #g has no setter"},
        {"class A { set #g(v) {} static get(o) { return o.#g; } } A.get(new A())",
         "Uncaught TypeError: private member #g has no getter"},
        {"function mk() { return class { #x = 'own'; read(o) { return o.#x; } }; }"
         " var A = mk(), B = mk(); var a = new A(); [a.read(a), (() => { try { return new B().read(a); }"
         " catch (e) { return e.constructor.name; } })()]",
         "[ 'own', 'TypeError' ]"},
        {"class A { #x = 1; static has(o) { return #x in o; } } [A.has(new A()), A.has({}), A.has(A)]",
         "[ true, false, false ]"},
        {"class A { #x; static has(o) { return #x in o; } } A.has(1)",
         "Uncaught TypeError: the right-hand side of a private 'in' check must be an object"},
    };
    testing::check_script_cases(cases);
}

// The same private access, in every kind of function, whether each class
// declares a few names (scanned) or more than the scan takes (hashed, the
// names under test past the first places): brand checks and `#x in o`
// across two evaluations of one definition, static privates and their
// subclass, nested classes declaring the same names, private methods and
// accessors with their refusals. `@P` marks where each class body takes
// its padding of extra fields, methods and accessor pairs.
TEST(PrivateNamesInTheRealm, ClassesPastTheScanAnswerAsSmallOnes) {
    const testing::KindsCase cases[] = {
        {"$F f() { const make = () => class { @P #x = 1; static has(o) { return #x in o; }"
         " static get(o) { return o.#x; } static set(o, v) { o.#x = v; return o.#x; } };"
         " const A = make(), B = make(); const a = new A(), b = new B();"
         " const r = [A.has(a), A.has(b), B.has(b), A.has($S {}), A.get(a), A.set(a, $S 5), B.get(b)];"
         " try { B.get(a); } catch (e) { r.push(e.message); } try { A.has($S 1); } catch (e) { r.push(e.name); }"
         " return r.join(); } drive(f);",
         {"done true,false,true,false,1,5,1,object has no private member #x,TypeError"}},
        {"class A { @P static #s = 1; static #m() { return 2; } static get #a() { return A.#s * 10; }"
         " static set #a(v) { A.#s = v; } static read(o) { return o.#s; }"
         " static $Mrun() { const r = [A.#s, A.#m(), A.#a]; A.#a = $S 4; r.push(A.#s, A.#a, #s in A, #m in A, #a in A);"
         " class B extends A {} r.push(#s in B, #s in new B());"
         " try { A.read(B); } catch (e) { r.push(e.message); } try { A.#m = 1; } catch (e) { r.push(e.message); }"
         " return r.join(); } } drive(() => A.run());",
         {"done 1,2,10,4,40,true,true,true,false,false,object has no private member #s,"
          "private method #m is not writable"}},
        {"class O { @P #x = 'o'; #y = 'oy'; static #k = 'ko'; static read(o) { return o.#x; }"
         " $Mrun() { const outer = this; class I { @P #x = 'i'; static #k = 'ki'; read(o) { return o.#x; }"
         " y(o) { return o.#y; } k() { return I.#k; } } const i = new I();"
         " const r = [i.read($S i), O.read(outer), i.y(outer), i.k(), O.#k, #x in i, #x in outer];"
         " for (const f of [() => i.read(outer), () => O.read(i), () => i.y(i)])"
         " try { f(); r.push('no error'); } catch (e) { r.push(e.message); }"
         " return r.join(); } } drive(() => new O().run());",
         {"done i,o,oy,ki,ko,false,true,object has no private member #x,object has no private member #x,"
          "object has no private member #y"}},
        {"class C { @P #n = 1; #m(x) { return x + this.#n; } get #g() { return this.#n * 100; }"
         " set #g(v) { this.#n = v; } get #r() { return 'r'; } set #w(v) { this.#n = -v; }"
         " $Mrun() { const r = [this.#m($S 1), this.#g]; this.#g = $S 3;"
         " r.push(this.#n, this.#g, this.#r, #m in this, #g in this, #w in this); this.#w = 2; r.push(this.#n);"
         " this.#n += $S 10; this.#n++; r.push(this.#n, this.#m.name, typeof this.#m);"
         " for (const f of [() => { this.#m = 1; }, () => { this.#r = 1; }, () => this.#w])"
         " try { f(); r.push('no error'); } catch (e) { r.push(e.message); }"
         " return r.join(); } } drive(() => new C().run());",
         {"done 2,100,3,300,r,true,true,true,-2,9,#m,function,private method #m is not writable,"
          "private member #r has no setter,private member #w has no getter"}},
    };
    // `count` names: fields, methods and getter-setter pairs in turn.
    const auto padding = [](std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "#p" + std::to_string(i);
            text += i % 3 == 0 ? name + " = 0; "
                    : i % 3 == 1 ? name + "() {} "
                                 : "get " + name + "() { return 0; } set " + name + "(v) {} ";
        }
        return text;
    };
    for (const std::size_t extra : {std::size_t{0}, PrivateNameList::k_scanned_names, std::size_t{300}}) {
        SCOPED_TRACE(std::to_string(extra) + " extra names");
        std::vector<std::string> sources;
        std::vector<testing::KindsCase> padded;
        for (const testing::KindsCase& row : cases) {
            std::string source = row.source;
            for (std::size_t at = source.find("@P"); at != std::string::npos; at = source.find("@P", at))
                source.replace(at, 2, padding(extra));
            sources.push_back(std::move(source));
        }
        for (std::size_t i = 0; i < sources.size(); ++i) padded.push_back({sources[i].c_str(), cases[i].console});
        testing::check_in_every_kind(padded);
    }
}

// A class pays a step for each member whenever it is evaluated, and for
// each instance element whenever an instance is made: a hundred rounds of
// a class of a thousand members meet a limit that they stay far below
// unpriced (a field without an initialiser runs no code of its own).
TEST(ClassesInTheRealm, MembersAndElementsPayAStepEach) {
    std::string fields, methods, accessors, statics;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        fields += "#a" + n + "; ";
        methods += "#m" + n + "() {} ";
        accessors += "get #g" + n + "() { return " + n + " } set #g" + n + "(v) {} ";
        statics += "static #s" + n + "; ";
    }
    const std::string rounds = "for (let i = 0; i < 100; i++) ";
    struct Row {
        std::string source;
        const char* expected;
        std::uint64_t steps;
    };
    const Row rows[] = {
        {rounds + "(class { " + fields + "});", testing::k_step_limit_text, 50'000},
        {rounds + "(class { " + statics + "});", testing::k_step_limit_text, 50'000},
        {"class C { " + fields + "} " + rounds + "new C();", testing::k_step_limit_text, 50'000},
        {"class C { " + methods + "} " + rounds + "new C();", testing::k_step_limit_text, 50'000},
        {"class C { " + accessors + "} " + rounds + "new C();", testing::k_step_limit_text, 50'000},
        // Within the limits the elements are all there.
        {"class C { " + accessors + fields + "static read(o) { return [o.#g0 + o.#g500 + o.#g999, o.#a999] } } "
         "C.read(new C())",
         "[ 1499, undefined ]", 1'000'000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source.substr(0, 80));
        EXPECT_EQ(testing::run_in_realm(row.source, testing::step_limit(row.steps)).text, row.expected);
    }
}

}  // namespace
}  // namespace js
