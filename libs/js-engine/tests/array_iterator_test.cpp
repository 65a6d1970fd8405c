// Array, string and typed-array iterators and their shared `next`.

#include "builtins/array_iterator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "interpreter/iteration.hpp"
#include "runtime/buffers.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;

// The finite growing loops stop because their own bodies stop pushing: from q = [1], the entries
// loop yields 0:1 and pushes 2, yields 1:2 and pushes 3, then yields 2:3 and pushes nothing, as 3
// < 3 is false. In the destructuring row the default for y runs a.push(3), which returns the new
// length 3, and z then reads the 3 just stored at index 2.
TEST(ArrayIteratorScripts, LiveIterationAndSteps) {
    // Rows must not affect one another: [...[, 1].values()] expects undefined right after rows
    // that set Array.prototype[0] to 'x'. The emoji literals are split before the b because a hex
    // escape takes in every hex digit that follows it, and b is one.
    const ScriptCase cases[] = {
        // Each step reads the array as it is then, its length included.
        {"const a = [1, 2], it = a.values(); a.push(3); a[0] = 9; [...it]", "[ 9, 2, 3 ]"},
        {"const a = [1, 2, 3], it = a.keys(); a.length = 1; [...it]", "[ 0 ]"},
        {"const a = ['x'], it = a.entries(); a[0] = 'y'; [...it]", "[ [ 0, 'y' ] ]"},
        {"const q = [1], out = []; for (const [i, v] of q.entries()) { out.push(i + ':' + v); if (v < 3) q.push(v + 1); }"
         " out.join()",
         "0:1,1:2,2:3"},
        {"const a = [1], out = []; for (const v of a.values()) { out.push(v); if (a.length < 3) a.push(v * 10); } "
         "out.join()",
         "1,10,100"},
        {"const a = [5], ks = []; for (const k of a.keys()) { ks.push(k); if (k < 2) a.push(0); } ks.join()", "0,1,2"},
        {"const a = [1, 2]; Array.from(a, v => { if (a.length < 4) a.push(v * 10); return v; }).join()", "1,2,10,20"},
        {"const a = [1, undefined]; const [x, y = a.push(3), z] = a; [x, y, z].join()", "1,3,3"},
        // Once it has answered done, growth does not revive it.
        {"const a = [1], it = a.values(); it.next(); it.next(); a.push(2); it.next().done", "true"},
        // Typed-array iterators read the length at each step too.
        {"const t = new Uint8Array(new ArrayBuffer(2, {maxByteLength: 4})); const it = t.values(); it.next(); "
         "t.buffer.resize(4); [...it].length",
         "3"},
        // A loop that keeps growing its array ends at the step limit.
        {"const a = [1]; for (const v of a.values()) a.push(v); 0", testing::k_step_limit_text, {},
         testing::step_limit(10000)},
        {"const a = [1]; Array.from(a, v => a.push(v))", testing::k_step_limit_text, {}, testing::step_limit(10000)},
        // Holes read through the prototype chain.
        {"Array.prototype[0] = 'x'; [...[, 1].values()]", "[ 'x', 1 ]"},
        {"Array.prototype[0] = 'x'; [...[, 1]]", "[ 'x', 1 ]"},
        {"[...[, 1].values()]", "[ undefined, 1 ]"},
        // Strings go by code point.
        {"[...'a\xF0\x9F\x98\x80" "b'[Symbol.iterator]()]", "[ 'a', '\xF0\x9F\x98\x80', 'b' ]"},
        {"[...'a\xF0\x9F\x98\x80" "b'].length", "3"},
        {"[...String.prototype[Symbol.iterator].call(42)]", "[ '4', '2' ]"},
        {"[...''[Symbol.iterator]()]", "[]"},
        // Exhausted iterators stay exhausted.
        {"const it = [7].values(); [it.next(), it.next(), it.next()]",
         "[ { value: 7, done: false }, { value: undefined, done: true }, { value: undefined, done: true } ]"},
        {"const it = 'z'[Symbol.iterator](); it.next(); it.next()", "{ value: undefined, done: true }"},
        // One native behind every prototype's `next`.
        {"'x'[Symbol.iterator]().next.call([5].values())", "{ value: 5, done: false }"},
        {"Iterator.prototype.next.call('ab'[Symbol.iterator]())", "{ value: 'a', done: false }"},
        {"Array.prototype[Symbol.iterator] === Array.prototype.values", "false"},
        {"[...[3, 4][Symbol.iterator]()]", "[ 3, 4 ]"},
        {"[[].values()[Symbol.toStringTag], ''[Symbol.iterator]()[Symbol.toStringTag]]",
         "[ 'Array Iterator', 'String Iterator' ]"},
    };
    // After the expected text a row may give the expected console lines and then run options, so
    // the step-limit rows pass an empty list first to reach the options.
    check_script_cases(cases);
}

