#pragma once
// The recursive-descent pattern parser: pattern text to RegexNode tree, in
// the plain, unicode or unicodeSets grammar. It stops at the first error and
// returns its message text.
//
// Recursion only follows nesting (groups and unicodeSets classes), and the
// depth limit of 300 levels bounds it.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "regexp/regex_node.hpp"
#include "regexp/regexp.hpp"

namespace js {

template <class T>
using PatternResult = std::expected<T, std::string>;

struct ParsedPattern {
    RegexNode root;
    std::vector<GroupName> group_names;
    std::uint32_t group_count = 0;
};

// Levels of nesting a pattern may use: the outermost disjunction is one,
// each group and each unicodeSets class one more.
inline constexpr std::uint32_t k_pattern_depth_limit = 300;

// The contents unicodeSets classes may build for one pattern, in units: one
// per code-point range, eight per string (a string costs several times a
// range to build and keep). A property of strings is thousands of strings,
// so a pattern that names one over and over would otherwise build any
// amount at compile time, from a few bytes of source each; past this the
// pattern is refused ("regular expression pattern is too large"). No
// pattern a person writes comes near it: \p{RGI_Emoji} is about 22,000.
inline constexpr std::uint64_t k_class_size_limit = std::uint64_t{1} << 22;

// With `class_size`, the units of class contents built are reported there,
// whether the parse succeeds or not. With `stop`, the parse gives up once
// it reads true (see regexp_compile).
PatternResult<ParsedPattern> parse_pattern(std::string_view pattern, ParseMode mode, bool ignore_case,
                                           std::uint64_t* class_size = nullptr,
                                           const std::atomic<bool>* stop = nullptr);

class RegexParser {
public:
    RegexParser(std::vector<char32_t> pattern, ParseMode mode, bool ignore_case,
                const std::atomic<bool>* stop = nullptr);

    PatternResult<ParsedPattern> parse();
    // Units of class contents built so far (k_class_size_limit).
    std::uint64_t class_size() const { return m_class_size; }

private:
    // Where a named group sits: (disjunction id, alternative index) of
    // every alternative around it, outermost first.
    using AlternativePath = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

    struct Quantity {
        std::uint32_t min = 0;
        std::optional<std::uint32_t> max;
        bool greedy = true;
    };
    // One atom of a plain or unicode-mode class.
    using ClassAtom = std::variant<char32_t, ClassEscape, PropertyItem>;
    // One operand of a unicodeSets class: a single code point or a set.
    using SetOperand = std::variant<char32_t, ClassStrings>;
    struct PropertyNameValue {
        std::string name;
        std::optional<std::string> value;
    };

    bool at_end() const { return m_pos >= m_pattern.size(); }
    char32_t peek() const { return m_pattern[m_pos]; }
    bool peek_is(char32_t c) const { return !at_end() && peek() == c; }
    bool peek_at_is(std::size_t offset, char32_t c) const {
        return m_pos + offset < m_pattern.size() && m_pattern[m_pos + offset] == c;
    }
    bool unicode_mode() const { return m_mode != ParseMode::Plain; }

    // Pattern structure (pattern_parser.cpp).
    enum class ListKind : std::uint8_t { Sequence, Alternation };
    enum class GroupKind : std::uint8_t { Capture, NonCapturing, Lookahead, Lookbehind, Modifiers };
    struct GroupOpening {
        GroupKind kind = GroupKind::Capture;
        std::uint32_t index = 0;
        std::optional<std::string> name;
        bool positive = true;
    };

    PatternResult<RegexNode> parse_disjunction();
    PatternResult<RegexNode> parse_alternative();
    [[gnu::noinline]] static RegexNode list_node(RegexNodeList nodes, ListKind kind);
    PatternResult<void> parse_term(RegexNodeList& terms);
    // A quantifiable atom, or nothing when an assertion was added to `terms`.
    [[gnu::noinline]] PatternResult<std::optional<RegexNode>> parse_atom(RegexNodeList& terms);
    [[gnu::noinline]] PatternResult<void> add_quantified(RegexNodeList& terms, RegexNode atom);
    PatternResult<std::optional<Quantity>> parse_quantifier();
    PatternResult<std::optional<RegexNode>> parse_group();
    [[gnu::noinline]] PatternResult<GroupOpening> parse_group_opening();
    [[gnu::noinline]] static RegexNode close_group(GroupOpening opening, RegexNode body);
    [[gnu::noinline]] PatternResult<RegexNode> parse_modifier_group();
    PatternResult<void> expect_group_close();
    PatternResult<void> check_duplicate_name(const std::string& name) const;
    PatternResult<RegexNode> parse_atom_escape();
    PatternResult<char32_t> parse_hex_escape();
    PatternResult<char32_t> parse_unicode_escape();
    PatternResult<std::uint32_t> read_unicode_escape_value();
    char32_t parse_legacy_octal();
    std::uint32_t read_decimal();
    PatternResult<std::string> parse_group_name();
    PatternResult<PropertyNameValue> parse_property_name_value();
    void lower_named_backreferences(RegexNode& node);

    // Character classes (class_parser.cpp).
    PatternResult<RegexNode> parse_class();
    PatternResult<ClassAtom> parse_class_atom();
    PatternResult<ClassStrings> parse_nested_class_set();
    PatternResult<ClassStrings> parse_class_set_body();
    PatternResult<std::pair<ClassStrings, bool>> parse_class_set_range();
    PatternResult<SetOperand> parse_class_set_operand();
    PatternResult<ClassStrings> parse_class_set_operator_chain(char32_t op, ClassStrings left);
    PatternResult<ClassStrings> parse_class_string_disjunction();
    PatternResult<char32_t> parse_class_set_escape();
    ClassStrings single_code_point_set(char32_t c) const;
    PatternResult<ClassStrings> property_operand(bool negated);
    // Counts a built class value against k_class_size_limit.
    PatternResult<void> charge_class_size(const ClassStrings& set);

    std::vector<char32_t> m_pattern;
    std::size_t m_pos = 0;
    ParseMode m_mode;
    bool m_ignore_case;
    std::uint32_t m_depth = 0;
    std::uint32_t m_group_count = 0;
    std::uint32_t m_disjunction_count = 0;
    AlternativePath m_path;
    std::vector<GroupName> m_group_names;
    // Alternative paths of the named groups met so far, by name.
    std::unordered_map<std::string, std::vector<AlternativePath>> m_named_groups;
    std::vector<std::string> m_named_backreferences;
    bool m_bad_named_backreference = false;
    std::uint64_t m_class_size = 0;
    const std::atomic<bool>* m_stop = nullptr;
    // Terms read so far: the stop flag is read once per k_terms_per_stop_check.
    std::uint64_t m_terms = 0;
};

// The finished node of a unicodeSets class: strings longest first, then
// ascending.
RegexNode make_class_set_node(ClassStrings set);

// A code point as UTF-8, for messages.
std::string code_point_text(char32_t c);

}  // namespace js
