/*
 * Tests the natives behind Object.prototype: string tags, own-key queries, prototype links and the
 * older accessor methods. Most tests build values with the fixture's helpers, call a native
 * directly with a chosen receiver, and compare the result as text, where a thrown error reads
 * "Uncaught ...". Some then inspect the object records or the log that helper natives write, to
 * see what changed or which trap ran. The log and the interpreter's step counter carry over from
 * call to call within a test, so the order of calls matters there. The last test reaches the same
 * methods from script source.
 */
#include "builtins/object_prototype.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_test_support.hpp"
#include "engine_test_driver.hpp"

namespace js {
namespace {

using namespace testing;

// One row of a call table. The receiver is kept apart from the arguments because many rows turn on
// it alone, such as an undefined this.
struct ObjectPrototypeCall {
    const char* what;
    NativeFn native;
    JsValue this_value;
    std::vector<JsValue> args;
    // The rendered result, or the text of the error for a call that should throw; both outcomes go
    // through the same comparison.
    std::string expected;
};

class ObjectPrototype : public ObjectRealm {
public:
    // Rows run in order against one interpreter, so a row sees what earlier rows did to a shared
    // object.
    void check(const std::vector<ObjectPrototypeCall>& calls) {
        for (const ObjectPrototypeCall& call : calls) {
            SCOPED_TRACE(call.what);
            EXPECT_EQ(run(call.native, call.args, call.this_value), call.expected);
        }
    }
    // Takes a value of any type, since a tag that is not a string is a case of its own: the number
    // 5 must be passed over and give "[object Object]".
    JsValue with_tag(JsValue tag) {
        JsValue o = object();
        define_symbol(o, interp.symbol(WellKnownSymbol::ToStringTag), Property::plain(std::move(tag)));
        return o;
    }
    // Reads the stored link straight from the record, so neither the getter under test nor a proxy
    // trap has a part in the answer. The value must be an object; a missing link comes back as
    // null.
    JsValue prototype_link(const JsValue& value) {
        std::optional<ObjId> link = interp.objects.record(value.as_object()).prototype;
        return link ? JsValue::object(*link) : JsValue::null();
    }
};

TEST_F(ObjectPrototype, ToStringTags) {
    // A primitive symbol has no properties of its own, so its tag has to come from
    // Symbol.prototype. The test puts one there before the table runs.
    define_symbol(JsValue::object(*interp.intrinsics.symbol_prototype), interp.symbol(WellKnownSymbol::ToStringTag),
                  Property::data(str("Symbol"), false, false, true));
    // Revoked before the call, so the array check has no target left to look at and must throw
    // rather than fall back to "[object Object]".
    JsValue revoked = proxy(array({}), object());
    interp.objects.revoke_proxy(revoked.as_object());
    JsValue error = JsValue::object(*interp.make_error_object(ErrorKind::TypeError, "m"));
    const NativeFn to_string = object_prototype_to_string;
    check({
        {"undefined", to_string, JsValue::undefined(), {}, "[object Undefined]"},
        {"null", to_string, JsValue::null(), {}, "[object Null]"},
        {"an array", to_string, array({}), {}, "[object Array]"},
        {"a proxy of an array", to_string, proxy(array({}), object()), {}, "[object Array]"},
        {"a function", to_string, native(natives::return_42), {}, "[object Function]"},
        {"a number", to_string, num(1), {}, "[object Number]"},
        {"a string wrapper", to_string, string_wrapper("s"), {}, "[object String]"},
        {"an error", to_string, error, {}, "[object Error]"},
        {"a string tag", to_string, with_tag(str("Math")), {}, "[object Math]"},
        {"a number tag", to_string, with_tag(num(5)), {}, "[object Object]"},
        {"a symbol", to_string, JsValue::symbol(interp.new_symbol(std::nullopt)), {}, "[object Symbol]"},
        {"a revoked proxy", to_string, revoked, {},
         "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked"},
    });
}

TEST_F(ObjectPrototype, ToLocaleStringAndValueOf) {
    // Replacing the method on Number.prototype shows that toLocaleString looks toString up through
    // the primitive's prototype instead of formatting the number itself.
    put(JsValue::object(*interp.intrinsics.number_prototype), "toString", native(natives::return_this));
    check({
        {"a number's toString", object_prototype_to_locale_string, num(5), {}, "5"},
        {"a toString of 1", object_prototype_to_locale_string, object({{"toString", num(1)}}), {},
         "Uncaught TypeError: toLocaleString: 'toString' is not a function"},
        {"valueOf of undefined", object_prototype_value_of, JsValue::undefined(), {},
         "Uncaught TypeError: Cannot convert undefined or null to object"},
    });
    // Exactly one entry: the replacement ran once, with 5 as its receiver, and the two throwing
    // rows called nothing that logs.
    EXPECT_EQ(take_log(), std::vector<std::string>{"return_this this=5"});
}

TEST_F(ObjectPrototype, SingleKeyTests) {
    JsValue hidden = object();
    define(hidden, "h", Property::data(num(1), true, false, true));
    // With no traps in the handler, questions about the key fall through to the target, which has
    // it.
    JsValue through_target = proxy(object({{"a", num(1)}}), object());
    // The target does hold "a", so the answer "false" can only come from the trap.
    JsValue hiding = proxy(object({{"a", num(1)}}), handler({{"getOwnPropertyDescriptor", traps::answer_undefined}}));
    // Paired with an undefined receiver, this key shows the order of the conversions: "boom" must
    // surface before the complaint about this.
    JsValue throwing_key = object({{"toString", native(natives::throw_boom)}});
    // The last row has a similar point about order: a primitive argument answers "false" even
    // though the receiver is undefined, so the argument is looked at first.
    check({
        {"own", object_prototype_has_own_property, object({{"a", num(1)}}), {str("a")}, "true"},
        {"inherited", object_prototype_has_own_property, object(), {str("hasOwnProperty")}, "false"},
        {"a proxy asks its target", object_prototype_has_own_property, through_target, {str("a")}, "true"},
        {"a proxy asks its trap", object_prototype_has_own_property, hiding, {str("a")}, "false"},
        {"the key is converted first", object_prototype_has_own_property, JsValue::undefined(), {throwing_key},
         "Uncaught boom"},
        {"an undefined this", object_prototype_has_own_property, JsValue::undefined(), {str("a")},
         "Uncaught TypeError: Cannot convert undefined or null to object"},
        {"length is not enumerable", object_prototype_property_is_enumerable, array({num(1)}), {str("length")},
         "false"},
        {"an element is", object_prototype_property_is_enumerable, array({num(1)}), {str("0")}, "true"},
        {"hidden", object_prototype_property_is_enumerable, hidden, {str("h")}, "false"},
        {"absent", object_prototype_property_is_enumerable, hidden, {str("x")}, "false"},
        {"through a proxy", object_prototype_property_is_enumerable, through_target, {str("a")}, "true"},
        {"a primitive argument", object_prototype_is_prototype_of, JsValue::undefined(), {num(1)}, "false"},
    });
    // Drops whatever the helper natives logged; only the answers are judged here.
    take_log();
}

TEST_F(ObjectPrototype, IsPrototypeOf) {
    // The chain is c to b to a, which makes a the grandparent of c.
    JsValue a = object();
    JsValue b = JsValue::object(interp.objects.alloc_object(a.as_object()));
    JsValue c = JsValue::object(interp.objects.alloc_object(b.as_object()));
    // A class B extending A links B's own object to A's.
    JsValue base = native(natives::return_42);
    JsValue derived = native(natives::return_42);
    // A function value keeps its properties and prototype link in a separate object record, so the
    // link is set from one such object to the other, not between the function values.
    interp.objects.record(*interp.function_object(derived.as_function())).prototype =
        *interp.function_object(base.as_function());
    // The walk starts at the argument's prototype, not at the argument, hence "false" for a
    // against itself. For the function row, the receiver has to be matched by its own object,
    // since that is what the link holds.
    check({
        {"grandparent", object_prototype_is_prototype_of, a, {c}, "true"},
        {"not itself", object_prototype_is_prototype_of, a, {a}, "false"},
        {"not a child", object_prototype_is_prototype_of, c, {a}, "false"},
        {"a function on the chain", object_prototype_is_prototype_of, base, {derived}, "true"},
        {"through a proxy", object_prototype_is_prototype_of, a, {proxy(c, object())}, "true"},
    });
}

// A "getPrototypeOf" trap answering the handler's "stash".
JsResult answer_stash(Interpreter& interp, JsValue handler, std::span<const JsValue>) {
    // The receiver of a trap is its handler, so the handler can carry the answer as a property.
    return interp.objects.get_plain_value(handler.as_object(), "stash");
}

TEST_F(ObjectPrototype, EndlessPrototypeChainsEndAtTheStepLimit) {
    // A proxy that is its own prototype: the walks pay per link until the
    // step limit ends them.
    JsValue h = object();
    put(h, "getPrototypeOf", native(answer_stash));
    JsValue p = proxy(object(), h);
    // Must follow the creation of the proxy: the proxy needs its handler first, and only then can
    // the handler name the proxy as its own prototype.
    put(h, "stash", p);
    // The limit is set relative to the steps already spent, so the call gets a budget of 1000
    // however much the setup cost.
    interp.step_limit = interp.steps + 1000;
    EXPECT_EQ(run(object_prototype_is_prototype_of, {p}, object()), testing::k_step_limit_text);
    // The first walk used up its budget; without a new limit this call would stop at once and
    // prove nothing about the getter lookup.
    interp.step_limit = interp.steps + 1000;
    EXPECT_EQ(run(object_prototype_lookup_getter, {str("x")}, p), testing::k_step_limit_text);
}

TEST_F(ObjectPrototype, ProtoAccessor) {
    JsValue a = object();
    JsValue frozen = object();
    interp.objects.freeze(frozen.as_object());
    // One message covers each refusal: a cycle, a frozen object and a proxy whose trap answers
    // false.
    const std::string refused = "Uncaught TypeError: cyclic __proto__ value, or a non-extensible object";
    const JsValue object_prototype = JsValue::object(*interp.intrinsics.object_prototype);
    // A new prototype that is neither an object nor null is ignored without an error, and so is a
    // primitive receiver. A frozen object accepts the prototype it already has, because nothing
    // would change.
    check({
        {"to 5", object_prototype_set_proto, a, {num(5)}, "undefined"},
        {"to undefined", object_prototype_set_proto, a, {}, "undefined"},
        {"of a primitive", object_prototype_set_proto, num(1), {object()}, "undefined"},
        {"of undefined", object_prototype_set_proto, JsValue::undefined(), {object()},
         "Uncaught TypeError: Object.prototype.__proto__ setter called on null or undefined"},
        {"frozen, same prototype", object_prototype_set_proto, frozen, {object_prototype}, "undefined"},
        {"frozen, another", object_prototype_set_proto, frozen, {object()}, refused},
        {"a proxy refusing", object_prototype_set_proto, proxy(object(), handler({{"setPrototypeOf", traps::answer_false}})),
         {object()}, refused},
    });
    take_log();
    // The first two rows returned "undefined" just as a successful set does, so the link itself is
    // checked to show that they left it alone.
    EXPECT_EQ(prototype_link(a).as_object(), object_prototype.as_object());

    JsValue b = object();
    ASSERT_EQ(run(object_prototype_set_proto, {a}, b), "undefined");
    // b already links to a, so linking a to b would close a loop.
    EXPECT_EQ(run(object_prototype_set_proto, {b}, a), refused);  // a cycle
    // Called without the run helper because the identity of the result matters, and rendered text
    // would not show it.
    JsResult of_b = object_prototype_get_proto(interp, b, {});
    ASSERT_TRUE(of_b && of_b->is_object());
    EXPECT_EQ(of_b->as_object(), a.as_object());
    JsValue base = native(natives::return_42);
    JsValue derived = native(natives::return_42);
    interp.objects.record(*interp.function_object(derived.as_function())).prototype =
        *interp.function_object(base.as_function());
    JsResult proto = object_prototype_get_proto(interp, derived, {});
    // The link stores the function's own object, yet the getter must hand back the function value,
    // or B.__proto__ === A would not hold for classes.
    ASSERT_TRUE(proto && proto->is_function());
    EXPECT_EQ(proto->as_function(), base.as_function());
    // A function is accepted as a prototype: the link is its own object.
    JsValue c = object();
    ASSERT_EQ(run(object_prototype_set_proto, {base}, c), "undefined");
    EXPECT_EQ(prototype_link(c).as_object(), *interp.function_object(base.as_function()));
}

TEST_F(ObjectPrototype, LegacyAccessors) {
    JsValue f = native(natives::return_42);
    JsValue target = object();
    JsValue fixed = object();
    // The last flag makes the property non-configurable, which is what forbids turning it into an
    // accessor.
    define(fixed, "x", Property::data(num(1), true, true, false));
    // The row for "u" leaves the second argument out, which counts as undefined. It is accepted
    // and still creates a property, one with neither half.
    check({
        {"a getter of 1", object_prototype_define_getter, target, {str("x"), num(1)},
         "Uncaught TypeError: getter must be a function or undefined"},
        {"a setter of 1", object_prototype_define_setter, target, {str("x"), num(1)},
         "Uncaught TypeError: setter must be a function or undefined"},
        {"an undefined getter", object_prototype_define_getter, target, {str("u")}, "undefined"},
        {"a getter", object_prototype_define_getter, target, {str("g"), f}, "undefined"},
        {"a fixed data property", object_prototype_define_getter, fixed, {str("x"), f},
         "Uncaught TypeError: cannot define accessor property"},
    });
    // The four places stand for getter, setter, enumerable and configurable, with a dash where one
    // is absent.
    EXPECT_EQ(own(target, "u"), "- - e c");
    EXPECT_EQ(own(target, "g"), "get - e c");

    // An array element becomes an accessor element.
    JsValue a = array({num(1)});
    EXPECT_EQ(run(object_prototype_define_getter, {str("0"), f}, a), "undefined");
    EXPECT_EQ(own(a, "0"), "get - e c");
    // A proxy defines through its trap.
    JsValue p = proxy(object(), handler({{"defineProperty", traps::answer_true}}));
    EXPECT_EQ(run(object_prototype_define_setter, {str("s"), f}, p), "undefined");
    // The trap only answers true and defines nothing, so the log is the evidence that the proxy
    // was asked, and asked once.
    EXPECT_EQ(take_log(), std::vector<std::string>{"answer_true"});

    JsValue parent = object();
    // Only the getter half is present, so the two lookups on the child must differ: the function
    // for one, "undefined" for the other.
    define(parent, "k", Property::accessor(f, std::nullopt, false, true));
    JsValue child = JsValue::object(interp.objects.alloc_object(parent.as_object()));
    JsValue shadowing = JsValue::object(interp.objects.alloc_object(parent.as_object()));
    // An own data property hides the inherited accessor. The lookup stops at the first object that
    // has the key and answers "undefined", rather than going on to the parent's getter.
    put(shadowing, "k", num(1));
    EXPECT_EQ(run(object_prototype_lookup_getter, {str("k")}, child), "[Function (anonymous)]");
    EXPECT_EQ(run(object_prototype_lookup_setter, {str("k")}, child), "undefined");
    EXPECT_EQ(run(object_prototype_lookup_getter, {str("k")}, shadowing), "undefined");
    EXPECT_EQ(run(object_prototype_lookup_getter, {str("none")}, child), "undefined");
}


// Goes through property lookup and real syntax, which the direct calls skip, so it also covers the
// methods being installed under their script names. A third field in a row lists the expected
// console lines.
TEST(ObjectPrototypeScripts, Methods) {
    const testing::ScriptCase cases[] = {
        {"const toString = Object.prototype.toString; const tags = []; "
         "for (const v of [null, new Proxy([], {}), 1, Object('s'), Math, {[Symbol.toStringTag]: 5}, Symbol()]) "
         "tags.push(toString.call(v)); tags.join(' ')",
         "[object Null] [object Array] [object Number] [object String] [object Math] [object Object] [object Symbol]"},
        {"const r = Proxy.revocable([], {}); r.revoke(); Object.prototype.toString.call(r.proxy)",
         "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked"},
        {"const a = {}, b = {}; b.__proto__ = a; a.__proto__ = b",
         "Uncaught TypeError: cyclic __proto__ value, or a non-extensible object"},
        {"class A {} class B extends A {} (B.__proto__ === A) + ' ' + A.isPrototypeOf(B)", "true true"},
        // Mended: these go through the proxy, not its own (empty) record.
        {"const p = new Proxy({a: 1}, {}); p.hasOwnProperty('a') + ' ' + p.propertyIsEnumerable('a')", "true true"},
        {"new Proxy({}, {defineProperty() { console.log('trap'); return true; }}).__defineGetter__('g', () => 1)",
         "undefined", {"trap"}},
        {"const a = [1]; a.__defineGetter__('0', () => 7); a[0] + ' ' + a.length", "7 1"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
