// Construction: refusals, the generic path, bound constructors, callable
// proxies, and the builtin constructors construct builds itself (installed
// here as stand-in natives in their intrinsic slots: construct recognises
// them by index and never runs them).

#include "interpreter/construct.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core_test_support.hpp"

namespace js {
namespace {

using testing::CoreRun;
using testing::CoreCase;
namespace natives = testing::natives;

// Checks what `new` does in the interpreter, partly through scripts and partly by calling
// construct directly with a function index, arguments and a new.target index. ConstructRun fills
// the intrinsic slots with constructors whose shared native reports an internal error, so a
// builtin that construct failed to recognise would show up as that error. Script rows compare the
// printed result and the console lines; the direct tests look into object records, property flags,
// the call log and the call depth. The last test runs its scripts through check_script_cases
// instead of this fixture.
JsResult never_called(Interpreter&, JsValue, std::span<const JsValue>) {
    return Interpreter::internal_error("a recognised constructor's native ran");
}

// The test realm with the recognised constructors as globals.
class ConstructRun : public CoreRun {
public:
    // Order matters here: the prototypes come first, then the constructors that link to them, then
    // the plain globals, and the object count last.
    ConstructRun() {
        Intrinsics& in = interp.intrinsics;
        // The iterator and date slots must be filled before the install calls below read them. An
        // empty slot would make install skip the prototype links, and subclasses of Iterator or
        // Date would have nothing to inherit from.
        in.iterator_prototype = interp.objects.alloc_object(in.object_prototype);
        in.date_prototype = interp.objects.alloc_object(in.object_prototype);
        in.boolean_constructor = install("Boolean", in.boolean_prototype);
        in.number_constructor = install("Number", in.number_prototype);
        in.string_constructor = install("String", in.string_prototype);
        in.array_constructor = install("Array", in.array_prototype);
        in.object_constructor = install("Object", in.object_prototype);
        in.iterator_constructor = install("Iterator", in.iterator_prototype);
        in.date_constructor = install("Date", in.date_prototype);
        in.bigint_constructor = install("BigInt", in.bigint_prototype);
        in.symbol_constructor = install("Symbol", in.symbol_prototype);
        // Without a prototype, install leaves out both the "prototype" property and the
        // "constructor" back link, as the language has no Proxy.prototype.
        in.proxy_constructor = install("Proxy", std::nullopt);
        // The enum value is the index into both arrays, so a constructor and its prototype share
        // one position. Scripts that subclass or compare error types rely on these globals.
        for (ErrorKind kind : {ErrorKind::Error, ErrorKind::TypeError, ErrorKind::RangeError}) {
            in.error_constructors[static_cast<std::size_t>(kind)] =
                install(error_kind_name(kind), in.error_prototypes[static_cast<std::size_t>(kind)]);
        }
        JsValue math = new_object();
        // Made with native() alone, not install, so nothing sets can_construct on it. The refusal
        // row for `new Math.max()` depends on that.
        put(math, "max", native(natives::return_42, "max", 2));
        put(global(), "Math", math);
        // Taken last so that the count includes the objects allocated above for prototypes,
        // constructors and Math.
        interp.object_baseline = interp.objects.size();
    }

