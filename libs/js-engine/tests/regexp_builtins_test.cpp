// RegExp objects in the full realm: construction and its messages, the
// layout of RegExp.prototype, exec and its match arrays, the matcher's
// limits as scripts meet them, the protocol methods and the String methods
// that reach them, and the display of RegExp objects.

#include "builtins/regexp_objects.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine_test_driver.hpp"
#include "js/parser.hpp"
#include "regexp/regexp.hpp"
#include "runtime/stack_thread.hpp"

namespace js {
namespace {

using testing::check_script_cases;
using testing::ScriptCase;
using testing::step_limit;

// A failed compile surfaces as an ordinary SyntaxError that a script can catch, whether RegExp is
// called or constructed. The 'uvx' row fixes the order of the flag checks: the unknown letter 'x'
// is reported although 'u' and 'v' also conflict, so the conflict is judged only once the letters
// themselves have passed.
TEST(RegExpConstructor, CompileMessagesAreSyntaxErrors) {
    // Each row holds a script and the text its run must end in: the completion value, or the
    // message of an uncaught throw. Backslashes pass through two readers, so "\\\\p" here is \\p
    // in the script and \p in the pattern. A group name may repeat only where one match cannot use
    // both groups: (?<a>x)(?<a>y) is refused, while (?<a>x)|(?<a>y) compiles and groups.a gives
    // "y", from the alternative that took part.
    const ScriptCase cases[] = {
        {"new RegExp('a', 'gg')", "Uncaught SyntaxError: Duplicate regular expression flag 'g'"},
        {"new RegExp('a', 'uv')",
         "Uncaught SyntaxError: Invalid regular expression flags: 'u' and 'v' are mutually exclusive"},
        {"new RegExp('a', 'vu')",
         "Uncaught SyntaxError: Invalid regular expression flags: 'u' and 'v' are mutually exclusive"},
        {"new RegExp('a', 'uvx')", "Uncaught SyntaxError: Invalid regular expression flag 'x'"},
        {"new RegExp('a**')", "Uncaught SyntaxError: nothing to repeat before '*'"},
        {"new RegExp('a{2,1}')", "Uncaught SyntaxError: numbers out of order in {} quantifier"},
        {"new RegExp('(?<a>x)(?<a>y)')", "Uncaught SyntaxError: duplicate capture group name 'a'"},
        {"new RegExp('(?i-i:a)')",
         "Uncaught SyntaxError: a regular expression modifier may not be both added and removed"},
        {"new RegExp('(?x:a)')", "Uncaught SyntaxError: unsupported group modifier in regular expression"},
        {"new RegExp('a)')", "Uncaught SyntaxError: Unexpected ')' in regular expression"},
        {"new RegExp('\\\\u{110000}')", "Uncaught SyntaxError: code point out of range in regular expression"},
        {"new RegExp('\\\\p{lu}', 'u')", "Uncaught SyntaxError: unknown Unicode property name 'lu'"},
        {"new RegExp('\\\\p{Greek}', 'u')", "Uncaught SyntaxError: unknown Unicode property name 'Greek'"},
        {"new RegExp('[a&&&b]', 'v')",
         "Uncaught SyntaxError: '&&&' is invalid in a character class \u2014 escape the '&'"},
        {"new RegExp('[^\\\\q{ab}]', 'v')",
         "Uncaught SyntaxError: a negated character class cannot contain strings (\u00A722.2.1)"},
        {"new RegExp('(?<1a>a)')", "Uncaught SyntaxError: invalid character '1' in a capture group name"},
        // A catchable SyntaxError, called or constructed.
        {"try { RegExp('(') } catch (e) { [e instanceof SyntaxError, e.message].join() }",
         "true,unterminated group in regular expression"},
        {"new RegExp('(?<a>x)|(?<a>y)').exec('y').groups.a", "y"},
    };
    check_script_cases(cases);
}

// The first two rows pin the nesting limit from both sides. 299 nested groups compile, and the
// match array has 300 entries, the whole match and 299 captures; with one more group the pattern
// is refused.
TEST(RegExpConstructor, NestingLimitAndEarlyErrors) {
    const ScriptCase cases[] = {
        {"new RegExp('('.repeat(299) + ')'.repeat(299)).exec('').length", "300"},
        {"new RegExp('('.repeat(300) + ')'.repeat(300))",
         "Uncaught SyntaxError: regular expression pattern is too deeply nested"},
        // A literal compiles while the program is parsed: nothing runs.
        {"console.log(1); /a**/", "SyntaxError: nothing to repeat before '*' (at 16..21)"},
        {"function f() { return /[z-a]/; } 1", "SyntaxError: range out of order in character class (at 22..29)"},
    };
    check_script_cases(cases);
}

// A source reads back between two slashes as the same pattern: a "/"
// outside a class is escaped once, a line terminator becomes its escape,
// and what the pattern escaped already stays as written.
TEST(RegExpConstructor, SourceReadsBackAsALiteral) {
    // The raw strings hold the script exactly as the engine reads it. Escaping a slash depends on
    // what precedes it: '\\/' gives the pattern \/, already escaped and kept, while '\\\\/' gives
    // an escaped backslash and a bare slash, which becomes \\\/. In '[\\]/]/' the \] does not
    // close the class, so only the last slash is escaped. A backslash before a real line feed
    // joins it into the single escape \n. An empty pattern reads as (?:), since // would start a
    // comment. The braces in the last row list the lines logged to the console.
    const ScriptCase cases[] = {
        {R"([new RegExp('x/y').source, RegExp('/').source, new RegExp('\\/').source,
             new RegExp('\\\\/').source].join(' '))",
         R"(x\/y \/ \/ \\\/)"},
        {R"([new RegExp('[/]/').source, new RegExp('[\\]/]/').source, new RegExp('a\\[/').source,
             new RegExp('é/ü', 'u').source].join(' '))",
         R"([/]\/ [\]/]\/ a\[\/ é\/ü)"},
        {R"(JSON.stringify([new RegExp('a\nb\r[\n]').source, new RegExp('\u2028|\u2029').source,
             new RegExp('\\\n').source]))",
         R"(["a\\nb\\r[\\n]","\\u2028|\\u2029","\\n"])"},
        {R"(String(new RegExp('a/b', 'g')) + ' ' + new RegExp('').source + ' ' + String(RegExp('')))",
         R"(/a\/b/g (?:) /(?:)/)"},
        {R"(/a\/b/.source + ' ' + String(/[/]\//))", R"(a\/b /[/]\//)"},
        {R"(var re = new RegExp('[/]/\n');
            [new RegExp(re.source).source === re.source, new RegExp(re.source).test('//\n')].join())",
         "true,true"},
        {"console.log(new RegExp('a/b\\n', 'g'), [new RegExp('/')])", "undefined", {"/a\\/b\\n/g [ /\\// ]"}},
    };
    check_script_cases(cases);
}

// A source and its flags make the same pattern again: the same text, the
// same flags in their canonical order, the same matches.
TEST(RegExpConstructor, SourceAndFlagsRemakeThePattern) {
    // The helper builds c from r's source and flags and returns c's text followed by four
    // comparisons. Both objects are fresh and have a lastIndex of their own, so with g or y the
    // c.test call does not move where r.test starts. The string ends in a space because each row's
    // call is appended to it.
    const std::string remade = "function remade(r, s) { var c = new RegExp(r.source, r.flags);"
                               " return [String(c), c.source === r.source, c.flags === r.flags, c.test(s),"
                               " r.test(s)].join(' '); } ";
    // The expected text starts with the remade pattern, so it also fixes the spelling: flags given
    // as 'yig' come back as giy, and a backslash before a real line feed comes back as the plain
    // escape \n. The four "true" that follow are the same source, the same flags, a match by the
    // copy and a match by the original.
    const struct {
        const char* call;
        const char* expected;
    } rows[] = {
        {R"(remade(new RegExp('a/b', 'g'), 'xa/b'))", R"(/a\/b/g true true true true)"},
        {R"(remade(new RegExp('x/y', 'yig'), 'x/y'))", R"(/x\/y/giy true true true true)"},
        {R"(remade(new RegExp('a\nb\r[\n]', 'm'), 'a\nb\r\n'))", R"(/a\nb\r[\n]/m true true true true)"},
        {R"(remade(new RegExp('a\\\nb'), 'a\nb'))", R"(/a\nb/ true true true true)"},
        {R"(remade(new RegExp('\u2028|\u2029', 'su'), '\u2029'))", R"(/\u2028|\u2029/su true true true true)"},
        {R"(remade(new RegExp(''), 'x'))", R"(/(?:)/ true true true true)"},
        {R"(remade(/[\]/]\//dgimsy, ']/'))", R"(/[\]/]\//dgimsy true true true true)"},
        {R"(remade(new RegExp('[\\/a]/', 'v'), 'a/'))", R"(/[\/a]\//v true true true true)"},
        {R"(remade(new RegExp('\\\\/'), '\\/'))", R"(/\\\// true true true true)"},
    };
    for (const auto& row : rows) {
        // The rows share one EXPECT_EQ, so without the trace a failure would not tell which call
        // it came from.
        SCOPED_TRACE(row.call);
        EXPECT_EQ(testing::run_in_realm(remade + row.call).text, row.expected);
    }
}

