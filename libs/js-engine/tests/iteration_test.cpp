// The iteration protocol operations, at C++ level and through spread.

#include "interpreter/iteration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "function_kinds.hpp"
#include "script_fixtures.hpp"

namespace js {
namespace {

using testing::error_text;
using testing::FixtureRun;
using testing::IteratorMode;
namespace inat = testing::iteration_natives;

// Adds two helpers to the common fixture: one makes an iterator from a native factory, the other
// turns any outcome into text.
class Iteration : public FixtureRun {
public:
    // The factory is called directly, with undefined as this and no arguments. If it fails, the
    // failure is recorded and a default value returned, so the test carries on without reading an
    // empty result.
    JsValue iterator(JsResult (*make)(Interpreter&, JsValue, std::span<const JsValue>)) {
        JsResult made = make(interp, JsValue::undefined(), {});
        EXPECT_TRUE(made.has_value());
        return made ? *made : JsValue();
    }
    // Values and errors both become text, so one expected string such as 7 or Uncaught original
    // covers either outcome.
    std::string text(const JsResult& result) {
        return result ? interp.display_value(*result, true, 0) : error_text(result);
    }
};

// A script can see the shape of a result object: its prototype, key order and property attributes.
TEST_F(Iteration, ResultObjectsHoldValueThenDone) {
    JsResult result = create_iter_result_object(interp, JsValue::number(7), false);
    ASSERT_TRUE(result.has_value() && result->is_object());
    const ObjId object = result->as_object();
    EXPECT_EQ(interp.objects.record(object).prototype, interp.intrinsics.object_prototype);
    std::vector<std::string> keys;
    // Keys are gathered in the order the object reports them, so creating done before value would
    // fail here.
    for (const JsString& key : interp.objects.own_string_keys(object)) keys.push_back(key.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"value", "done"}));
    for (const char* key : {"value", "done"}) {
        std::optional<Property> property = interp.objects.get_own_property(object, key);
        // ASSERT, because the next line dereferences the property.
        ASSERT_TRUE(property && property->data_if());
        EXPECT_TRUE(property->data_if()->writable && property->enumerable() && property->configurable());
    }
    // An empty option means the iteration is over and becomes done: true with value undefined; a
    // present one becomes done: false.
    EXPECT_EQ(text(iter_result_from_option(interp, std::nullopt)), "{ value: undefined, done: true }");
    EXPECT_EQ(text(iter_result_from_option(interp, JsValue::string("v"))), "{ value: 'v', done: false }");
}

// A `next` that replaces itself on its first call.
JsResult second_next(Interpreter& interp, JsValue, std::span<const JsValue>) {
    // console_lines serves as the call log, which the tests read back through take_log.
    interp.console_lines.emplace_back("second");
    return create_iter_result_object(interp, JsValue::undefined(), true);
}
// The replacement is stored on the this value, so it has to be called as a method of the iterator.
// The current step still answers 1; whether second_next ever runs depends on the caller reading
// next again.
JsResult first_next(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    interp.console_lines.emplace_back("first");
    JsValue replacement = inat::make_function(interp, second_next, "next");
    (void)interp.objects.set_own_value(this_value.as_object(), "next", std::move(replacement));
    return create_iter_result_object(interp, JsValue::number(1), false);
}
// A `next` that answers a function: object-like, but no iterator result.
JsResult function_next(Interpreter& interp, JsValue, std::span<const JsValue>) {
    return inat::make_function(interp, second_next, "f");
}