// Every way of iterating an array reads an accessor element through its
// getter, with the array as `this`, and goes on from the length the getter
// left; a hole reads the prototype chain the same way.
TEST(ArrayIteratorScripts, AccessorElementsRunTheirGetters) {
    // Trace of the growing getter: a starts as [1] with an accessor at index 1, so its length is
    // 2. Reading index 1 pushes 2 and returns 'g', the length becomes 3, index 2 yields the pushed
    // 2, and index 3 ends the loop: "1,g,2". In the shrinking rows the getter at index 0 cuts the
    // length to 1, so index 1 is already past the end and 'g' stands alone. The apply row keeps
    // the length 3 it took at the start and reads undefined for the two lost elements, which join
    // prints as "g||".
    const ScriptCase cases[] = {
        {"var a = [1, 2]; Object.defineProperty(a, 0, {get() { return 7 }}); var r;"
         " for (const v of a) { r = v; break } [[...a][0], Array.from(a)[0], a.values().next().value, r].join()",
         "7,7,7,7"},
        {"var a = [1, 2]; Object.defineProperty(a, 1, {get() { return this === a }}); var [x, y] = a;"
         " function* g() { yield* a } function* h() { for (const v of a) yield v } [y, [...g()][1], [...h()][1]].join()",
         "true,true,true"},
        {"var a = [1, 2]; Object.defineProperty(a, 1, {get() { return 9 }});"
         " async function f() { var r = []; for (const v of a) r.push(v); return r.join() }"
         " async function* g() { for await (const v of a) yield v } f().then(console.log);"
         " (async () => { var r = []; for await (const v of g()) r.push(v); console.log(r.join()) })(); 0",
         "0", {"1,9", "1,9"}},
        {"Object.defineProperty(Array.prototype, 1, {get() { return 'p' + this.length }, configurable: true});"
         " [...[0, , 2]].join() + ' ' + Array.from([0, , 2]).join()",
         "0,p3,2 0,p3,2"},
        {"var p = new Proxy({}, {get(t, k) { return k === '1' ? 'trap' : Reflect.get(Array.prototype, k) }});"
         " var a = [0, , 2]; Object.setPrototypeOf(a, p); var r = []; for (const v of a) r.push(v);"
         " [...a].join() + ' ' + r.join()",
         "0,trap,2 0,trap,2"},
        // A getter that grows or shrinks the array: the next index is
        // tested against the length it left.
        {"var a = [1]; Object.defineProperty(a, 1, {get() { if (a.length < 4) a.push(a.length); return 'g' },"
         " configurable: true}); var r = []; for (const v of a) r.push(v); r.join()",
         "1,g,2"},
        {"var a = [1]; Object.defineProperty(a, 1, {get() { if (a.length < 4) a.push(a.length); return 'g' },"
         " configurable: true}); [...a].join()",
         "1,g,2"},
        {"var a = [0, 0, 0]; Object.defineProperty(a, 0, {get() { a.length = 1; return 'g' }, configurable: true});"
         " [...a].join('|')",
         "g"},
        {"var a = [0, 0, 0]; Object.defineProperty(a, 0, {get() { a.length = 1; return 'g' }, configurable: true});"
         " var r = []; for (const v of a) r.push(v); r.join('|')",
         "g"},
        // An argument list takes the length once, before any getter runs.
        {"var a = [0, 0, 0]; Object.defineProperty(a, 0, {get() { a.length = 1; return 'g' }, configurable: true});"
         " (function () { return [...arguments].join('|') }).apply(null, a)",
         "g||"},
        {"var a = [1, 2]; Object.defineProperty(a, 0, {get() { return 7 }}); Math.max.apply(null, a)", "7"},
        {"var a = [1, 2]; Object.defineProperty(a, 0, {get() { throw new Error('from getter') }}); var r = [];"
         " try { for (const v of a) r.push(v) } catch (e) { r.push(e.message) }"
         " try { [...a] } catch (e) { r.push(e.message) } r.join()",
         "from getter,from getter"},
        // A getter that never lets the loop end meets the step limit.
        {"var a = []; function add() { Object.defineProperty(a, a.length, {get() { add(); return 1 }}) } add(); [...a]",
         testing::k_step_limit_text, {}, testing::step_limit(10000)},
        {"var a = []; function add() { Object.defineProperty(a, a.length, {get() { add(); return 1 }}) } add();"
         " for (const v of a);",
         testing::k_step_limit_text, {}, testing::step_limit(10000)},
    };
    // The same array is sent through for-of, spread, Array.from, destructuring, yield* and async
    // loops because a fast path in any one of them could skip the getter. Both console lines of
    // the async row read "1,9", one from the async function and one from the async generator.
    check_script_cases(cases);
}