    // Makes a native that counts as a constructor, links it with its prototype both ways and
    // publishes it as a global. It returns the function index, which is what the intrinsic slots
    // hold and what construct compares against.
    std::uint32_t install(std::string_view name, std::optional<ObjId> prototype) {
        JsValue constructor = native(never_called, name, 1);
        // std::get throws if the payload is not the Builtin alternative, so this works for natives
        // but not for closures or bound functions.
        std::get<FunctionRecord::Builtin>(interp.functions[constructor.as_function()].payload).can_construct = true;
        if (prototype) {
            // The flags are writable, enumerable, configurable. As for the language's builtins,
            // "prototype" is fixed, while the "constructor" link on the next line can be replaced
            // but does not show up in enumeration.
            define(constructor, "prototype", Property::data(JsValue::object(*prototype), false, false, false));
            define(JsValue::object(*prototype), "constructor", Property::data(constructor, true, false, true));
        }
        put(global(), name, constructor);
        return constructor.as_function();
    }
};

// Joins the realm above with a table row. GoogleTest builds a new fixture object for each row, so
// a global such as `f` or `P` declared by one script is not there for the next.
class ConstructScripts : public ConstructRun, public ::testing::WithParamInterface<CoreCase> {};

// Both the final text and the console are compared. A row that gives no console lines therefore
// also demands that the script logged nothing.
TEST_P(ConstructScripts, Run) {
    const CoreCase& c = GetParam();
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

// The message takes the function's own name, or "value" when it has none, as for the generator in
// `a[0]`. A bound closure is reported as "bound target", but a bound native by its name. `new
// f(tick)` expects "tick" on the console: arguments are evaluated before the callee is refused.
// 4294967296 is 2^32, one more than the largest array length, and 1.5 is not a whole number.
const CoreCase k_refusal_cases[] = {
    {"var f = () => 0; new f()", "Uncaught TypeError: f is not a constructor"},
    {"var f = () => 0; new f(tick)", "Uncaught TypeError: f is not a constructor", {"tick"}},
    {"new Math.max()", "Uncaught TypeError: max is not a constructor"},
    {"function* g(){} new g()", "Uncaught TypeError: g is not a constructor"},
    {"async function g(){} new g()", "Uncaught TypeError: g is not a constructor"},
    {"var a = [function*(){}]; new a[0]()", "Uncaught TypeError: value is not a constructor"},
    {"class C { m(){} } new (new C().m)()", "Uncaught TypeError: m is not a constructor"},
    {"new (bind(() => 0, null))()", "Uncaught TypeError: bound target is not a constructor"},
    {"class C { m(){} } new (bind(new C().m, null))()", "Uncaught TypeError: bound target is not a constructor"},
    {"new (bind(log, null))()", "Uncaught TypeError: log is not a constructor"},
    {"new BigInt(1)", "Uncaught TypeError: BigInt is not a constructor"},
    {"new Symbol()", "Uncaught TypeError: Symbol is not a constructor"},
    {"new Iterator()", "Uncaught TypeError: Abstract class Iterator not directly constructable"},
    {"new Array(4294967296)", "Uncaught RangeError: Invalid array length"},
    {"new Array(1.5)", "Uncaught RangeError: Invalid array length"},
};
INSTANTIATE_TEST_SUITE_P(Refusals, ConstructScripts, ::testing::ValuesIn(k_refusal_cases), testing::case_name);

// A lone number given to Array is a length, so `new Array(3)` has length 3, while the string '3'
// becomes the single element. The Error row whose toString throws expects "[object Object]", which
// shows that the message is made without running the object's own method.
const CoreCase k_construct_cases[] = {
    // The generic path: `this` from new.target's "prototype"; an object
    // returned replaces it (a function too), anything else does not.
    {"function P(){} var p = new P(); same(proto_of(p), P.prototype)", "true"},
    {"function P(){ return [1]; } new P()", "[ 1 ]"},
    {"function P(){ return 5; } new P()", "P {}"},
    {"function P(){ return log; } same(new P(), log)", "true"},
    {"function P(){ return [new.target]; } same(new P()[0], P)", "true"},
    {"function P(){ return this; } var o = [P]; same(proto_of(new o[0]()), P.prototype)", "true"},
    // Object-literal style methods are plain functions: constructible.
    {"var F = function(){ return [this]; }; same(proto_of(new F()[0]), F.prototype)", "true"},
    // A bound constructor ignores its bound this; new.target inside is the
    // target itself.
    {"function P(a, b){ return [this, a, b, new.target]; } var r = new (bind(P, 'ignored', 1))(2); "
     "[same(r[0], 'ignored'), r[1], r[2], same(r[3], P)]",
     "[ false, 1, 2, true ]"},
    // Builtins built here from their rows.
    {"new Array(3).length", "3"},
    {"new Array(1, 'b')", "[ 1, 'b' ]"},
    {"new Array('3')", "[ '3' ]"},
    {"new Object()", "{}"},
    {"same(proto_of(new Object(null)), Object.prototype)", "true"},
    {"var a = [1]; same(new Object(a), a)", "true"},
    {"new Error('m').message", "m"},
    {"new Error({toString(){ throw 1; }}).message", "[object Object]"},
    {"new Error().message", "undefined"},
    {"same(proto_of(new TypeError('t')), TypeError.prototype)", "true"},
    {"class E extends RangeError {} var e = new E('x'); [same(proto_of(e), E.prototype), e.message]",
     "[ true, 'x' ]"},
    {"class I extends Iterator {} same(proto_of(new I()), I.prototype)", "true"},
    // super() to Iterator keeps the subclass's own object and gives it the
    // fields.
    {"class I extends Iterator { f = 'field'; constructor(){ var t = this; super(); log(same(t, this)); } } "
     "var i = new I(); [i.f, same(proto_of(i), I.prototype)]",
     "[ 'field', true ]", {"true"}},
};
INSTANTIATE_TEST_SUITE_P(Construct, ConstructScripts, ::testing::ValuesIn(k_construct_cases), testing::case_name);

// Looks at the native records behind the objects, since the stored primitive, the time and the
// prototype id tell more than printed text would.
TEST_F(ConstructRun, PrimitiveWrappersAndDates) {
    struct Row {
        const char* source;
        JsValue primitive;
        std::optional<ObjId> prototype;
    };
    // The primitive is the value after conversion: 0 becomes false, 'x' becomes true and '5'
    // becomes 5. With no argument Number holds 0 and String holds the empty string.
    const Row rows[] = {
        {"new Boolean(0)", JsValue::boolean(false), interp.intrinsics.boolean_prototype},
        {"new Boolean('x')", JsValue::boolean(true), interp.intrinsics.boolean_prototype},
        {"new Number('5')", JsValue::number(5), interp.intrinsics.number_prototype},
        {"new Number()", JsValue::number(0), interp.intrinsics.number_prototype},
        {"new String(12)", JsValue::string("12"), interp.intrinsics.string_prototype},
        {"new String()", JsValue::string(""), interp.intrinsics.string_prototype},
        {"new Object('s')", JsValue::string("s"), interp.intrinsics.string_prototype},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        JsResult value = evaluate(row.source);
        ASSERT_TRUE(value && value->is_object()) << testing::error_text(value);
        // kind_if answers null for an object of another kind, so the assertion has to come before
        // the wrapper is read. A failed ASSERT leaves the whole test, not just this row.
        const auto* wrapper = interp.objects.kind_if<ObjectKind::PrimitiveWrapper>(value->as_object());
        ASSERT_NE(wrapper, nullptr);
        // same_value tells +0 from -0, so `new Number()` must hold positive zero.
        EXPECT_TRUE(JsValue::same_value(wrapper->value, row.primitive));
        EXPECT_EQ(interp.objects.record(value->as_object()).prototype, row.prototype);
    }

    // Times are milliseconds since 1970. The argument 1.9 is cut to 1, and a Date argument hands
    // over its time. The row without arguments needs a clock that reads 0, and the row with
    // separate fields, one second past local midnight, gives 1000 only when local time equals UTC.
    const std::pair<const char*, double> dates[] = {
        {"new Date()", 0},
        {"new Date(1.9)", 1},
        {"new Date('1970-01-01T00:00:00.250Z')", 250},
        {"new Date(1970, 0, 1, 0, 0, 1)", 1000},
        {"new Date(new Date(7))", 7},
    };
    for (const auto& [source, time] : dates) {
        SCOPED_TRACE(source);
        JsResult value = evaluate(source);
        ASSERT_TRUE(value && value->is_object()) << testing::error_text(value);
        const auto* date = interp.objects.kind_if<ObjectKind::Date>(value->as_object());
        ASSERT_NE(date, nullptr);
        EXPECT_EQ(date->time, time);
        EXPECT_EQ(interp.objects.record(value->as_object()).prototype, interp.intrinsics.date_prototype);
    }
    // 8640000000000000 is the largest time a Date can hold, so one more gives an invalid date. It
    // stands outside the table because NaN is not equal to itself and EXPECT_EQ would fail.
    JsResult invalid = evaluate("new Date(8640000000000001)");
    ASSERT_TRUE(invalid && invalid->is_object());
    EXPECT_TRUE(std::isnan(interp.objects.kind_if<ObjectKind::Date>(invalid->as_object())->time));
}

// A subclass instance must be a real Date record and still carry the subclass's prototype and
// fields.
TEST_F(ConstructRun, SubclassesOfBuiltinsGetTheBuiltinsObjects) {
    JsResult date = evaluate("class D extends Date { f = 'field'; } var d = new D(5); [d, same(proto_of(d), D.prototype), d.f]");
    ASSERT_TRUE(date && date->is_object()) << testing::error_text(date);
    // The script answers an array, so the instance is read back as element "0" before its kind is
    // checked.
    JsValue made = interp.objects.get_plain_value(date->as_object(), "0");
    ASSERT_TRUE(made.is_object());
    const auto* time = interp.objects.kind_if<ObjectKind::Date>(made.as_object());
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->time, 5);
    // A Date displays as its time, whatever its own properties.
    EXPECT_EQ(interp.display_value(*date, true, 0), "[ D 1970-01-01T00:00:00.005Z { f: 'field' }, true, 'field' ]");
}

TEST_F(ConstructRun, NewTargetChoosesThePrototype) {
    // A builtin built for another new.target takes that one's prototype;
    // one whose "prototype" is not an object keeps the builtin's.
    JsResult made = evaluate("function F(){} var d = [F]; d");
    ASSERT_TRUE(made && made->is_object());
    JsValue f = interp.objects.get_plain_value(made->as_object(), "0");
    // A function value is an index into the function table; its properties live on a separate
    // object, which function_object finds. The id read here is the one the new date must point to.
    ObjId f_prototype = interp.objects.get_plain_value(*interp.function_object(f.as_function()), "prototype").as_object();
    // The constructor to run and new.target are passed separately, so Date can be built on behalf
    // of F without a class or super().
    JsResult date = construct(interp, *interp.intrinsics.date_constructor, {}, f.as_function());
    ASSERT_TRUE(date && date->is_object());
    EXPECT_EQ(interp.objects.record(date->as_object()).prototype, f_prototype);
    // Only the prototype follows new.target; the object keeps the Date kind.
    EXPECT_NE(interp.objects.kind_if<ObjectKind::Date>(date->as_object()), nullptr);

    JsValue plain = native(natives::return_42, "plain", 0);
    // The last step constructs `plain` itself, so it needs the constructor mark and not merely a
    // place as new.target.
    std::get<FunctionRecord::Builtin>(interp.functions[plain.as_function()].payload).can_construct = true;
    define(plain, "prototype", Property::data(JsValue::number(5), true, false, false));
    JsResult array = construct(interp, *interp.intrinsics.array_constructor, {}, plain.as_function());
    ASSERT_TRUE(array && array->is_object());
    EXPECT_EQ(interp.objects.record(array->as_object()).prototype, interp.intrinsics.array_prototype);
    // The generic path reads a primitive "prototype" as absent too.
    JsResult object = construct(interp, plain.as_function(), {}, plain.as_function());
    // return_42 answers a primitive, so the result is the object made for `this`, and its
    // prototype falls back to Object.prototype.
    ASSERT_TRUE(object && object->is_object());
    EXPECT_EQ(interp.objects.record(object->as_object()).prototype, interp.intrinsics.object_prototype);
}

TEST_F(ConstructRun, ErrorCauseComesFromTheOptions) {
    JsValue options = new_object();
    put(options, "cause", JsValue::string("why"));
    JsResult error = construct(interp, *interp.intrinsics.error_constructors[0], {JsValue::string("m"), options},
                               *interp.intrinsics.error_constructors[0]);
    ASSERT_TRUE(error && error->is_object());
    // Besides the values, this fixes the order of the keys: message is defined before cause.
    EXPECT_EQ(own_keys(*error), (std::vector<std::string>{"message", "cause"}));
    // Reads the property itself and not just its value, so the flags can be checked. data_if is
    // tested first because it answers nothing usable for an accessor.
    std::optional<Property> cause = interp.objects.get_own_property(error->as_object(), "cause");
    ASSERT_TRUE(cause && cause->data_if());
    EXPECT_EQ(cause->data_if()->value.as_string().view(), "why");
    EXPECT_FALSE(cause->enumerable());
    // Options without a cause must add no property at all, not one that holds undefined.
    JsResult without = construct(interp, *interp.intrinsics.error_constructors[0], {JsValue::string("m"), new_object()},
                                 *interp.intrinsics.error_constructors[0]);
    ASSERT_TRUE(without && without->is_object());
    EXPECT_EQ(own_keys(*without), (std::vector<std::string>{"message"}));
}

TEST_F(ConstructRun, CallableProxies) {
    JsValue target = native(natives::return_object, "target", 0);
    std::get<FunctionRecord::Builtin>(interp.functions[target.as_function()].payload).can_construct = true;
    JsValue handler = new_object();
    // The result holds two handles: the callable value that scripts would see, and the id of the
    // proxy, which revoke_proxy needs further down.
    auto [proxy, proxy_id] = *interp.proxy_create(target, handler);
    EXPECT_TRUE(is_constructor(interp, proxy));

    // No trap: the target is constructed with new.target unchanged.
    JsResult plain = construct(interp, proxy.as_function(), {JsValue::number(1)}, proxy.as_function());
    ASSERT_TRUE(plain && plain->is_object()) << testing::error_text(plain);
    // Drops what the target logged, so the comparison after the next call sees the trap's line
    // alone.
    take_log();

    // The trap gets (target, arguments array, new.target) with the handler
    // as this; a primitive answer is refused, a function answer accepted.
    put(handler, "construct", native(natives::return_42, "construct", 3));
    JsResult refused = construct(interp, proxy.as_function(), {JsValue::number(1)}, proxy.as_function());
    EXPECT_EQ(testing::error_text(refused), "Uncaught TypeError: 'construct' on proxy: trap must return an object");
    // The third argument is the proxy, passed on as new.target. It prints as `[Function: target]`
    // because a callable proxy shows under its target's name.
    EXPECT_EQ(take_log(), std::vector<std::string>{
                              "return_42 this={ construct: [Function: construct] } [Function: target] [ 1 ] [Function: target]"});
    // return_first hands back its first argument, here the target. That is a function, so the
    // answer also proves which value the trap received first.
    put(handler, "construct", native(natives::return_first, "construct", 3));
    JsResult function_answer = construct(interp, proxy.as_function(), {}, proxy.as_function());
    ASSERT_TRUE(function_answer && function_answer->is_function());
    EXPECT_EQ(function_answer->as_function(), target.as_function());

    // After revocation the value is still a function index, but it no longer counts as a
    // constructor, and constructing it gives the proxy error rather than "not a constructor".
    interp.objects.revoke_proxy(proxy_id);
    EXPECT_FALSE(is_constructor(interp, proxy));
    JsResult revoked = construct(interp, proxy.as_function(), {}, proxy.as_function());
    EXPECT_EQ(testing::error_text(revoked),
              "Uncaught TypeError: Cannot perform 'construct' on a proxy that has been revoked");
    // Success, a refused answer and a revoked proxy must each give back the depth they took, or
    // later calls would reach the limit too early.
    EXPECT_EQ(interp.call_depth, 0u);
}

TEST_F(ConstructRun, ConstructionThroughProxiesCountsTowardTheDepthLimit) {
    // Each level is a callable proxy around the previous one: 600 of them
    // pass the limit of 512 before the innermost target is reached.
    JsValue target = native(natives::return_object, "target", 0);
    std::get<FunctionRecord::Builtin>(interp.functions[target.as_function()].payload).can_construct = true;
    JsValue at = target;
    // The handlers are empty, so no level has a trap and each construct passes straight on to the
    // proxy below it.
    for (int i = 0; i < 600; ++i) at = interp.proxy_create(at, new_object())->first;
    JsResult result = construct(interp, at.as_function(), {}, at.as_function());
    EXPECT_EQ(testing::error_text(result), "Uncaught RangeError: Maximum call stack size exceeded");
    // The error comes up through several hundred nested levels, and each has to undo its own
    // count.
    EXPECT_EQ(interp.call_depth, 0u);
    // Asking whether the value is a constructor does not run into the limit: the same 600 levels
    // that failed above still answer true.
    EXPECT_TRUE(is_constructor(interp, at));
}

TEST_F(ConstructRun, LongBoundChainsAreWalkedWithoutRecursion) {
    // The target is left without the constructor mark, so the right answer is known only once the
    // innermost function has been reached.
    JsValue at = native(natives::return_object, "target", 0);
    for (int i = 0; i < 200000; ++i) {
        ObjId object = interp.objects.alloc_object(interp.intrinsics.function_prototype);
        // Each record binds the previous function by index. An index stays valid when the vector
        // grows and moves its records; a pointer or reference into it would not.
        interp.functions.push_back(FunctionRecord{FunctionRecord::BoundFunction{{}, {}, at.as_function(), object}});
        at = JsValue::function(static_cast<std::uint32_t>(interp.functions.size() - 1));
    }
    // A walk that recursed once per link would need 200000 native stack frames here and could
    // overflow the stack.
    EXPECT_FALSE(is_constructor(interp, at));
}

// The same rules meet the realm's own constructors.
TEST(ConstructInTheRealm, RealmConstructors) {
    // Rows with several facts join them into one string, so a single text comparison covers them.
    // `new A(3)` giving length 3 and a true Array.isArray shows that the argument passes through
    // the implicit constructor and that the instance is a real array.
    const testing::ScriptCase cases[] = {
        {"new Math.max()", "Uncaught TypeError: max is not a constructor"},
        {"new ((() => 0).bind(null))()", "Uncaught TypeError: bound target is not a constructor"},
        {"class A extends Array {} var a = new A(3); [a.length, a instanceof A, Array.isArray(a)].join()",
         "3,true,true"},
        {"class E extends TypeError { extra = 1; } var e = new E('m', {cause: 'c'}); "
         "[e instanceof E, e instanceof TypeError, e.message, e.cause, e.extra].join()",
         "true,true,m,c,1"},
        {"new Error({toString(){ throw 1; }}).message", "[object Object]"},
        {"new Symbol()", "Uncaught TypeError: Symbol is not a constructor"},
        // A constructor that answers a function answers it from `new`.
        {"function C(){ return function(){} }; typeof new C()", "function"},
        {"var f = function(){}; function C(){ return f } new C() === f", "true"},
        {"class B { constructor(){ return Math.max } } class D extends B { constructor(){ super(); return Math.min } }"
         " new D() === Math.min",
         "true"},
        // Extending BigInt or Symbol defines the class, but constructing it
        // fails as constructing them does.
        {"class S extends Symbol {} new S()", "Uncaught TypeError: Symbol is not a constructor"},
        {"class S extends Symbol { constructor(){ super() } } new S()",
         "Uncaught TypeError: Symbol is not a constructor"},
        {"class B extends BigInt {} new B(1)", "Uncaught TypeError: BigInt is not a constructor"},
        {"class B extends BigInt {} typeof B", "function"},
        {"new Function()",
         "Uncaught TypeError: dynamic code generation (eval / Function) is denied by the security policy (C2)"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
