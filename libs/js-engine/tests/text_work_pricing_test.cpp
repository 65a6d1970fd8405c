// Natives whose work grows with the text or number they handle pay for it in
// steps: string methods, JSON in both directions, number text and
// formatting, BigInt arithmetic and text, the console, regexp matching and
// compiling, the URI functions, error messages.
// Each hostile row repeats a call a few times, which costs a few dozen
// steps unpriced and so finishes under the small limit; priced, the
// repetitions pass the limit. The single-call rows show one huge call ending
// the run at the limit (nothing after it runs).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine_test_driver.hpp"
#include "regexp/regexp.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::k_step_limit_text;
using testing::ScriptCase;
using testing::step_limit;

// A search that runs out of the run's steps ends it with the matcher's own
// limit.
constexpr const char k_regexp_limit_text[] =
    "Fatal: regular expression step limit exceeded (possible catastrophic backtracking)";

// 1 MiB of text, and a BigInt of 60,000 bits.
#define VARN_MIB_TEXT "let s = 'x'.repeat(2 ** 20); "
#define VARN_BIG_VALUE "let b = (1n << 60000n) - 1n; "

TEST(TextWorkPricing, HostileLoopsMeetTheStepLimit) {
    const ScriptCase cases[] = {
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.toUpperCase();", k_step_limit_text, {}, step_limit(40'000)},
        {"let s = '\\u00e9'.repeat(2 ** 18); for (let i = 0; i < 40; i++) s.toLowerCase();", k_step_limit_text, {},
         step_limit(20'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) JSON.stringify(s);", k_step_limit_text, {}, step_limit(40'000)},
        {"let a = []; for (let i = 0; i < 2000; i++) a.push(i); for (let i = 0; i < 40; i++) JSON.stringify(a);",
         k_step_limit_text, {}, step_limit(40'000)},
        {VARN_MIB_TEXT "let t = '\"' + s + '\"'; for (let i = 0; i < 40; i++) JSON.parse(t);", k_step_limit_text, {},
         step_limit(40'000)},
        {"let t = '[' + '1,'.repeat(4000) + '1]'; for (let i = 0; i < 40; i++) JSON.parse(t);", k_step_limit_text, {},
         step_limit(20'000)},
        {VARN_BIG_VALUE "for (let i = 0; i < 40; i++) String(b);", k_step_limit_text, {}, step_limit(20'000)},
        {VARN_BIG_VALUE "for (let i = 0; i < 40; i++) b.toString(16);", k_step_limit_text, {}, step_limit(20'000)},
        {VARN_BIG_VALUE "for (let i = 0; i < 40; i++) b * b;", k_step_limit_text, {}, step_limit(20'000)},
        {VARN_BIG_VALUE "let c = b >> 30000n; for (let i = 0; i < 40; i++) b / c;", k_step_limit_text, {},
         step_limit(20'000)},
        {VARN_BIG_VALUE "for (let i = 0; i < 40; i++) b ** 2n;", k_step_limit_text, {}, step_limit(20'000)},
        {VARN_BIG_VALUE "for (let i = 0; i < 400; i++) b + b;", k_step_limit_text, {}, step_limit(20'000)},
        {VARN_BIG_VALUE "for (let i = 0; i < 400; i++) b << 1n;", k_step_limit_text, {}, step_limit(20'000)},
        {"let t = '9'.repeat(20000); for (let i = 0; i < 40; i++) BigInt(t);", k_step_limit_text, {},
         step_limit(20'000)},
        {"let t = '9'.repeat(20000); for (let i = 0; i < 40; i++) 5n < t;", k_step_limit_text, {}, step_limit(20'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.indexOf('y');", k_step_limit_text, {}, step_limit(40'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.lastIndexOf('y');", k_step_limit_text, {}, step_limit(40'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.includes('xy');", k_step_limit_text, {}, step_limit(40'000)},
        {VARN_MIB_TEXT "let t = s + 'y'; for (let i = 0; i < 40; i++) s.localeCompare(t);", k_step_limit_text, {},
         step_limit(40'000)},
        {VARN_MIB_TEXT "let t = s + 'y'; for (let i = 0; i < 40; i++) s < t;", k_step_limit_text, {},
         step_limit(40'000)},
        {VARN_MIB_TEXT "let t = s.slice(1) + 'x'; for (let i = 0; i < 40; i++) s === t;", k_step_limit_text, {},
         step_limit(40'000)},
        // A sort of two equal long texts compares them whole about forty
        // times, whether it may run script code or not; the registry of
        // Symbol.for hashes its key whole.
        {VARN_MIB_TEXT "let t = s.slice(1) + 'x'; let a = []; for (let i = 0; i < 20; i++) a.push(s, t); a.sort();",
         k_step_limit_text, {}, step_limit(60'000)},
        {VARN_MIB_TEXT "let t = s.slice(1) + 'x'; let a = []; for (let i = 0; i < 20; i++) a.push(s, t); a.toSorted();",
         k_step_limit_text, {}, step_limit(60'000)},
        {VARN_MIB_TEXT "let t = s.slice(1) + 'x'; let a = []; "
                       "for (let i = 0; i < 20; i++) a.push({toString: () => s}, {toString: () => t}); a.sort();",
         k_step_limit_text, {}, step_limit(60'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) Symbol.for(s);", k_step_limit_text, {}, step_limit(40'000)},
        {"let s = 'x'.repeat(2 ** 14); for (let i = 0; i < 4; i++) s.split('');", k_step_limit_text, {},
         step_limit(20'000)},
        {"let s = 'x,'.repeat(2 ** 14); for (let i = 0; i < 4; i++) s.split(',');", k_step_limit_text, {},
         step_limit(20'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.replaceAll('x', 'yz');", k_step_limit_text, {},
         step_limit(40'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.replace('y', 'z');", k_step_limit_text, {}, step_limit(40'000)},
        {"for (let i = 0; i < 40; i++) 'x'.repeat(2 ** 20);", k_step_limit_text, {}, step_limit(40'000)},
        {"for (let i = 0; i < 40; i++) 'x'.padEnd(2 ** 20, 'ab');", k_step_limit_text, {}, step_limit(40'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.concat(s);", k_step_limit_text, {}, step_limit(40'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.slice(1);", k_step_limit_text, {}, step_limit(40'000)},
        {VARN_MIB_TEXT "let t = ' ' + s; for (let i = 0; i < 40; i++) t.trim();", k_step_limit_text, {},
         step_limit(40'000)},
        {VARN_MIB_TEXT "for (let i = 0; i < 40; i++) s.bold();", k_step_limit_text, {}, step_limit(40'000)},
        {"let t = '1'.repeat(2 ** 16); for (let i = 0; i < 40; i++) Number(t);", k_step_limit_text, {},
         step_limit(20'000)},
        {"let t = '1'.repeat(2 ** 16); for (let i = 0; i < 40; i++) parseFloat(t);", k_step_limit_text, {},
         step_limit(20'000)},
        {"let t = '1'.repeat(2 ** 16); for (let i = 0; i < 40; i++) parseInt(t);", k_step_limit_text, {},
         step_limit(20'000)},
        {"for (let i = 0; i < 100; i++) (1e-300).toPrecision(100);", k_step_limit_text, {}, step_limit(20'000)},
        {"for (let i = 0; i < 1000; i++) (1.5).toFixed(2);", k_step_limit_text, {}, step_limit(20'000)},
        {"for (let i = 0; i < 100; i++) (2 ** 1023).toString(2);", k_step_limit_text, {}, step_limit(20'000)},
        {"let a = new Array(2 ** 14).fill(65); for (let i = 0; i < 60; i++) String.fromCharCode(...a);",
         k_step_limit_text, {}, step_limit(40'000)},
        // Each match makes an array with its properties: a thousand cost
        // some 32,000 steps beside the calls'.
        {"let r = /(a)(b)/; for (let i = 0; i < 1000; i++) r.exec('abc');", k_step_limit_text, {},
         step_limit(70'000)},
        // A sticky pattern tries once: the work is decoding each new text.
        {"let s = 'x'.repeat(2 ** 20); let re = /y/y; for (let i = 0; i < 40; i++) re.exec(s + i);",
         k_step_limit_text, {}, step_limit(40'000)},
        // A search compares a pattern's leading literal at each place its
        // first character occurs: a step for every four characters mapped
        // to their canonical forms under i (some 70,000 steps a call), its
        // bytes otherwise (some 260,000), where one step a position was
        // paid.
        {"let s = 'a'.repeat(2 ** 12); let r = new RegExp('a'.repeat(64) + 'b', 'i'); "
         "for (let i = 0; i < 40; i++) r.test(s);",
         k_regexp_limit_text, {}, step_limit(1'000'000)},
        {"let s = 'a'.repeat(2 ** 14); let r = new RegExp('a'.repeat(2 ** 10) + 'b'); "
         "for (let i = 0; i < 40; i++) s.search(r);",
         k_regexp_limit_text, {}, step_limit(2'000'000)},
        // Percent-encoding decides and writes each byte: four bytes a step.
        {"let s = 'x'.repeat(2 ** 14); for (let i = 0; i < 40; i++) encodeURIComponent(s);", k_step_limit_text, {},
         step_limit(40'000)},
        {"let s = '\u00e9;'.repeat(2 ** 12); for (let i = 0; i < 40; i++) encodeURI(s);", k_step_limit_text, {},
         step_limit(40'000)},
        {"let s = '%C3%A9'.repeat(2 ** 12); for (let i = 0; i < 40; i++) decodeURIComponent(s);", k_step_limit_text,
         {}, step_limit(40'000)},
        {"let s = 'x'.repeat(2 ** 14); for (let i = 0; i < 40; i++) decodeURI(s);", k_step_limit_text, {},
         step_limit(40'000)},
        // A compile pays by the pattern's length, whether the text is new to
        // the run or not, and whether the pattern compiles or not.
        {"let p = 'a'.repeat(2 ** 8); for (let i = 0; i < 40; i++) new RegExp(p + i);", k_step_limit_text, {},
         step_limit(200'000)},
        {"let r = /x/; let p = 'a'.repeat(2 ** 8); for (let i = 0; i < 40; i++) r.compile(p + i);", k_step_limit_text,
         {}, step_limit(200'000)},
        {"let p = '(' + 'a'.repeat(2 ** 8); for (let i = 0; i < 40; i++) try { new RegExp(p + i) } catch {}",
         k_step_limit_text, {}, step_limit(200'000)},
        {"let p = 'a'.repeat(2 ** 16); for (let i = 0; i < 40; i++) 'b'.match(p);", k_step_limit_text, {},
         step_limit(40'000)},
        // A message of a BigInt is its digits, made as String(b) makes them.
        {VARN_BIG_VALUE "for (let i = 0; i < 40; i++) new Error(b);", k_step_limit_text, {}, step_limit(20'000)},
        // Each pass makes a match array and keeps it: the loop is endless by
        // the language, and meets the limit.
        {"var re = /b/; Object.defineProperty(re, 'flags', {value: 'g'}); 'abc'.replaceAll(re, 'x');",
         k_step_limit_text, {}, step_limit(20'000)},
    };
    check_script_cases(cases);
}

TEST(TextWorkPricing, OneHugeCallStopsAtTheLimit) {
    const ScriptCase cases[] = {
        {"console.log('before'); 'x'.repeat(2 ** 20).toUpperCase(); console.log('after');", k_step_limit_text,
         {"before"}, step_limit(10'000)},
        {"let b = (1n << 2000000n) - 1n; console.log('before'); String(b); console.log('after');", k_step_limit_text,
         {"before"}, step_limit(100'000)},
        {"let b = (1n << 1000000n) - 1n; console.log('before'); b * b; console.log('after');", k_step_limit_text,
         {"before"}, step_limit(100'000)},
        {"let t = '7'.repeat(600000); console.log('before'); BigInt(t); console.log('after');", k_step_limit_text,
         {"before"}, step_limit(100'000)},
        {"let b = (1n << 2000000n) - 1n; console.log('before'); console.log(b); console.log('after');",
         k_step_limit_text, {"before"}, step_limit(100'000)},
        // The text and its quoted form are 4 MiB each, mapped blocks whose
        // making costs about 4,000,000 steps each; the parse's string is a
        // third.
        {"let t = JSON.stringify('x'.repeat(2 ** 22)); console.log('before'); JSON.parse(t); console.log('after');",
         k_step_limit_text, {"before"}, step_limit(9'000'000)},
        // A text of 4 MiB or more is a block the allocator maps afresh: its
        // pages' faults are paid, twice for a text built in a buffer.
        {"console.log('before'); 'x'.repeat(2 ** 22); console.log('after');", k_step_limit_text, {"before"},
         step_limit(1'000'000)},
        // One search of a literal that ends the input's long runs: some
        // 1,000,000 steps each, paid as the search goes.
        {"let s = 'a'.repeat(2 ** 16); let r = new RegExp('a'.repeat(2 ** 10) + 'b'); console.log('before'); "
         "r.test(s); console.log('after');",
         k_regexp_limit_text, {"before"}, step_limit(500'000)},
        {"let s = 'a'.repeat(2 ** 16); let r = new RegExp('a'.repeat(64) + 'b', 'i'); console.log('before'); "
         "s.match(r); console.log('after');",
         k_regexp_limit_text, {"before"}, step_limit(500'000)},
        {"let s = 'x'.repeat(2 ** 21); console.log('before'); s.concat(s); console.log('after');", k_step_limit_text,
         {"before"}, step_limit(1'000'000)},
    };
    check_script_cases(cases);
}

// A compile's price by length is paid before it runs: one pattern that costs
// more than the steps left stops before any of it is built, and so does a
// program whose literals cost more than its steps, before its first
// statement.
TEST(TextWorkPricing, PatternsPayBeforeTheyCompile) {
    const std::string pattern = "a" + std::string(2 * 1024, 'a');
    const std::uint64_t price = regexp_compile_steps(pattern, 0);
    const std::string literal = "console.log('before'); /" + pattern + "/; console.log('after');";
    const std::string made = "console.log('before'); new RegExp('" + pattern + "'); console.log('after');";
    const ScriptCase cases[] = {
        {literal.c_str(), k_step_limit_text, {}, step_limit(price - 1)},
        {literal.c_str(), "undefined", {"before", "after"}, step_limit(price + 100)},
        {made.c_str(), k_step_limit_text, {"before"}, step_limit(price)},
        {made.c_str(), "undefined", {"before", "after"}, step_limit(2 * price)},
    };
    check_script_cases(cases);
}

// Within the limits, the priced calls give the answers they always gave.
TEST(TextWorkPricing, OrdinaryCallsKeepTheirAnswers) {
    const ScriptCase cases[] = {
        {"'aBc\\u00df'.toUpperCase()", "ABCSS"},
        {"'\\u00c0\\u03a3 \\u03a3'.toLowerCase()", "\u00e0\u03c2 \u03c3"},
        {"'ab'.repeat(3) + '|' + 'x'.padStart(4, 'ab') + '|' + 'x'.padEnd(6, 'abc')", "ababab|abax|xabcab"},
        {"'x'.repeat(100000).length", "100000"},
        {"'12345'.slice(1, 3) + '12345'.substring(3, 1) + '12345'.substr(-2)", "232345"},
        {"' \\u00a0 a b \\t'.trim() + '|'", "a b|"},
        {"let s = 'x'.repeat(65535) + 'ab' + 'x'.repeat(70000); [s.indexOf('ab'), s.lastIndexOf('ab'), "
         "s.includes('xa'), s.indexOf('ab', 65536), s.lastIndexOf('ab', 65534)]",
         "[ 65535, 65535, true, -1, -1 ]"},
        {"let s = 'a'.repeat(200000) + 'b'; s.indexOf('a'.repeat(300) + 'b') + s.lastIndexOf('a'.repeat(300))",
         "399400"},
        {"'a,b,,c'.split(',').length + '|' + 'abc'.split('') + '|' + 'abc'.split('', 2)", "4|a,b,c|a,b"},
        {"'aXbXc'.replaceAll('X', '$&$&') + '|' + 'aXbXc'.replace('X', '[$&]')", "aXXbXXc|a[X]bXc"},
        {"let s = 'x'.repeat(70000); [s + 'a' < s + 'b', s + 'a' === s + 'a', s.localeCompare(s + 'a'), "
         "(s + 'b').localeCompare(s + 'a')]",
         "[ true, true, -1, 1 ]"},
        {"let s = 'x'.repeat(70000); let a = [s + 'b', s, s + 'a', 'y', s.slice(1) + 'x', s + 'a'];"
         "let o = a.map((t) => ({toString: () => t})); let end = (t) => String(t).length + String(t).slice(-1);"
         "[a.sort().map(end), o.sort().map(end), Symbol.keyFor(Symbol.for(s)) === s].join(' | ')",
         "70000x,70000x,70001a,70001a,70001b,1y | 70000x,70000x,70001a,70001a,70001b,1y | true"},
        {"String.fromCharCode(72, '105') + String.fromCodePoint(0x1F600).length", "Hi1"},
        {"String.raw`a${1}b${'c'}d`", "a1bcd"},
        {"'x'.link('a\"b')", "<a href=\"a&quot;b\">x</a>"},
        {"JSON.stringify({a: [1, 'x\\n\"', true, null, undefined], b: {c: '\\u00e9'}, d: () => 1})",
         "{\"a\":[1,\"x\\n\\\"\",true,null,null],\"b\":{\"c\":\"\u00e9\"}}"},
        {"JSON.stringify([[1, 2], {}], null, 1)", "[\n [\n  1,\n  2\n ],\n {}\n]"},
        {"JSON.stringify({b: 1, a: 2, c: 3}, ['a', 'b', 'a', 1])", "{\"a\":2,\"b\":1}"},
        {"JSON.stringify([5, 6], (k, v) => typeof v === 'number' ? v + Number(k) : v)", "[5,7]"},
        {"let a = [1, , 3]; Object.prototype[1] = 'p'; JSON.stringify(a)", "[1,\"p\",3]"},
        {"JSON.stringify(new Date(0))", "\"1970-01-01T00:00:00.000Z\""},
        {"JSON.parse(' [1, {\"a\": \"b\\\\u0041\"}, -2.5e1, true, null] ')", "[ 1, { a: 'bA' }, -25, true, null ]"},
        {"JSON.parse('\"' + 'x'.repeat(100000) + '\"').length", "100000"},
        {"JSON.parse('[1,2]', (k, v) => Array.isArray(v) ? v : v * 2)", "[ 2, 4 ]"},
        {"JSON.parse('\"abc')", "Uncaught SyntaxError: Unterminated string in JSON"},
        {"String(2n ** 100n)", "1267650600228229401496703205376"},
        {"(2n ** 64n) * (2n ** 64n)", "340282366920938463463374607431768211456n"},
        {"[10n ** 30n / 7n, -(10n ** 30n) % 7n]", "[ 142857142857142857142857142857n, -1n ]"},
        {"[(1n << 100n) >> 98n, -5n >> 1n, 6n & -3n, 6n | 1n, 6n ^ 3n]", "[ 4n, -3n, 4n, 7n, 5n ]"},
        {"[BigInt('0x10'), BigInt('  -12  '), BigInt(''), BigInt.asIntN(8, 255n), BigInt.asUintN(4, -1n)]",
         "[ 16n, -12n, 0n, -1n, 15n ]"},
        {"BigInt('1x')", "Uncaught SyntaxError: Cannot convert the string to a BigInt"},
        {"[5n > '4', 5n == '5', '5' == 5n, 2n ** 64n > '18446744073709551615', 1n < 'x']",
         "[ true, true, true, true, false ]"},
        {"(2n ** 70n).toString(36)", "6x5kxtvuwilukg"},
        {"[parseInt('1'.repeat(400)), parseInt('-' + '0'.repeat(2000) + '12'), parseInt('1'.repeat(300)), "
         "parseInt('f'.repeat(300), 16)]",
         "[ Infinity, -12, 1.1111111111111112e+299, Infinity ]"},
        {"[parseFloat('  3.5e2x'), Number('  12  '), +'0x1f', isNaN('abc'), '1'.repeat(400) * 1]",
         "[ 350, 12, 31, true, Infinity ]"},
        {"[(1.005).toFixed(2), (1e-300).toPrecision(3), (123.456).toExponential(2), (255).toString(16), "
         "(0.5).toString(2)]",
         "[ '1.00', '1.00e-300', '1.23e+2', 'ff', '0.1' ]"},
        {"'abcabc'.replace(/b/g, 'X') + 'abc'.match(/b/).index", "aXcaXc1"},
        {"let s = 'x'.repeat(70000) + 'needle' + 'x'.repeat(10); [s.search(/needle/), /^x+n/.test(s), "
         "s.replace(/ne(e)dle/, '[$1]').length, s.split(/needle/).length, 'a\\u{1F600}b'.search(/\\u{1F600}/u)]",
         "[ 70000, true, 70013, 2, 1 ]"},
        {"[encodeURIComponent('a b&\u00e9/'), encodeURI('a b&\u00e9/'), decodeURIComponent('%C3%A9%26'), "
         "decodeURI('%C3%A9%26')]",
         "[ 'a%20b%26%C3%A9%2F', 'a%20b&%C3%A9/', '\u00e9&', '\u00e9%26' ]"},
        {"decodeURIComponent('%E0%A4%A')", "Uncaught URIError: URI malformed"},
        // A message is shared, not copied: a thousand errors of a 1 MiB
        // message cost what errors of a short one do.
        {"let s = 'x'.repeat(2 ** 20); let e; for (let i = 0; i < 1000; i++) e = new TypeError(s); "
         "[e.message.length, e instanceof TypeError, new Error(12n).message, new RangeError(undefined).message]",
         "[ 1048576, true, '12', '' ]", {}, step_limit(100'000)},
        {"let r = new RegExp('a/b'); [r.source, String(r), new RegExp(r, 'g').source, new RegExp('').source]",
         "[ 'a\\\\/b', '/a\\\\/b/', 'a\\\\/b', '(?:)' ]"},
    };
    check_script_cases(cases);
}

// A pattern's source is made once and shared, as an error's message is: a
// thousand reads of a 64 KiB pattern's source cost what reads of a short
// one do (made afresh each time, they would cost a million steps more than
// the literal's compile).
TEST(TextWorkPricing, RegExpSourceIsPaidOnce) {
    const std::string pattern(std::size_t{1} << 16, 'a');
    const std::string source = "let r = /" + pattern + "/, n = 0; for (let i = 0; i < 1000; i++) n += r.source.length;"
                               " [n, String(r).length]";
    const std::uint64_t compile = regexp_compile_steps(pattern, 0);
    EXPECT_EQ(testing::run_in_realm(source, step_limit(compile + 100'000)).text, "[ 65536000, 65538 ]");
}

// The console keeps a line only while it fits the run's console bound, so a
// line past that room is built only as far as the room (and paid for that
// far); the truncation notice and the lines before it are as they were.
TEST(TextWorkPricing, ConsoleLinesStopAtTheConsoleBound) {
    const ScriptCase cases[] = {
        {"let s = 'x'.repeat(2 ** 20); for (;;) console.log(s, s, s, s);", k_step_limit_text,
         {"\xE2\x80\xA6 console output truncated"}, step_limit(200'000)},
        {"let s = 'x'.repeat(2 ** 20); console.log([s, s, s, s, s]); console.log('after');", "undefined",
         {"[ '" + std::string((1 << 20) - 3, 'x') + "\xE2\x80\xA6", "after"}},
        {"console.log('a', 1n << 70n, [2n, 'b']);", "undefined", {"a 1180591620717411303424n [ 2n, 'b' ]"}},
    };
    check_script_cases(cases);
    // Making the text and a line of 1 MiB cost 4096 steps each: the second
    // line passes a limit of 10,000.
    const testing::ScriptOutcome outcome =
        testing::run_in_realm("let s = 'x'.repeat(2 ** 18); for (let i = 0; i < 5; i++) console.log(s, s, s, s);",
                              step_limit(10'000));
    EXPECT_EQ(outcome.text, k_step_limit_text);
    EXPECT_EQ(outcome.console.size(), 1u);
}

#undef VARN_MIB_TEXT
#undef VARN_BIG_VALUE

}  // namespace
}  // namespace js
