#pragma once
// The pattern tree: what the pattern parser builds and the matcher walks.
//
// A node owns its children exclusively. The tree is built once by
// parse_pattern and never changed afterwards, so a compiled pattern can be
// shared by every evaluation of its literal. Nesting depth is bounded by the
// parser's limit of 300 levels, which bounds every recursive walk (and the
// destructor) as well.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "js/unicode.hpp"
#include "regexp/range_set.hpp"

namespace js {

// The class escapes \d \D \w \W \s \S, numbered 0 to 5.
enum class ClassEscape : std::uint8_t { Digit, NotDigit, Word, NotWord, Space, NotSpace };

// A resolved \p{…}: General_Category with a mask, Script or
// Script_Extensions with a script number, or a binary property number.
struct UnicodePropertyRef {
    enum class Kind : std::uint8_t { GeneralCategory, Script, ScriptExtensions, Binary };
    Kind kind = Kind::Binary;
    std::uint32_t value = 0;

    friend bool operator==(const UnicodePropertyRef&, const UnicodePropertyRef&) = default;
};

// A \p or \P inside a plain or unicode-mode class.
struct PropertyItem {
    UnicodePropertyRef property;
    bool negated = false;
};

// The value of a unicodeSets class or operand while it is parsed: single
// code points, strings of two or more code points (sorted ascending, no
// duplicates), and whether the empty string is a member.
struct ClassStrings {
    RangeSet ranges;
    std::vector<std::u32string> strings;
    bool matches_empty = false;
    // Strings or the empty string may be members: such a value cannot be
    // complemented.
    bool may_contain_strings = false;
};

struct RegexNode;
using RegexNodeList = std::vector<RegexNode>;

struct NodeSequence {
    RegexNodeList items;
};
struct NodeAlternation {
    RegexNodeList alternatives;
};
struct NodeChar {
    char32_t cp = 0;
};
struct NodeAnyChar {};
// A class of the plain and unicode modes (also \d … \W outside brackets and
// a unicode-mode \p). Ranges are kept as written, not merged.
struct NodeClass {
    std::vector<char32_t> code_points;
    std::vector<CodePointRange> ranges;
    std::vector<ClassEscape> escapes;
    std::vector<PropertyItem> properties;
    bool negated = false;
    // The code points and ranges above as one normalised set, so that a
    // test costs a binary search however long the class is.
    RangeSet members;
};
// A unicodeSets class. Strings are ordered longest first, then ascending:
// the order the matcher tries them in.
// A class held by pointer: its lists and set make it the largest node by
// far, and every node of a pattern, one per literal character of a long
// one, would otherwise be as large.
struct NodeClassBox {
    NodeClassBox(NodeClass cls) : cls(std::make_unique<NodeClass>(std::move(cls))) {}
    std::unique_ptr<NodeClass> cls;
};
struct NodeClassSet {
    RangeSet ranges;
    std::vector<std::u32string> strings;
    bool matches_empty = false;
};
struct NodeQuantifier {
    std::unique_ptr<RegexNode> child;
    std::uint32_t min = 0;
    std::optional<std::uint32_t> max;  // absent: unbounded
    bool greedy = true;
};
struct NodeGroup {
    std::uint32_t index = 0;  // capture slot, from 1
    std::optional<std::string> name;
    std::unique_ptr<RegexNode> child;
};
struct NodeNonCapturingGroup {
    std::unique_ptr<RegexNode> child;
};
// Modifier bits of the add and remove sets.
inline constexpr std::uint8_t k_modifier_i = 1;
inline constexpr std::uint8_t k_modifier_m = 2;
inline constexpr std::uint8_t k_modifier_s = 4;
struct NodeModifierGroup {
    std::unique_ptr<RegexNode> child;
    std::uint8_t add = 0;
    std::uint8_t remove = 0;
};
struct NodeLineStart {};
struct NodeLineEnd {};
struct NodeWordBoundary {};
struct NodeNotWordBoundary {};
struct NodeLookahead {
    std::unique_ptr<RegexNode> child;
    bool positive = true;
};
struct NodeLookbehind {
    std::unique_ptr<RegexNode> child;
    bool positive = true;
    // The fewest code points the body consumes (node_length): a position
    // with fewer before it fails without matching the body.
    std::uint64_t min_length = 0;
};
struct NodeBackreference {
    std::uint32_t group = 0;
};
struct NodeNamedBackreference {
    std::string name;  // UTF-8
};
struct NodeEmpty {};

// The alternatives' order is the node kind number 0 to 18.
using RegexNodeVariant =
    std::variant<NodeSequence, NodeAlternation, NodeChar, NodeAnyChar, NodeClassBox, NodeClassSet, NodeQuantifier,
                 NodeGroup, NodeNonCapturingGroup, NodeModifierGroup, NodeLineStart, NodeLineEnd, NodeWordBoundary,
                 NodeNotWordBoundary, NodeLookahead, NodeLookbehind, NodeBackreference, NodeNamedBackreference,
                 NodeEmpty>;

struct RegexNode {
    RegexNodeVariant node;

    template <class T>
    const T* as() const {
        return const_cast<RegexNode*>(this)->as<T>();
    }
    template <class T>
    T* as() {
        if constexpr (std::is_same_v<T, NodeClass>) {
            NodeClassBox* box = std::get_if<NodeClassBox>(&node);
            return box ? box->cls.get() : nullptr;
        } else {
            return std::get_if<T>(&node);
        }
    }
};

inline std::unique_ptr<RegexNode> box_node(RegexNode node) {
    return std::make_unique<RegexNode>(std::move(node));
}

// How many code points a match of a node consumes: at least `min` and at
// most `max`, which is absent when no bound is known (an unbounded
// quantifier, a backreference). Lengths past k_node_length_cap count as
// that cap for `min` and as unbounded for `max`. Lookarounds consume
// nothing, so their bodies are not walked: the walk is as deep as the
// node's nesting.
struct NodeLength {
    std::uint64_t min = 0;
    std::optional<std::uint64_t> max;
};
inline constexpr std::uint64_t k_node_length_cap = std::uint64_t{1} << 48;
NodeLength node_length(const RegexNode& node);

}  // namespace js