// Runs the same self-replacing iterator through both ways of stepping, one by property name and
// one through a record.
TEST_F(Iteration, NextIsReadOnEveryStepButNotForARecord) {
    JsValue it = new_object();
    put(it, "next", native(first_next, "next"));
    // The star unwraps the success layer. The optional inside then holds the value, or is empty
    // when the iterator reports done.
    std::optional<JsValue> first = *iterator_next(interp, it);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->as_number(), 1);
    // This step reads next again, finds second_next and gets done: true.
    std::optional<JsValue> second = *iterator_next(interp, it);
    EXPECT_FALSE(second.has_value());
    // Reading the log also empties it, so the check at the end of this test sees just the two
    // later calls.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"first", "second"}));

    // A record keeps the next it was opened with.
    JsValue recorded = new_object();
    put(recorded, "next", native(first_next, "next"));
    // get_iterator_direct reads next once and keeps it. Both steps below call first_next, although
    // the property was replaced during the first of them.
    IteratorRecord record = *get_iterator_direct(interp, recorded);
    EXPECT_TRUE(iterator_step_value(interp, record)->has_value());
    EXPECT_TRUE(iterator_step_value(interp, record)->has_value());
    EXPECT_EQ(take_log(), (std::vector<std::string>{"first", "first"}));
}

// Tells apart errors found when an iterator is opened from errors found when it is stepped.
TEST_F(Iteration, SteppingErrors) {
    JsValue answers_function = new_object();
    put(answers_function, "next", native(function_next, "next"));
    // A function is refused as an iterator result although the last check of this test accepts one
    // as an iterator.
    EXPECT_EQ(error_text(iterator_next(interp, answers_function)),
              "Uncaught TypeError: iterator result is not an object");
    EXPECT_EQ(error_text(iterator_step_value(interp, *get_iterator_direct(interp, answers_function))),
              "Uncaught TypeError: iterator result is not an object");

    JsValue no_next = new_object();
    put(no_next, "next", JsValue::number(1));
    EXPECT_EQ(error_text(iterator_next(interp, no_next)), "Uncaught TypeError: iterator.next is not a function");
    // Opening a record does not check that next can be called: with next set to 1 it succeeds, and
    // the first step throws. The message differs from the one above because the stored method is
    // called here, not a named property.
    EXPECT_EQ(error_text(iterator_step_value(interp, *get_iterator_direct(interp, no_next))),
              "Uncaught TypeError: iterator next method is not callable");
    EXPECT_EQ(error_text(get_iterator_direct(interp, JsValue::number(1))),
              "Uncaught TypeError: Iterator method called on a non-object");
    // A function is accepted as an iterator.
    EXPECT_TRUE(get_iterator_direct(interp, native(first_next)).has_value());
}

// One way to end an iteration: how the iterator's return behaves, the completion being closed
// with, and which outcome must win.
struct CloseRow {
    const char* name;
    IteratorMode mode;
    bool throw_completion;  // else a normal completion with the value 7
    const char* expected;
    // The expected log; an empty one means that return was not called.
    std::vector<std::string> console;
};

// The order of precedence is: a fatal error first, then the script's own throw, then whatever went
// wrong in return, then the normal value.
TEST_F(Iteration, CloseDecidesBetweenCompletions) {
    // Under a normal completion, a failing return or a primitive result replaces the value 7.
    // Under a throw both are dropped and the original error survives, yet a fatal error from
    // return or from its getter still gets through.
    const CloseRow rows[] = {
        {"normal, object result", IteratorMode::Plain, false, "7", {"return"}},
        {"normal, primitive result", IteratorMode::BadReturn, false,
         "Uncaught TypeError: iterator return result is not an object", {"return"}},
        {"normal, throwing return", IteratorMode::ThrowingReturn, false, "Uncaught TypeError: return failed",
         {"return"}},
        {"normal, no return", IteratorMode::NoReturn, false, "7", {}},
        {"throw, primitive result", IteratorMode::BadReturn, true, "Uncaught original", {"return"}},
        {"throw, throwing return", IteratorMode::ThrowingReturn, true, "Uncaught original", {"return"}},
        {"throw, fatal return", IteratorMode::FatalReturn, true, "Fatal: return fatal", {"return"}},
        // Reading "return" ends the run: the limit error is not dropped for
        // the script's own error.
        {"throw, fatal getter", IteratorMode::FatalGetter, true, "Fatal: getter fatal", {}},
        {"normal, fatal getter", IteratorMode::FatalGetter, false, "Fatal: getter fatal", {}},
    };
    for (const CloseRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A template argument has to be a compile-time constant, so each row starts from the Plain
        // iterator and then has its mode written over as a property.
        JsValue it = *inat::make_iterator<IteratorMode::Plain>(interp, {}, {});
        (void)interp.objects.set_own_value(it.as_object(), "mode", JsValue::number(static_cast<double>(row.mode)));
        // NoReturn and FatalGetter need a different object, not just another mode: the property is
        // missing in one case, and merely reading it already fails in the other.
        if (row.mode == IteratorMode::NoReturn) (void)interp.objects.delete_property(it.as_object(), "return");
        if (row.mode == IteratorMode::FatalGetter) {
            (void)interp.objects.define_property(
                it.as_object(), "return",
                Property::accessor(native(inat::fatal_getter), std::nullopt, true, true));
        }
        // Built afresh for each row, because iterator_close is handed the completion by move.
        JsResult completion = row.throw_completion ? JsResult(throw_value(JsValue::string("original")))
                                                   : JsResult(JsValue::number(7));
        EXPECT_EQ(text(iterator_close(interp, it, std::move(completion))), row.expected);
        EXPECT_EQ(take_log(), row.console);
    }
}