// The source string is made at its first read and handed out again after;
// compile() gives the object a new one, and a copy reads its own.
TEST(RegExpPrototype, SourceFollowsTheObjectsPattern) {
    // The source is read before compile() on purpose: a string kept from the first read must not
    // survive the change of pattern. The last row goes the other way: String(r) looks "source" up
    // as a property, so an own 'z/z' hides the accessor and is printed as it stands, unescaped,
    // giving /z/z/g.
    const ScriptCase cases[] = {
        {R"(var r = /a\/b/g; var first = r.source; r.compile('c/d', 'i'); [first, r.source, String(r)].join(' '))",
         R"(a\/b c\/d /c\/d/i)"},
        {R"(var r = /a/; r.source; r.compile(''); [r.source, String(r)].join(' '))", "(?:) /(?:)/"},
        {R"(var r = new RegExp('x/y'); r.source; var c = new RegExp(r); [c.source, String(c), r.source === c.source].join(' '))",
         R"(x\/y /x\/y/ true)"},
        {R"(class R extends RegExp {} var r = new R('a/b', 'g'); [r.source, r.source, String(r)].join(' '))",
         R"(a\/b a\/b /a\/b/g)"},
        {R"(var r = /a/g; Object.defineProperty(r, 'source', { value: 'z/z' }); String(r))", "/z/z/g"},
    };
    check_script_cases(cases);
}

// A pattern that IsRegExp (a truthy Symbol.match) gives its "source" and,
// without flags, its "flags"; called as a function, RegExp hands such a
// pattern back when its "constructor" is RegExp.
TEST(RegExpConstructor, TakesARegExpLikePatternsSourceAndFlags) {
    // Being a real RegExp and answering to IsRegExp are separate here. With Symbol.match set to
    // false, a is no longer handed back by RegExp(a), yet the copy still has its pattern and
    // flags. RegExp(p) returns p only when no flags are given; with 'y' it builds /q/y. The proxy
    // logs the order of reads, and "constructor" is read only in the plain call. With a falsy
    // Symbol.match the object is turned into a string, and "[object Object]" becomes a character
    // class.
    const ScriptCase cases[] = {
        {"var o = { [Symbol.match]: true, source: 'abc', flags: 'g' };"
         " [String(new RegExp(o)), String(RegExp(o)), RegExp(o) === o, String(new RegExp(o, 'i'))].join(' ')",
         "/abc/g /abc/g false /abc/i"},
        {"var p = { [Symbol.match]: true, source: 'q', constructor: RegExp, toString() { return 'z' } };"
         " [RegExp(p) === p, String(new RegExp(p)), String(RegExp(p, 'y'))].join(' ')",
         "true /q/ /q/y"},
        {"var a = /x/y, b = /x/y; a[Symbol.match] = false; b.constructor = Object;"
         " [RegExp(a) === a, String(RegExp(a)), RegExp(b) === b, String(RegExp(b))].join(' ')",
         "false /x/y false /x/y"},
        {"[String(new RegExp({ [Symbol.match]: 1 })), String(new RegExp({ [Symbol.match]: 1, source: 5, flags: undefined })),"
         " String(new RegExp({ [Symbol.match]: 0, source: 'n' }))].join(' ')",
         "/(?:)/ /5/ /[object Object]/"},
        {"var log = [], q = new Proxy({}, { get(t, k) { log.push(String(k));"
         " return k === Symbol.match ? true : k === 'source' ? 's' : k === 'flags' ? 'm' : undefined } });"
         " String(new RegExp(q)); log.push('|'); String(RegExp(q)); log.join()",
         "Symbol(Symbol.match),source,flags,|,Symbol(Symbol.match),constructor,source,flags"},
        {"new RegExp({ [Symbol.match]: true, source: 'a', flags: 'gg' })",
         "Uncaught SyntaxError: Duplicate regular expression flag 'g'"},
        {"class R extends RegExp {} var r = new R({ [Symbol.match]: true, source: 'abc', flags: 'g' });"
         " [String(r), r instanceof R].join(' ')",
         "/abc/g true"},
        {"function f() {} f[Symbol.match] = true; f.source = 'fn'; String(new RegExp(f))", "/fn/"},
    };
    check_script_cases(cases);
}

// Covers where a new object takes its parts from: pattern and flags from the arguments or a RegExp
// given in their place, lastIndex from 0, and the prototype from the constructor that was invoked.
TEST(RegExpConstructor, SourcesFlagsAndCopies) {
    // Given flags replace those of the copied pattern and are not merged with them: RegExp(/a/gi,
    // 'y') is /a/y. Flags read back in one canonical order, so 'ysmigd' gives dgimsy. The copy
    // starts at lastIndex 0 although the original stands at 3. In the subclass whose exec returns
    // null, test('a') is false although the pattern matches, because test goes through the
    // object's exec. Reflect.construct shows the prototype coming from the new target F while the
    // object still works as a RegExp.
    const ScriptCase cases[] = {
        {"new RegExp('', 'ysmigd').flags", "dgimsy"},
        {"new RegExp().source", "(?:)"},
        {"String(RegExp())", "/(?:)/"},
        {"String(/x/gimsuyd)", "/x/dgimsuy"},
        {"/[a-z]/v.unicodeSets", "true"},
        // Called with a RegExp and no flags: that very object.
        {"var r = /a/g; [RegExp(r) === r, RegExp(r, undefined) === r].join()", "true,true"},
        // Constructed: a copy with the canonical flags; new flags replace.
        {"var r = /a/gi; r.lastIndex = 3; var c = new RegExp(r); [c === r, String(c), c.lastIndex].join()",
         "false,/a/gi,0"},
        {"String(RegExp(/a/gi, 'y'))", "/a/y"},
        {"String(new RegExp(/a/, 'uuu'))", "Uncaught SyntaxError: Duplicate regular expression flag 'u'"},
        // Pattern before flags.
        {"var log = []; new RegExp({ toString() { log.push('p'); return 'a' } },"
         "{ toString() { log.push('f'); return 'g' } }); log.join()",
         "p,f"},
        {"/a/.lastIndex", "0"},
        {"JSON.stringify(Object.getOwnPropertyDescriptor(/a/, 'lastIndex'))",
         "{\"value\":0,\"writable\":true,\"enumerable\":false,\"configurable\":false}"},
        // Each evaluation of a literal is a new object.
        {"function f() { return /a/g; } var a = f(), b = f(); a.lastIndex = 1; [a === b, b.lastIndex].join()",
         "false,0"},
        {"class R extends RegExp { exec(s) { return null; } } var r = new R('a', 'g');"
         "[r instanceof R, r instanceof RegExp, r.test('a'), r.flags].join()",
         "true,true,false,g"},
        {"class R extends RegExp { constructor() { super('b', 'i'); } } String(new R())", "/b/i"},
        {"function F() {} F.prototype = Object.create(RegExp.prototype);"
         "var r = Reflect.construct(RegExp, ['x'], F); [Object.getPrototypeOf(r) === F.prototype, r.test('x')].join()",
         "true,true"},
    };
    check_script_cases(cases);
}

