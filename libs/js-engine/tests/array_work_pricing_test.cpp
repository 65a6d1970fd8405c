// Arrays, typed arrays, buffers and argument lists pay in steps for work
// that grows with their input: a loop of such calls ends at the step limit,
// one huge call stops at the limit instead of finishing first, and calls
// within the limit answer as before.
//
// Sizes are 1 MiB or less. Making a typed array pays for zeroing its bytes
// (4,096 steps per MiB), which the limits below leave room for; a hole read
// by a spread or apply costs a step, as a Get would.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::k_step_limit_text;
using testing::ScriptCase;
using testing::step_limit;

TEST(ArrayWorkPricing, LoopsEndAtTheStepLimit) {
    const ScriptCase cases[] = {
        {"var t = new Uint8Array(2 ** 16); for (;;) t.indexOf(1)", k_step_limit_text, {}, step_limit(10000)},
        {"var t = new Uint8Array(2 ** 16); for (;;) t.fill(1)", k_step_limit_text, {}, step_limit(10000)},
        {"var t = new Uint8Array(2 ** 16); for (;;) t.join()", k_step_limit_text, {}, step_limit(10000)},
        {"var t = new Uint8Array(2 ** 12); for (;;) t.sort()", k_step_limit_text, {}, step_limit(10000)},
        {"var t = new Float64Array(2 ** 13); for (;;) new Float32Array(t)", k_step_limit_text, {}, step_limit(10000)},
        {"var a = Array(2 ** 10).fill(1); function f() {} for (;;) f.apply(null, a)", k_step_limit_text, {},
         step_limit(10000)},
        {"var a = Array(2 ** 10).fill(1); function f() {} for (;;) f(...a)", k_step_limit_text, {},
         step_limit(10000)},
        {"var a = Array(2 ** 10).fill(1); function f() { return arguments; } for (;;) f(...a)", k_step_limit_text, {},
         step_limit(10000)},
        {"var a = Array(2 ** 10).fill(1); function f() {} var g = f.bind(null, ...a); for (;;) g()",
         k_step_limit_text, {}, step_limit(10000)},
        {"var a = Array(2 ** 10).fill(1); for (;;) { var b = []; b.push(...a); }", k_step_limit_text, {},
         step_limit(10000)},
    };
    check_script_cases(cases);
}