// With a fatal completion the iterator is not touched at all, since the run is ending and no more
// script may run. A getter that would raise its own fatal error and a return that would log both
// show it.
TEST_F(Iteration, CloseLeavesAFatalCompletionAlone) {
    JsValue it = iterator(inat::make_iterator<IteratorMode::FatalGetter>);
    JsResult closed = iterator_close(interp, it, fatal_error("limit"));
    EXPECT_EQ(text(closed), "Fatal: limit");
    // The "return" getter never ran (it would have answered its own Fatal).
    JsValue plain = iterator(inat::make_iterator<IteratorMode::Plain>);
    EXPECT_EQ(text(iterator_close(interp, plain, fatal_error("limit"))), "Fatal: limit");
    EXPECT_TRUE(take_log().empty());

    JsValue odd = new_object();
    put(odd, "return", JsValue::number(5));
    // A return that cannot be called is an error under a normal completion, while the throw below
    // keeps its own error.
    EXPECT_EQ(text(iterator_close(interp, odd, JsValue::number(1))),
              "Uncaught TypeError: iterator.return is not a function");
    EXPECT_EQ(text(iterator_close(interp, odd, throw_value(JsValue::string("first")))), "Uncaught first");
    // The variant for callers that hold an error gives back an error, and a fatal one comes
    // through unchanged.
    EXPECT_EQ(iterator_close_after_error(interp, odd, EngineError::fatal("x")).fatal_if()->message, "x");
    // The variant without a completion can report only what closing itself did wrong.
    EXPECT_EQ(error_text(iterator_close_normal(interp, odd)),
              "Uncaught TypeError: iterator.return is not a function");
}

// A callable that answers a primitive, used below wherever an iterator method must return an
// object.
JsResult answer_one(Interpreter&, JsValue, std::span<const JsValue>) { return JsValue::number(1); }