// compile() changes an existing object in place, so these rows check what it refuses and what is
// left when it fails. escape() makes text that matches itself wherever it is put into a pattern.
TEST(RegExpConstructor, CompileAndEscape) {
    // compile() returns the same object with lastIndex back at 0. A pattern that does not compile
    // leaves the old one whole: after compile('(') the object still prints /a/g, so the new
    // pattern must be compiled before anything is stored. escape() writes a leading digit or ASCII
    // letter as \xNN, so that it cannot run on from an escape put before it: \1 followed by a
    // plain 1 would read as \11. Thus 'Ab9' gives \x41b9, with only the first character changed.
    // Syntax characters take a backslash, other ASCII punctuation and spaces a hex escape, and
    // "_", letters such as é and emoji stay. A value that is not a primitive string is refused,
    // not converted.
    const ScriptCase cases[] = {
        {"var r = /a/g; r.lastIndex = 2; var s = r.compile('b', 'i'); [s === r, String(r), r.lastIndex].join()",
         "true,/b/i,0"},
        {"var r = /a/; r.compile(/c/my); String(r)", "/c/my"},
        {"/a/.compile(/c/, 'g')",
         "Uncaught TypeError: RegExp.prototype.compile: a flags argument is not allowed when the pattern is a RegExp"},
        {"var r = /a/g; try { r.compile('(') } catch (e) { e.name + ' ' + String(r) }", "SyntaxError /a/g"},
        {"class R extends RegExp {} new R('a').compile('b')",
         "Uncaught TypeError: RegExp.prototype.compile is not available on a RegExp subclass instance"},
        {"var r = /a/; Object.setPrototypeOf(r, null); RegExp.prototype.compile.call(r, 'b')",
         "Uncaught TypeError: RegExp.prototype.compile is not available on a RegExp subclass instance"},
        {"RegExp.prototype.compile.call({})",
         "Uncaught TypeError: RegExp.prototype.compile called on a non-RegExp object"},
        {"var r = /a/g; Object.defineProperty(r, 'lastIndex', { writable: false }); r.compile('b')",
         "Uncaught TypeError: Cannot assign to read-only property 'lastIndex'"},
        {"RegExp.escape('1a.b, \\u3000')", "\\x31a\\.b\\x2c\\x20\\u3000"},
        {"RegExp.escape('Ab9')", "\\x41b9"},
        {"RegExp.escape('^$\\\\.*+?()[]{}|/')", "\\^\\$\\\\\\.\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|\\/"},
        {"RegExp.escape('\\t\\n\\v\\f\\r')", "\\t\\n\\v\\f\\r"},
        {"RegExp.escape(',-=<>#&!%:;@~\\'`\"')",
         "\\x2c\\x2d\\x3d\\x3c\\x3e\\x23\\x26\\x21\\x25\\x3a\\x3b\\x40\\x7e\\x27\\x60\\x22"},
        {"RegExp.escape('\\u00a0\\u2028\\ufeff_\\u00e9\\u{1F600}')", "\\xa0\\u2028\\ufeff_\u00e9\U0001F600"},
        {"new RegExp(RegExp.escape('a.b*c')).test('xa.b*c')", "true"},
        {"RegExp.escape(new String('a'))", "Uncaught TypeError: RegExp.escape requires a string argument"},
        {"RegExp.escape()", "Uncaught TypeError: RegExp.escape requires a string argument"},
    };
    check_script_cases(cases);
}

// RegExp.prototype is itself not a RegExp object, yet its accessors must answer on it without
// throwing: undefined for a flag, (?:) for the source. Other objects that are not RegExps get a
// TypeError from the same getters.
TEST(RegExpPrototype, AccessorsAndToString) {
    // The flags getter and toString are generic and work on plain objects through their
    // properties. flags tests for truth, so { global: 1, sticky: 'x' } gives gy. The logging
    // object records the first letter of each property read: hasIndices, global, ignoreCase,
    // multiline, dotAll, unicode, unicodeSets and sticky give "hgimduus", which fixes the order of
    // reads that a script can observe.
    const ScriptCase cases[] = {
        {"RegExp.prototype.global", "undefined"},
        {"RegExp.prototype.source", "(?:)"},
        {"RegExp.prototype.flags", ""},
        {"String(RegExp.prototype)", "/(?:)/"},
        {"Object.getOwnPropertyDescriptor(RegExp.prototype, 'global').get.call({})",
         "Uncaught TypeError: RegExp.prototype accessor called on a non-RegExp object"},
        {"Object.getOwnPropertyDescriptor(RegExp.prototype, 'sticky').get.call(1)",
         "Uncaught TypeError: RegExp.prototype accessor called on a non-RegExp object"},
        {"Object.getOwnPropertyDescriptor(RegExp.prototype, 'source').get.call({})",
         "Uncaught TypeError: RegExp.prototype.source getter called on a non-RegExp object"},
        {"Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get.call({ global: 1, sticky: 'x' })", "gy"},
        {"Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get.call(3)",
         "Uncaught TypeError: RegExp.prototype.flags called on a non-object"},
        {"new RegExp('a', 'yig').flags", "giy"},
        {"var log = []; var o = {}; for (const k of ['hasIndices','global','ignoreCase','multiline','dotAll',"
         "'unicode','unicodeSets','sticky']) Object.defineProperty(o, k, { get() { log.push(k[0]); } });"
         "Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get.call(o); log.join('')",
         "hgimduus"},
        {"RegExp.prototype.toString.call({ source: 'a', flags: 'b' })", "/a/b"},
        {"RegExp.prototype.toString.call(function f() {})",
         "Uncaught TypeError: RegExp.prototype.toString called on a non-object"},
        {"[/a/d.hasIndices, /a/.hasIndices, /a/s.dotAll, /a/m.multiline, /a/u.unicode].join()",
         "true,false,true,true,true"},
    };
    check_script_cases(cases);
}

// Property names are listed in the order they were created, so adding, removing or moving a
// definition in the realm's setup shows up in these lists.
TEST(RegExpPrototype, IntrinsicLayout) {
    // RegExp has no Symbol.species of its own here, which the split tests below depend on: a
    // subclass that defines none is split through plain RegExp. In the descriptor row d.set is
    // undefined and joins as an empty field between two commas. The prototype of the matchAll
    // iterator must inherit from the same object as the array iterator's prototype does, so two
    // steps up from [][Symbol.iterator]() reach the object that one step up from p reaches.
    const ScriptCase cases[] = {
        {"Object.getOwnPropertyNames(RegExp).join()", "length,name,prototype,escape"},
        {"RegExp[Symbol.species]", "undefined"},
        {"JSON.stringify(Object.getOwnPropertyDescriptor(RegExp, 'prototype'))",
         "{\"value\":{},\"writable\":false,\"enumerable\":false,\"configurable\":true}"},
        {"Object.getOwnPropertyNames(RegExp.prototype).join()",
         "global,ignoreCase,multiline,dotAll,unicode,unicodeSets,sticky,hasIndices,source,flags,exec,test,toString,"
         "compile,constructor"},
        {"Object.getOwnPropertySymbols(RegExp.prototype).map(String).join()",
         "Symbol(Symbol.search),Symbol(Symbol.match),Symbol(Symbol.matchAll),Symbol(Symbol.replace),"
         "Symbol(Symbol.split)"},
        {"var d = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags');"
         "[d.get.name, d.get.length, d.set, d.enumerable, d.configurable].join()",
         "get flags,0,,false,true"},
        {"var m = RegExp.prototype[Symbol.split]; [m.name, m.length, RegExp.prototype.compile.length,"
         "RegExp.escape.length, RegExp.prototype.exec.length, RegExp.prototype[Symbol.matchAll].name].join()",
         "[Symbol.split],2,2,1,1,[Symbol.matchAll]"},
        {"RegExp.prototype.constructor === RegExp", "true"},
        {"Object.getOwnPropertySymbols(RegExp.prototype).includes(Symbol.toStringTag)", "false"},
        {"Object.prototype.toString.call(/a/)", "[object RegExp]"},
        {"Object.prototype.toString.call('a'.matchAll(/a/g))", "[object RegExp String Iterator]"},
        {"var p = Object.getPrototypeOf('a'.matchAll(/a/g));"
         "[Object.getOwnPropertyNames(p).join(), Object.getPrototypeOf(p) === Object.getPrototypeOf("
         "Object.getPrototypeOf([][Symbol.iterator]())), p.next.length].join('|')",
         "next|true|0"},
        {"typeof RegExp.prototype.lastIndex", "undefined"},
    };
    check_script_cases(cases);
}

// Small patterns that give a different answer if alternatives, lookarounds or captures are tried
// in another order.
TEST(RegExpExec, MatchTable) {
    // In 'baaabac' the lookahead takes its run of a's whole and does not give any back: from index
    // 1 it holds "aaa" and from 2 "aa", neither of which follows the b, so the match starts at 3
    // with "a" and is "aba". The strings of \q are tried longest first: "abc" leaves no c to
    // match, then "ab" does. U+30FC belongs to the Common script but lists Hiragana among its
    // script extensions, so scx finds it and sc does not.
    const ScriptCase cases[] = {
        {"/(a|ab)c/.exec('abc')[1]", "ab"},
        {"/a*?[ax]y/.exec('axy')[0]", "axy"},
        {"var m = /(?=(a+))a*b\\1/.exec('baaabac'); [m[0], m.index, m[1]].join()", "aba,3,a"},
        {"/(?<!\\$)\\d+/.exec('$42')[0]", "2"},
        {"/(?<=(\\d+))$/.exec('123')[1]", "123"},
        {"/(?:(a)|b)+/.exec('ab')[1]", "a"},
        {"/[\\q{abc|ab|a}]c/v.exec('abc')[0]", "abc"},
        {"[/\u00ff/i.test('\u0178'), /\u017f/i.test('s'), /\u017f/iu.test('s')].join()", "true,false,true"},
        {"[/[\\s]/.test('\\u0085'), /[\\s]/.test('\\ufeff')].join()", "true,false"},
        {"[/\\p{scx=Hira}/v.test('\\u30fc'), /\\p{sc=Hira}/v.test('\\u30fc')].join()", "true,false"},
        {"/(a)|b/.exec('b')[1]", "undefined"},
    };
    check_script_cases(cases);
}

