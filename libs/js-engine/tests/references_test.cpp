#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter_test_support.hpp"
#include "js/parser.hpp"

namespace js {
namespace {

using testing::error_text;
using testing::TestRealm;
namespace natives = testing::natives;

class References : public TestRealm {
public:
    // Declares the bindings of the first statement of `source`, a variable
    // declaration, in `env`.
    void declare(std::string_view source, EnvId env) {
        JsExpected<Program> program = parse_program(source);
        ASSERT_TRUE(program.has_value()) << error_text(program);
        const auto* declaration = program->body.at(0).as<StmtVariableDeclaration>();
        ASSERT_NE(declaration, nullptr);
        ASSERT_TRUE(interp.create_var_bindings(declaration->kind, declaration->declarations, env).has_value());
    }
    std::string read(std::string_view name, EnvId env, std::optional<BindingSlot> slot = std::nullopt) {
        JsResult value = interp.get_identifier_value(name, slot, env);
        return value ? interp.display_value(*value, false, 0) : error_text(value);
    }
    std::string write(std::string_view name, double value, EnvId env, std::optional<BindingSlot> slot = std::nullopt) {
        JsExpected<void> done = interp.set_mutable_binding(name, slot, JsValue::number(value), env);
        return done ? "ok" : error_text(done);
    }
    std::optional<Property> global_property(std::string_view name) {
        return interp.objects.get_own_property(interp.global_object, name);
    }
};

TEST_F(References, DeclarationKindsAndTheirFailures) {
    EnvId block = interp.envs.new_declarative_env(interp.global_env);
    declare("let l; const c = 1; var v, [a, {b, ...r}] = x;", block);
    EXPECT_EQ(interp.envs.binding_names(block), (std::vector<std::string>{"l"}));
    declare("const c = 1;", block);
    declare("var v, [a, {b, ...r}] = x;", block);
    EXPECT_EQ(interp.envs.binding_names(block), (std::vector<std::string>{"l", "c", "v", "a", "b", "r"}));

    struct Row {
        const char* name;
        std::string result;
        const char* expected;
    };
    const Row before[] = {
        {"read let in TDZ", read("l", block), "Uncaught ReferenceError: Cannot access 'l' before initialization"},
        {"write let in TDZ", write("l", 1, block), "Uncaught ReferenceError: Cannot access 'l' before initialization"},
        {"read var", read("v", block), "undefined"},
        {"read undeclared", read("u", block), "Uncaught ReferenceError: u is not defined"},
    };
    for (const Row& row : before) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result, row.expected);
    }
    interp.envs.initialize_binding(block, "c", JsValue::number(1));
    EXPECT_EQ(write("c", 2, block), "Uncaught TypeError: Assignment to constant variable 'c'");
    EXPECT_EQ(read("c", block), "1");
    EXPECT_EQ(write("c", 2, block, BindingSlot{0, 1}), "Uncaught TypeError: Assignment to constant variable 'c'");
    EXPECT_EQ(write("l", 2, block, BindingSlot{0, 0}),
              "Uncaught ReferenceError: Cannot access 'l' before initialization");
}

TEST_F(References, UndeclaredWritesBySloppinessOfTheRecord) {
    EnvId sloppy = interp.envs.new_declarative_env(interp.global_env);
    EXPECT_EQ(write("u", 1, sloppy), "ok");
    std::optional<Property> created = global_property("u");
    ASSERT_TRUE(created && created->data_if());
    EXPECT_TRUE(created->data_if()->writable && created->enumerable() && created->configurable());
    EXPECT_EQ(read("u", sloppy), "1");  // read back through the global object

    EnvId strict = interp.envs.new_declarative_env(interp.global_env);
    interp.envs.records[strict].strict = true;
    EXPECT_EQ(write("w", 1, strict), "Uncaught ReferenceError: w is not defined");
    EXPECT_FALSE(global_property("w"));
    // A global the global object already holds is written, from strict
    // code too.
    EXPECT_EQ(write("u", 2, strict), "ok");
    EXPECT_EQ(read("u", sloppy), "2");
}