TEST_F(Iteration, AsyncIteratorFallsBackToTheSynchronousOne) {
    const SymbolId async_iterator = interp.symbol(WellKnownSymbol::AsyncIterator);
    // The message names the typeof of the value, so null is reported as object.
    EXPECT_EQ(error_text(get_async_iterator(interp, JsValue::undefined())),
              "Uncaught TypeError: undefined is not async-iterable");
    EXPECT_EQ(error_text(get_async_iterator(interp, JsValue::null())),
              "Uncaught TypeError: object is not async-iterable");

    JsValue it = iterator(inat::make_iterator<IteratorMode::Plain>);
    // The number 5 is present but cannot be called; the lookup moves on to the synchronous
    // iterator instead of throwing.
    define_symbol(it, async_iterator, Property::plain(JsValue::number(5)));
    JsExpected<AsyncIteratorChoice> fallback = get_async_iterator(interp, it);
    ASSERT_TRUE(fallback.has_value());
    // The synchronous iterator itself, marked for its caller to await.
    EXPECT_TRUE(JsValue::strict_equals(fallback->iterator, it));
    EXPECT_TRUE(fallback->is_sync);

    JsValue primitive = new_object();
    // Once the async method can be called there is no falling back: its result must be an object,
    // or the call throws.
    define_symbol(primitive, async_iterator, Property::plain(native(answer_one)));
    EXPECT_EQ(error_text(get_async_iterator(interp, primitive)),
              "Uncaught TypeError: result of Symbol.asyncIterator is not an object");
    // Returning this makes the object its own async iterator, so is_sync must be false.
    define_symbol(primitive, async_iterator, Property::plain(native(testing::natives::return_this)));
    JsExpected<AsyncIteratorChoice> own = get_async_iterator(interp, primitive);
    ASSERT_TRUE(own.has_value());
    EXPECT_TRUE(JsValue::strict_equals(own->iterator, primitive));
    EXPECT_FALSE(own->is_sync);
}

// StringInput decides about strings alone: a number is refused under both settings.
TEST_F(Iteration, FlattenableInputs) {
    const SymbolId iterator_symbol = interp.symbol(WellKnownSymbol::Iterator);
    EXPECT_EQ(error_text(get_iterator_flattenable(interp, JsValue::string("ab"), StringInput::Refuse)),
              "Uncaught TypeError: value is not an object");
    EXPECT_EQ(error_text(get_iterator_flattenable(interp, JsValue::number(1), StringInput::Accept)),
              "Uncaught TypeError: value is not an object");
    // The test realm's strings have no @@iterator: the string itself is the
    // iterator, and no string is one.
    EXPECT_EQ(error_text(get_iterator_flattenable(interp, JsValue::string("ab"), StringInput::Accept)),
              "Uncaught TypeError: Iterator method called on a non-object");

    // Without Symbol.iterator the object is taken as the iterator itself. Its next is read into
    // the record unchecked, so the 3 stays there until a step tries to call it.
    JsValue own = new_object();
    put(own, "next", JsValue::number(3));
    JsExpected<IteratorRecord> itself = get_iterator_flattenable(interp, own, StringInput::Refuse);
    ASSERT_TRUE(itself.has_value());
    EXPECT_TRUE(JsValue::strict_equals(itself->iterator, own));
    EXPECT_EQ(itself->next_method.as_number(), 3);

    // A Symbol.iterator that is present has to work: one that is not callable, or that answers a
    // primitive, throws, and the object is not used as its own iterator instead.
    JsValue odd = new_object();
    define_symbol(odd, iterator_symbol, Property::plain(JsValue::number(5)));
    EXPECT_EQ(error_text(get_iterator_flattenable(interp, odd, StringInput::Refuse)),
              "Uncaught TypeError: Symbol.iterator is not callable");
    define_symbol(odd, iterator_symbol, Property::plain(native(answer_one)));
    EXPECT_EQ(error_text(get_iterator_flattenable(interp, odd, StringInput::Refuse)),
              "Uncaught TypeError: Symbol.iterator result is not an object");
}

TEST_F(Iteration, ListsOfArraysRunAReplacedIterator) {
    // Replaces the array iteration with a function that logs and throws. The array holds 1 and 2,
    // so copying its elements directly would leave the list filled and the log empty.
    set_array_iterator(inat::refuse);
    JsValue array = JsValue::object(interp.objects.alloc_array(
        interp.intrinsics.array_prototype, ElementSlots{JsValue::number(1), JsValue::number(2)}));
    std::vector<JsValue> list;
    EXPECT_EQ(error_text(iterable_to_list(interp, array, list)), "Uncaught TypeError: @@iterator must not be called");
    EXPECT_EQ(take_log(), std::vector<std::string>{"@@iterator called"});
    EXPECT_TRUE(list.empty());
}