// Without u or v, i compares the standard's canonical forms: uppercases of
// one code point, except an ASCII one taken from outside ASCII. As Node
// answers each.
TEST(RegExpExec, PlainCaseInsensitiveMatching) {
    // U+017F has the uppercase S, an ASCII letter reached from outside ASCII, so /ſ/i does not
    // match 's'. The Kelvin sign U+212A is its own uppercase and so differs from K. U+00DF
    // uppercases to two letters and therefore stands for itself, apart from U+1E9E. With u the
    // comparison uses simple case folding instead, which joins each of these pairs, and the same
    // tests turn true. A single backslash before u in these strings puts the character itself into
    // the script; a doubled one leaves the escape for the script to read.
    const ScriptCase cases[] = {
        {"[/\u00e9/i.test('\u00c9'), /CAF\u00c9/i.test('le caf\u00e9'), /\u00fc/i.test('\u00dc'), "
         "/\u044f/i.test('\u042f'), /\u03c3/i.test('\u03a3')].join()",
         "true,true,true,true,true"},
        {"'\u00c9COLE'.replace(/\u00e9cole/i, 'x')", "x"},
        {"'M\u00fcller M\u00dcLLER'.match(/m\u00fcller/gi).join()", "M\u00fcller,M\u00dcLLER"},
        {"[/[\u00e0-\u00ff]/i.test('\u00c0'), /\u017f/i.test('s'), /\\u212A/i.test('k'), "
         "/\u00df/i.test('\u1e9e')].join()",
         "true,false,false,false"},
        {"[/[\u00e0-\u00ff]/iu.test('\u00c0'), /\u017f/iu.test('s'), /\\u212A/iu.test('k'), "
         "/\u00df/iu.test('\u1e9e')].join()",
         "true,true,true,true"},
        {"'la CAF\u00c9 et le caf\u00e9'.split(/caf\u00e9/i).join('|')", "la | et le |"},
    };
    check_script_cases(cases);
}

// A lookbehind's body is matched backwards from the position, so its
// groups capture as Node's do, through exec, the protocol methods and
// their templates, g, y and d.
TEST(RegExpExec, LookbehindsMatchBackwards) {
    // Reading backwards means the right-hand group is served first. For '1053' the second (\d+)
    // takes "053" and leaves "1" for the first, the opposite of a forward match. For the same
    // reason \1 written before (ab) works: the group is already captured when the reference is
    // reached. A lookbehind may read text that an earlier match consumed: in 'abcdef' the match
    // "cd" is followed by "ef", which needs the d before it.
    const ScriptCase cases[] = {
        {"'key=value'.replace(/(?<=(\\w+)=)\\w+/, '[$1]')", "key=[key]"},
        {"'width: 100px'.match(/(?<=(\\d+))px/)[1]", "100"},
        {"JSON.stringify('1053'.match(/(?<=(\\d+)(\\d+))$/))", "[\"\",\"1\",\"053\"]"},
        {"JSON.stringify('abab'.match(/(?<=\\1(ab))$/))", "[\"\",\"ab\"]"},
        {"JSON.stringify('$12.50 and $3'.match(/(?<=\\$(\\d+)\\.?)\\d*$/))", "[\"\",\"3\"]"},
        {"'a=1;bb=22'.replace(/(?<=(\\w+)=)\\d+/g, (m, k) => k + m)", "a=a1;bb=bb22"},
        {"'aBc'.replace(/(?<=(?<first>\\w))\\w/gu, '$<first>')", "aaB"},
        {"[...'abcdefdef'.matchAll(/(?<=^(\\w+))def/g)].map(m => m.index + m[1]).join()", "3abc,6abcdef"},
        {"'abcdefdef'.match(/(?<=^[a-c]{3})def/g).join()", "def"},
        {"['abcdef'.match(/(?<=b|c)\\w/g), 'abcdef'.match(/(?<=[b-e])\\w{2}/g)].join('|')", "c,d|cd,ef"},
        {"[/(?<=^)\\w+/gm, /\\w+(?<=$)/gm, /(?<=^)(?<=^)\\w+/gm].map(r => 'ab\\ncd\\nefg'.match(r).join()).join('|')",
         "ab,cd,efg|ab,cd,efg|ab,cd,efg"},
        {"JSON.stringify(/(?<=(\\d+))px/d.exec('w 100px').indices)", "[[5,7],[2,5]]"},
        {"JSON.stringify('a1b22c333'.split(/(?<=(\\d+))(?=\\D)/))", "[\"a1\",\"1\",\"b22\",\"22\",\"c333\"]"},
        // A sticky search looks behind its start without moving it.
        {"var r = /(?<=(\\w+)=)\\w+/y; r.lastIndex = 4; var m = r.exec('key=value');"
         "[m[0], m[1], r.lastIndex, r.exec('key=value'), r.lastIndex].join()",
         "value,key,9,,0"},
        {"var r = /(?<=^[a-c]{3})def/y; r.lastIndex = 3;"
         "[r.test('abcdefdef'), r.lastIndex, r.test('abcdefdef'), r.lastIndex].join()",
         "true,6,false,0"},
        {"var r = /(?<=^[a-c]{3})def/y; [r.test('abcdefdef'), r.lastIndex].join()", "false,0"},
    };
    check_script_cases(cases);
}

// Searches from lastIndex with the patterns the scans serve, as Node
// answers them: g and y, d, empty matches, \b, ^ in multiline mode, $ at
// the end under i, and lookbehinds.
TEST(RegExpExec, ScannedSearchesFromLastIndex) {
    // In 'a\nb\r\nc\r' the matches are 1:2 and 3:5; the last \r has no \n after it and must not be
    // reported, though it could begin a match. In 'a1b22c333' the pattern \d* also matches empty
    // before each letter and at the end, giving "|1||22||333|"; after an empty match the search
    // must move on by one, or it would find the same place forever. A sticky search may not skip
    // ahead: /[,;]/y fails at 0 of 'a,b' although a comma follows.
    const ScriptCase cases[] = {
        {"var r = /\\r?\\n/g, m, out = []; while ((m = r.exec('a\\nb\\r\\nc\\r'))) out.push(m.index + ':' + r.lastIndex);"
         "out.join()",
         "1:2,3:5"},
        {"var r = /error/gi, m, out = []; while ((m = r.exec('Error, eRRor; ERROR'))) out.push(m.index); out.join()",
         "0,7,14"},
        {"var r = /[,;]/y; r.lastIndex = 1; var a = [r.test('a,b'), r.lastIndex]; r.lastIndex = 0;"
         "a.concat([r.test('a,b'), r.lastIndex]).join()",
         "true,2,false,0"},
        {"var r = /NEEDLE$/iy; r.lastIndex = 3; var a = [r.test('xx needle'), r.lastIndex]; r.lastIndex = 0;"
         "a.concat([r.test('xx needle')]).join()",
         "true,9,false"},
        {"var r = /needle$/gi; r.lastIndex = 7; [r.exec('needle needle').index, r.lastIndex].join()", "7,13"},
        {"/(err)or/di.exec('x ERROR').indices[1].join()", "2,5"},
        {"'foo bar_baz qux'.replace(/\\b\\w/g, c => c.toUpperCase())", "Foo Bar_baz Qux"},
        {"'a1b22c333'.match(/\\d*/g).join('|')", "|1||22||333|"},
        {"'  trim me  '.replace(/^\\s+|\\s+$/g, '')", "trim me"},
        {"JSON.stringify('x\\ny\\nz'.replace(/^/gm, '> '))", "\"> x\\n> y\\n> z\""},
        {"[...'cost $12, $3.50 and 7'.matchAll(/(?<=\\$)(\\d+)(?:\\.(\\d+))?/g)].map(m => m[1] + '/' + m[2]).join()",
         "12/undefined,3/50"},
        {"'model 12 model x 345'.replace(/(?<=model )\\d+/g, 'N')", "model N model x 345"},
        {"'1234 x12345 $2024 2024'.match(/(?<![\\w$])\\d{4}(?!\\d)/g).join()", "1234,2024"},
        {"'\u00c9COLE \u00e9cole'.replace(/\u00e9cole/gi, 'x')", "x x"},
        {"'abcabc'.search(/(?:^|b)c/)", "1"},
    };
    check_script_cases(cases);
}