// Pins down which receivers are refused and with what message. The array methods want an array, so
// a string and an arguments object both fail, although each has a length and indexed elements.
TEST(ArrayIteratorScripts, Receivers) {
    // The default array iterator reports its errors under the name Array.prototype.values, as the
    // row calling it on undefined shows. The string iterator converts its receiver instead: null
    // is refused by name, while a symbol gets as far as the string conversion and fails there.
    const ScriptCase cases[] = {
        {"Array.prototype.values.call('ab')",
         "Uncaught TypeError: Array.prototype.values called on a non-array value"},
        {"Array.prototype.keys.call('ab')", "Uncaught TypeError: Array.prototype.keys called on a non-array value"},
        {"(function () { return Array.prototype.entries.call(arguments); })(1)",
         "Uncaught TypeError: Array.prototype.entries called on a non-array value"},
        {"Array.prototype[Symbol.iterator].call(undefined)",
         "Uncaught TypeError: Array.prototype.values called on a non-array value"},
        {"String.prototype[Symbol.iterator].call(null)",
         "Uncaught TypeError: String.prototype[Symbol.iterator] called on null or undefined"},
        {"String.prototype[Symbol.iterator].call(Symbol())",
         "Uncaught TypeError: Cannot convert a Symbol value to a string"},
        {"Iterator.prototype.next.call([])", "Uncaught TypeError: Iterator.prototype.next called on incompatible receiver"},
        {"[].values().next.call(1)", "Uncaught TypeError: Iterator.prototype.next called on incompatible receiver"},
    };
    // The last two rows give the shared next something that is not an iterator, first an array and
    // then a number, and both get the same message.
    check_script_cases(cases);
}

// A proxy whose target is an array iterates as the array iterator reads any
// object: "length" and then the element through the traps at every step
// (the logs are Node's). Array-likes stay refused.
#define VARN_LOGGING_PROXY(target)                                                                           \
    "const log = []; const p = new Proxy(" target ", {get(t, k, r) {"                                       \
    " log.push(typeof k === 'symbol' ? k.description : k); return Reflect.get(t, k, r); }}); "

