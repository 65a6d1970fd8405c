// Character classes: the bracket syntax of the plain and unicode modes
// (a NodeClass, tested per code point when matching) and the unicodeSets
// syntax with nesting, `&&`, `--` and \q{…} (evaluated to a set while
// parsing, giving a NodeClassSet).

#include <algorithm>

#include "regexp/class_match.hpp"
#include "regexp/pattern_chars.hpp"
#include "regexp/pattern_parser.hpp"
#include "regexp/unicode_property.hpp"

namespace js {

namespace {

// A linear search, which is enough for the short constant sets below.
bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// What the unicode mode accepts after '\' inside a class.
constexpr std::u32string_view k_class_syntax_characters = U"$()*+-./?[\\]^{|}";
// Code points that stand alone in a unicodeSets class only when escaped.
constexpr std::u32string_view k_set_syntax_characters = U"()-/]{|}";
// Code points that unicodeSets reserves in pairs.
constexpr std::u32string_view k_set_double_punctuators = U"!#$%&*+,.:;<=>?@^`~";
// What unicodeSets accepts after '\' as the code point itself.
constexpr std::u32string_view k_set_identity_escapes = U"!#$%&()*+,-./:;<=>?@[\\]^`{|}~";

// Returns the bare std::unexpected so that callers with different result types can return it
// directly. The operand parser passes one code point for a reserved character and two for a
// reserved pair, so "!!" is reported as '!!'.
std::unexpected<std::string> must_escape(std::u32string_view text) {
    std::string shown;
    for (const char32_t c : text) shown += code_point_text(c);
    return pattern_error("'" + shown + "' must be escaped in a 'v'-mode character class");
}

// Ascending by code points; a string before every longer string it begins.
void sort_unique(std::vector<std::u32string>& strings) {
    // std::ranges::unique drops only neighbouring duplicates, so equal strings have to be brought
    // together first.
    std::ranges::stable_sort(strings);
    const auto [first, last] = std::ranges::unique(strings);
    strings.erase(first, last);
}

// A binary search: `sorted` must be in the ascending order sort_unique leaves, not the
// longest-first order of make_class_set_node.
bool holds_string(const std::vector<std::u32string>& sorted, const std::u32string& s) {
    return std::ranges::binary_search(sorted, s);
}

// Decides by may_contain_strings, not by whether strings are left: [^\q{ab}&&\q{cd}] is refused
// although the intersection is empty. Under i the complement also takes in code points that are
// not canonical forms, which is harmless because class_set_contains canonicalises the input before
// looking it up.
PatternResult<ClassStrings> complement_class_set(const ClassStrings& set) {
    if (set.may_contain_strings) return pattern_error("a negated character class cannot contain strings (\u00A722.2.1)");
    ClassStrings out;
    out.ranges = RangeSet::complement(set.ranges);
    return out;
}

}  // namespace

// The last step for a unicodeSets class, once no more set operations follow. The matcher tries
// strings in the stored order, so longer ones come first: "abc" before "ab", and equal lengths by
// code points. may_contain_strings has done its work during parsing and is not carried into the
// node.
RegexNode make_class_set_node(ClassStrings set) {
    std::ranges::stable_sort(set.strings, [](const std::u32string& a, const std::u32string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return RegexNode{NodeClassSet{std::move(set.ranges), std::move(set.strings), set.matches_empty}};
}

// Called with m_pos just after '[' and leaves it after the closing ']'. An immediate ']' closes
// the class, so [] contains nothing and [^] matches any code point. Negation is only recorded
// here; class_matches applies it.
PatternResult<RegexNode> RegexParser::parse_class() {
    if (m_mode == ParseMode::UnicodeSets) return make_class_set_node(JS_TRY(parse_nested_class_set()));
    NodeClass cls;
    if (peek_is('^')) {
        cls.negated = true;
        ++m_pos;
    }
    while (true) {
        if (at_end()) return pattern_error("unterminated character class");
        if (peek() == ']') {
            ++m_pos;
            break;
        }
        const ClassAtom atom = JS_TRY(parse_class_atom());
        if (const auto* escape = std::get_if<ClassEscape>(&atom)) {
            cls.escapes.push_back(*escape);
            continue;
        }
        if (const auto* property = std::get_if<PropertyItem>(&atom)) {
            cls.properties.push_back(*property);
            continue;
        }
        const char32_t low = std::get<char32_t>(atom);
        // A '-' makes a range only when something other than ']' follows it. In [a-] the 'a' is
        // stored alone and the next turn of the loop reads '-' as an ordinary member.
        if (!(peek_is('-') && m_pos + 1 < m_pattern.size() && m_pattern[m_pos + 1] != ']')) {
            cls.code_points.push_back(low);
            continue;
        }
        ++m_pos;  // -
        const ClassAtom high = JS_TRY(parse_class_atom());
        if (const auto* c = std::get_if<char32_t>(&high)) {
            // Equal ends are allowed, so [a-a] is just 'a', while [z-a] is an error.
            if (low > *c) return pattern_error("range out of order in character class");
            cls.ranges.push_back({low, *c});
        } else if (const auto* escape = std::get_if<ClassEscape>(&high); escape != nullptr && !unicode_mode()) {
            // In plain mode a class escape cannot end a range, so [a-\d] holds 'a', '-' and the
            // digits.
            cls.code_points.push_back(low);
            cls.code_points.push_back('-');
            cls.escapes.push_back(*escape);
        } else {
            return pattern_error("invalid character-class range");
        }
    }
    // Single code points become one-element ranges and are merged with the real ones into
    // `members`, which class_contains searches. Nothing is case-folded here: class_matches tries
    // the case variants under the flags in force at that moment.
    std::vector<CodePointRange> members(cls.ranges);
    for (const char32_t c : cls.code_points) members.push_back({c, c});
    cls.members = RangeSet::normalize(std::move(members));
    return RegexNode{std::move(cls)};
}

// Reads one member of a plain or unicode mode class: a code point, a class escape or a property.
// The caller must have checked that input is left, since the first peek is unguarded. A '-' comes
// back as an ordinary code point; parse_class decides whether it forms a range.
PatternResult<RegexParser::ClassAtom> RegexParser::parse_class_atom() {
    const char32_t c = peek();
    ++m_pos;
    if (c != '\\') return c;
    if (at_end()) return pattern_error("trailing '\\' in character class");
    const char32_t e = peek();
    ++m_pos;
    if (const auto escape = class_escape_of(e)) return *escape;
    if (const auto control = control_letter_escape(e)) return *control;
    // \0 is NUL only when no decimal digit follows; \01 goes on to the octal branch below.
    if (e == '0' && (at_end() || !is_decimal_char(peek()))) return char32_t{0};
    if (e >= '0' && e <= '7') {
        if (unicode_mode()) return pattern_error("octal escapes are invalid in a unicode character class");
        // Steps back onto the first digit, so that parse_legacy_octal reads the whole number.
        --m_pos;
        return parse_legacy_octal();
    }
    switch (e) {
    case '8':
    case '9':
        if (unicode_mode()) break;
        return e;
    case 'p':
    case 'P': {
        // In plain mode \p is just the letter, so [\p{L}] holds 'p', '{', 'L' and '}'.
        if (!unicode_mode()) return e;
        const PropertyNameValue parsed = JS_TRY(parse_property_name_value());
        const UnicodePropertyRef property = JS_TRY(resolve_unicode_property(
            parsed.name, parsed.value ? std::optional<std::string_view>(*parsed.value) : std::nullopt));
        return PropertyItem{property, e == 'P'};
    }
    case 'b':
        return char32_t{8};
    case 'c':
        if (!at_end() && is_ascii_letter_char(peek())) {
            const char32_t letter = peek();
            ++m_pos;
            // The low five bits give the control code for either case: 'J' (0x4A) and 'j' (0x6A)
            // both give 0x0A.
            return static_cast<char32_t>(letter & 0x1F);
        }
        return pattern_error("invalid '\\c' control escape in character class");
    case 'u':
        return JS_TRY(parse_unicode_escape());
    case 'x':
        return JS_TRY(parse_hex_escape());
    default:
        // Plain mode lets any other character escape itself; unicode mode allows this only for the
        // listed ones, so \- passes and \a is an error.
        if (!unicode_mode() || in(k_class_syntax_characters, e)) return e;
        break;
    }
    return pattern_error("invalid class escape '\\" + code_point_text(e) + "' in a unicode regular expression");
}

// After '[' in unicodeSets mode: one more level of nesting, an optional '^',
// the body.
PatternResult<ClassStrings> RegexParser::parse_nested_class_set() {
    // The outermost class counts as a level too. The count is taken back only on success; a
    // failure is passed straight up to the caller.
    if (++m_depth > k_pattern_depth_limit) return pattern_error("regular expression pattern is too deeply nested");
    bool negated = false;
    if (peek_is('^')) {
        negated = true;
        ++m_pos;
    }
    ClassStrings set = JS_TRY(parse_class_set_body());
    // The complement comes before the charge, so the size paid for is that of the set actually
    // kept.
    if (negated) set = JS_TRY(complement_class_set(set));
    JS_TRY(charge_class_size(set));
    --m_depth;
    return set;
}

// Reads up to and including the matching ']'. The first element settles the form: an operator
// right after it hands over to the chain, and anything else makes the class a union.
PatternResult<ClassStrings> RegexParser::parse_class_set_body() {
    if (peek_is(']')) {
        ++m_pos;
        return ClassStrings{};
    }
    const auto at_operator = [this] {
        return (peek_is('&') && peek_at_is(1, '&')) || (peek_is('-') && peek_at_is(1, '-'));
    };
    auto [first, was_range] = JS_TRY(parse_class_set_range());
    // A range cannot be an operand, so [a-z&&b] skips this branch and fails at the operator check
    // in the loop; [[a-z]&&b] is accepted.
    if (!was_range && at_operator()) return parse_class_set_operator_chain(peek(), std::move(first));
    // The union is gathered and normalised once at the end, so that a long
    // class costs one sort rather than one per element.
    std::vector<CodePointRange> ranges(first.ranges.ranges().begin(), first.ranges.ranges().end());
    // The ranges were copied out before this move. From here to the end of the loop set.ranges is
    // out of date, and `ranges` is the one that grows.
    ClassStrings set = std::move(first);
    while (true) {
        if (at_end()) return pattern_error("unterminated character class");
        if (peek() == ']') {
            ++m_pos;
            break;
        }
        if (at_operator()) {
            return pattern_error("class set operators cannot be mixed with other elements \u2014 nest the operand in "
                        "[\u2026] instead");
        }
        ClassStrings next = JS_TRY(parse_class_set_range()).first;
        ranges.insert(ranges.end(), next.ranges.ranges().begin(), next.ranges.ranges().end());
        set.strings.insert(set.strings.end(), std::make_move_iterator(next.strings.begin()),
                           std::make_move_iterator(next.strings.end()));
        set.matches_empty = set.matches_empty || next.matches_empty;
        set.may_contain_strings = set.may_contain_strings || next.may_contain_strings;
    }
    set.ranges = RangeSet::normalize(std::move(ranges));
    // The sorted order matters beyond this class: as the right side of an operator, this set is
    // searched by holds_string.
    sort_unique(set.strings);
    return set;
}

// Applies one operator from left to right, with m_pos on its first character at entry.
// [[a-z]--[b-y]--z] goes from a-z to {a, z} and then to {a}. A different operator later in the
// chain is an error, so mixing needs nested brackets.
PatternResult<ClassStrings> RegexParser::parse_class_set_operator_chain(char32_t op, ClassStrings left) {
    const std::string pair = code_point_text(op) + code_point_text(op);
    while (true) {
        if (at_end()) return pattern_error("unterminated character class");
        if (peek() != op) {
            if (peek() == ']') {
                ++m_pos;
                return left;
            }
            return pattern_error("expected '" + pair + "' or ']' in the character-class operator chain");
        }
        if (!peek_at_is(1, op)) return pattern_error("expected '" + pair + "' or ']' in the character-class operator chain");
        m_pos += 2;
        if (op == '&' && peek_is('&')) return pattern_error("'&&&' is invalid in a character class \u2014 escape the '&'");
        SetOperand operand = JS_TRY(parse_class_set_operand());
        ClassStrings right = std::holds_alternative<char32_t>(operand)
                                 ? single_code_point_set(std::get<char32_t>(operand))
                                 : std::get<ClassStrings>(std::move(operand));
        ClassStrings out;
        if (op == '&') {
            out.ranges = RangeSet::intersection(left.ranges, right.ranges);
            // The survivors are taken in the order of `left`, so the result stays sorted for use
            // as an operand itself.
            for (std::u32string& s : left.strings) {
                if (holds_string(right.strings, s)) out.strings.push_back(std::move(s));
            }
            out.matches_empty = left.matches_empty && right.matches_empty;
            // Follows from the operands and not from the strings that survived, because
            // complement_class_set judges by this flag. A difference takes it from the left side
            // alone, since subtracting adds no strings.
            out.may_contain_strings = left.may_contain_strings && right.may_contain_strings;
        } else {
            out.ranges = RangeSet::difference(left.ranges, right.ranges);
            for (std::u32string& s : left.strings) {
                if (!holds_string(right.strings, s)) out.strings.push_back(std::move(s));
            }
            out.matches_empty = left.matches_empty && !right.matches_empty;
            out.may_contain_strings = left.may_contain_strings;
        }
        left = std::move(out);
    }
}

// Under i the set must hold folded forms, because class_set_contains looks up the folded input: an
// unfolded 'K' would never be found.
ClassStrings RegexParser::single_code_point_set(char32_t c) const {
    ClassStrings set;
    set.ranges = RangeSet::from_range(c, c);
    if (m_ignore_case) set.ranges = RangeSet::case_fold(set.ranges);
    return set;
}

// Answers a set and whether it was written as a range, which parse_class_set_body needs to refuse
// ranges as operands. A '-' followed by another '-' is left unread for the operator check.
PatternResult<std::pair<ClassStrings, bool>> RegexParser::parse_class_set_range() {
    SetOperand operand = JS_TRY(parse_class_set_operand());
    if (auto* set = std::get_if<ClassStrings>(&operand)) return std::pair{std::move(*set), false};
    const char32_t low = std::get<char32_t>(operand);
    if (!(peek_is('-') && m_pos + 1 < m_pattern.size() && m_pattern[m_pos + 1] != '-' &&
          m_pattern[m_pos + 1] != ']')) {
        return std::pair{single_code_point_set(low), false};
    }
    ++m_pos;  // -
    const SetOperand high = JS_TRY(parse_class_set_operand());
    const auto* c = std::get_if<char32_t>(&high);
    if (c == nullptr) return pattern_error("invalid character-class range");
    // The ends are compared as written and folded afterwards. [Z-a] is valid (0x5A to 0x61), but
    // folding first would turn Z into z (0x7A) and reverse the order.
    if (*c < low) return pattern_error("range out of order in character class");
    ClassStrings set;
    set.ranges = RangeSet::from_range(low, *c);
    if (m_ignore_case) set.ranges = RangeSet::case_fold(set.ranges);
    return std::pair{std::move(set), true};
}

PatternResult<ClassStrings> RegexParser::property_operand(bool negated) {
    const PropertyNameValue parsed = JS_TRY(parse_property_name_value());
    ClassStrings set = JS_TRY(property_class_set(
        parsed.name, parsed.value ? std::optional<std::string_view>(*parsed.value) : std::nullopt, negated,
        m_ignore_case));
    JS_TRY(charge_class_size(set));
    return set;
}

// A running total that is never lowered here, so nested sets are paid for at every level: without
// i, [[a]c] charges 1 for the inner set and 2 for the outer. A set of 3 ranges and 2 strings costs
// 3 + 8 * 2 = 19.
PatternResult<void> RegexParser::charge_class_size(const ClassStrings& set) {
    m_class_size += set.ranges.ranges().size() + 8 * std::uint64_t{set.strings.size()};
    if (m_class_size > k_class_size_limit) return pattern_error("regular expression pattern is too large");
    return {};
}

// Answers either a bare code point, still unfolded so that it can serve as a range end, or a
// complete set from a nested class, a class escape, a property or \q. Only the bare code point can
// take part in a range.
PatternResult<RegexParser::SetOperand> RegexParser::parse_class_set_operand() {
    if (at_end()) return pattern_error("unterminated character class");
    const char32_t c = peek();
    if (in(k_set_syntax_characters, c)) return must_escape(std::u32string(1, c));
    if (c == '[') {
        ++m_pos;
        return JS_TRY(parse_nested_class_set());
    }
    if (c == '\\') {
        if (m_pos + 1 >= m_pattern.size()) return pattern_error("trailing '\\' in character class");
        // Looks at the character after the backslash without consuming anything; each branch below
        // advances by what it uses.
        const char32_t e = m_pattern[m_pos + 1];
        if (const auto escape = class_escape_of(e)) {
            m_pos += 2;
            ClassStrings set;
            set.ranges = class_escape_set(*escape, m_ignore_case);
            return set;
        }
        if (e == 'p' || e == 'P') {
            m_pos += 2;
            return JS_TRY(property_operand(e == 'P'));
        }
        if (e == 'q') {
            m_pos += 2;
            return JS_TRY(parse_class_string_disjunction());
        }
        // Skips only the backslash, since parse_class_set_escape reads the character after it.
        ++m_pos;
        return JS_TRY(parse_class_set_escape());
    }
    // Only a doubled punctuator is reserved: a single '&' stands for itself, while "&&" where an
    // operand should start is an error.
    if (in(k_set_double_punctuators, c) && peek_at_is(1, c)) return must_escape(std::u32string(2, c));
    ++m_pos;
    return c;
}

// Starts on the character after the backslash; both callers have checked that there is one. The
// result is always a single code point, so \q can use it inside a string as well.
PatternResult<char32_t> RegexParser::parse_class_set_escape() {
    const char32_t e = peek();
    ++m_pos;
    if (in(k_set_identity_escapes, e)) return e;
    if (e == '0' && (at_end() || !is_decimal_char(peek()))) return char32_t{0};
    if (e == 'b') return char32_t{8};
    if (const auto control = control_letter_escape(e)) return *control;
    if (e == 'c') {
        if (!at_end() && is_ascii_letter_char(peek())) {
            const char32_t letter = peek();
            ++m_pos;
            return static_cast<char32_t>(letter & 0x1F);
        }
        return pattern_error("invalid '\\c' control escape in character class");
    }
    if (e == 'u') return parse_unicode_escape();
    if (e == 'x') return parse_hex_escape();
    return pattern_error("invalid class escape '\\" + code_point_text(e) + "' in a 'v'-mode regular expression");
}

// Each '|' or '}' finishes one alternative, sorted by its length: \q{abc|d|} gives the string
// "abc", the code point 'd' and, from the last empty alternative, matches_empty.
PatternResult<ClassStrings> RegexParser::parse_class_string_disjunction() {
    if (!peek_is('{')) return pattern_error("expected '{' after '\\q' in a 'v'-mode character class");
    ++m_pos;
    ClassStrings set;
    std::vector<CodePointRange> singles;
    std::u32string alternative;
    while (true) {
        if (at_end()) return pattern_error("unterminated '\\q{\u2026}' string disjunction");
        const char32_t c = peek();
        if (c == '|' || c == '}') {
            ++m_pos;
            if (m_ignore_case) {
                // The matcher folds the input but compares it with these characters as stored, so
                // they must be folded here. It also lets sort_unique merge \q{AB|ab} into one
                // string.
                for (char32_t& x : alternative) x = simple_fold(x);
            }
            if (alternative.size() == 1) {
                // A one-character alternative counts as a code point and not as a string, so
                // [^\q{a|b}] can still be complemented.
                singles.push_back({alternative[0], alternative[0]});
            } else {
                if (alternative.empty()) {
                    set.matches_empty = true;
                } else {
                    set.strings.push_back(alternative);
                }
                set.may_contain_strings = true;
            }
            alternative.clear();
            if (c == '}') break;
            continue;
        }
        if (in(U"()-/[]{", c)) return must_escape(std::u32string(1, c));
        if (c == '\\') {
            if (m_pos + 1 >= m_pattern.size()) return pattern_error("trailing '\\' in character class");
            ++m_pos;
            // An escaped '|' or '}' is added here as text and never reaches the test that ends an
            // alternative.
            alternative.push_back(JS_TRY(parse_class_set_escape()));
            continue;
        }
        if (in(k_set_double_punctuators, c) && peek_at_is(1, c)) return must_escape(std::u32string(2, c));
        alternative.push_back(c);
        ++m_pos;
    }
    set.ranges = RangeSet::normalize(std::move(singles));
    sort_unique(set.strings);
    return set;
}

}  // namespace js