// Spread, argument lists and the constructors that take an iterable run the
// iteration a script gave an array, as for-of does: its own @@iterator,
// Array.prototype's, or %ArrayIteratorPrototype%'s `next`. The realm's own
// iteration reads a hole through the chain, runs an accessor element's
// getter and sees what that getter appends; an array iterator's `return`
// is not called when the array is spread to its end.
TEST(SpreadInTheRealm, RunsTheIterationAScriptGaveAnArray) {
    // The second case adds an x after the array's own values, and the third multiplies each value
    // by ten in next. In the fourth, index 1 is a hole that reads p from Array.prototype, and the
    // getter at index 2 pushes 4 during the spread; the length is looked at again on each step, so
    // the 4 is included. In the last, the Symbol.iterator getter logs a single read for one
    // spread, and setting it to undefined makes the array not iterable.
    const testing::KindsCase cases[] = {
        {"$F f() { var a = $S [1, 2]; a[Symbol.iterator] = function* () { yield 9 };"
         " var e = [[1, 2]]; e[Symbol.iterator] = function* () { yield ['k', 'v'] };"
         " function g() { return [...arguments] }"
         " console.log(JSON.stringify([[...a], g(...a), Math.max(...a), [...new Set(a)], [...new Map(e).keys()],"
         " Object.fromEntries(e), [...new Uint8Array(a)], Array.from(a), [0, ...a, 3]])); } drive(f);",
         {R"([[9],[9],9,[9],["k"],{"k":"v"},[9],[9],[0,9,3]])", "done undefined"}},
        {"$F f() { var values = Array.prototype[Symbol.iterator];"
         " Array.prototype[Symbol.iterator] = function* () { yield* values.call(this); yield 'x' }; var a = $S [1, 2];"
         " console.log(JSON.stringify([[...a], [...new Set(a)], ((...r) => r)(...a)])); } drive(f);",
         {R"([[1,2,"x"],[1,2,"x"],[1,2,"x"]])", "done undefined"}},
        {"$F f() { var proto = Object.getPrototypeOf([].values()); var next = proto.next;"
         " proto.next = function () { var r = next.call(this); if (!r.done) r.value *= 10; return r };"
         " var a = $S [1, 2]; console.log(JSON.stringify([[...a], Math.max(...a), [...new Set(a)]])); } drive(f);",
         {"[[10,20],20,[10,20]]", "done undefined"}},
        {"$F f() { var proto = Object.getPrototypeOf([].values());"
         " proto.return = function () { console.log('return'); return {} }; Array.prototype[1] = 'p';"
         " var a = $S [1, , 3]; Object.defineProperty(a, 2, { get() { a.push(4); return 3 } });"
         " console.log(JSON.stringify([...a]), Math.max(...[5, 6])); } drive(f);",
         {R"([1,"p",3,4] 6)", "done undefined"}},
        {"$F f() { var a = $S [1, 2];"
         " Object.defineProperty(a, Symbol.iterator, { get() { console.log('read'); return Array.prototype.values } });"
         " console.log(JSON.stringify([...a])); a = [1]; a[Symbol.iterator] = undefined;"
         " try { [...a] } catch (e) { console.log(e.message) } try { new Set(a) } catch (e) { console.log(e.name) } }"
         " drive(f);",
         {"read", "[1,2]", "object is not iterable", "TypeError", "done undefined"}},
    };
    // The expected lines are the same for each kind of function the sources are run as.
    testing::check_in_every_kind(cases);
}