// VARN_LOGGING_PROXY joins its argument to the script by literal concatenation, so the target has
// to be a string literal. The script it builds declares log and p, which the rest of the row uses.
// Symbols are logged by their description, because join would throw on a raw symbol.
TEST(ArrayIteratorScripts, ProxiesOfArraysIterateThroughTheirTraps) {
    // In a full log the iterator lookup comes first, then one length and one element read per
    // step, and a last length read that finds the end: [1, 2] gives length,0,length,1,length.
    // Breaking out at the value 2 leaves that last length read out. The keys row calls the method
    // from Array.prototype, so no lookup on the proxy is logged, and since keys need no elements
    // it logs three length reads for two keys.
    const ScriptCase cases[] = {
        {VARN_LOGGING_PROXY("[1, 2, 3]") "const out = [...p]; out.join() + ' | ' + log.join()",
         "1,2,3 | Symbol.iterator,length,0,length,1,length,2,length"},
        {VARN_LOGGING_PROXY("[1, 2]") "const out = Array.from(p); out.join() + ' | ' + log.join()",
         "1,2 | Symbol.iterator,length,0,length,1,length"},
        {VARN_LOGGING_PROXY("['a', 'b']") "for (const x of p) log.push('body ' + x); log.join()",
         "Symbol.iterator,length,0,body a,length,1,body b,length"},
        {VARN_LOGGING_PROXY("[4, 9, 2]") "Math.max(...p) + ' | ' + log.join()",
         "9 | Symbol.iterator,length,0,length,1,length,2,length"},
        {VARN_LOGGING_PROXY("[1, 2, 3]") "for (const x of p) { if (x === 2) break; } log.join()",
         "Symbol.iterator,length,0,length,1"},
        {VARN_LOGGING_PROXY("[1, 2]") "const it = Array.prototype.keys.call(p); [...it].join() + ' | ' + log.join()",
         "0,1 | length,length,length"},
        {"const p = new Proxy([5, , 7], {});"
         " [JSON.stringify([...p.keys()]), JSON.stringify([...p.entries()]), JSON.stringify([...p])].join(' ')",
         "[0,1,2] [[0,5],[1,null],[2,7]] [5,null,7]"},
        // The length is read again at every step.
        {"const t = [1, 2]; const p = new Proxy(t, {get(target, k, r) { if (k === '0') t.push(3);"
         " return Reflect.get(target, k, r); }}); [...p].join()",
         "1,2,3"},
        {"const p = new Proxy([], {get(t, k, r) { if (k === 'length') return 3;"
         " if (typeof k === 'string') return 'v' + k; return Reflect.get(t, k, r); }}); [...p].join()",
         "v0,v1,v2"},
        {"const p = new Proxy(new Proxy([1, 2], {}), {}); [...p].join() + ' ' + Array.isArray(p)", "1,2 true"},
        {"const it = new Proxy([1], {})[Symbol.iterator](); [JSON.stringify(it.next()), JSON.stringify(it.next()),"
         " JSON.stringify(it.next()), Object.prototype.toString.call(it)].join(' ')",
         "{\"value\":1,\"done\":false} {\"done\":true} {\"done\":true} [object Array Iterator]"},
        {"const p = new Proxy([1, 2], {get(t, k, r) { if (k === '1') throw new Error('trap');"
         " return Reflect.get(t, k, r); }}); try { [...p]; } catch (e) { e.message }",
         "trap"},
        {"const r = Proxy.revocable([1], {}); const it = r.proxy[Symbol.iterator](); r.revoke();"
         " try { it.next(); } catch (e) { e.message }",
         "Cannot perform 'get' on a proxy that has been revoked"},
        {"[...new Proxy({length: 1, 0: 'a'}, {})]", "Uncaught TypeError: object is not iterable"},
        {"Array.prototype.values.call(new Proxy({length: 1, 0: 'a'}, {}))",
         "Uncaught TypeError: Array.prototype.values called on a non-array value"},
        {"const r = Proxy.revocable([1], {}); r.revoke(); Array.prototype.values.call(r.proxy)",
         "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked"},
    };
    // The revoked rows fail at different points. An iterator made before the revocation fails at
    // its next step, on the 'get' of the length, while calling values on a proxy already revoked
    // fails in the array check. JSON.stringify drops undefined members, which is why a finished
    // step prints as {"done":true}.
    check_script_cases(cases);
}

#undef VARN_LOGGING_PROXY

// Fixture for tests that build iterator objects by hand and step them without running a script,
// which lets them put buffers and object kinds into a chosen state between two steps.
class ArrayIterators : public ::testing::Test {
public:
    // The interpreter is already built when this body runs, so the baseline counts the objects of
    // the realm set-up and none that a test allocates.
    ArrayIterators() { interp.object_baseline = interp.objects.size(); }

