#pragma once
// Tests of one code point against the classes of the pattern tree, under
// the match state's current flags (a modifier group may switch `i`), and
// the code-point comparison rule shared by characters, backreferences and
// class strings.

#include <cstdint>

#include "regexp/regex_node.hpp"
#include "regexp/regexp.hpp"

namespace js {

// The simple case fold of `c`, or `c` when the fold is not a valid scalar.
char32_t simple_fold(char32_t c) noexcept;

// `c` folded as the matcher compares it under `flags`: simple case folding
// with i and u or v, ASCII letters to upper case with i alone, unchanged
// without i.
char32_t canonicalize(const RegExpFlags& flags, char32_t c) noexcept;

// A word character for \b, \B, \w and \W: `_`, 0-9, A-Z, a-z; with i and u
// or v also a code point whose fold is one of those (U+017F, U+212A).
bool is_word_character(const RegExpFlags& flags, char32_t c) noexcept;

bool class_escape_matches(const RegExpFlags& flags, ClassEscape escape, char32_t c) noexcept;
// Membership without case folding (the negated flag is not applied).
bool class_contains(const RegExpFlags& flags, const NodeClass& cls, char32_t c) noexcept;
bool class_matches(const RegExpFlags& flags, const NodeClass& cls, char32_t c) noexcept;
bool class_set_contains(const RegExpFlags& flags, const RangeSet& ranges, char32_t c) noexcept;

}  // namespace js