// The shape of a match array, and how lastIndex is read, used and written by exec and test.
TEST(RegExpExec, ResultsAndLastIndex) {
    // Joined undefined and null print as nothing, so "2|b||1|abd|" shows a group that took no part
    // and absent named groups. A named group that did not match is still a key of groups. A
    // position is a code point: b after one emoji is at 1, not 2. With g, a lastIndex of 9 on 'aa'
    // fails and resets to 0, and -3.5 counts as 0. Without g or y its value is unused but still
    // converted, so its valueOf can throw. test on a plain {} finds no exec and falls through to
    // the builtin, hence the other name in that message.
    const ScriptCase cases[] = {
        {"var m = /b(c)?/.exec('abd'); [m.length, m[0], m[1], m.index, m.input, m.groups].join('|')",
         "2|b||1|abd|"},
        {"Object.keys(/b/.exec('ab')).join()", "0,index,input,groups"},
        {"'groups' in /b/.exec('ab')", "true"},
        {"var g = /(?<x>a)(?<y>z)?/.exec('a').groups;"
         "[Object.getPrototypeOf(g), g.x, g.y, Object.keys(g).join()].join('|')",
         "|a||x,y"},
        {"/(?:(?<n>a)|(?<n>b))/.exec('b').groups.n", "b"},
        {"Object.keys(/(?:(?<n>a)|(?<n>b))/.exec('b').groups).join()", "n"},
        // Positions count code points.
        {"var r = /b/g; var m = r.exec('\\u{1F600}b'); [m.index, r.lastIndex].join()", "1,2"},
        {"var r = /a/g; r.lastIndex = 9; [r.exec('aa'), r.lastIndex].join()", ",0"},
        {"var r = /a*/g; r.lastIndex = 2; var m = r.exec('aa'); [m.index, m[0].length, r.lastIndex].join()", "2,0,2"},
        {"var r = /a/y; r.lastIndex = 1; [r.test('ba'), r.lastIndex, r.test('ba'), r.lastIndex].join()",
         "true,2,false,0"},
        {"var r = /a/y; [r.test('ba'), r.lastIndex].join()", "false,0"},
        // Without g or y the search starts at 0 and lastIndex stays, but is read.
        {"var r = /a/; r.lastIndex = 5; [r.exec('a').index, r.lastIndex].join()", "0,5"},
        {"var r = /a/; r.lastIndex = { valueOf() { throw new Error('v') } }; r.exec('a')", "Uncaught Error: v"},
        {"var r = /a/g; r.lastIndex = -3.5; [r.exec('a').index, r.lastIndex].join()", "0,1"},
        {"var r = /a/g; r.lastIndex = Infinity; r.exec('a')", "null"},
        {"/a/.exec()", "null"},
        {"/undefined/.test()", "true"},
        {"RegExp.prototype.exec.call(RegExp.prototype, 'a')",
         "Uncaught TypeError: RegExp.prototype.exec called on a non-RegExp object"},
        {"RegExp.prototype.exec.call({}, 'a')",
         "Uncaught TypeError: RegExp.prototype.exec called on a non-RegExp object"},
        {"RegExp.prototype.test.call({})", "Uncaught TypeError: RegExpBuiltinExec called on a non-RegExp object"},
        {"RegExp.prototype.test.call(1)", "Uncaught TypeError: RegExp.prototype.test called on a non-object"},
        {"RegExp.prototype.test.call({ exec() { return 1 } })",
         "Uncaught TypeError: RegExp exec method must return an object or null"},
        {"RegExp.prototype.test.call({ exec() { return function() {} } })",
         "Uncaught TypeError: RegExp exec method must return an object or null"},
        {"RegExp.prototype.test.call({ exec() { return {} } })", "true"},
        // A user exec on a RegExp is what test and the protocol use.
        {"var r = /a/; r.exec = () => null; [r.test('a'), 'a'.replace(r, 'x'), RegExp.prototype.exec.call(r, 'a')[0]]"
         ".join()",
         "false,a,a"},
        // lastIndex that cannot be written fails after the search.
        {"var r = /a/g; Object.defineProperty(r, 'lastIndex', { value: 0, writable: false }); r.exec('a')",
         "Uncaught TypeError: Cannot assign to read-only property 'lastIndex'"},
    };
    check_script_cases(cases);
}

// The d flag adds "indices", with a start and an exclusive end in code points for each group that
// took part.
TEST(RegExpExec, IndicesWithTheDFlag) {
    const ScriptCase cases[] = {
        {"JSON.stringify(/a(?<n>b)/d.exec('ab').indices)", "[[0,2],[1,2]]"},
        {"JSON.stringify(/a(?<n>b)/d.exec('ab').indices.groups)", "{\"n\":[1,2]}"},
        {"var m = /a(?<n>b)/d.exec('ab'); m.indices[1] === m.indices.groups.n", "true"},
        {"var i = /(a)|(b)/d.exec('xb').indices; [i[0].join(), i[1], i[2].join(), i.groups].join('|')",
         "1,2||1,2|"},
        {"/\\u{1F600}(b)/du.exec('x\\u{1F600}b').indices[1].join()", "2,3"},
        {"'indices' in /a/.exec('a')", "false"},
        {"Object.keys(/a/d.exec('a')).join()", "0,index,input,groups,indices"},
        {"JSON.stringify(/(?:(?<n>a)|(?<n>b))/d.exec('b').indices.groups)", "{\"n\":[0,1]}"},
    };
    check_script_cases(cases);
}

// Running out of a matcher limit is not a JavaScript exception. Scripts cannot catch it, and the
// run ends with a "Fatal:" text.
TEST(RegExpLimits, MatcherLimitsEndTheRun) {
    // The compile of the pattern with 5,000 groups below, paid before it is
    // matched.
    std::string groups = "x|";
    // Only the x alternative matches, so none of the 5,000 groups takes part, but each one still
    // has an entry in the result.
    for (int i = 0; i < 5000; ++i) groups += "(a)";
    // The compile cost is asked for and not written as a number, so the limits built on it below
    // move with the charge for compiling and go on testing the match alone.
    const std::uint64_t compile = regexp_compile_steps(groups, 0);
    // The last field is the step limit of the run. In the backtracking row the catch block does
    // not run but the finally block does, so "finally" is the only line logged. (x+x+)+y on x's
    // alone tries every way of dividing them before it can fail. A single-character repeat is not
    // bound by the recursion limit: a+ takes 100,000 characters where (a)+ stops within 300. The
    // last row goes from one subject to another and back, so positions kept from a previous string
    // would show as a wrong index.
    const ScriptCase cases[] = {
        {"try { /(a)+/.exec('a'.repeat(300)) } catch (e) { 'caught' }",
         "Fatal: regular expression recursion limit exceeded (pattern too deeply nested)"},
        {"/a+/.exec('a'.repeat(100000))[0].length", "100000"},
        {"try { /(x+x+)+y/.test('x'.repeat(40)) } catch (e) { console.log('caught') }"
         "finally { console.log('finally') }",
         "Fatal: regular expression step limit exceeded (possible catastrophic backtracking)", {"finally"},
         step_limit(1'000'000)},
        // The matcher draws on the steps the run has left.
        {"/(x+x+)+y/.test('x'.repeat(12))",
         "Fatal: regular expression step limit exceeded (possible catastrophic backtracking)", {}, step_limit(2000)},
        {"var n = 0; for (;;) { /a/.test('a'); n++ }", testing::k_step_limit_text, {}, step_limit(5000)},
        // A match costs one step per group it reports, even when its
        // groups took no part: 5,000 of them pass a limit of 4,000.
        {"var r = new RegExp('x|' + '(a)'.repeat(5000)); r.exec('x').length", testing::k_step_limit_text, {},
         step_limit(compile + 4000)},
        {"var r = new RegExp('x|' + '(a)'.repeat(5000)); r.exec('x').length", "5001", {},
         step_limit(compile + 20000)},
        // Searches of different strings each see their own code points.
        {"[/b/.exec('ab').index, /b/.exec('\\u{1F600}\\u{1F600}b').index, /b/.exec('ab').index].join()", "1,2,1"},
    };
    check_script_cases(cases);
}

