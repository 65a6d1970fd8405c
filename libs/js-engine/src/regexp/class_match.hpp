#pragma once
// Tests of one code point against the classes of the pattern tree, under
// the match state's current flags (a modifier group may switch `i`), and
// the code-point comparison rule shared by characters, backreferences and
// class strings.

#include <cstdint>
#include <functional>

#include "regexp/regex_node.hpp"
#include "regexp/regexp.hpp"

namespace js {

// The simple case fold of `c`, or `c` when the fold is not a valid scalar.
char32_t simple_fold(char32_t c) noexcept;

// canonicalize of a code point from U+0080 on, under i.
char32_t canonicalize_beyond_ascii(const RegExpFlags& flags, char32_t c) noexcept;

// `c` folded as the matcher compares it under `flags`: simple case folding
// with i and u or v; with i alone the standard's Canonicalize (the
// uppercase when it is a single code point of the BMP, unless it is ASCII
// and `c` is not); unchanged without i. ASCII is folded here, inline: it is
// what most text is made of.
inline char32_t canonicalize(const RegExpFlags& flags, char32_t c) noexcept {
    if (!flags.ignore_case) return c;
    if (c >= 0x80) return canonicalize_beyond_ascii(flags, c);
    if (flags.unicode || flags.unicode_sets) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    return c >= 'a' && c <= 'z' ? c - 0x20 : c;
}

// Calls `visit` once for each code point that compares equal to `c` under
// `flags` (c itself included), at most four of them.
void for_each_case_equivalent(const RegExpFlags& flags, char32_t c, const std::function<void(char32_t)>& visit);

// A word character for \b, \B, \w and \W: `_`, 0-9, A-Z, a-z; with i and u
// or v also a code point whose fold is one of those (U+017F, U+212A).
bool is_word_character(const RegExpFlags& flags, char32_t c) noexcept;

bool class_escape_matches(const RegExpFlags& flags, ClassEscape escape, char32_t c) noexcept;
// Membership without case folding (the negated flag is not applied).
bool class_contains(const RegExpFlags& flags, const NodeClass& cls, char32_t c) noexcept;
bool class_matches(const RegExpFlags& flags, const NodeClass& cls, char32_t c) noexcept;
bool class_set_contains(const RegExpFlags& flags, const RangeSet& ranges, char32_t c) noexcept;

}  // namespace js