// A spread finds the realm's array iteration in place from what it found
// before; what a script changes after a first spread (a method replaced,
// turned into an accessor, moved up the chain, a "return" added, a proxy
// at the end of the chain, an array given its own iteration or another
// prototype) runs from the next iteration on.
TEST(SpreadInTheRealm, SeesWhatAScriptChangesAfterASpread) {
    // In the first case the null is NaN in JSON: Math.max also receives the added x. The second
    // follows next through a replacement (×10), a getter (+0.5), a restored value, a move up the
    // chain and finally its removal, which throws. The third leaves iterators unfinished by
    // destructuring or break, the two ways that look up return. It logs nothing before return
    // exists or after it is deleted, two calls while it exists, and two trapped reads once a proxy
    // ends the chain.
    const testing::KindsCase cases[] = {
        {"$F f() { var a = $S [1, 2]; var r = [[...a]]; var values = Array.prototype[Symbol.iterator];"
         " Array.prototype[Symbol.iterator] = function* () { yield* values.call(this); yield 'x' };"
         " r.push([...a], [...new Set(a)], Math.max(...[4, 5]));"
         " Array.prototype[Symbol.iterator] = values; r.push([...a]); console.log(JSON.stringify(r)); } drive(f);",
         {R"([[1,2],[1,2,"x"],[1,2,"x"],null,[1,2]])", "done undefined"}},
        {"$F f() { var proto = Object.getPrototypeOf([].values()); var next = proto.next; var a = $S [1, 2];"
         " var r = [[...a]]; proto.next = function () { var n = next.call(this); if (!n.done) n.value *= 10; return n };"
         " r.push([...a]); Object.defineProperty(proto, 'next', { configurable: true, get() { return function () {"
         " var n = next.call(this); if (!n.done) n.value += 0.5; return n } } }); r.push([...a]);"
         " Object.defineProperty(proto, 'next', { value: next, writable: true, configurable: true }); r.push([...a]);"
         " delete proto.next; Object.getPrototypeOf(proto).next = next; r.push([...a]);"
         " delete Object.getPrototypeOf(proto).next; try { [...a] } catch (e) { r.push(e.name) }"
         " console.log(JSON.stringify(r)); } drive(f);",
         {R"([[1,2],[10,20],[1.5,2.5],[1,2],[1,2],"TypeError"])", "done undefined"}},
        {"$F f() { var a = $S [1, 2, 3]; var [x] = a; for (var y of a) break; var log = [];"
         " Object.prototype.return = function () { log.push('return'); return {} };"
         " var [z] = a; for (var w of a) break; delete Object.prototype.return; [z] = a;"
         " var ip = Object.getPrototypeOf(Object.getPrototypeOf([].values()));"
         " Object.setPrototypeOf(ip, new Proxy(Object.prototype, { get(t, k, r) {"
         " if (k === 'return') log.push('trap'); return Reflect.get(t, k, r) } }));"
         " var [v] = a; for (var u of a) break; console.log(log.join()); } drive(f);",
         {"return,return,trap,trap", "done undefined"}},
        {"$F f() { var a = $S [1, 2]; var r = [[...a]]; a[Symbol.iterator] = function* () { yield 'own' };"
         " r.push([...a]); delete a[Symbol.iterator]; r.push([...a]);"
         " Object.setPrototypeOf(a, { [Symbol.iterator]: function* () { yield 'proto' } }); r.push([...a]);"
         " class L extends Array { *[Symbol.iterator]() { yield 'sub' } } r.push([...L.from([1])]);"
         " (function () { r.push([...arguments]) })(3, 4); r.push([...new Uint8Array([5])], [...'ab']);"
         " console.log(JSON.stringify(r)); } drive(f);",
         {R"([[1,2],["own"],[1,2],["proto"],["sub"],[3,4],[5],["a","b"]])", "done undefined"}},
    };
    // Each case iterates once before it changes anything; without that first pass there would be
    // no earlier finding that could go stale.
    testing::check_in_every_kind(cases);
}