// match with g collects every match in one call, while matchAll hands them out one at a time from
// a copy of the regexp.
TEST(RegExpSymbolMethods, MatchAndMatchAll) {
    // Each row needs a realm of its own: one deletes RegExp.prototype[Symbol.match], and a later
    // one calls String.prototype.match with a RegExp and must still succeed. match with g sets
    // lastIndex to 0 first, so 'aXa' gives both a's although it stood at 1. matchAll starts its
    // copy at the original's lastIndex and leaves the original at 2. String.prototype.matchAll
    // refuses a RegExp without g, but the symbol method called directly accepts one and ends after
    // a single match. An argument that is a plain string, such as '.', is compiled as a pattern
    // with g, hence 3 matches.
    const ScriptCase cases[] = {
        {"'\\u{1F600}'.match(/(?:)/g).length", "2"},
        {"JSON.stringify('ab'.match(/x*/g))", "[\"\",\"\",\"\"]"},
        {"'xyz'.match(/a/g)", "null"},
        {"var r = /a/g; r.lastIndex = 1; var m = 'aXa'.match(r); [m.join(), r.lastIndex].join('|')", "a,a|0"},
        {"var m = 'xay'.match(/a/); [m[0], m.index, m.input].join()", "a,1,xay"},
        {"var r = /a/; r.lastIndex = 4; 'a'.match(r); r.lastIndex", "4"},
        // An empty match from a user exec advances lastIndex without clamping.
        {"var n = 0; var r = { flags: 'g', set lastIndex(v) { if (n) console.log(v); this.li = v },"
         "get lastIndex() { return this.li }, exec() { if (n++) return null; this.li = -5; return ['']; } };"
         "RegExp.prototype[Symbol.match].call(r, 's').length",
         "1", {"-4"}},
        {"RegExp.prototype[Symbol.match].call(1, 'a')",
         "Uncaught TypeError: RegExp.prototype[Symbol.match] called on a non-object"},
        {"[...'a1b2'.matchAll(/\\d/g)].map(m => m[0] + m.index).join()", "11,23"},
        {"var it = /a/[Symbol.matchAll]('aa'); [it.next().value[0], it.next().done].join()", "a,true"},
        {"var r = /a/g; r.lastIndex = 2; var it = r[Symbol.matchAll]('aaaa');"
         "[it.next().value.index, r.lastIndex].join()",
         "2,2"},
        {"[...'\\u{1F600}'.matchAll(/(?:)/g)].length", "2"},
        {"var it = 'ab'.matchAll(/a/g); it.next(); it.next(); var r = it.next(); [r.done, r.value].join()", "true,"},
        {"var it = 'a'.matchAll(/a/g); it.next.call([][Symbol.iterator]())",
         "Uncaught TypeError: RegExp String Iterator next called on an incompatible receiver"},
        {"var P = new Proxy(function() {}, { construct() { return function() {} } });"
         "var r = /a/g; r.constructor = { [Symbol.species]: P }; r[Symbol.matchAll]('a')",
         "Uncaught TypeError: RegExp species constructor did not return an ordinary object"},
        // The iterator's own lastIndex write is a definition: after an empty
        // match a read-only lastIndex still moves on, and is writable again.
        {"var calls = 0, seen = [];"
         "class R extends RegExp { static get [Symbol.species]() { return R; }"
         "  exec(s) { if (calls++ === 0) {"
         "    Object.defineProperty(this, 'lastIndex', { writable: false }); return ['']; }"
         "    seen.push(Object.getOwnPropertyDescriptor(this, 'lastIndex').writable, this.lastIndex); return null; } }"
         "var it = new R('', 'g')[Symbol.matchAll]('abc'); it.next(); [it.next().done, seen].join()",
         "true,true,1"},
        {"'a'.matchAll(/a/)", "Uncaught TypeError: String.prototype.matchAll called with a non-global RegExp"},
        {"[...'a.b'.matchAll('.')].length", "3"},
        {"'ab'.match('a.').index", "0"},
        {"'ab'.match({ [Symbol.match]: (s) => 'own:' + s })", "own:ab"},
        {"var r = /a/g; r[Symbol.match] = undefined; 'aa'.match(r).length", "2"},
        {"'x'.match('(')", "Uncaught SyntaxError: unterminated group in regular expression"},
        {"delete RegExp.prototype[Symbol.match]; 'a'.match('a')",
         "Uncaught TypeError: RegExp has no Symbol.match method"},
        {"delete RegExp.prototype[Symbol.search]; 'a'.search('a')",
         "Uncaught TypeError: RegExp has no Symbol.search method"},
        {"RegExp.prototype[Symbol.matchAll] = 1; 'a'.matchAll('a')",
         "Uncaught TypeError: RegExp protocol property is not callable"},
        {"String.prototype.match.call(123, /2/).index", "1"},
        {"String.prototype.match.call(undefined, /a/)",
         "Uncaught TypeError: String.prototype.match called on null or undefined"},
    };
    check_script_cases(cases);
}

// Covers templates, replacer functions and results from a user exec, whose index and text need not
// agree with the subject.
TEST(RegExpSymbolMethods, ReplaceAndSubstitution) {
    // Two digits are read as one group number only if that group exists: with a single group $12
    // is $1 and then "2", while with eleven groups $11$10$1 gives "kja". $0 and a number without a
    // group stay as written. $<x> counts only if the pattern has named groups; an unknown name
    // then gives nothing. A user index is clamped to the subject: -5 replaces at 0 and gives
    // "Zbc", 99 appends and gives "abcZ". A result that begins before the end of the last
    // replacement is ignored: after "ab" at 0, the one at 1 is dropped, leaving "Zc".
    const ScriptCase cases[] = {
        {"'xy'.replace(/(?:)/g, '-')", "-x-y-"},
        {"'abc'.replace(/b/, \"[$`|$&|$']\")", "a[a|b|c]c"},
        {"'abc'.replace(/(b)/, '[$12]')", "a[b2]c"},
        {"'abc'.replace(/(b)/, '[$0|$00|$01|$2|$$|$]')", "a[$0|$00|b|$2|$|$]c"},
        {"'abcdefghijkl'.replace(/(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)/, '$11$10$1')", "kjal"},
        {"'ab'.replace(/(?<x>a)/, '[$<x>|$<y>|$<x]')", "[a||$<x]b"},
        {"'ab'.replace(/(a)/, '[$<x>]')", "[$<x>]b"},
        {"'aaa'.replace(/a/, 'b')", "baa"},
        {"var r = /a/; r.lastIndex = 2; ['aaa'.replace(r, 'b'), r.lastIndex].join()", "baa,2"},
        {"'aaa'.replace(/a/g, (m, i) => i)", "012"},
        {"'x1y'.replace(/(\\d)(z)?/, function(m, a, b, pos, s) {"
         "  'use strict'; return [this === undefined, m, a, b, pos, s, arguments.length].join('|') })",
         "xtrue|1|1||1|x1y|5y"},
        {"'ab'.replace(/(?<n>b)/, (...args) => typeof args[args.length - 1] + args[args.length - 1].n)", "aobjectb"},
        {"'ab'.replace(/b/, { toString() { return 'c' } })", "ac"},
        // The replacement is converted before flags are read.
        {"var log = []; var r = /a/; Object.defineProperty(r, 'flags', { get() { log.push('flags'); return '' } });"
         "'a'.replace(r, { toString() { log.push('value'); return 'x' } }); log.join()",
         "value,flags"},
        {"'a\\u{1F600}b'.replace(/\\u{1F600}/u, '[$`$\\']')", "a[ab]b"},
        // A user exec places the replacement where its index says.
        {"var r = { flags: '', exec() { return { length: 1, 0: 'x', index: -5 } } };"
         "RegExp.prototype[Symbol.replace].call(r, 'abc', 'Z')",
         "Zbc"},
        {"var r = { flags: '', exec() { return { length: 1, 0: 'x', index: 99 } } };"
         "RegExp.prototype[Symbol.replace].call(r, 'abc', 'Z')",
         "abcZ"},
        {"var n = 0; var r = { flags: 'g', lastIndex: 0,"
         "  exec() { return n++ < 2 ? { length: 1, 0: 'ab', index: n - 1 } : null } };"
         "RegExp.prototype[Symbol.replace].call(r, 'abc', 'Z')",
         "Zc"},
        {"RegExp.prototype[Symbol.replace].call('a', 'b')",
         "Uncaught TypeError: RegExp.prototype[Symbol.replace] called on a non-object"},
        {"'aba'.replaceAll(/a/g, 'x')", "xbx"},
        {"'a'.replaceAll(/a/, 'x')", "Uncaught TypeError: String.prototype.replaceAll called with a non-global RegExp"},
        {"'a+b'.replace('+', '$&$&')", "a++b"},
    };
    check_script_cases(cases);
}