    // Advances the iterator by one step and returns the result object or the uncaught error as
    // text, so a test can compare both kinds of outcome with a plain string.
    std::string step(const JsValue& iterator) {
        JsResult result = builtin_iterator_next(interp, iterator, {});
        return result ? interp.display_value(*result, true, 0) : render_uncaught_error(result.error());
    }

    Interpreter interp{RealmSetup::Full};
};

// A getter that logs each call.
JsResult logging_getter(Interpreter& interp, JsValue, std::span<const JsValue>) {
    // The console lines serve as the call counter: one line per call, compared as a whole list at
    // the end of the test.
    interp.console_lines.emplace_back("getter called");
    // Differs from the stored 1, so a value of 99 can only have come through this getter.
    return JsValue::number(99);
}

// Reads the same accessor once through a stepped iterator and once through iterable_to_list. Both
// have to run the getter, and neither may run it twice for one element, for instance by testing
// the value before fetching it.
TEST_F(ArrayIterators, AccessorElementsCallTheirGetterOncePerRead) {
    // Index 0 begins as a hole and is turned into the accessor below; index 1 is an ordinary
    // stored value for comparison.
    const ObjId array = interp.objects.alloc_array(interp.intrinsics.array_prototype, ElementSlots{std::nullopt, JsValue::number(1)});
    const JsValue getter = JsValue::function(*interp.make_native_function(logging_getter, "get", 0));
    ASSERT_TRUE(interp.objects.define_index_descriptor(array, 0, Property::accessor(getter, std::nullopt, true, true)));
    const JsValue values = *array_prototype_values(interp, JsValue::object(array), {});
    EXPECT_EQ(step(values), "{ value: 99, done: false }");
    // The step after the accessor reads stored data, so it adds no console line.
    EXPECT_EQ(step(values), "{ value: 1, done: false }");
    std::vector<JsValue> spread;
    // The list is built from the array itself with a fresh iteration, so the getter at index 0
    // runs again even though the iterator above has already passed it.
    ASSERT_TRUE(iterable_to_list(interp, JsValue::object(array), spread));
    EXPECT_EQ(spread.at(0).as_number(), 99);
    // Two lines for two reads, one by the first step and one by the list. A third would mean that
    // some path reads the element more than once.
    EXPECT_EQ(interp.console_lines, (std::vector<std::string>{"getter called", "getter called"}));
}

