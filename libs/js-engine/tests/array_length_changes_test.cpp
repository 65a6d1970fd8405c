#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "array_test_support.hpp"
#include "capped_child.hpp"
#include "engine_test_driver.hpp"
#include "runtime/cpu_watch.hpp"

namespace js {
namespace {

using testing::error_text;
using ArrayLengthChanges = testing::ArrayRealm;

TEST_F(ArrayLengthChanges, PushChecksTheSafeLengthFirst) {
    JsValue huge = new_object();
    put(huge, "length", num(9007199254740991.0));
    EXPECT_EQ(shown(call(array_push, huge, {num(1)})),
              "Uncaught TypeError: Pushing this many elements onto the array would exceed the maximum length");
    EXPECT_FALSE(interp.objects.has_own_property(huge.as_object(), "9007199254740991"));
    EXPECT_EQ(shown(call(array_push, huge, {})), "9007199254740991");

    JsValue full = *call(array_constructor, JsValue::undefined(), {num(1048576)});
    EXPECT_EQ(shown(call(array_push, full, {num(1)})), "Uncaught RangeError: Invalid array length");
    EXPECT_EQ(shown(call(array_unshift, new_object(), {})), "0");
    JsValue like = new_object();
    put(like, "length", num(9007199254740991.0));
    EXPECT_EQ(shown(call(array_unshift, like, {num(1)})),
              "Uncaught TypeError: Unshifting this many elements onto the array would exceed the maximum length");
}

TEST_F(ArrayLengthChanges, MethodsOnArraysAndArrayLikes) {
    struct Row {
        const char* name;
        NativeFn method;
        JsValue receiver;
        std::vector<JsValue> args;
        const char* result;
        const char* after;
    };
    auto like = [&](double length, std::vector<std::pair<const char*, JsValue>> entries) {
        JsValue object = new_object();
        put(object, "length", num(length));
        for (auto& [key, value] : entries) put(object, key, value);
        return object;
    };
    const Row rows[] = {
        {"push nothing", array_push, array({num(1), num(2)}), {}, "2", "1 2"},
        {"push two", array_push, array({num(1)}), {num(2), num(3)}, "3", "1 2 3"},
        {"pop empty", array_pop, array({}), {}, "undefined", ""},
        {"pop array-like", array_pop, like(2, {{"1", str("x")}}), {}, "'x'", "_"},
        {"shift a hole", array_shift, array({std::nullopt, num(1)}), {}, "undefined", "1"},
        {"shift", array_shift, array({num(1), num(2), num(3)}), {}, "1", "2 3"},
        {"unshift", array_unshift, array({num(1), std::nullopt}), {num(7), num(8)}, "4", "7 8 1 _"},
        {"unshift nothing", array_unshift, array({num(1)}), {}, "1", "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown(call(row.method, row.receiver, row.args)), row.result);
        EXPECT_EQ(picture(row.receiver), row.after);
    }
    JsValue empty = new_object();
    EXPECT_EQ(shown(call(array_shift, empty, {})), "undefined");
    EXPECT_EQ(shown(interp.get_v(empty, "length")), "0");
}

TEST_F(ArrayLengthChanges, FrozenArraysRefuse) {
    JsValue a = array({num(1)});
    interp.objects.freeze(a.as_object());
    EXPECT_EQ(shown(call(array_pop, a, {})), "Uncaught TypeError: Cannot delete property '0'");
    EXPECT_EQ(shown(call(array_push, a, {num(2)})),
              "Uncaught TypeError: Cannot add property 1, object is not extensible");
    EXPECT_EQ(shown(call(array_shift, a, {})), "Uncaught TypeError: Cannot delete property '0'");
    EXPECT_EQ(picture(a), "1");
}

// A read-only length is honoured by the element writes themselves: the
// methods that would grow the array throw before changing anything.
TEST(ArrayLengthChangesInTheRealm, AReadOnlyLengthRefusesGrowth) {
    const char* const fixed = "var a = [1, 2]; Object.defineProperty(a, 'length', { writable: false });";
    const std::string prefix(fixed);
    const std::string sources[] = {
        prefix + "a[2] = 3; [a.length, a[2], 2 in a].join()",
        prefix + "(function(){ 'use strict'; a[2] = 3 })()",
        prefix + "try { a.push(3) } catch (e) { console.log(e.name) } [a.length, 2 in a].join()",
        prefix + "try { a.unshift(0) } catch (e) { console.log(e.name) } a.join()",
        prefix + "try { a.splice(1, 0, 'x') } catch (e) { console.log(e.name) } a.join()",
        prefix + "try { a.splice(0, 1) } catch (e) { console.log(e.name) } [a.length, a.join()].join('|')",
        prefix + "a[1] = 'b'; a.join()",
    };
    const testing::ScriptCase cases[] = {
        {sources[0].c_str(), "2,,false"},
        {sources[1].c_str(), "Uncaught TypeError: Cannot add property 2, object is not extensible"},
        {sources[2].c_str(), "2,false", {"TypeError"}},
        {sources[3].c_str(), "1,2", {"TypeError"}},
        {sources[4].c_str(), "1,2", {"TypeError"}},
        // Shrinking moves the elements down and fails at the length.
        {sources[5].c_str(), "2|2,", {"TypeError"}},
        {sources[6].c_str(), "1,b"},
    };
    testing::check_script_cases(cases);
}

TEST_F(ArrayLengthChanges, ToSplicedBuildsAPlainCopy) {
    struct Row {
        const char* name;
        JsValue receiver;
        std::vector<JsValue> args;
        const char* expected;
    };
    JsValue three = new_object();
    put(three, "length", num(3));
    const Row rows[] = {
        {"holes read as undefined", array({num(0), std::nullopt, num(2)}), {num(0), num(0)}, "0 undefined 2"},
        {"array-like", three, {}, "undefined undefined undefined"},
        {"start only removes the rest", array({num(1), num(2), num(3)}), {num(1)}, "1"},
        {"negative start", array({num(1), num(2), num(3)}), {num(-2), num(1)}, "1 3"},
        {"insert without skipping", array({num(1), num(2)}), {num(1), num(-5), str("x")}, "1 'x' 2"},
        {"skip past the end", array({num(1), num(2), num(3)}), {num(1), num(INFINITY)}, "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shown_picture(call(array_to_spliced, row.receiver, row.args)), row.expected);
    }
    JsValue big = new_object();
    put(big, "length", num(2000000));
    const std::uint64_t before = interp.steps;
    EXPECT_EQ(shown(call(array_to_spliced, big, {num(0), num(0), num(1)})),
              "Uncaught RangeError: Invalid array length");
    EXPECT_EQ(interp.steps - before, 1u);
}

// What a run answered and what it cost.
struct AddRun {
    std::string text;
    std::vector<std::string> console;
    std::uint64_t steps = 0;
    std::uint64_t objects = 0;
    std::uint64_t peak = 0;
};

// The account charges the allocator's usable sizes, and under the address
// sanitizer two runs that request the same bytes can still peak a few
// hundred bytes apart, by one way as by the other. So peaks agree within
// this slack; everything else exactly. An element the fast path failed to
// charge shows in the rows' many adds and in where a memory limit stops a
// run.
constexpr std::uint64_t k_peak_slack = 1024;

bool same_run(const AddRun& a, const AddRun& b) {
    const std::uint64_t apart = a.peak > b.peak ? a.peak - b.peak : b.peak - a.peak;
    return a.text == b.text && a.console == b.console && a.steps == b.steps && a.objects == b.objects &&
           apart <= k_peak_slack;
}

std::ostream& operator<<(std::ostream& os, const AddRun& run) {
    os << run.text << " | steps " << run.steps << ", objects " << run.objects << ", peak " << run.peak << " |";
    for (const std::string& line : run.console) os << ' ' << line;
    return os;
}

// Runs `source` in the full realm under `limits`, its memory charged to an
// account of the limits' memory limit (as run_in_realm does). With
// `by_key`, every element write and push goes the general way: the realm's
// Object.prototype is marked as holding an index key, which no lookup can
// see (it holds none) but which denies every add by index.
AddRun run_adds(std::string_view source, const RunLimits& limits, bool by_key) {
    AddRun run;
    JsExpected<Program> program = parse_program(source);
    if (!program) {
        run.text = "not parsed";
        return run;
    }
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        memory::AccountScope account(limits.memory_limit);
        try {
            Interpreter interp(RealmSetup::Full);
            interp.set_limits(limits);
            if (by_key) interp.objects.record(*interp.intrinsics.object_prototype).index_named = true;
            JsResult result = JsValue::undefined();
            try {
                result = interp.run_program(*program);
            } catch (const std::bad_alloc&) {
                result = fatal_error(std::string(k_allocation_limit_message));
            }
            account.close_limit();
            run.steps = interp.steps;
            run.objects = interp.objects_created();
            run.text = result ? interp.display_value(*result, true, 0) : interp.render_uncaught(result.error());
            run.console = std::move(interp.console_lines);
        } catch (const std::bad_alloc&) {
            run.text = "refused outside the run";
        }
        run.peak = static_cast<std::uint64_t>(account.account().peak);
    });
    if (!ran) run.text = "no stack thread";
    return run;
}

// The account charges the allocator's usable sizes, which depend on what
// earlier runs of the process left behind: two runs compare only from the
// same heap. So each runs in a fork of this process, both forked before the
// parent allocates anything, each answering through a pipe into a buffer
// on the parent's stack.
constexpr char k_field_end = '\x1e';

std::string serialised(const AddRun& run) {
    std::string out = run.text + k_field_end + std::to_string(run.steps) + k_field_end + std::to_string(run.objects) +
                      k_field_end + std::to_string(run.peak) + k_field_end;
    for (const std::string& line : run.console) out += line + k_field_end;
    return out;
}

AddRun parsed_run(std::string_view text) {
    std::vector<std::string> fields;
    for (std::size_t end = text.find(k_field_end); end != std::string_view::npos; end = text.find(k_field_end)) {
        fields.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    AddRun run;
    if (fields.size() < 4) {
        run.text = "the forked run answered nothing";
        return run;
    }
    run.text = fields[0];
    run.steps = std::stoull(fields[1]);
    run.objects = std::stoull(fields[2]);
    run.peak = std::stoull(fields[3]);
    run.console.assign(fields.begin() + 4, fields.end());
    return run;
}

// Waits until the CPU monitor's thread, which an earlier run in this
// process started, has ended. A thread that ends while the process forks
// may hold the address sanitizer's allocator lock, and the child, which
// runs on a thread of its own, would wait on it for ever.
void await_no_monitor_thread() {
    if (!cpu_monitor_running()) return;
    while (cpu_monitor_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Its exit, after it says it has stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

template <std::size_t N>
std::size_t run_in_fork(std::string_view source, const RunLimits& limits, bool by_key, char (&buffer)[N]) {
    await_no_monitor_thread();
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string out = serialised(run_adds(source, limits, by_key));
        for (std::size_t sent = 0; sent < out.size();) {
            const ssize_t n = write(fds[1], out.data() + sent, out.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::size_t got = 0;
    for (ssize_t n = 0; pid > 0 && got < N && (n = read(fds[0], buffer + got, N - got)) > 0;)
        got += static_cast<std::size_t>(n);
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return got;
}

// `source` by index and by key, each from the same heap.
std::pair<AddRun, AddRun> both_ways(std::string_view source, const RunLimits& limits) {
    char by_index[4096];
    char by_key[4096];
    const std::size_t key_size = run_in_fork(source, limits, true, by_key);
    const std::size_t index_size = run_in_fork(source, limits, false, by_index);
    return {parsed_run({by_index, index_size}), parsed_run({by_key, key_size})};
}

// The row answers as expected the fast way, and runs the same both ways,
// whole and cut by a step limit at a quarter, a half and one step short.
void expect_both_ways_agree(const testing::ScriptCase& row) {
    const RunLimits limits;
    const auto [fast, by_key] = both_ways(row.source, limits);
    EXPECT_EQ(fast.text, row.expected);
    EXPECT_EQ(fast.console, row.console);
    EXPECT_PRED2(same_run, fast, by_key);
    for (const std::uint64_t steps : {fast.steps / 4, fast.steps / 2, fast.steps - 1}) {
        SCOPED_TRACE(steps);
        RunLimits cut = limits;
        cut.step_limit = steps;
        const auto [cut_fast, cut_by_key] = both_ways(row.source, cut);
        EXPECT_EQ(cut_fast.text, testing::k_step_limit_text);
        EXPECT_PRED2(same_run, cut_fast, cut_by_key);
    }
}

// The tables below are run a row per test: each of a row's eight runs is a
// fork of the test process, which takes about a seventh of a second in the
// sanitized build, and CTest's shards share the rows out.
class AddsByIndex : public ::testing::TestWithParam<testing::ScriptCase> {};
class ElementsInPlace : public ::testing::TestWithParam<testing::ScriptCase> {};

// Pushes and element writes that add elements by index answer, charge and
// hold what the general way by key does, and stop at the same step
// under a step limit; where something on the chain or the array itself
// could see or refuse the add, both go the general way.
const testing::ScriptCase k_adds_by_index[] = {
    {"var a = []; for (var i = 0; i < 300; i++) a.push(i, i * 2); [a.length, a[599], a.push()].join()",
     "600,598,600"},
    {"'use strict'; const a = []; for (let i = 0; i < 300; i++) a[a.length] = i; a.push(); a.join().length",
     "1089"},
    // Holes before the add are stored with it, and priced.
    {"var a = new Array(3000); a.push(1); a[7000] = 2; var b = []; b[4000] = 3; b.push(4); [a.length, b.length].join()",
     "7001,4002"},
    {"var a = [1, , 3]; a[1] = 2; a.length = 10; a[5] = 5; a.push(6); a.join()", "1,2,3,,,5,,,,,6"},
    // A chain of twenty links prices its walk twice per add.
    {"var p = Array.prototype; for (var i = 0; i < 20; i++) p = Object.create(p); var a = [];"
     "Object.setPrototypeOf(a, p); for (var i = 0; i < 50; i++) { a.push(i); a[a.length] = i } a.length",
     "100"},
    {"class Stack extends Array {} var s = new Stack(); for (var i = 0; i < 100; i++) s.push(i); s.length + s[99]",
     "199"},
    {"Object.defineProperty(Array.prototype, '3', { set(v) { console.log('set', v) }, configurable: true });"
     "var a = [0, 1, 2]; a.push(9); a[3] = 8; var r = [a.length, a.hasOwnProperty(3)].join(); delete Array.prototype[3]; r",
     "4,false", {"set 9", "set 8"}},
    {"Object.prototype[5] = 'p'; var a = [0, 1, 2, 3, 4]; a.push(5); var r = [a[5], a.hasOwnProperty(5)].join();"
     "delete Object.prototype[5]; r",
     "5,true"},
    {"Object.defineProperty(Object.prototype, '1', { value: 'p', writable: false, configurable: true });"
     "var a = [0]; a[1] = 1; var r = a.length; try { a.push(1) } catch (e) { console.log(e.message) } r",
     "1", {"Cannot assign to read-only property '1'"}},
    {"var a = [1]; Object.freeze(a); try { a.push(2) } catch (e) { console.log(e.message) } a.length", "1",
     {"Cannot add property 1, object is not extensible"}},
    {"var a = [1]; Object.seal(a); try { a.push(2) } catch (e) { console.log(e.message) } a[1] = 2; a.length", "1",
     {"Cannot add property 1, object is not extensible"}},
    {"var a = [1]; Object.preventExtensions(a); try { a.push(2) } catch (e) { console.log(e.message) } a.length",
     "1", {"Cannot add property 1, object is not extensible"}},
    {"var p = new Proxy([], { set(t, k, v) { console.log('set', k); t[k] = v; return true } }); p.push(1, 2);"
     "p.length",
     "2", {"set 0", "set 1", "set length"}},
    {"var a = [];"
     "Object.setPrototypeOf(a, new Proxy(Array.prototype, { set(t, k, v, r) { console.log('set', k); return false } }));"
     "a.push(1); a[1] = 2; a.length",
     "Uncaught TypeError: 'set' on proxy: trap returned falsish for property '0'", {"set 0"}},
    {"var a = []; Object.setPrototypeOf(a, new String('ab')); a[0] = 1; var r = a.length;"
     "try { Array.prototype.push.call(a, 1) } catch (e) { console.log(e.message) } a[2] = 3; [r, a.length].join()",
     "0,3", {"Cannot assign to read-only property '0'"}},
    {"Array.prototype[1] = 'x'; var a = [0]; a.push(5); var r = [a[1], a.hasOwnProperty(1)].join();"
     "Array.prototype.length = 0; r",
     "5,true"},
    // The element limit ends a push midway, after the elements below it.
    {"var a = []; a.length = 1048574; try { a.push(1, 2, 3) } catch (e) { console.log(e.message) }"
     "[a.length, a[1048575]].join()",
     "1048576,2", {"Invalid array length"}},
    {"var a = []; a[1048575] = 1; try { a[1048576] = 2 } catch (e) { console.log(e.message) } a.length",
     "1048576", {"Invalid array length"}},
    {"function f() { Array.prototype.push.call(arguments, 1); return arguments.length } f(5)", "2"},
    {"var o = { length: 2 }; Array.prototype.push.call(o, 'x'); o[2] + o.length", "x3"},
    {"var t = new Int8Array(2); try { Array.prototype.push.call(t, 1) } catch (e) { console.log(e.message) } t.length",
     "2", {"Cannot assign to read-only property 'length'"}},
    {"Array.prototype.push.call(globalThis, 'g'); [globalThis[0], globalThis.length].join()", "g,1"},
};

TEST_P(AddsByIndex, AnswerAndChargeAsByKey) { expect_both_ways_agree(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ArrayLengthChangesInTheRealm, AddsByIndex, ::testing::ValuesIn(k_adds_by_index),
                         testing::case_name);

// The methods that read, move and remove elements in place (pop, shift,
// splice, slice, the searches and the callback walks) answer, charge and
// hold what the general way by key does, and stop at the same step under a
// step limit: on dense arrays, on holes read through the chain, on
// array-likes, and where script run in the middle changes the array or its
// chain.
const testing::ScriptCase k_elements_in_place[] = {
    {"var a = []; for (var i = 0; i < 300; i++) a.push(i); var s = 0; while (a.length) s += a.pop();"
     "[s, a.length, a.pop(), a.length].join()",
     "44850,0,,0"},
    {"var q = [1, 2, 3, 4, 5, 6, 7, 8]; var out = []; for (var i = 0; i < 20; i++) { var x = q.shift(); out.push(x);"
     "if (x < 30) q.push(x * 3) } [out.join(' '), q.length].join('|')",
     "1 2 3 4 5 6 7 8 3 6 9 12 15 18 21 24 9 18 27 36|7"},
    // Holes read through the chain, where an element of Array.prototype
    // or a getter of Object.prototype answers them.
    {"Array.prototype[2] = 'p'; var a = [0, 1, , ]; var r = [a.pop(), a.length, a.indexOf('p'), a.includes('p')];"
     "var b = [, 'x', , 'y']; r.push(b.shift(), b.join(), b.hasOwnProperty(1)); Array.prototype.length = 0; r.join()",
     "p,2,-1,false,,x,p,y,true"},
    {"var n = 0; Object.defineProperty(Object.prototype, '1', { get() { n++; return 'g' }, configurable: true });"
     "var a = [0, , 2]; var r = [a.indexOf('g'), a.lastIndexOf('g'), a.includes('g'), a.slice(0, 2).join(),"
     "a.splice(0, 2).join(), a.join(), n]; delete Object.prototype[1]; r.join('|')",
     "1|1|true|0,g|0,g|2|5"},
    // A move onto a hole meets a setter on the chain.
    {"Object.defineProperty(Object.prototype, '1', { set(v) { console.log('set', v) }, configurable: true });"
     "var a = [0, , 2, 3]; var r = [a.shift(), a.join(), a.hasOwnProperty(1)]; delete Object.prototype[1]; r.join('|')",
     "0|,,3|false", {"set 2"}},
    {"var a = [5, , 7, , 9]; a.length = 8; var r = [a.indexOf(undefined), a.includes(undefined), a.lastIndexOf(9),"
     "a.pop(), a.length, a.shift(), a.join()]; a.length = 2; r.push(a.pop(), a.pop(), a.pop(), a.length); r.join('|')",
     "-1|true|4||7|5|,7,,9,,|7|||0"},
    {"var a = []; a[300] = 1; a[150] = 2; var r = [a.indexOf(1), a.lastIndexOf(2), a.includes(undefined),"
     "a.slice(149, 152).length, a.splice(100, 60).length, a.length, a.indexOf(2)]; r.join()",
     "300,150,true,3,60,241,-1"},
    // Results that store their elements past runs of holes.
    {"var a = []; a[40] = 1; a[80] = 2; var m = a.map(function (v) { return v + 1 }); var s = a.slice(30);"
     "var f = a.filter(function () { return true }); [m.length, m[40], m[80], s.length, s[10], Object.keys(m).join(),"
     "f.join()].join('|')",
     "81|2|3|51|1|40,80|1,2"},
    {"var o = { length: 3, 0: 'a', 2: 'c' }; var p = Array.prototype; var r = [p.pop.call(o), o.length,"
     "p.indexOf.call(o, 'a'), p.includes.call(o, undefined), p.shift.call(o), o.length, o[0]]; r.join()",
     "c,2,0,true,a,1,"},
    {"function f() { var p = Array.prototype; return [p.indexOf.call(arguments, 3), p.pop.call(arguments),"
     "p.shift.call(arguments), arguments.length, arguments[0]].join() } f(1, 2, 3, 4)",
     "2,4,1,2,2"},
    {"var a = [1, 2, 3]; Object.freeze(a); try { a.pop() } catch (e) { console.log(e.message) }"
     "try { a.shift() } catch (e) { console.log(e.message) } [a.indexOf(2), a.slice(1).join(), a.length].join()",
     "1,2,3,3", {"Cannot delete property '2'", "Cannot assign to read-only property '0'"}},
    {"var a = [1, 2, 3]; Object.seal(a); try { a.pop() } catch (e) { console.log(e.message) }"
     "try { a.splice(0, 1) } catch (e) { console.log(e.message) } a.join()",
     "2,3,3", {"Cannot delete property '2'", "Cannot delete property '2'"}},
    {"var a = [1, 2, 3]; Object.preventExtensions(a); var r = [a.pop(), a.shift(), a.length]; r.join()", "3,1,1"},
    {"var a = [1, 2, 3]; Object.defineProperty(a, 'length', { writable: false });"
     "try { a.pop() } catch (e) { console.log(e.message) } [a.length, 2 in a].join()",
     "3,false", {"Cannot assign to read-only property 'length'"}},
    {"var a = [1, 2, 3, 4]; Object.defineProperty(a, 1, { get() { return 'g' },"
     "set(v) { console.log('set', v) }, configurable: true });"
     "var r = [a.indexOf('g'), a.shift(), a.join(), a.splice(0, 2).join(), a.join()]; r.join('|')",
     "1|1|g,g,4|g,g|4", {"set 3"}},
    {"var a = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]; var r = [a.splice(2, 3).join(), a.join(),"
     "a.splice(1, 2, 'x', 'y', 'z').join(), a.join(), a.splice(-2).join(), a.splice(0, 0, 'w'), a.join(), a.length];"
     "r.join('|')",
     "2,3,4|0,1,5,6,7,8,9|1,5|0,x,y,z,6,7,8,9|8,9||w,0,x,y,z,6,7|7"},
    {"class L extends Array {} var l = L.from([1, 2, 3, 4]); var s = l.slice(1); var t = l.splice(0, 2);"
     "[s instanceof L, s.join(), t instanceof L, t.join(), l.join()].join('|')",
     "true|2,3,4|true|1,2|3,4"},
    // Script run by a species' element definitions changes the array
    // between the reads and the moves.
    {"var a = [1, 2, 3, 4, 5]; a.constructor = { [Symbol.species]: function (n) { return new Proxy([], {"
     "defineProperty(t, k, d) { if (k === '1') Object.freeze(a); return Reflect.defineProperty(t, k, d) } }) } };"
     "try { a.splice(0, 2) } catch (e) { console.log(e.message) } a.join()",
     "1,2,3,4,5", {"Cannot assign to read-only property '0'"}},
    {"var a = [1, 2, 3, 4, 5]; a.constructor = { [Symbol.species]: function (n) { return new Proxy([], {"
     "defineProperty(t, k, d) { Object.seal(a); return Reflect.defineProperty(t, k, d) } }) } };"
     "try { a.splice(0, 2) } catch (e) { console.log(e.message) } a.join()",
     "3,4,5,4,5", {"Cannot delete property '4'"}},
    {"var a = [1, , 3, 4]; a.constructor = { [Symbol.species]: function (n) { return new Proxy([], {"
     "defineProperty(t, k, d) { Object.defineProperty(Object.prototype, '1', { set(v) { console.log('set', v) },"
     "configurable: true }); return Reflect.defineProperty(t, k, d) } }) } }; var r = a.splice(0, 1);"
     "delete Object.prototype[1]; [r.join(), a.length, a.hasOwnProperty(1), a.join()].join('|')",
     "1|3|false|,,4", {"set 3"}},
    {"var a = [1, 2, 3, 4, 5]; a.constructor = { [Symbol.species]: function (n) { return new Proxy([], {"
     "defineProperty(t, k, d) { a.length = 1; Array.prototype[3] = 'p'; return Reflect.defineProperty(t, k, d) }"
     "}) } }; var r = a.splice(1, 2); Array.prototype.length = 0; [r.length, a.length, a.join()].join('|')",
     "2|3|1,p,"},
    // Callbacks that change the array or its chain midway.
    {"var a = [1, 2, 3, 4, 5, 6]; var seen = []; a.forEach(function (v, i) { seen.push(v); if (i === 1) a.pop();"
     "if (i === 2) Object.prototype[4] = 'late' }); delete Object.prototype[4]; seen.join()",
     "1,2,3,4,5"},
    {"var a = [3, , 1, 2]; var m = a.map(function (v) { return v * 2 }); var f = a.filter(function (v, i) {"
     "a[i + 1] = 9; return v > 1 }); [m.join(), f.join(), a.reduce(function (s, v) { return s + v }),"
     "a.find(function (v) { return v === undefined }), a.findLastIndex(function (v) { return v === 9 })].join('|')",
     "6,,2,4|3,9,9,9|39||4"},
    {"var a = [1, 2, 3]; var p = new Proxy(a, {}); var r = [Array.prototype.pop.call(p),"
     "Array.prototype.indexOf.call(p, 2), Array.prototype.shift.call(p), a.join()]; r.join('|')",
     "3|1|1|2"},
};

TEST_P(ElementsInPlace, ReadAndRemovedAnswerAndChargeAsByKey) { expect_both_ways_agree(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ArrayLengthChangesInTheRealm, ElementsInPlace, ::testing::ValuesIn(k_elements_in_place),
                         testing::case_name);

// `source` run under memory limits cut at eighths of its peak (in a child
// under an address-space cap): every cut ends the run with the allocation
// limit, in place as by key.
void check_memory_limit_as_by_key(const char* source) {
    testing::in_capped_child(1024 * testing::k_mib, [&] {
        std::string failures;
        RunLimits limits;
        limits.memory_limit = 256 * testing::k_mib;
        const std::uint64_t empty = both_ways("0", limits).first.peak;
        const AddRun whole = both_ways(source, limits).first;
        if (whole.text.starts_with("Fatal") || whole.peak <= empty)
            failures += std::string(source) + ": ran as " + whole.text + "\n";
        for (int part = 1; part < 8; ++part) {
            RunLimits cut = limits;
            cut.memory_limit = empty + (whole.peak - empty) * part / 8;
            const auto [by_index, by_key] = both_ways(source, cut);
            std::ostringstream text;
            if (by_index.text != testing::k_allocation_limit_text) text << "ended as " << by_index << "\n";
            if (!same_run(by_index, by_key)) text << "by index " << by_index << "\nby key   " << by_key << "\n";
            if (!text.str().empty()) failures += std::string(source) + " at part " + std::to_string(part) + ": " + text.str();
        }
        return failures;
    });
}

class AddsByIndexUnderAMemoryLimit : public ::testing::TestWithParam<const char*> {};
class ElementsCopiedUnderAMemoryLimit : public ::testing::TestWithParam<const char*> {};

// A memory limit reached in the middle of pushes and element writes ends
// the run at the same step, holding the same bytes, by index as by key.
const char* const k_adds_under_a_memory_limit[] = {
    "var a = []; for (var i = 0; i < 40000; i++) a.push(i, 'k' + i); a.length",
    "'use strict'; const a = []; for (let i = 0; i < 40000; i++) a[a.length] = [i]; a.length",
    // Every push adds twenty thousand elements in one call.
    "var b = []; for (var i = 0; i < 20000; i++) b[i] = i; var a = []; for (var j = 0; j < 8; j++) a.push.apply(a, b);"
    "a.length",
};

TEST_P(AddsByIndexUnderAMemoryLimit, StopAsByKey) { check_memory_limit_as_by_key(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ArrayLengthChangesInTheRealm, AddsByIndexUnderAMemoryLimit,
                         ::testing::ValuesIn(k_adds_under_a_memory_limit), testing::case_name);

// A memory limit reached in the middle of copies by slice and splice and of
// a work list's shifts ends the run at the same step, holding the same
// bytes, in place as by key.
const char* const k_copies_under_a_memory_limit[] = {
    "var b = []; for (var i = 0; i < 20000; i++) b.push('e' + i); var k = []; for (var j = 0; j < 12; j++)"
    "{ k.push(b.slice(j)); k.push(b.slice().splice(j, 15000)) } k.length",
    "var q = []; for (var i = 0; i < 200; i++) q.push(i); var kept = []; for (var j = 0; j < 4000; j++)"
    "{ var x = q.shift(); kept.push([x]); q.push(x + 1); if (q.indexOf(-1) >= 0) break } kept.length",
};

TEST_P(ElementsCopiedUnderAMemoryLimit, StopAsByKey) { check_memory_limit_as_by_key(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ArrayLengthChangesInTheRealm, ElementsCopiedUnderAMemoryLimit,
                         ::testing::ValuesIn(k_copies_under_a_memory_limit), testing::case_name);

}  // namespace
}  // namespace js