// search must leave lastIndex as it found it, and split works on a sticky copy made through the
// species constructor.
TEST(RegExpSymbolMethods, SearchAndSplit) {
    // search restores the exact previous value, so even -0 comes back as -0. The limit of split is
    // taken modulo 2^32: -1 becomes 4294967295 and keeps all parts, while 4294967297 becomes 1 and
    // keeps only "a". An empty subject gives [] if the pattern matches it and [""] if not. A
    // capture that took no part is added as undefined, which JSON prints as null. In the "made"
    // row the count stays 1, the script's own construction, because the splitter is a plain
    // RegExp.
    const ScriptCase cases[] = {
        {"var r = /b/g; r.lastIndex = 5; ['abc'.search(r), r.lastIndex].join()", "1,5"},
        {"'\\u{1F600}b'.search(/b/)", "1"},
        {"'abc'.search(/x/)", "-1"},
        {"'a.c'.search('.')", "0"},
        {"var r = /b/g; r.lastIndex = -0; 'abc'.search(r); Object.is(r.lastIndex, -0)", "true"},
        {"RegExp.prototype[Symbol.search].call(1, 'a')",
         "Uncaught TypeError: RegExp.prototype[Symbol.search] called on a non-object"},
        {"'a1b2c'.split(/(\\d)/).join()", "a,1,b,2,c"},
        {"'a1b2c'.split(/(\\d)/, 2).join()", "a,1"},
        {"'abc'.split(/(?:)/).join()", "a,b,c"},
        {"'\\u{1F600}x'.split(/(?:)/).length", "2"},
        {"JSON.stringify(''.split(/a/))", "[\"\"]"},
        {"JSON.stringify(''.split(/(?:)/))", "[]"},
        {"JSON.stringify('ab'.split(/(x)?b/))", "[\"a\",null,\"\"]"},
        {"'a,b'.split(/,/, 0).length", "0"},
        {"'a,b,c'.split(/,/, -1).length", "3"},
        {"'a,b,c'.split(/,/, 4294967297).join()", "a"},
        // The original regexp is untouched; the clone is sticky.
        {"var r = /,/g; r.lastIndex = 1; 'a,b'.split(r); r.lastIndex", "1"},
        {"var seen; class R extends RegExp { static get [Symbol.species]() { return R; }"
         "  constructor(p, f) { super(p, f); seen = f; } }"
         "'a,b'.split(new R(',', 'g')); seen",
         "gy"},
        // Without a species of its own a subclass splits through RegExp.
        {"var made = 0; class R extends RegExp { constructor(p, f) { super(p, f); made++; } }"
         "'a,b'.split(new R(',')); made",
         "1"},
        // A splitter may be a function (a callable proxy here).
        {"var P = new Proxy(function() {}, { construct(t, [rx, f]) { var s = new RegExp(rx, f);"
         "  var g = function() {}; g.exec = (x) => s.exec(x); Object.defineProperty(g, 'lastIndex',"
         "  { get() { return s.lastIndex }, set(v) { s.lastIndex = v } }); return g; } });"
         "var r = /,/; r.constructor = { [Symbol.species]: P }; 'a,b'.split(r).join('|')",
         "a|b"},
        {"RegExp.prototype[Symbol.split].call(1, 'a')",
         "Uncaught TypeError: RegExp.prototype[Symbol.split] called on a non-object"},
        {"'a.b'.split('.').join()", "a,b"},
    };
    check_script_cases(cases);
}

// Split skips the positions where the builtin exec of its sticky splitter
// would fail by searching for the next match, which nothing a script can
// see tells apart from the exec at each position; a replaced exec is called
// at each. The splitter's lastIndex ends as the execs leave it.
TEST(RegExpSymbolMethods, SplitFindsEachNextMatch) {
    // The counting row shows that a replaced exec turns the skipping off. For 'a,b,,c' it is
    // called at 0, 1, 2, 3, 4 and 5, which is 6 calls. The species functions keep hold of the
    // splitter to look at it afterwards: for 'a,b,c' the last exec fails and leaves lastIndex 0,
    // while for 'a,b,' the last comma ends at 4, the end of the text, and no further exec resets
    // it. A splitter whose lastIndex is read-only must still throw, so the write cannot be left
    // out along with the skipped positions.
    const ScriptCase cases[] = {
        {"JSON.stringify('a\\r\\nb\\nc\\r\\n'.split(/\\r?\\n/))", "[\"a\",\"b\",\"c\",\"\"]"},
        {"JSON.stringify('\\u{1F600}x\\u{1F600}'.split(/x/u))", "[\"\U0001F600\",\"\U0001F600\"]"},
        {"JSON.stringify('a1b22c'.split(/(\\d)+/))", "[\"a\",\"1\",\"b\",\"2\",\"c\"]"},
        {"JSON.stringify('a,b,c'.split(/,/, 2))", "[\"a\",\"b\"]"},
        {"JSON.stringify('ab'.split(/$/))", "[\"ab\"]"},
        {"JSON.stringify('a b  c'.split(/\\s*/))", "[\"a\",\"b\",\"c\"]"},
        {"JSON.stringify('x1y22z'.split(/(?<=\\d)(?!\\d)/))", "[\"x1\",\"y22\",\"z\"]"},
        {"JSON.stringify('AbcAd'.split(/a/i))", "[\"\",\"bc\",\"d\"]"},
        {"var n = 0, exec = RegExp.prototype.exec;"
         "RegExp.prototype.exec = function (s) { n++; return exec.call(this, s); };"
         "var parts = 'a,b,,c'.split(/,/); [n, parts.join('|')].join()",
         "6,a|b||c"},
        {"var kept; class R extends RegExp { static get [Symbol.species]() {"
         "  return function (p, f) { kept = new RegExp(p, f); return kept; } } }"
         "var parts = 'a,b,c'.split(new R(',')); [parts.join('|'), kept.lastIndex, kept.flags].join()",
         "a|b|c,0,y"},
        {"var kept; class R extends RegExp { static get [Symbol.species]() {"
         "  return function (p, f) { kept = new RegExp(p, f); return kept; } } }"
         "var parts = 'a,b,'.split(new R(',')); [parts.join('|'), kept.lastIndex].join()",
         "a|b|,4"},
        {"class R extends RegExp { static get [Symbol.species]() { return function (p, f) {"
         "  var r = new RegExp(p, f); Object.defineProperty(r, 'lastIndex', { writable: false }); return r; } } }"
         "try { 'a,b'.split(new R(',')) } catch (e) { e.constructor.name }",
         "TypeError"},
    };
    check_script_cases(cases);
}

// What these methods refuse is decided by Symbol.match, not by the kind of object.
TEST(RegExpSymbolMethods, StringSearchesRefuseRegExps) {
    // A plain object with a truthy Symbol.match is refused, and a real RegExp with it set to false
    // is accepted. That RegExp is then turned into the string "/b/", which occurs in 'a/b/c'.
    const ScriptCase cases[] = {
        {"'abc'.includes(/b/)", "Uncaught TypeError: String.prototype.includes argument must not be a RegExp"},
        {"'abc'.startsWith(/a/)", "Uncaught TypeError: String.prototype.startsWith argument must not be a RegExp"},
        {"'abc'.endsWith(/c/)", "Uncaught TypeError: String.prototype.endsWith argument must not be a RegExp"},
        {"var r = /b/; r[Symbol.match] = false; 'a/b/c'.includes(r)", "true"},
        {"'ab'.includes({ [Symbol.match]: true })",
         "Uncaught TypeError: String.prototype.includes argument must not be a RegExp"},
    };
    check_script_cases(cases);
}