TEST_F(References, GlobalVarMirrorsTheGlobalObject) {
    declare("var x;", interp.global_env);
    std::optional<Property> x = global_property("x");
    ASSERT_TRUE(x && x->data_if());
    EXPECT_TRUE(x->data_if()->writable && x->enumerable());
    EXPECT_FALSE(x->configurable());

    EXPECT_EQ(write("x", 5, interp.global_env), "ok");
    EXPECT_EQ(interp.display_value(interp.objects.get_plain_value(interp.global_object, "x"), false, 0), "5");
    declare("var x;", interp.global_env);  // a second var keeps the value
    EXPECT_EQ(read("x", interp.global_env), "5");
    EXPECT_EQ(interp.display_value(interp.objects.get_plain_value(interp.global_object, "x"), false, 0), "5");

    // A property write through the global object reaches the binding.
    ASSERT_TRUE(interp.set_v(global(), "x", JsValue::number(6)).has_value());
    EXPECT_EQ(read("x", interp.global_env), "6");

    // A local binding that shares the global's name leaves the global alone.
    EnvId fn = interp.envs.new_function_env(interp.global_env, JsValue::undefined(), std::nullopt, std::nullopt);
    declare("var x;", fn);
    EXPECT_EQ(write("x", 7, fn), "ok");
    EXPECT_TRUE(interp.assign_identifier("x", JsValue::number(8), fn).has_value());
    EXPECT_EQ(read("x", fn), "8");
    EXPECT_EQ(read("x", interp.global_env), "6");
    EXPECT_EQ(interp.display_value(interp.objects.get_plain_value(interp.global_object, "x"), false, 0), "6");

    // assign_identifier on the global binding writes both sides.
    EXPECT_TRUE(interp.assign_identifier("x", JsValue::number(9), interp.global_env).has_value());
    EXPECT_EQ(interp.display_value(interp.objects.get_plain_value(interp.global_object, "x"), false, 0), "9");
}

TEST_F(References, GlobalObjectPropertiesAreReadWithGetters) {
    define(global(), "g", Property::accessor(native(natives::return_42), {}, true, true));
    EXPECT_EQ(read("g", interp.global_env), "42");
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_42 this={ g: [Getter] }"});
}

// The same reads by (hops, slot) and by name agree; a slot that does not
// describe the chain falls back to the name.
TEST_F(References, SlotsAgainstNames) {
    EnvId fn = interp.envs.new_function_env(interp.global_env, JsValue::undefined(), std::nullopt, std::nullopt);
    declare("var a, b;", fn);
    EnvId block = interp.envs.new_declarative_env(fn);
    declare("let c;", block);
    interp.envs.initialize_binding(block, "c", JsValue::number(3));
    ASSERT_EQ(write("a", 1, block), "ok");
    ASSERT_EQ(write("b", 2, block, BindingSlot{1, 1}), "ok");

    struct Row {
        const char* name;
        std::optional<BindingSlot> slot;
        const char* expected;
    };
    const Row rows[] = {
        {"a", std::nullopt, "1"},      {"a", BindingSlot{1, 0}, "1"}, {"b", std::nullopt, "2"},
        {"b", BindingSlot{1, 1}, "2"}, {"c", BindingSlot{0, 0}, "3"}, {"c", std::nullopt, "3"},
        {"a", BindingSlot{5, 0}, "1"},  // more hops than the chain: by name
        {"a", BindingSlot{1, 9}, "1"},  // no such slot: by name
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.slot ? " by slot" : " by name"));
        EXPECT_EQ(read(row.name, block, row.slot), row.expected);
    }
    EXPECT_EQ(write("a", 10, block, BindingSlot{4, 4}), "ok");  // a stale slot writes by name
    EXPECT_EQ(read("a", block, BindingSlot{1, 0}), "10");
}