// A few calls that copy, sort or join a thousand items pay for it:
// unpriced they would finish far below the limit.
TEST(ArrayWorkPricing, RepeatedCallsMeetTheStepLimit) {
#define VARN_THOUSAND_KEYS "var o = {}; for (var i = 0; i < 1000; i++) o['k' + i] = i; "
#define VARN_THOUSAND_ITEMS "var a = []; for (var i = 0; i < 1000; i++) a.push(i * 7 % 1000); "
    const ScriptCase cases[] = {
        {VARN_THOUSAND_KEYS "for (var j = 0; j < 10; j++) Object.assign({}, o);", k_step_limit_text, {},
         step_limit(100'000)},
        {VARN_THOUSAND_KEYS "for (var j = 0; j < 10; j++) ({...o});", k_step_limit_text, {}, step_limit(100'000)},
        {VARN_THOUSAND_ITEMS "for (var j = 0; j < 10; j++) a.sort();", k_step_limit_text, {}, step_limit(100'000)},
        {VARN_THOUSAND_ITEMS "for (var j = 0; j < 10; j++) a.toSorted();", k_step_limit_text, {},
         step_limit(100'000)},
        {VARN_THOUSAND_ITEMS "a.push({}); for (var j = 0; j < 10; j++) a.sort();", k_step_limit_text, {},
         step_limit(100'000)},
        {VARN_THOUSAND_ITEMS "for (var j = 0; j < 10; j++) a.join();", k_step_limit_text, {}, step_limit(100'000)},
    };
#undef VARN_THOUSAND_KEYS
#undef VARN_THOUSAND_ITEMS
    check_script_cases(cases);
}

// Each call below would finish within one step of the loop around it
// without its charges.
TEST(ArrayWorkPricing, OneHugeCallStopsAtTheLimit) {
    const ScriptCase cases[] = {
        // Searches, at 16 elements a step; the match is never found.
        {"new Uint8Array(2 ** 20).indexOf(1)", k_step_limit_text, {}, step_limit(10000)},
        {"new Uint8Array(2 ** 20).lastIndexOf(1)", k_step_limit_text, {}, step_limit(10000)},
        {"new Uint8Array(2 ** 20).includes(1)", k_step_limit_text, {}, step_limit(10000)},
        // Writing elements.
        {"new Uint8Array(2 ** 20).fill(1)", k_step_limit_text, {}, step_limit(10000)},
        {"new Uint8Array(2 ** 20).reverse()", k_step_limit_text, {}, step_limit(10000)},
        {"new Uint8Array(2 ** 20).join()", k_step_limit_text, {}, step_limit(10000)},
        {"new Uint8Array(2 ** 19).with(0, 1)", k_step_limit_text, {}, step_limit(10000)},
        {"new Uint8Array(2 ** 19).toReversed()", k_step_limit_text, {}, step_limit(10000)},
        // A default sort, priced at n log2 n before it starts.
        {"new Uint8Array(2 ** 17).sort()", k_step_limit_text, {}, step_limit(10000)},
        {"new Float64Array(2 ** 14).toSorted()", k_step_limit_text, {}, step_limit(10000)},
        {"new Uint16Array(new Uint8Array(2 ** 19))", k_step_limit_text, {}, step_limit(10000)},
        {"new Uint16Array(2 ** 19).set(new Uint8Array(2 ** 19))", k_step_limit_text, {}, step_limit(10000)},
        // Bytes moved, at 256 a step: the buffer's 4,096 steps, then 4,096
        // more for the move.
        {"new Uint8Array(2 ** 20).copyWithin(0, 1)", k_step_limit_text, {}, step_limit(6000)},
        {"new ArrayBuffer(2 ** 20).slice(1)", k_step_limit_text, {}, step_limit(10000)},
        {"new ArrayBuffer(2 ** 20).transfer()", k_step_limit_text, {}, step_limit(10000)},
        {"new ArrayBuffer(0, { maxByteLength: 2 ** 20 }).resize(2 ** 20)", k_step_limit_text, {}, step_limit(2000)},
        // A join of 4 MiB of text.
        {"Array(4).fill('x'.repeat(2 ** 20)).join()", k_step_limit_text, {}, step_limit(10000)},
        // Argument lists from arrays of holes, a step per hole.
        {"(function () {}).apply(null, Array(2 ** 20 - 1))", k_step_limit_text, {}, step_limit(10000)},
        {"Reflect.apply(function () {}, null, Array(2 ** 20 - 1))", k_step_limit_text, {}, step_limit(10000)},
        {"Reflect.construct(function () {}, Array(2 ** 20 - 1))", k_step_limit_text, {}, step_limit(10000)},
        {"(function () {})(...Array(2 ** 20 - 1))", k_step_limit_text, {}, step_limit(10000)},
        {"new (function () {})(...Array(2 ** 20 - 1))", k_step_limit_text, {}, step_limit(10000)},
        {"[...Array(2 ** 20 - 1)].length", k_step_limit_text, {}, step_limit(10000)},
        {"[...'x'.repeat(2 ** 20 - 1)].length", k_step_limit_text, {}, step_limit(10000)},
        // A list of 4 MiB or more is a block the allocator maps afresh.
        {"var a = Array(2 ** 18).fill(1); console.log('before'); (function () {}).apply(null, a); console.log('after')",
         k_step_limit_text, {"before"}, step_limit(1'000'000)},
        {"var a = Array(2 ** 18).fill(1); console.log('before'); Reflect.construct(Object, a); console.log('after')",
         k_step_limit_text, {"before"}, step_limit(1'000'000)},
    };
    check_script_cases(cases);
}

TEST(ArrayWorkPricing, CallsWithinTheLimitAnswerAsBefore) {
    const ScriptCase cases[] = {
        {"var t = new Uint8Array(2 ** 20); t[2 ** 20 - 1] = 1; [t.indexOf(1), t.lastIndexOf(0), t.includes(1)].join()",
         "1048575,1048574,true", {}, step_limit(200000)},
        {"var t = new Uint8Array(2 ** 20).fill(7, 1); [t[0], t[1], t[2 ** 20 - 1]].join()", "0,7,7", {},
         step_limit(200000)},
        {"new Uint8Array(2 ** 16).join().length", "131071", {}, step_limit(200000)},
        {"var a = Array(2 ** 16).fill(1); function f() { return arguments.length; }"
         "[f.apply(null, a), f(...a), Reflect.apply(f, null, a), [...a].length, f.bind(null, ...a)(1)].join()",
         "65536,65536,65536,65536,65537", {}, step_limit(2000000)},
        // 4 MiB joined: the result and its buffer are mapped blocks, paid
        // for at two bytes a step each.
        {"Array(4).fill('x'.repeat(2 ** 20)).join('').length", "4194304", {}, step_limit(4'500'000)},
        {"new ArrayBuffer(2 ** 20).slice(1).byteLength", "1048575", {}, step_limit(20000)},
        {"var t = new Int8Array(2 ** 12).map((v, i) => i % 7 - 3).sort(); [t[0], t[2 ** 12 - 1], t.toSorted()[586]].join()",
         "-3,3,-2", {}, step_limit(500000)},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
