#pragma once
// The interpreter-side state of regular expressions: the table of compiled
// patterns that RegExp objects point into, the records of RegExp String
// Iterators, and the working storage searches reuse. An entry belongs to
// the object whose kind holds its index and is freed with it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "js/js_string.hpp"
#include "js/value.hpp"
#include "regexp/regexp.hpp"
#include "runtime/record_table.hpp"

namespace js {

// One iterator that RegExp.prototype[Symbol.matchAll] made.
struct RegExpStringIteratorRecord {
    JsString text;
    ObjId regexp = 0;  // the matcher object the iterator execs
    bool global = false;
    bool done = false;
};

// The code points of the string a search last decoded. A global replace,
// split or matchAll execs the same string once per match; decoding it for
// each would make those loops quadratic in its length, so the decoded form
// is kept while the same string (the same text, by identity) comes back.
// Shared, so that a search still holds it when script code run meanwhile
// decodes another string.
struct RegExpInputCache {
    JsString text;
    std::shared_ptr<const std::vector<char32_t>> chars;
};

// The entry of one RegExp object: its compiled pattern and, from the first
// read of its `source` on, that text as a string of this run, which every
// later read hands out again (so a read in a loop copies nothing). No source
// text is empty ("(?:)" stands for the empty pattern): empty means not made.
struct RegExpPatternRecord {
    std::shared_ptr<const CompiledRegExp> compiled;
    JsString source;
};

struct RegExpState {
    // Compiled patterns by the index a RegExp object's kind holds. Patterns
    // are immutable and shared: every evaluation of a literal points at the
    // one its parse compiled, a copy made from a RegExp shares its original.
    // compile() replaces an entry in place.
    RecordTable<RegExpPatternRecord> patterns;
    RecordTable<RegExpStringIteratorRecord> string_iterators;
    // The patterns compiled at run time, by canonical flags, "/" and the
    // pattern text: making a RegExp from texts compiled before (a pattern
    // string in a loop, the sticky clone of every split) shares that
    // pattern instead of compiling it again. A collection drops the
    // patterns no object uses any more.
    std::unordered_map<std::string, std::shared_ptr<const CompiledRegExp>> compiled_by_text;
    RegExpInputCache input;
    MatchScratch scratch;
};

}  // namespace js