TEST_F(References, WithAndUnscopables) {
    EnvId fn = interp.envs.new_function_env(interp.global_env, JsValue::undefined(), std::nullopt, std::nullopt);
    declare("var x, y, z;", fn);
    for (const char* name : {"x", "y", "z"}) ASSERT_EQ(write(name, 0, fn), "ok");
    JsValue object = new_object();
    put(object, "x", JsValue::string("from o"));
    put(object, "y", JsValue::string("from o"));
    JsValue blocked = new_object();
    put(blocked, "y", JsValue::boolean(true));
    define_symbol(object, interp.symbol(WellKnownSymbol::Unscopables), Property::plain(blocked));
    EnvId with = interp.envs.new_object_env(fn, object);
    EnvId inner = interp.envs.new_declarative_env(with);

    // Inside `with`, a slot pair is never trusted: x is found on o although
    // the slot points at the function's x.
    EXPECT_EQ(read("x", inner, BindingSlot{2, 0}), "'from o'");
    EXPECT_EQ(read("y", inner), "0");  // unscopable: the function's y
    EXPECT_EQ(read("z", inner), "0");  // o lacks it
    EXPECT_EQ(read("nothing", inner), "Uncaught ReferenceError: nothing is not defined");

    EXPECT_EQ(write("x", 5, inner, BindingSlot{2, 0}), "ok");
    EXPECT_EQ(write("y", 6, inner), "ok");
    EXPECT_EQ(interp.display_value(interp.objects.get_plain_value(object.as_object(), "x"), false, 0), "5");
    EXPECT_EQ(read("x", fn), "0");
    EXPECT_EQ(read("y", fn), "6");

    // A falsy @@unscopables entry does not block; a primitive @@unscopables
    // blocks nothing.
    put(blocked, "y", JsValue::number(0));
    EXPECT_EQ(read("y", inner), "'from o'");
    define_symbol(object, interp.symbol(WellKnownSymbol::Unscopables), Property::plain(JsValue::number(1)));
    EXPECT_TRUE(*interp.object_env_has_binding(object, "x"));
    EXPECT_FALSE(*interp.object_env_has_binding(object, "q"));
}

