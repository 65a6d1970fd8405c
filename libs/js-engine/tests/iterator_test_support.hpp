#pragma once
// Script tables for the Iterator builtins: every row runs after a prelude
// of iterators that log what is done to them.
//
//   src(values, tag)  an iterator (inheriting Iterator.prototype) over
//                     `values`; its `return` logs "<tag> return", and with a
//                     tag its `next` logs "<tag> next"
//   endless(tag)      yields 0, 1, 2, ... for ever; `return` logs
//   iterable(values, tag)  an object whose @@iterator answers src(values, tag)
//                     and logs "<tag> open"

#include <string>
#include <string_view>

#include "engine_test_driver.hpp"

namespace js::testing {

inline constexpr std::string_view k_iterator_prelude = R"(
function src(values, tag) {
  let i = 0;
  return {
    __proto__: Iterator.prototype,
    next() {
      if (tag) console.log(tag + ' next');
      return i < values.length ? { value: values[i++], done: false } : { value: undefined, done: true };
    },
    return() { console.log((tag || 'src') + ' return'); return {}; },
  };
}
function endless(tag) {
  let i = 0;
  return {
    __proto__: Iterator.prototype,
    next() { return { value: i++, done: false }; },
    return() { console.log((tag || 'endless') + ' return'); return {}; },
  };
}
function iterable(values, tag) {
  return { [Symbol.iterator]() { console.log(tag + ' open'); return src(values, tag); } };
}
)";

// Runs every row after the prelude, each in its own realm.
inline void check_iterator_cases(std::span<const ScriptCase> cases) {
    for (const ScriptCase& row : cases) {
        SCOPED_TRACE(row.source);
        const std::string source = std::string(k_iterator_prelude) + std::string(row.source);
        ScriptOutcome outcome = run_in_realm(source, row.limits);
        EXPECT_EQ(outcome.text, row.expected);
        EXPECT_EQ(outcome.console, row.console);
    }
}

}  // namespace js::testing