// A user exec may answer any length; the replacement reads one capture per
// step and keeps what a template can name, so the step limit ends it.
// A search costs what it does: a scan for the candidates, a literal's
// rest compared at each, a lookbehind its body, and a split a search for
// each match, where an attempt at each position, a scan back to the
// input's start and an exec at each position were paid.
TEST(RegExpLimits, SearchesCostWhatTheyDo) {
    // The limits are set to fail if the work per position grows. The first subject has more than a
    // million characters and is searched twice within 400,000 steps, so even one step per
    // character would be too much. The price text is 20,000 pieces of 21 characters with 200 steps
    // for each piece, and the split has 120 steps for each of its 50,000 lines. That split gives
    // 50,001 parts because the text ends in a separator, which leaves an empty last part.
    const ScriptCase cases[] = {
        {"let s = 'x'.repeat(2 ** 20) + 'needle'; [s.search(/needle/i), /NEEDLE$/i.test(s)].join()",
         "1048576,true", {}, step_limit(400'000)},
        {"let t = 'item 7 costs $12.50; '.repeat(20000); t.match(/(?<=\\$)\\d+(?:\\.\\d+)?/g).length", "20000", {},
         step_limit(4'000'000)},
        {"'a line of text\\r\\n'.repeat(50000).split(/\\r?\\n/).length", "50001", {}, step_limit(6'000'000)},
    };
    check_script_cases(cases);
}

// Lookbehinds of unbounded bodies read back only as far as they match, so
// scans of a long text with them stay within run_code's 50,000,000 steps
// (they take some 3,000,000 each) and answer as Node does: 20,000 lines of
// a price list (586 KB) and of indented keys.
TEST(RegExpLimits, LookbehindScansAreLinear) {
    constexpr const char* lines =
        "let rows = []; for (let i = 0; i < 20000; i++) rows.push(`item${i}: price:  ${i % 1000} qty: ${i % 10}\\n`);"
        "let text = rows.join('');";
    // The prices run through 0 to 999 twenty times, so their sum is 20 * 499,500 = 9,990,000. A
    // match that lost a digit or picked up a quantity would change it.
    const std::string prices = std::string(lines) +
                               "let m = text.match(/(?<=price:\\s*)\\d+/g);"
                               "[text.length, m.length, m.reduce((a, b) => a + +b, 0)].join()";
    // Exactly one space before each "qty" is replaced by one "_", so the length stays 586,690 and
    // splitting at "_qty" counts the 20,000 replacements. The slice shows that the two spaces
    // after "price:" are left alone.
    const std::string gaps = std::string(lines) +
                             "let r = text.replace(/(?<=\\w+)\\s+(?=qty)/g, '_');"
                             "[r.length, r.split('_qty').length - 1, r.slice(0, 21)].join()";
    // The scripts are named strings because the rows point into them through c_str(), and they
    // have to live until the cases have run. In the last row "value" is not followed by a colon,
    // so each line gives only its key.
    const ScriptCase cases[] = {
        {prices.c_str(), "586690,20000,9990000", {}, step_limit(50'000'000)},
        {gaps.c_str(), "586690,20000,item0: price:  0_qty:", {}, step_limit(50'000'000)},
        {"let m = '  key: value\\n'.repeat(20000).match(/(?<=^\\s*)\\w+(?=:)/gm);"
         "[m.length, m.every(k => k === 'key')].join()",
         "20000,true", {}, step_limit(50'000'000)},
    };
    check_script_cases(cases);
}

// A length of 1e15 can be claimed by an object with a single element, so no step may loop over it,
// or allocate for it, without being charged.
TEST(RegExpLimits, HugeResultLengthFromAUserExec) {
    // With a limit of 200,000 steps, both the template and the function replacer run out while
    // captures are being read. The third row repeats the second without that limit and reaches the
    // cap on arguments, a RangeError. In the split row the fake exec matches everywhere and
    // lastIndex stays at the position tried: at 0 that is an empty match at the start of the part
    // and is passed over, at 1 it splits, and reading its captures uses up the steps.
    const ScriptCase cases[] = {
        {"var r = { flags: '', exec() { return { length: 1e15, 0: 'a', index: 0 } } };"
         "RegExp.prototype[Symbol.replace].call(r, 'abc', '$1')",
         testing::k_step_limit_text, {}, step_limit(200000)},
        {"var r = { flags: '', exec() { return { length: 1e15, 0: 'a', index: 0 } } };"
         "RegExp.prototype[Symbol.replace].call(r, 'abc', () => 'x')",
         testing::k_step_limit_text, {}, step_limit(200000)},
        // Past the longest argument list a replacer can take, the call is
        // refused like a spread of that many values.
        {"var r = { flags: '', exec() { return { length: 1e15, 0: 'a', index: 0 } } };"
         "RegExp.prototype[Symbol.replace].call(r, 'abc', () => 'x')",
         "Uncaught RangeError: Invalid array length"},
        {"var r = { flags: '', exec() { return { length: 1e15, 0: 'a', index: 0 } } };"
         "'abc'.split({ [Symbol.split]: RegExp.prototype[Symbol.split], constructor: { [Symbol.species]:"
         "function() { return r } } })",
         testing::k_step_limit_text, {}, step_limit(200000)},
    };
    check_script_cases(cases);
}

// A template's "$" forms are charged per expansion: a template of many
// references to an empty capture writes nothing, yet costs its steps.
TEST(RegExpLimits, TemplateExpansionIsCharged) {
    // (x)? takes no part in any of the four matches, so each $1 expands to nothing and the result
    // has length 0. The first template makes 4 * 100,000 expansions, over the limit of 200,000;
    // the second makes 4,000 and fits.
    const ScriptCase cases[] = {
        {"'aaaa'.replace(/(x)?a/g, '$1'.repeat(100000)).length", testing::k_step_limit_text, {}, step_limit(200000)},
        {"'aaaa'.replace(/(x)?a/g, '$1'.repeat(1000)).length", "0", {}, step_limit(200000)},
    };
    check_script_cases(cases);
}

// Class contents a compile builds at run time are charged (a property of
// strings is thousands of strings), failed or not; texts compiled before
// are shared and cost nothing more.
TEST(RegExpLimits, RunTimeCompilesAreCharged) {
    // The first row shows that one compile of this property costs more than 20,000 steps, and the
    // second that an unterminated group after it does not waive the charge, nor does the catch
    // stop the run from ending. If each of the 200 compiles in the loop were charged, they would
    // need over 4,000,000 steps; 60,000 suffice because only the first one pays. The next row
    // subtracts one emoji from the set, so U+1F600 fails and U+1F601 still matches. The last
    // pattern is refused for its size with an error a script can catch.
    const ScriptCase cases[] = {
        {"new RegExp('\\\\p{RGI_Emoji}', 'v')", testing::k_step_limit_text, {}, step_limit(20000)},
        {"try { new RegExp('\\\\p{RGI_Emoji}(', 'v') } catch (e) {}", testing::k_step_limit_text, {},
         step_limit(20000)},
        {"for (var i = 0; i < 200; i++) new RegExp('\\\\p{RGI_Emoji}', 'v'); i", "200", {}, step_limit(60000)},
        {"var r = new RegExp('[\\\\p{RGI_Emoji}--\\\\q{\\u{1F600}}]', 'v'); [r.test('\\u{1F600}'),"
         "r.test('\\u{1F601}')].join()",
         "false,true"},
        {"new RegExp('[' + '\\\\p{RGI_Emoji}'.repeat(200) + ']', 'v')",
         "Uncaught SyntaxError: regular expression pattern is too large"},
    };
    check_script_cases(cases);
}

// A RegExp is shown as its literal, without quotes, also inside arrays and objects, and an empty
// pattern as (?:).
TEST(RegExpDisplay, ConsoleShowsSourceAndFlags) {
    // The first two rows check the logged line, so their completion value is undefined. The third
    // has no console call and checks how a RegExp prints as the value of the script itself.
    const ScriptCase cases[] = {
        {"console.log(new RegExp('', 'gi'))", "undefined", {"/(?:)/gi"}},
        {"console.log([/a\\/b/y, { r: /x/ }])", "undefined", {"[ /a\\/b/y, { r: /x/ } ]"}},
        {"/a/dg", "/a/dg"},
    };
    check_script_cases(cases);
}

// Every evaluation of a literal makes a new object over the one pattern its
// parse compiled.
TEST(RegExpLiteral, EvaluationsShareTheParsedPattern) {
    // Parsed here and not through the script driver, because the test needs the interpreter's own
    // table of patterns after the run. The loop evaluates a single literal three times and keeps
    // the objects in an array.
    const JsExpected<Program> program =
        parse_program("var all = []; for (var i = 0; i < 3; i++) all.push(/a(b)/g);");
    // The program is dereferenced inside the lambda below, which is valid only if the parse
    // succeeded.
    ASSERT_TRUE(program);
    // An ASSERT that fails inside the lambda leaves only the lambda. The failure is recorded all
    // the same, and the test goes on to the check of ran.
    auto ran = run_with_stack(k_engine_stack_bytes, [&] {
        Interpreter interp(RealmSetup::Full);
        // The count is taken before the program runs, so any patterns the realm's setup has
        // registered do not disturb the numbers below.
        const std::size_t before = interp.regexp.patterns.size();
        ASSERT_TRUE(interp.run_program(*program));
        // One entry for each evaluation: three objects, although the script contains one literal.
        ASSERT_EQ(interp.regexp.patterns.size(), before + 3);
        // A reference into the table, usable here because nothing runs after this point that could
        // add patterns and move the entries.
        const auto& first = interp.regexp.patterns[before].compiled;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->source, "a(b)");
        // Compares the handles and not the text: equal patterns compiled separately would have the
        // same source but fail here.
        for (std::size_t i = before + 1; i < interp.regexp.patterns.size(); ++i)
            EXPECT_EQ(interp.regexp.patterns[i].compiled, first);
    });
    // The checks above run only if the lambda did, so an empty result must fail the test and not
    // let it pass unnoticed.
    EXPECT_TRUE(ran.has_value());
}

}  // namespace
}  // namespace js