TEST_F(References, GetValueAndPutValueOnMembers) {
    JsValue object = new_object();
    JsValue key_object = new_object();
    put(key_object, "toString", native(natives::return_text));

    // A compound assignment reads and writes one reference: the key converts
    // once.
    Reference ref = Reference::computed(object, key_object);
    EXPECT_EQ(interp.display_value(*interp.get_value(ref, interp.global_env), false, 0), "undefined");
    ASSERT_TRUE(interp.put_value(ref, JsValue::number(1), interp.global_env).has_value());
    EXPECT_EQ(take_log().size(), 1u);
    EXPECT_EQ(interp.display_value(object, false, 0), "{ text: 1 }");

    struct Row {
        const char* name;
        Reference reference;
        const char* read_error;
        const char* write_error;
    };
    const Row rows[] = {
        {"computed on null", Reference::computed(JsValue::null(), key_object),
         "Uncaught TypeError: Cannot access property of null", "Uncaught TypeError: Cannot access property of null"},
        {"named on undefined", Reference::named(JsValue::undefined(), "p"),
         "Uncaught TypeError: Cannot read properties of undefined (reading 'p')",
         "Uncaught TypeError: Cannot set properties of undefined (setting 'p')"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reference reference = row.reference;
        EXPECT_EQ(error_text(interp.get_value(reference, interp.global_env)), row.read_error);
        EXPECT_EQ(error_text(interp.put_value(reference, JsValue::number(1), interp.global_env)), row.write_error);
    }
    EXPECT_TRUE(take_log().empty());  // the base is tested before the key converts

    // Strictness comes from the running record.
    JsValue frozen = new_object();
    put(frozen, "p", JsValue::number(1));
    interp.objects.freeze(frozen.as_object());
    EnvId strict = interp.envs.new_declarative_env(interp.global_env);
    interp.envs.records[strict].strict = true;
    Reference named = Reference::named(frozen, "p");
    EXPECT_TRUE(interp.put_value(named, JsValue::number(2), interp.global_env).has_value());
    EXPECT_EQ(error_text(interp.put_value(named, JsValue::number(2), strict)),
              "Uncaught TypeError: Cannot assign to read-only property 'p'");
    const SymbolId s = interp.new_symbol(std::nullopt);
    Reference by_symbol = Reference::computed(frozen, JsValue::symbol(s));
    EXPECT_TRUE(interp.put_value(by_symbol, JsValue::number(2), interp.global_env).has_value());
    EXPECT_EQ(error_text(interp.put_value(by_symbol, JsValue::number(2), strict)),
              "Uncaught TypeError: Cannot add property, object is not extensible");

    Reference identifier = Reference::identifier("fresh");
    ASSERT_TRUE(interp.put_value(identifier, JsValue::number(3), interp.global_env).has_value());
    EXPECT_EQ(interp.display_value(*interp.get_value(identifier, interp.global_env), false, 0), "3");
}

TEST_F(References, PrivateNames) {
    const PrivateScopeId scope = interp.envs.new_private_scope(
        std::nullopt, std::make_shared<const PrivateNameList>(std::vector<std::string_view>{"f", "m", "g", "s", "absent"}),
        0);
    JsValue method = native(natives::return_42);
    JsValue object = new_object();
    ObjId id = object.as_object();
    interp.objects.add_private_element(id, 0, PrivateElement{PrivateElement::Field{JsValue::number(1)}});
    interp.objects.add_private_element(id, 1, PrivateElement{PrivateElement::Method{method.as_function()}});
    interp.objects.add_private_element(id, 2, PrivateElement{PrivateElement::Accessor{method.as_function(), {}}});
    interp.objects.add_private_element(
        id, 3, PrivateElement{PrivateElement::Accessor{{}, native(natives::return_first).as_function()}});

    auto get = [&](const JsValue& base, const char* name) {
        JsResult value = interp.private_get(base, name);
        return value ? interp.display_value(*value, false, 0) : error_text(value);
    };
    auto set = [&](const JsValue& base, const char* name) {
        JsExpected<void> done = interp.private_set(base, name, JsValue::number(7));
        return done ? std::string("ok") : error_text(done);
    };
    EXPECT_EQ(get(object, "f"), "Uncaught SyntaxError: private name #f is not defined");  // no current scope
    interp.private_scope = scope;
    struct Row {
        const char* name;
        std::string result;
        const char* expected;
    };
    const Row rows[] = {
        {"field", get(object, "f"), "1"},
        {"method", get(object, "m"), "[Function (anonymous)]"},
        {"getter", get(object, "g"), "42"},
        {"no getter", get(object, "s"), "Uncaught TypeError: private member #s has no getter"},
        {"missing element", get(object, "absent"), "Uncaught TypeError: object has no private member #absent"},
        {"primitive base", get(JsValue::number(1), "f"), "Uncaught TypeError: object has no private member #f"},
        {"undeclared", get(object, "q"), "Uncaught SyntaxError: private name #q is not defined"},
        {"write field", set(object, "f"), "ok"},
        {"write method", set(object, "m"), "Uncaught TypeError: private method #m is not writable"},
        {"write no setter", set(object, "g"), "Uncaught TypeError: private member #g has no setter"},
        {"write setter", set(object, "s"), "ok"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result, row.expected);
    }
    EXPECT_EQ(get(object, "f"), "7");
    EXPECT_EQ(take_log(), (std::vector<std::string>{"return_42 this={}", "return_first this={} 7"}));

    // A function's private elements live in its own object.
    ObjId fn_object = *interp.function_object(method.as_function());
    interp.objects.add_private_element(fn_object, 0, PrivateElement{PrivateElement::Field{JsValue::number(5)}});
    EXPECT_EQ(get(method, "f"), "5");
    Reference ref = Reference::private_name(method, "f");
    ASSERT_TRUE(interp.put_value(ref, JsValue::number(6), interp.global_env).has_value());
    EXPECT_EQ(interp.display_value(*interp.get_value(ref, interp.global_env), false, 0), "6");
}

TEST_F(References, BrokenIndicesEndTheRunNotTheProcess) {
    EXPECT_EQ(error_text(interp.get_identifier_value("x", std::nullopt, 999)),
              "Fatal: internal error: environment index outside the store");
    EXPECT_EQ(error_text(interp.get_v(JsValue::function(12345), "x")),
              "Fatal: internal error: function index outside the function table");
    Reference named = Reference::named(JsValue::number(1), "x");
    EXPECT_EQ(error_text(interp.property_ref_base(named)),
              "Fatal: internal error: property_ref_base on a reference that is not computed");
}

// Names the scope analysis leaves to the by-name walk and that live in the
// global record are remembered on their syntax-tree node after the first
// access. Every row reaches the same names more than once, so the first
// (walked) access and the later (remembered) ones must agree, also where a
// nearer record or a `with` object holds the name, where the binding is in
// its temporal dead zone or constant, and where the global object's twin
// property refuses the write.
TEST(GlobalNames, RememberedAccessesAnswerAsTheWalk) {
    const testing::ScriptCase cases[] = {
        {"var x = 'g'; function r() { return x; } var a = r(); x = 'h'; [a, r(), r()].join()", "g,h,h"},
        {"var x = 1; function r() { return x; } r(); var seen;"
         "with ({ x: 2 }) { seen = [x, r(), x]; } seen.join()",
         "2,1,2"},
        {"var x = 'g'; function* gen() { var x = 'l'; yield x; } function r() { return x; }"
         "[r(), gen().next().value, r(), gen().next().value].join()",
         "g,l,g,l"},
        {"function f() { return y; } var e; try { f(); } catch (err) { e = err.message; }"
         "let y = 3; [e, f(), f()].join()",
         "Cannot access 'y' before initialization,3,3"},
        {"const c = 1; function w() { c = 2; } var m = [];"
         "for (var i = 0; i < 3; i++) { try { w(); } catch (e) { m.push(e.message); } } m.concat(c).join('|')",
         "Assignment to constant variable 'c'|Assignment to constant variable 'c'|"
         "Assignment to constant variable 'c'|1"},
        {"var v = 1; function s(n) { v = n; } for (var i = 2; i < 5; i++) { s(i); console.log(v, globalThis.v); }",
         "undefined",
         {"2 2", "3 3", "4 4"}},
        {"var v = 1; Object.defineProperty(globalThis, 'v', { writable: false });"
         "function s(n) { v = n; } for (var i = 2; i < 4; i++) { s(i); console.log(v, globalThis.v); }",
         "undefined",
         {"2 1", "3 1"}},
        {"function s(n) { u = n; } s(1); s(2); [u, Object.getOwnPropertyDescriptor(globalThis, 'u').enumerable].join()",
         "2,true"},
        // A global binding whose name the global object gains only later.
        {"let q = 1; function s(n) { q = n; } s(2); var before = 'q' in globalThis; globalThis.q = 9; s(3);"
         "[before, q, globalThis.q].join()",
         "false,3,3"},
        // The same with a key the run makes only then, after writes that found
        // the name a key of nothing; a compound write and an update follow it.
        {"let q = 1; function s(n) { q += n; } for (let i = 0; i < 3; i++) s(i);"
         "var k = String.fromCharCode(113), before = k in globalThis; globalThis[k] = 9; s(10); q++;"
         "[before, q, globalThis[k]].join()",
         "false,20,20"},
        {"'use strict'; function s(n) { u = n; } var m = [];"
         "for (var i = 0; i < 2; i++) { try { s(i); } catch (e) { m.push(e.message); } } m.join('|')",
         "u is not defined|u is not defined"},
    };
    testing::check_script_cases(cases);
}

// Names left to the by-name walk skip the records whose filter of names
// rules them out; every record on the way that does hold the name must
// still answer, read and written, each time a row reaches it: a catch
// parameter, a class's own name, a block and a long list of locals in a
// generator body, a parameter list, a named function expression's own
// name, and a local over a property of the global object.
TEST(GlobalNames, NearerRecordsStillShadowNamesFoundByName) {
    std::string many_locals = "var gl = 'g', z = 'g'; function* many() { var ";
    for (int i = 0; i < 40; ++i) many_locals += "v" + std::to_string(i) + " = " + std::to_string(i) + ", ";
    many_locals += "z = 'l'; yield [gl, z, v0, v17, v39].join(); z = 'm'; v39 = -1; yield [z, v39].join(); }"
                   "var r = []; for (var k = 0; k < 2; k++) for (const x of many()) r.push(x); r.concat(z).join('|')";
    const testing::ScriptCase cases[] = {
        {"var e = 'g'; function* g() { try { throw 'c'; } catch (e) { yield e; e = 'd'; yield e; } yield e; }"
         "var r = []; for (var k = 0; k < 2; k++) for (const x of g()) r.push(x); r.concat(e).join()",
         "c,d,g,c,d,g,g"},
        {"var K = 'g'; const D = class K { static a = typeof K; static { this.b = K === this; } m() { return K; } };"
         "const E = class K { static a = typeof K; }; [D.a, D.b, new D().m() === D, E.a, K].join()",
         "function,true,true,function,g"},
        {"let x = 'g'; function* gen() { { let x = 'b'; yield x; x = 'c'; yield x; } yield x; x = 'w'; }"
         "var r = []; for (var k = 0; k < 2; k++) for (const v of gen()) r.push(v); r.concat(x).join()",
         "b,c,g,b,c,w,w"},
        {many_locals.c_str(), "g,l,0,17,39|m,-1|g,l,0,17,39|m,-1|g"},
        {"var p = 'g'; function f(p, q = p) { return q; } [f('a'), f('b'), f(undefined, 'c'), p].join()",
         "a,b,c,g"},
        {"var h = 'g'; var fe = function* h() { yield typeof h; h = 1; yield typeof h; };"
         "var r = []; for (var k = 0; k < 2; k++) for (const v of fe()) r.push(v); r.concat(h).join()",
         "function,function,function,function,g"},
        {"function* m() { var Math = { PI: 3 }; yield Math.PI; } function* n() { yield Math.PI > 3; }"
         "var r = []; for (var k = 0; k < 2; k++) r.push(m().next().value, n().next().value); r.join()",
         "3,true,3,true"},
    };
    testing::check_script_cases(cases);
}

// `x++` and its kin on a remembered global number read and write the binding
// once; everything that is not a plain mutable number, or that another
// record shadows, must answer as the general read then write.
TEST(GlobalNames, UpdatesOfRememberedGlobalsAnswerAsTheGeneralWay) {
    const testing::ScriptCase cases[] = {
        {"var n = 0; var a = [n++, ++n, n--, --n, n++]; a.concat(n, globalThis.n).join()", "0,2,2,0,0,1,1"},
        {"var n = 0; function up() { return ++n; } up(); up(); [n, globalThis.n, up()].join()", "2,2,3"},
        {"let q = 5; function down() { return q--; } [down(), down(), q, 'q' in globalThis].join()", "5,4,3,false"},
        {"var s = '5'; s++; s++; [typeof s, s].join()", "number,7"},
        {"var b = 1n; b++; ++b; b", "3n"},
        {"var u; u++; u++; u", "NaN"},
        {"var v = 1; Object.defineProperty(globalThis, 'v', { writable: false }); v++; v++; [v, globalThis.v].join()",
         "3,1"},
        {"const c = 1; var m = []; for (var i = 0; i < 3; i++) { try { c++; } catch (e) { m.push(e.message); } }"
         "m.concat(c).join('|')",
         "Assignment to constant variable 'c'|Assignment to constant variable 'c'|"
         "Assignment to constant variable 'c'|1"},
        {"function f() { return y++; } var e; try { f(); } catch (err) { e = err.message; } let y = 1;"
         "[e, f(), f(), y].join()",
         "Cannot access 'y' before initialization,1,2,3"},
        {"var x = 1; function inc() { return x++; } inc(); var o = { x: 10 }; with (o) { inc(); x++; x++; }"
         "[x, o.x].join()",
         "3,12"},
        {"var w = 1; function g() { w++; var w; return w; } [g(), w++, w].join()", "NaN,1,2"},
    };
    testing::check_script_cases(cases);
}

// The step limit stops a loop at the same place whichever way its names are
// found: a global through the node's memo, a local through its slot, a
// block with a lexical record or without one. Rows of one group differ only
// in that and must print the same lines.
TEST(GlobalNames, StepChargesDoNotDependOnHowANameIsFound) {
    const std::vector<std::string> counted = {"100", "200", "300"};
    const testing::ScriptCase cases[] = {
        {"var i = 0; var j = 0; while (true) { if (++i % 100 === 0) console.log(i); }", testing::k_step_limit_text,
         counted, testing::step_limit(3000)},
        {"var j = 0; (function () { var i = 0; while (true) { if (++i % 100 === 0) console.log(i); } })()",
         testing::k_step_limit_text, counted, testing::step_limit(3000)},
        {"var i = 0; (function () { var j = 0; while (true) { if (++i % 100 === 0) console.log(i); } })()",
         testing::k_step_limit_text, counted, testing::step_limit(3000)},
        {"var i = 0; while (true) { var k; if (++i % 100 === 0) console.log(i); }", testing::k_step_limit_text,
         counted, testing::step_limit(3600)},
        {"var i = 0; while (true) { let k; if (++i % 100 === 0) console.log(i); }", testing::k_step_limit_text,
         counted, testing::step_limit(3600)},
    };
    testing::check_script_cases(cases);
}

// Strict code writes a global that exists only as a property of the global
// object, and cannot create one.
TEST(GlobalNames, StrictCodeWritesGlobalObjectProperties) {
    const testing::ScriptCase cases[] = {
        {"x1 = 1; (function(){ 'use strict'; x1 = 2 })(); x1", "2"},
        {"globalThis.gp = 1; class A { m(){ gp = 3 } }; new A().m(); gp", "3"},
        {"Object.defineProperty(globalThis, 'acc', { set(v){ console.log('set', v) }, configurable: true });"
         "(function(){ 'use strict'; acc = 4 })(); 0",
         "0", {"set 4"}},
        {"(function(){ 'use strict'; never = 1 })()", "Uncaught ReferenceError: never is not defined"},
        {"Object.defineProperty(globalThis, 'ro', { value: 1 }); (function(){ 'use strict'; ro = 2 })()",
         "Uncaught TypeError: Cannot assign to read-only property 'ro'"},
    };
    testing::check_script_cases(cases);
}

// undefined, NaN and Infinity are read-only properties of the global
// object: a write is dropped in sloppy code and refused in strict code, and
// a `var` of their name changes nothing.
TEST(GlobalNames, UndefinedNaNAndInfinityAreReadOnly) {
    const testing::ScriptCase cases[] = {
        {"var undefined = 5; typeof undefined", "undefined"},
        {"var NaN = 1; NaN !== NaN", "true"},
        {"Infinity = 0; Infinity", "Infinity"},
        {"undefined = 1; [typeof undefined, void 0 === undefined].join()", "undefined,true"},
        {"'use strict'; undefined = 1", "Uncaught TypeError: Cannot assign to read-only property 'undefined'"},
        {"'use strict'; var NaN = 1", "Uncaught TypeError: Cannot assign to read-only property 'NaN'"},
        {"(function(){ 'use strict'; Infinity = 1 })()",
         "Uncaught TypeError: Cannot assign to read-only property 'Infinity'"},
        // A local binding of the name is an ordinary variable.
        {"(function(){ var undefined = 5; return typeof undefined })()", "number"},
        {"var d = Object.getOwnPropertyDescriptor(globalThis, 'NaN'); [d.writable, d.configurable].join()",
         "false,false"},
    };
    testing::check_script_cases(cases);
}

// A tree run by two interpreters whose global records differ: each reads
// its own binding, never the slot another interpreter remembered.
TEST(GlobalNames, OneTreeRunByTwoInterpreters) {
    JsExpected<Program> program = parse_program("function r() { return x; } var x = 7; r() + r()");
    ASSERT_TRUE(program.has_value());
    std::vector<std::string> answers;
    ASSERT_TRUE(run_with_stack(k_engine_stack_bytes, [&] {
        for (int padding = 0; padding < 2; ++padding) {
            Interpreter interp(RealmSetup::Full);
            for (int i = 0; i < padding; ++i)
                interp.envs.declare_binding(interp.global_env, "pad", true, true, JsValue::number(-1));
            JsResult result = interp.run_program(*program);
            answers.push_back(result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error()));
        }
    }).has_value());
    EXPECT_EQ(answers, (std::vector<std::string>{"14", "14"}));
}