// Present elements are copied a run at a time and holes read one by one
// through the chain; a bound met inside a run or at a hole is refused with
// what fitted already in the list, whatever the element before it was.
TEST_F(Iteration, ArrayElementsAppendUpToTheBoundAcrossHoles) {
    using Slot = ElementSlots::Slot;
    // One array, a bound, and either the resulting list or the error.
    struct Case {
        const char* name;
        std::vector<Slot> slots;
        // Counts the whole list, including the one value it holds before the append: three
        // elements with a bound of 3 are one too many.
        std::size_t max_size;
        std::string expected;  // the list, or the error text
    };
    // A default-constructed slot is a hole.
    const Slot hole;
    const auto n = [](double value) { return Slot(JsValue::number(value)); };
    const char* const invalid = "Uncaught RangeError: Invalid array length";
    // In the second row index 0 is a hole and reads p from the prototype, while the holes at 2 and
    // 3 find nothing and become undefined. The bound is inclusive: the last row ends with four
    // values under a bound of 4.
    const Case cases[] = {
        {"no hole", {n(1), n(2), n(3)}, 5, "0,1,2,3"},
        {"holes read the chain", {hole, n(2), hole, hole, n(5)}, 9, "0,p,2,undefined,undefined,5"},
        {"bound inside the first run", {n(1), n(2), n(3)}, 3, invalid},
        {"bound inside a run after a hole", {n(1), hole, n(3), n(4)}, 4, invalid},
        {"bound at a hole", {n(1), n(2), hole}, 3, invalid},
        {"bound met exactly", {n(1), hole, n(3)}, 4, "0,1,undefined,3"},
    };
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        // A realm of its own, because the next lines put a property on Array.prototype that would
        // leak into other checks.
        Interpreter realm(RealmSetup::Full);
        const ObjId prototype = *realm.intrinsics.array_prototype;
        // Inside the lambda a failed ASSERT leaves the lambda, not the test, so the check on ran
        // below still executes.
        ASSERT_TRUE(realm.objects.set_own_value(prototype, "0", JsValue::string("p")).has_value());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const ObjId array = realm.objects.alloc_array(prototype, ElementSlots(c.slots));
            // Starts with one value, to show that elements are appended after what is there and
            // that it counts towards the bound.
            std::vector<JsValue> list{JsValue::number(0)};
            JsExpected<void> appended = append_array_elements(realm, array, list, c.max_size);
            if (!appended) {
                EXPECT_EQ(error_text(appended), c.expected);
                // A refused append keeps what fitted. For 1, 2 and a hole under a bound of 3 the
                // list is left as 0, 1, 2.
                EXPECT_EQ(list.size(), c.max_size);
                continue;
            }
            std::string text;
            for (const JsValue& value : list) text += (text.empty() ? "" : ",") + value.to_display_string();
            EXPECT_EQ(text, c.expected);
        }
    });
    EXPECT_TRUE(ran.has_value());
}

TEST_F(Iteration, ListsPastTheirBoundAreRefusedBeforeTheyAreBuilt) {
    const char* const invalid = "Uncaught RangeError: Invalid array length";
    std::vector<JsValue> list;
    // Three characters exceed the bound of 2, and the length is known beforehand, so nothing is
    // added. append_array_elements, by contrast, leaves a filled list behind.
    EXPECT_EQ(error_text(iterable_to_list(interp, JsValue::string("abc"), list, 2)), invalid);
    EXPECT_TRUE(list.empty());
    // An array whose iteration is the realm's own, before any element is
    // copied.
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter realm(RealmSetup::Full);
        JsValue array = JsValue::object(realm.objects.alloc_array(
            realm.intrinsics.array_prototype, ElementSlots{JsValue::number(1), JsValue::number(2)}));
        // One value held plus two elements makes three, over the bound of 2. The size must still
        // be 1 afterwards, which shows that the check came before the copy.
        std::vector<JsValue> held{JsValue::number(0)};
        EXPECT_EQ(error_text(iterable_to_list(realm, array, held, 2)), invalid);
        EXPECT_EQ(held.size(), 1u);
    });
    EXPECT_TRUE(ran.has_value());
    // An iterator is stepped up to the bound, then closed.
    list.clear();
    EXPECT_EQ(error_text(iterable_to_list(interp, iterator(inat::make_iterator<IteratorMode::Plain>), list, 2)),
              invalid);
    // The length of a general iterator is not known ahead, so it is stepped until the bound is
    // hit. Stopping early obliges the caller to close it, and the logged return proves that it
    // did.
    EXPECT_EQ(take_log(), std::vector<std::string>{"return"});
    // Ending exactly at the bound is allowed.
    EXPECT_TRUE(iterable_to_list(interp, iterator(inat::make_iterator<IteratorMode::Plain>), list, 5).has_value());
    EXPECT_EQ(list.size(), 5u);
}