// Three iterators share one view and one buffer but keep their own positions, so running values to
// its end leaves keys with steps still to take.
TEST_F(ArrayIterators, TypedArrayIteratorsFollowTheirBuffer) {
    // Two bytes long with room for eight, so the buffer can grow in place to 3 and later to 8
    // bytes under the same view.
    const ObjId buffer = *interp.objects.alloc_resizable_array_buffer(interp.intrinsics.array_buffer_prototype, 2, 8);
    write_buffer_element(interp.objects, buffer, 0, ElementKind::Uint8, 0, 5.0);
    write_buffer_element(interp.objects, buffer, 0, ElementKind::Uint8, 1, 6.0);
    // A length-tracking view, iterated three ways.
    const ObjId view = interp.objects.alloc_typed_array(std::nullopt, buffer, 0, std::nullopt, ElementKind::Uint8);
    // Builds the iterator object directly: a plain object with the array iterator prototype, whose
    // kind holds the view, a starting index of 0 and what to yield.
    const auto iterator = [&](ObjectKind::IterationKind kind) {
        const ObjId object = interp.objects.alloc_object(interp.intrinsics.array_iterator_prototype);
        interp.objects.set_kind(object, ObjectKind{ObjectKind::TypedArrayIterator{view, 0, kind}});
        return JsValue::object(object);
    };
    const JsValue keys = iterator(ObjectKind::IterationKind::Keys);
    const JsValue entries = iterator(ObjectKind::IterationKind::Entries);
    const JsValue values = iterator(ObjectKind::IterationKind::Values);
    EXPECT_EQ(step(keys), "{ value: 0, done: false }");
    // An entry pairs the index with the element, here index 0 and the first byte, 5.
    EXPECT_EQ(step(entries), "{ value: [ 0, 5 ], done: false }");
    EXPECT_EQ(step(values), "{ value: 5, done: false }");
    // Growth before the end is seen: the length is read on every step.
    ASSERT_TRUE(interp.objects.resize_array_buffer(buffer, 3));
    EXPECT_EQ(step(values), "{ value: 6, done: false }");
    // The byte added by the resize is zero, so this 0 is the element at index 2 and not a sign of
    // the end.
    EXPECT_EQ(step(values), "{ value: 0, done: false }");
    // Index 3 meets length 3, which finishes the iterator for good.
    EXPECT_EQ(step(values), "{ value: undefined, done: true }");
    // Once done, growth does not revive the iterator.
    ASSERT_TRUE(interp.objects.resize_array_buffer(buffer, 8));
    // The buffer now has 8 bytes and index 3 would be in range, so the finished state has to be
    // remembered and not worked out again from the length.
    EXPECT_EQ(step(values), "{ value: undefined, done: true }");
    // A detached buffer fails every later step, which leaves the iterator
    // as it was.
    interp.objects.kind_if<ArrayBufferData>(buffer)->detached = true;
    // Detaching is imitated by hand: the flag is set and the bytes are dropped together, leaving
    // no storage behind the view.
    interp.objects.kind_if<ArrayBufferData>(buffer)->bytes.clear();
    // Keys yields indexes and needs no element, yet it fails as well, so the buffer check applies
    // whatever the iterator yields.
    EXPECT_EQ(step(keys), "Uncaught TypeError: TypedArray iterator's buffer is out of bounds");
    // The second failure matters: had the first one finished the iterator, this step would answer
    // done instead of throwing.
    EXPECT_EQ(step(keys), "Uncaught TypeError: TypedArray iterator's buffer is out of bounds");
}

// Covers a view of fixed length, which can fall out of bounds and come back, where a
// length-tracking view would just get shorter. It ends with a view whose object has stopped being
// a typed array.
TEST_F(ArrayIterators, FixedViewsOutOfBoundsAndLostTypedArrays) {
    const ObjId buffer = *interp.objects.alloc_resizable_array_buffer(interp.intrinsics.array_buffer_prototype, 4, 8);
    // Two bytes starting at offset 2, so the view needs the buffer to hold at least 4 bytes.
    const ObjId view = interp.objects.alloc_typed_array(std::nullopt, buffer, 2, 2, ElementKind::Uint8);
    const ObjId object = interp.objects.alloc_object(interp.intrinsics.array_iterator_prototype);
    interp.objects.set_kind(object, ObjectKind{ObjectKind::TypedArrayIterator{view, 0, ObjectKind::IterationKind::Values}});
    EXPECT_EQ(step(JsValue::object(object)), "{ value: 0, done: false }");
    // Shrunk below the view's end: out of bounds, not done.
    ASSERT_TRUE(interp.objects.resize_array_buffer(buffer, 3));
    // With 3 bytes left the view's end at 4 lies outside. Byte 2 still exists, but the view counts
    // as out of bounds as a whole.
    EXPECT_EQ(step(JsValue::object(object)), "Uncaught TypeError: TypedArray iterator's buffer is out of bounds");
    ASSERT_TRUE(interp.objects.resize_array_buffer(buffer, 4));
    // Back at 4 bytes the same iterator goes on, so the failed step did not finish it.
    EXPECT_EQ(step(JsValue::object(object)), "{ value: 0, done: false }");
    // An object that is no longer a typed array.
    interp.objects.set_kind(view, ObjectKind{ObjectKind::Error{}});
    // The iterator keeps the id of the view, not its contents, so the kind behind that id has to
    // be checked again at each step.
    EXPECT_EQ(step(JsValue::object(object)), "Uncaught TypeError: TypedArray iterator receiver is not a TypedArray");
}

}  // namespace
}  // namespace js