// A block statement run again and again makes a fresh record each time, laid
// out from the block's declarations once: every name is declared with its own
// kind, starts in its dead zone, and closures keep the record of their run.
TEST(BlockRecords, EachRunDeclaresEveryNameAfresh) {
    const testing::ScriptCase cases[] = {
        {"const out = []; for (let i = 0; i < 3; i++) { const a = i * 2; let b = a + 1; b += 1; out.push(a + b); } "
         "out.join()",
         "2,6,10"},
        {"const out = []; for (let i = 0; i < 2; i++) { try { x; } catch (e) { out.push(e.message); } let x = i; "
         "out.push(x); } out.join()",
         "Cannot access 'x' before initialization,0,Cannot access 'x' before initialization,1"},
        {"let n = 0; for (let i = 0; i < 2; i++) { const c = i; try { c = 5; } catch (e) { n++; } } n", "2"},
        {"const fs = []; for (let i = 0; i < 3; i++) { const v = i * 10; fs.push(() => v); } fs.map(f => f()).join()",
         "0,10,20"},
        {"const out = []; for (let i = 0; i < 2; i++) { out.push(f()); function f() { return i; } } out.join()", "0,1"},
        {"const out = []; for (let i = 0; i < 2; i++) { function g() { return 1; } function g() { return 2 + i; } "
         "out.push(g()); } out.join()",
         "2,3"},
        {"const out = []; for (let i = 0; i < 2; i++) { try { new K(); } catch (e) { out.push(e.name); } "
         "class K { m() { return i; } } out.push(new K().m()); } out.join()",
         "ReferenceError,0,ReferenceError,1"},
        {"let t = 0; for (let i = 0; i < 2; i++) { const { a, b: [c, ...d] } = { a: i, b: [1, 2, 3] }; let [e = 4] = []; "
         "t += a + c + d.length + e; } t",
         "15"},
        // A `var` in the block belongs to the function, not to the block.
        {"for (let i = 0; i < 2; i++) { var w = i; let z = i; } typeof z + ',' + w", "undefined,1"},
        {"const out = []; for (let i = 0; i < 2; i++) { using r = null; const q = i; out.push(q); } out.join()", "0,1"},
    };
    testing::check_script_cases(cases);
}

