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
        {"Array(4).fill('x'.repeat(2 ** 20)).join('').length", "4194304", {}, step_limit(100000)},
        {"new ArrayBuffer(2 ** 20).slice(1).byteLength", "1048575", {}, step_limit(20000)},
    };
    check_script_cases(cases);
}

}  // namespace
}  // namespace js