struct SpreadCase {
    const char* source;
    const char* expected;
    // Rows that leave this out expect no console output.
    std::vector<std::string> console = {};
};

// Makes GoogleTest name a parameter by its source text instead of dumping its bytes.
void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.source; }

// Serves the table through TEST_P and the two TEST_F cases at the end. GetParam works only in the
// former.
class Spread : public FixtureRun, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(Spread, Run) {
    const SpreadCase& c = GetParam();
    // The source runs as a script, and its final value or error comes back as text.
    testing::ScriptOutcome outcome = run(c.source);
    EXPECT_EQ(outcome.text, c.expected) << c.source;
    EXPECT_EQ(outcome.console, c.console) << c.source;
}

// Spreading [5, , 6] turns the hole into a real undefined. The emoji is two UTF-16 units but one
// element, since strings iterate by code point; the expected bytes are its UTF-8 form. For
// throwingNext the log must show next and no return.
const SpreadCase k_spread_cases[] = {
    {"[...three]", "[ 1, 2, 3 ]"},
    {"[0, ...three, 4, ...[5, , 6]]", "[ 0, 1, 2, 3, 4, 5, undefined, 6 ]"},
    {"[...'a\\u{1F600}b']", "[ 'a', '\xF0\x9F\x98\x80', 'b' ]"},
    {"[...'']", "[]"},
    // An error of the iterator itself does not close it.
    {"[...throwingNext]", "Uncaught TypeError: next failed", {"next"}},
    {"[...5]", "Uncaught TypeError: number is not iterable"},
    {"[...null]", "Uncaught TypeError: object is not iterable"},
    {"[...undefined]", "Uncaught TypeError: undefined is not iterable"},
};
// Each row becomes a test of its own, so a new case needs only a new row.
INSTANTIATE_TEST_SUITE_P(Literals, Spread, ::testing::ValuesIn(k_spread_cases));

TEST_F(Spread, ArrayLiteralsStopAtTheElementLimit) {
    // Doubling an array by spread reaches the element limit in a few
    // statements; the array past it is refused, not built.
    testing::ScriptOutcome outcome =
        run("var a = [0, 0, 0, 0, 0, 0, 0, 0]; var n = 0;"
            "try { while (true) { a = [...a, ...a]; n += 1 } } catch (e) { n }");
    // Eight elements doubled 17 times make 1,048,576, which is still accepted. The 18th doubling
    // would need 2,097,152 and throws before n is increased.
    EXPECT_EQ(outcome.text, "17");
    // The refused assignment left a as it was, and globals last from one run to the next, so this
    // doubles the same full array outside any try block.
    EXPECT_EQ(run("var b = [...a, ...a]").text, "Uncaught RangeError: Invalid array length");
}

// An argument list becomes an array through a rest parameter: it is held to
// the same limit, and refused before the call runs.
TEST_F(Spread, ArgumentListsStopAtTheElementLimit) {
    // Setting the length yields 1,048,576 holes without storing an element, and the leading 0
    // makes the argument list one too long. ran is still 0 in the message, so the body of g was
    // not entered.
    EXPECT_EQ(run("var big = []; big.length = 1048576; var ran = 0; function g(...r) { ran = 1; }"
                  "try { g(0, ...big); } catch (e) { e.message + ' ' + ran }")
                  .text,
              "Invalid array length 0");
}

}  // namespace
}  // namespace js