// A declaration finds its binding by the slot it found last time only in a
// record with the same names in the same order: a generator's record across
// a resumption, a switch's record shared by its cases, a catch block, an
// activation whose names outgrow a short list, one laid out name by name
// for a parameter default, and a name declared again in an inner block.
TEST(BlockRecords, DeclarationsFindTheirBindingInEveryKindOfRecord) {
    const testing::ScriptCase cases[] = {
        {"function* g() { for (let i = 0; i < 2; i++) { const a = i; yield a; let b = a + 1; yield b; } } "
         "[...g()].join()",
         "0,1,1,2"},
        {"function* g() { const a = yield 1; let b = a * 2; yield b; } const it = g(); it.next(); it.next(5).value",
         "10"},
        {"function f(k) { switch (k) { case 0: let a = 'zero'; return a; case 1: const b = 'one'; return b; "
         "default: class C {} return typeof C; } } [0, 1, 2, 0, 1].map(f).join()",
         "zero,one,function,zero,one"},
        {"function f(k) { switch (k) { case 0: let a = 1; case 1: return a; } } const out = []; "
         "for (const k of [0, 1]) { try { out.push(f(k)); } catch (e) { out.push(e.message); } } out.join()",
         "1,Cannot access 'a' before initialization"},
        {"const out = []; for (let i = 0; i < 2; i++) { try { throw i; } catch (e) { const d = e * 2; "
         "let [x = d + 1] = []; out.push(d, x); } } out.join()",
         "0,1,2,3"},
        {"function f(p) { const a = 1, b = 2, c = 3, d = 4, e = 5, g = 6, h = 7, k = 8, m = 9; let n = p; class K {} "
         "return a + b + c + d + e + g + h + k + m + n + typeof K; } f(1) + ',' + f(2)",
         "46function,47function"},
        {"function f(p = 0) { const a = p + 1; let b = a * 2; class K {} return [a, b, typeof K].join(); } "
         "[f(), f(1), f(2)].join(';')",
         "1,2,function;2,4,function;3,6,function"},
        {"const out = []; for (let i = 0; i < 2; i++) { let x = i; { let x = 'in' + i; out.push(x); } out.push(x); } "
         "out.join()",
         "in0,0,in1,1"},
        {"function f() { try { x; } catch (e) { return e.message; } let x = 1; } f() + '|' + f()",
         "Cannot access 'x' before initialization|Cannot access 'x' before initialization"},
        {"const fs = []; for (let i = 0; i < 3; i++) { const v = i; class K { m() { return v; } } fs.push(new K()); } "
         "fs.map(k => k.m()).join()",
         "0,1,2"},
    };
    testing::check_script_cases(cases);
}
}  // namespace
}  // namespace js
