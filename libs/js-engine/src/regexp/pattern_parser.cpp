// The pattern grammar outside character classes: disjunctions, terms,
// quantifiers, groups and modifiers, atom escapes, the escape readers that
// classes share, group names, property names, the final check (or
// lowering) of named backreferences, and the lengths a node's matches can
// have.

#include "regexp/pattern_chars.hpp"
#include "regexp/pattern_parser.hpp"

#include <algorithm>
#include <limits>

#include "js/js_string.hpp"
#include "js/unicode.hpp"
#include "regexp/unicode_property.hpp"

namespace js {

namespace {

// Ceiling at which read_decimal stops growing a count, so a longer number in a pattern saturates
// instead of wrapping round.
constexpr std::uint32_t k_count_max = std::numeric_limits<std::uint32_t>::max();

bool is_octal(char32_t c) { return c >= '0' && c <= '7'; }

// Returns -1 for anything but a hex digit, so callers must test for a negative result before using
// the value.
int hex_value(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// What the unicode modes accept after '\' outside a class.
bool is_syntax_character(char32_t c) {
    return std::u32string_view(U"$()*+./?[\\]^{|}").find(c) != std::u32string_view::npos;
}

// Outside brackets an escape such as `\d` becomes a class node that holds just that escape, so
// `\d` and `[\d]` can share one node kind.
RegexNode single_escape_class(ClassEscape escape) {
    NodeClass cls;
    cls.escapes.push_back(escape);
    return RegexNode{std::move(cls)};
}

// Covers both halves, lead and trail; parse_unicode_escape asks this only after it has tried to
// join a pair.
bool is_surrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A group name's code point: `$`, `_` or ID_Start first; `$`, ZWNJ, ZWJ or
// ID_Continue after that.
bool is_group_name_char(char32_t c, bool first) {
    if (c == '$' || c == '_') return true;
    if (first) return unicode_has_binary_property(k_prop_id_start, c);
    return c == 0x200C || c == 0x200D || unicode_has_binary_property(k_prop_id_continue, c);
}

// Appends the lowered form of a named backreference: the text `\k<name>`
// stood for when the pattern has no named groups.
RegexNodeList named_backreference_text(const std::string& name) {
    // One node per code point, with the UTF-8 name decoded again first. The '>' must stay last:
    // lower_named_backreferences moves a quantifier onto chars.back().
    RegexNodeList chars;
    chars.push_back(RegexNode{NodeChar{'k'}});
    chars.push_back(RegexNode{NodeChar{'<'}});
    for (const char32_t c : str_to_chars(name)) chars.push_back(RegexNode{NodeChar{c}});
    chars.push_back(RegexNode{NodeChar{'>'}});
    return chars;
}

}  // namespace

// UTF-8 form of one code point, for quoting it in error messages.
std::string code_point_text(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// The class size is read from the parser after parse() returns and before the result is looked at,
// so a caller that passes class_size gets it for a failed pattern too. Both class_size and stop
// may be null.
PatternResult<ParsedPattern> parse_pattern(std::string_view pattern, ParseMode mode, bool ignore_case,
                                           std::uint64_t* class_size, const std::atomic<bool>* stop) {
    RegexParser parser(str_to_chars(pattern), mode, ignore_case, stop);
    PatternResult<ParsedPattern> parsed = parser.parse();
    if (class_size != nullptr) *class_size = parser.class_size();
    return parsed;
}

RegexParser::RegexParser(std::vector<char32_t> pattern, ParseMode mode, bool ignore_case,
                         const std::atomic<bool>* stop)
    : m_pattern(std::move(pattern)), m_mode(mode), m_ignore_case(ignore_case), m_stop(stop) {}

// References by name can be judged only after the whole pattern is read, because a group may
// follow its reference, as in `\k<a>(?<a>x)`. With unicode mode or at least one named group, each
// recorded name must belong to a group. Otherwise the references are rewritten as the plain text
// they were spelled with.
PatternResult<ParsedPattern> RegexParser::parse() {
    RegexNode root = JS_TRY(parse_disjunction());
    // parse_disjunction stops only at the end or at a ')', so what is left over here is a ')' that
    // no group opened.
    if (!at_end()) return pattern_error("Unexpected '" + code_point_text(peek()) + "' in regular expression");
    if (unicode_mode() || !m_group_names.empty()) {
        // Set when a `\k<` had a malformed name and was read as a literal 'k'. That reading holds
        // only while no named group exists, which is known only now.
        if (m_bad_named_backreference) return pattern_error("invalid named backreference in regular expression");
        for (const std::string& name : m_named_backreferences) {
            if (!m_named_groups.contains(name)) {
                return pattern_error("there is no capture group named '" + name + "' in this regular expression");
            }
        }
    } else if (!m_named_backreferences.empty()) {
        lower_named_backreferences(root);
    }
    return ParsedPattern{std::move(root), std::move(m_group_names), m_group_count};
}

// The functions on the path of every nesting level (parse_disjunction,
// parse_alternative, parse_term, parse_group) keep one result variable each
// and leave the rest to out-of-line helpers, so that 300 levels stay well
// inside the engine's stack.
PatternResult<RegexNode> RegexParser::parse_disjunction() {
    // The depth counts open disjunctions, one for the pattern and one for each group around the
    // current position. Error returns leave m_depth and m_path unrestored, which does no harm
    // because the callers here pass the error up until parse() itself fails.
    if (++m_depth > k_pattern_depth_limit) return pattern_error("regular expression pattern is too deeply nested");
    // Each disjunction takes its own id on entry. Together with the alternative's index it forms
    // one step of m_path, by which check_duplicate_name tells alternatives of one disjunction from
    // groups in separate ones.
    const std::uint32_t id = m_disjunction_count++;
    RegexNodeList alternatives;
    std::uint32_t index = 0;
    while (true) {
        // The step stays on m_path while the alternative is parsed, so a named group inside it
        // records exactly where it sits. It must come off before the next index goes on.
        m_path.emplace_back(id, index);
        PatternResult<RegexNode> alternative = parse_alternative();
        if (!alternative) return alternative;
        m_path.pop_back();
        alternatives.push_back(std::move(*alternative));
        if (!peek_is('|')) break;
        ++m_pos;
        ++index;
    }
    --m_depth;
    return list_node(std::move(alternatives), ListKind::Alternation);
}

PatternResult<RegexNode> RegexParser::parse_alternative() {
    RegexNodeList terms;
    while (!at_end() && peek() != ')' && peek() != '|') {
        // A long pattern takes long to read: its caller may want it given up.
        if (m_stop && ++m_terms % k_terms_per_stop_check == 0 && m_stop->load(std::memory_order_relaxed))
            return pattern_error(std::string(k_regexp_compile_stopped_message));
        // parse_term appends to the list itself instead of returning a node, because assertions
        // such as `^` are pushed from deeper down, in parse_atom.
        PatternResult<void> term = parse_term(terms);
        if (!term) return std::unexpected(std::move(term).error());
    }
    return list_node(std::move(terms), ListKind::Sequence);
}

// Builds a list node only for two or more entries. No entries give NodeEmpty, as for the right
// side of `a|`, and a single entry is returned bare, so the pattern `a` is a lone NodeChar with no
// sequence or alternation around it.
RegexNode RegexParser::list_node(RegexNodeList nodes, ListKind kind) {
    if (nodes.empty()) return RegexNode{NodeEmpty{}};
    if (nodes.size() == 1) return std::move(nodes.front());
    // The list is kept for the pattern's life: a long one would keep up to
    // as much room again as it grew into.
    nodes.shrink_to_fit();
    if (kind == ListKind::Alternation) return RegexNode{NodeAlternation{std::move(nodes)}};
    return RegexNode{NodeSequence{std::move(nodes)}};
}

// Reads one atom with its quantifier. The lookahead test has to come before parse_group, which
// moves m_pos past the characters it looks at.
PatternResult<void> RegexParser::parse_term(RegexNodeList& terms) {
    // Lookaheads take no quantifier; everything else in parentheses does.
    const bool lookahead = peek_is('(') && peek_at_is(1, '?') && (peek_at_is(2, '=') || peek_at_is(2, '!'));
    PatternResult<std::optional<RegexNode>> atom = peek_is('(') ? parse_group() : parse_atom(terms);
    if (!atom) return std::unexpected(std::move(atom).error());
    // No atom means parse_atom has already pushed an assertion. No quantifier is tried for it, so
    // in `^*` the '*' starts the next term and is refused there with "nothing to repeat". The same
    // happens to a '*' after a lookahead.
    if (!*atom) return {};
    if (lookahead) {
        terms.push_back(std::move(**atom));
        return {};
    }
    return add_quantified(terms, std::move(**atom));
}

// Wraps the atom only when a quantifier follows; otherwise it is appended as it is. Either way
// exactly one entry is added to terms.
PatternResult<void> RegexParser::add_quantified(RegexNodeList& terms, RegexNode atom) {
    const std::optional<Quantity> quantity = JS_TRY(parse_quantifier());
    if (quantity) {
        atom = RegexNode{NodeQuantifier{box_node(std::move(atom)), quantity->min, quantity->max, quantity->greedy}};
    }
    terms.push_back(std::move(atom));
    return {};
}

// Returns an atom that may take a quantifier, or nullopt for an assertion that it has pushed onto
// terms itself. The caller must make sure that a code point is left, since peek() comes first.
PatternResult<std::optional<RegexNode>> RegexParser::parse_atom(RegexNodeList& terms) {
    const char32_t c = peek();
    switch (c) {
    case '^':
        ++m_pos;
        terms.push_back(RegexNode{NodeLineStart{}});
        return std::nullopt;
    case '$':
        ++m_pos;
        terms.push_back(RegexNode{NodeLineEnd{}});
        return std::nullopt;
    case '\\':
        // parse_atom_escape reads the code point after the backslash without a bounds check of its
        // own and relies on this test.
        if (m_pos + 1 >= m_pattern.size()) return pattern_error("trailing '\\' in regular expression");
        // `\b` and `\B` are taken here because they are assertions: parse_atom_escape can only
        // return something quantifiable.
        if (m_pattern[m_pos + 1] == 'b' || m_pattern[m_pos + 1] == 'B') {
            const bool boundary = m_pattern[m_pos + 1] == 'b';
            m_pos += 2;
            terms.push_back(boundary ? RegexNode{NodeWordBoundary{}} : RegexNode{NodeNotWordBoundary{}});
            return std::nullopt;
        }
        return JS_TRY(parse_atom_escape());
    case '.':
        ++m_pos;
        return RegexNode{NodeAnyChar{}};
    case '[':
        ++m_pos;
        return JS_TRY(parse_class());
    case '*':
    case '+':
    case '?':
        return pattern_error("nothing to repeat before '" + code_point_text(c) + "'");
    case '{':
    case '}':
    case ']':
        // Outside unicode mode these stand for themselves. A '{' arrives here when
        // parse_quantifier has turned it down: `a{x` becomes the three characters 'a', '{' and
        // 'x'.
        if (unicode_mode()) return pattern_error("lone '" + code_point_text(c) + "' is invalid in a unicode regular expression");
        break;
    default:
        break;
    }
    ++m_pos;
    return RegexNode{NodeChar{c}};
}

// Reads digits up to the first other character and gives 0 if there are none, so callers check for
// a digit first. The clamp is applied at every step, which keeps value * 10 + 9 far inside 64 bits
// however many digits follow. For 4294967296 the last step makes 429496729 * 10 + 6, one past the
// ceiling, and yields 4294967295.
std::uint32_t RegexParser::read_decimal() {
    std::uint64_t value = 0;
    while (!at_end() && is_decimal_char(peek())) {
        value = std::min<std::uint64_t>(value * 10 + (peek() - '0'), k_count_max);
        ++m_pos;
    }
    return static_cast<std::uint32_t>(value);
}

// Returns nullopt, with m_pos unmoved, when no quantifier stands here. An unset max means no upper
// limit. For example `{2,5}?` gives min 2, max 5 and greedy false, and `{3}` gives 3 for both
// bounds.
PatternResult<std::optional<RegexParser::Quantity>> RegexParser::parse_quantifier() {
    if (at_end()) return std::nullopt;
    Quantity quantity;
    switch (peek()) {
    case '*':
        quantity = {0, std::nullopt};
        ++m_pos;
        break;
    case '+':
        quantity = {1, std::nullopt};
        ++m_pos;
        break;
    case '?':
        quantity = {0, 1};
        ++m_pos;
        break;
    case '{': {
        // Only a complete {n}, {n,} or {n,m} is a quantifier; anything else
        // leaves the '{' to be read as the next term.
        const std::size_t brace = m_pos;
        ++m_pos;
        if (at_end() || !is_decimal_char(peek())) {
            m_pos = brace;
            return std::nullopt;
        }
        quantity.min = read_decimal();
        if (peek_is('}')) {
            quantity.max = quantity.min;
        } else if (peek_is(',')) {
            ++m_pos;
            // In `{3,}` no digit follows the comma, so max stays unset.
            if (!at_end() && is_decimal_char(peek())) quantity.max = read_decimal();
            if (!peek_is('}')) {
                m_pos = brace;
                return std::nullopt;
            }
            // Tested only once the closing brace is seen: `{5,2}` is an error, while `{5,2`
            // without its brace has already been handed back as text.
            if (quantity.max && *quantity.max < quantity.min) return pattern_error("numbers out of order in {} quantifier");
        } else {
            m_pos = brace;
            return std::nullopt;
        }
        // The closing '}', which both accepted brace forms leave unread.
        ++m_pos;
        break;
    }
    default:
        return std::nullopt;
    }
    // A '?' directly after a quantifier belongs to it and makes it lazy; it is not a second
    // quantifier.
    if (peek_is('?')) {
        quantity.greedy = false;
        ++m_pos;
    }
    return quantity;
}

// Closes a modifier group. parse_group makes the same test inline for the other kinds.
PatternResult<void> RegexParser::expect_group_close() {
    if (!peek_is(')')) return pattern_error("unterminated group in regular expression");
    ++m_pos;
    return {};
}

// Entered with m_pos on '('. The opening is read before the body so that a capture has its number
// and name registered first, and the node is built only after the ')' is found. Modifier groups
// branch off early, since parse_modifier_group reads its own flags, body and closing parenthesis.
PatternResult<std::optional<RegexNode>> RegexParser::parse_group() {
    ++m_pos;  // (
    PatternResult<GroupOpening> opening = parse_group_opening();
    if (!opening) return std::unexpected(std::move(opening).error());
    if (opening->kind == GroupKind::Modifiers) {
        PatternResult<RegexNode> group = parse_modifier_group();
        if (!group) return std::unexpected(std::move(group).error());
        return std::move(*group);
    }
    PatternResult<RegexNode> body = parse_disjunction();
    if (!body) return std::unexpected(std::move(body).error());
    if (!peek_is(')')) return pattern_error("unterminated group in regular expression");
    ++m_pos;
    return close_group(std::move(*opening), std::move(*body));
}

// Reads what follows '(' up to the group's body and registers a capture.
PatternResult<RegexParser::GroupOpening> RegexParser::parse_group_opening() {
    GroupOpening opening;
    if (!peek_is('?')) {
        opening.kind = GroupKind::Capture;
        // Numbered at the opening parenthesis, before the body is parsed, so an outer group gets
        // the lower number: in `(a(b))` the outer group is 1 and the inner one 2.
        opening.index = ++m_group_count;
        return opening;
    }
    ++m_pos;  // ?
    if (at_end()) return pattern_error("unsupported group modifier in regular expression");
    const char32_t c = peek();
    // The flag or dash is left unread: parse_modifier_group starts its loop on it.
    if (c == 'i' || c == 'm' || c == 's' || c == '-') {
        opening.kind = GroupKind::Modifiers;
        return opening;
    }
    ++m_pos;
    switch (c) {
    case ':':
        opening.kind = GroupKind::NonCapturing;
        return opening;
    case '=':
    case '!':
        opening.kind = GroupKind::Lookahead;
        opening.positive = c == '=';
        return opening;
    case '<':
        break;
    default:
        return pattern_error("unsupported group modifier in regular expression");
    }
    // `(?<` opens both lookbehinds and named groups. Neither '=' nor '!' can start a name, so one
    // code point decides.
    if (peek_is('=') || peek_is('!')) {
        opening.kind = GroupKind::Lookbehind;
        opening.positive = peek() == '=';
        ++m_pos;
        return opening;
    }
    std::string name = JS_TRY(parse_group_name());
    // The check must run before this group's path is stored, or the group would be compared with
    // itself and always count as a duplicate.
    JS_TRY(check_duplicate_name(name));
    m_named_groups[name].push_back(m_path);
    opening.kind = GroupKind::Capture;
    opening.index = ++m_group_count;
    m_group_names.push_back({name, opening.index});
    // The name is moved only here, after the map and m_group_names have taken their copies.
    opening.name = std::move(name);
    return opening;
}

// Turns the opening and the parsed body into the group's node. Modifiers never get this far,
// because parse_group returns for them earlier, so what falls out of the switch is a lookbehind.
RegexNode RegexParser::close_group(GroupOpening opening, RegexNode body) {
    switch (opening.kind) {
    case GroupKind::Capture:
        return RegexNode{NodeGroup{opening.index, std::move(opening.name), box_node(std::move(body))}};
    case GroupKind::NonCapturing:
        return RegexNode{NodeNonCapturingGroup{box_node(std::move(body))}};
    case GroupKind::Lookahead:
        return RegexNode{NodeLookahead{box_node(std::move(body)), opening.positive}};
    case GroupKind::Lookbehind:
    case GroupKind::Modifiers:
        break;
    }
    // Measured in its own statement because box_node takes the body away in the next one.
    const std::uint64_t min_length = node_length(body).min;
    return RegexNode{NodeLookbehind{box_node(std::move(body)), opening.positive, min_length}};
}

// Two groups of one name may coexist only in different alternatives of one
// disjunction: at the first level where their paths differ, both name the
// same disjunction with different alternative indices.
PatternResult<void> RegexParser::check_duplicate_name(const std::string& name) const {
    const auto earlier_groups = m_named_groups.find(name);
    if (earlier_groups == m_named_groups.end()) return {};
    for (const AlternativePath& earlier : earlier_groups->second) {
        const std::size_t common = std::min(earlier.size(), m_path.size());
        bool apart = false;
        for (std::size_t level = 0; level < common; ++level) {
            if (earlier[level] == m_path[level]) continue;
            apart = earlier[level].first == m_path[level].first;
            break;
        }
        if (!apart) return pattern_error("duplicate capture group name '" + name + "'");
    }
    return {};
}

// Starts on the first flag or dash and reads up to the ':'. Flags before the dash go into add,
// those after it into remove: `(?i-s:x)` adds i and removes s. A second dash, a repeated flag or
// any other character is an error.
PatternResult<RegexNode> RegexParser::parse_modifier_group() {
    std::uint8_t add = 0;
    std::uint8_t remove = 0;
    bool dash = false;
    while (true) {
        if (at_end()) return pattern_error("invalid regular expression modifier");
        const char32_t c = peek();
        ++m_pos;
        if (c == ':') break;
        if (c == '-') {
            if (dash) return pattern_error("invalid regular expression modifier");
            dash = true;
            continue;
        }
        std::uint8_t bit = 0;
        if (c == 'i') {
            bit = k_modifier_i;
        } else if (c == 'm') {
            bit = k_modifier_m;
        } else if (c == 's') {
            bit = k_modifier_s;
        } else {
            return pattern_error("invalid regular expression modifier");
        }
        std::uint8_t& set = dash ? remove : add;
        if ((set & bit) != 0) return pattern_error("duplicate regular expression modifier '" + code_point_text(c) + "'");
        set |= bit;
    }
    // Also lets the code below treat removing and adding i as exclusive cases.
    if ((add & remove) != 0) return pattern_error("a regular expression modifier may not be both added and removed");
    // Catches `(?-:x)`, where the loop ends normally without having seen a flag.
    if (add == 0 && remove == 0) return pattern_error("a regular expression modifiers group needs a modifier");
    // Case folding is parser state while the body is read, so it has to be put back for the terms
    // after the group. The m and s flags change no state here and travel only as bits in the node.
    const bool saved_ignore_case = m_ignore_case;
    if ((remove & k_modifier_i) != 0) {
        m_ignore_case = false;
    } else if ((add & k_modifier_i) != 0) {
        m_ignore_case = true;
    }
    RegexNode body = JS_TRY(parse_disjunction());
    m_ignore_case = saved_ignore_case;
    JS_TRY(expect_group_close());
    return RegexNode{NodeModifierGroup{box_node(std::move(body)), add, remove}};
}

// Expects m_pos on a backslash with a code point after it, which parse_atom guarantees. `\b` and
// `\B` never reach it from there.
PatternResult<RegexNode> RegexParser::parse_atom_escape() {
    ++m_pos;  // the backslash; a code point follows
    const char32_t c = peek();
    ++m_pos;
    if (const auto escape = class_escape_of(c)) return single_escape_class(*escape);
    if (const auto control = control_letter_escape(c)) return RegexNode{NodeChar{*control}};
    switch (c) {
    case 'c':
        if (!at_end() && is_ascii_letter_char(peek())) {
            const char32_t letter = peek();
            ++m_pos;
            // The low five bits make upper and lower case agree: 'J' (0x4A) and 'j' (0x6A) both
            // give 0x0A.
            return RegexNode{NodeChar{letter & 0x1F}};
        }
        return pattern_error("invalid '\\c' control escape in regular expression");
    case 'x':
        return RegexNode{NodeChar{JS_TRY(parse_hex_escape())}};
    case 'u':
        return RegexNode{NodeChar{JS_TRY(parse_unicode_escape())}};
    case '0':
        if (at_end() || !is_decimal_char(peek())) return RegexNode{NodeChar{0}};
        if (unicode_mode()) return pattern_error("invalid '\\0' escape in a unicode regular expression");
        // Steps back onto the '0' so that parse_legacy_octal sees the whole number: `\012` gives 1
        // * 8 + 2 = 10. In `\08` it stops after the zero, and '8' is read as the next term.
        --m_pos;
        return RegexNode{NodeChar{parse_legacy_octal()}};
    case 'k': {
        if (!peek_is('<')) {
            if (unicode_mode()) return pattern_error("invalid '\\k' escape in a unicode regular expression");
            return RegexNode{NodeChar{'k'}};
        }
        const std::size_t after_k = m_pos;
        ++m_pos;
        auto name = parse_group_name();
        // Outside unicode mode a malformed name is not yet an error. The position goes back to
        // just after the 'k', so '<' and what follows are read as ordinary terms, and the flag
        // lets parse() reject the pattern if a named group turns up anywhere.
        if (!name) {
            if (unicode_mode()) return std::unexpected(std::move(name).error());
            m_pos = after_k;
            m_bad_named_backreference = true;
            return RegexNode{NodeChar{'k'}};
        }
        // Recorded for the check at the end of parse(). The list takes a copy, since the node on
        // the next line moves the name away.
        m_named_backreferences.push_back(*name);
        return RegexNode{NodeNamedBackreference{std::move(*name)}};
    }
    case 'p':
    case 'P': {
        // Without unicode mode the escape is just the letter, and a following `{...}` is read as
        // separate input.
        if (!unicode_mode()) return RegexNode{NodeChar{c}};
        const bool negated = c == 'P';
        if (m_mode == ParseMode::UnicodeSets) return make_class_set_node(JS_TRY(property_operand(negated)));
        const PropertyNameValue parsed = JS_TRY(parse_property_name_value());
        const UnicodePropertyRef property = JS_TRY(resolve_unicode_property(
            parsed.name, parsed.value ? std::optional<std::string_view>(*parsed.value) : std::nullopt));
        NodeClass cls;
        cls.properties.push_back({property, negated});
        return RegexNode{std::move(cls)};
    }
    default:
        break;
    }
    if (is_decimal_char(c)) {
        // '0' was dealt with above, so this is 1 to 9. Stepping back lets read_decimal take the
        // first digit along with the rest, and `\12` becomes reference 12.
        --m_pos;
        return RegexNode{NodeBackreference{read_decimal()}};
    }
    // Unicode modes accept an escaped literal only for syntax characters; in the other mode any
    // code point left over here stands for itself.
    if (unicode_mode() && !is_syntax_character(c)) {
        return pattern_error("invalid escape '\\" + code_point_text(c) + "' in a unicode regular expression");
    }
    return RegexNode{NodeChar{c}};
}

// Takes exactly two hex digits, with m_pos just after the 'x'. The length is tested first so that
// both lookups stay inside the pattern. `\x41` gives 4 * 16 + 1 = 65.
PatternResult<char32_t> RegexParser::parse_hex_escape() {
    if (m_pos + 2 > m_pattern.size() || hex_value(m_pattern[m_pos]) < 0 || hex_value(m_pattern[m_pos + 1]) < 0) {
        return pattern_error("invalid hexadecimal escape in regular expression");
    }
    const auto value = static_cast<char32_t>(hex_value(m_pattern[m_pos]) * 16 + hex_value(m_pattern[m_pos + 1]));
    m_pos += 2;
    return value;
}

// Reads either `{...}` with at least one digit or exactly four digits, with m_pos just after the
// 'u'. The value is returned raw, so it may be a surrogate. After a failure m_pos stays where
// reading stopped, and a caller that wants to go on has to restore it.
PatternResult<std::uint32_t> RegexParser::read_unicode_escape_value() {
    if (peek_is('{')) {
        ++m_pos;
        if (at_end() || hex_value(peek()) < 0) return pattern_error("invalid '\\u{}' escape in regular expression");
        std::uint32_t value = 0;
        while (true) {
            if (at_end()) return pattern_error("invalid '\\u{}' escape in regular expression");
            const char32_t c = peek();
            if (c == '}') {
                ++m_pos;
                return value;
            }
            const int digit = hex_value(c);
            if (digit < 0) return pattern_error("invalid '\\u{}' escape in regular expression");
            value = value * 16 + static_cast<std::uint32_t>(digit);
            // Tested after every digit, so the value cannot overflow 32 bits however long the
            // digit string is; leading zeros are free.
            if (value > k_max_code_point) return pattern_error("code point out of range in regular expression");
            ++m_pos;
        }
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at_end() || hex_value(peek()) < 0) return pattern_error("invalid hexadecimal escape in regular expression");
        value = value * 16 + static_cast<std::uint32_t>(hex_value(peek()));
        ++m_pos;
    }
    return value;
}

PatternResult<char32_t> RegexParser::parse_unicode_escape() {
    std::uint32_t value = JS_TRY(read_unicode_escape_value());
    if (value >= 0xD800 && value <= 0xDBFF && peek_is('\\') && peek_at_is(1, 'u')) {
        const std::size_t second = m_pos;
        m_pos += 2;
        const auto trail = read_unicode_escape_value();
        if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (*trail - 0xDC00);
        } else {
            // The second escape was no trail half or was malformed. Going back leaves it to be
            // read on its own, where a malformed one reports its error, and only the lead is used
            // up here.
            m_pos = second;
        }
    }
    // Engine strings hold no surrogates: a lone one stands for U+FFFD.
    if (is_surrogate(value)) value = 0xFFFD;
    return static_cast<char32_t>(value);
}

// Expects m_pos on an octal digit. A first digit up to 3 allows two more, a higher one only a
// single digit more, so the result never exceeds 255: `\377` is 255, while `\477` stops at 4 * 8 +
// 7 = 39 and leaves the last 7 unread.
char32_t RegexParser::parse_legacy_octal() {
    const char32_t first = peek();
    std::uint32_t value = first - '0';
    ++m_pos;
    int more = first <= '3' ? 2 : 1;
    while (more-- > 0 && !at_end() && is_octal(peek())) {
        value = value * 8 + (peek() - '0');
        ++m_pos;
    }
    return static_cast<char32_t>(value);
}

PatternResult<std::string> RegexParser::parse_group_name() {
    std::string name;
    bool first = true;
    while (true) {
        if (at_end()) return pattern_error("unterminated capture group name in regular expression");
        char32_t c = peek();
        ++m_pos;
        if (c == '>') {
            if (first) return pattern_error("empty capture group name in regular expression");
            return name;
        }
        if (c == '\\') {
            if (!peek_is('u')) return pattern_error("invalid escape in a capture group name (only '\\u' is allowed)");
            ++m_pos;
            c = JS_TRY(parse_unicode_escape());
        }
        // Applied after decoding, so an escape cannot bring in a character that would be refused
        // when written directly.
        if (!is_group_name_char(c, first)) {
            return pattern_error("invalid character '" + code_point_text(c) + "' in a capture group name");
        }
        append_utf8(name, c);
        first = false;
    }
}

// Reads `{name}` or `{name=value}` with m_pos just after the 'p' or 'P'. The value stays unset
// without an '=', which is how the caller tells the two forms apart. Digits are accepted in the
// value but not in the name. The casts to char lose nothing, as only ASCII passes the tests.
PatternResult<RegexParser::PropertyNameValue> RegexParser::parse_property_name_value() {
    if (!peek_is('{')) return pattern_error("expected '{' after '\\p' in a unicode regular expression");
    ++m_pos;
    const auto invalid = [] { return pattern_error("invalid '\\p{\u2026}' property escape"); };
    PropertyNameValue out;
    while (!at_end() && (is_ascii_letter_char(peek()) || peek() == '_')) out.name += static_cast<char>(m_pattern[m_pos++]);
    if (out.name.empty() || at_end()) return invalid();
    if (peek() == '}') {
        ++m_pos;
        return out;
    }
    if (peek() != '=') return invalid();
    ++m_pos;
    std::string value;
    while (!at_end() && (is_ascii_letter_char(peek()) || is_decimal_char(peek()) || peek() == '_')) {
        value += static_cast<char>(m_pattern[m_pos++]);
    }
    if (!peek_is('}')) return invalid();
    ++m_pos;
    out.value = std::move(value);
    return out;
}

// Runs only for patterns with no named groups, outside unicode mode, and replaces references in
// place throughout the tree. The min_length that close_group stored in a lookbehind is not
// measured again; a reference counted as 0 there, so the stored value remains a lower bound for
// the longer text.
void RegexParser::lower_named_backreferences(RegexNode& node) {
    const auto lower_child = [this](std::unique_ptr<RegexNode>& child) { lower_named_backreferences(*child); };
    if (auto* sequence = node.as<NodeSequence>()) {
        for (RegexNode& item : sequence->items) lower_named_backreferences(item);
    } else if (auto* alternation = node.as<NodeAlternation>()) {
        for (RegexNode& item : alternation->alternatives) lower_named_backreferences(item);
    } else if (auto* quantifier = node.as<NodeQuantifier>()) {
        // The quantifier was parsed as applying to the whole reference, but as text it follows
        // only the '>', so it has to move there. A reference inside a group, as in `(?:\k<a>)+`,
        // takes the other branch and keeps its quantifier around the group.
        if (const auto* reference = quantifier->child->as<NodeNamedBackreference>()) {
            // \k<a>+ means `k<a` followed by one or more `>`.
            RegexNodeList chars = named_backreference_text(reference->name);
            chars.back() = RegexNode{NodeQuantifier{box_node(std::move(chars.back())), quantifier->min,
                                                    quantifier->max, quantifier->greedy}};
            // The new list is complete before the assignment, which destroys the old quantifier
            // along with the reference and bounds read from it above.
            node = RegexNode{NodeSequence{std::move(chars)}};
        } else {
            lower_child(quantifier->child);
        }
    } else if (auto* group = node.as<NodeGroup>()) {
        lower_child(group->child);
    } else if (auto* plain = node.as<NodeNonCapturingGroup>()) {
        lower_child(plain->child);
    } else if (auto* modifier = node.as<NodeModifierGroup>()) {
        lower_child(modifier->child);
    } else if (auto* ahead = node.as<NodeLookahead>()) {
        lower_child(ahead->child);
    } else if (auto* behind = node.as<NodeLookbehind>()) {
        lower_child(behind->child);
    } else if (const auto* reference = node.as<NodeNamedBackreference>()) {
        // The name is read out of the old node while the replacement is built; reference dangles
        // once the assignment is done.
        node = RegexNode{NodeSequence{named_backreference_text(reference->name)}};
    }
}

namespace {

// Lengths saturate, so a result equal to the cap means that many or more.
std::uint64_t length_sum(std::uint64_t a, std::uint64_t b) { return std::min(a + b, k_node_length_cap); }

// A product past the cap is the cap; it is tested before it is made.
std::uint64_t length_product(std::uint64_t a, std::uint64_t b) {
    // A zero factor has to leave first, because the next line divides by b.
    if (a == 0 || b == 0) return 0;
    return a > k_node_length_cap / b ? k_node_length_cap : std::min(a * b, k_node_length_cap);
}

// A maximum that reached the cap is no longer exact, so it is reported as no bound at all.
std::optional<std::uint64_t> length_bound(std::uint64_t length) {
    if (length >= k_node_length_cap) return std::nullopt;
    return length;
}

// Lengths of a set that may match whole strings, in code points. Ranges contribute length 1 and
// each string its own size: ranges plus "abc" give 1 to 3, and the strings "ab" and "abcd" alone
// give 2 to 4. Without ranges the minimum starts at the cap so that the first string replaces it.
NodeLength class_set_length(const NodeClassSet& set) {
    if (set.strings.empty() && !set.matches_empty) return {1, 1};
    std::uint64_t min = set.matches_empty ? 0 : (set.ranges.empty() ? k_node_length_cap : 1);
    std::uint64_t max = set.ranges.empty() ? 0 : 1;
    for (const std::u32string& s : set.strings) {
        min = std::min<std::uint64_t>(min, s.size());
        max = std::max<std::uint64_t>(max, s.size());
    }
    return {std::min(min, max), max};
}

}  // namespace

// Works out the shortest and longest match from the node's children, in code points; an unset max
// means unbounded. For `a(?:bc)?` the quantifier gives 0 to 2 and the sequence 1 to 3. close_group
// uses the minimum for lookbehinds.
NodeLength node_length(const RegexNode& node) {
    if (const auto* sequence = node.as<NodeSequence>()) {
        NodeLength total{0, 0};
        for (const RegexNode& item : sequence->items) {
            const NodeLength part = node_length(item);
            total.min = length_sum(total.min, part.min);
            // Once one part is unbounded the total stays unbounded, since an unset total.max is
            // never set again.
            total.max = total.max && part.max ? length_bound(length_sum(*total.max, *part.max)) : std::nullopt;
        }
        return total;
    }
    if (const auto* alternation = node.as<NodeAlternation>()) {
        // Starting values that any alternative replaces. list_node makes an alternation only from
        // two or more entries, so they do not survive as the answer: `ab|c` gives 1 to 2.
        NodeLength any{k_node_length_cap, 0};
        for (const RegexNode& alternative : alternation->alternatives) {
            const NodeLength part = node_length(alternative);
            any.min = std::min(any.min, part.min);
            any.max = any.max && part.max ? std::optional(std::max(*any.max, *part.max)) : std::nullopt;
        }
        return any;
    }
    if (node.as<NodeChar>() != nullptr || node.as<NodeAnyChar>() != nullptr || node.as<NodeClass>() != nullptr)
        return {1, 1};
    if (const auto* set = node.as<NodeClassSet>()) return class_set_length(*set);
    if (const auto* quantifier = node.as<NodeQuantifier>()) {
        // Must come before the child is measured: in `(?:a*){0}` the child has no maximum, and the
        // result would be unbounded although nothing is ever matched.
        if (quantifier->max && *quantifier->max == 0) return {0, 0};
        const NodeLength once = node_length(*quantifier->child);
        // Fewest repeats of the shortest match, and below it most repeats of the longest: a child
        // of 1 to 3 under `{2,4}` gives 2 to 12. The maximum stays unset if either the child or
        // the quantifier has none.
        NodeLength repeated{length_product(once.min, quantifier->min), std::nullopt};
        if (quantifier->max && once.max) repeated.max = length_bound(length_product(*once.max, *quantifier->max));
        return repeated;
    }
    if (const auto* group = node.as<NodeGroup>()) return node_length(*group->child);
    if (const auto* plain = node.as<NodeNonCapturingGroup>()) return node_length(*plain->child);
    if (const auto* modifier = node.as<NodeModifierGroup>()) return node_length(*modifier->child);
    // A backreference matches what its group matched, or nothing.
    if (node.as<NodeBackreference>() != nullptr || node.as<NodeNamedBackreference>() != nullptr)
        return {0, std::nullopt};
    // Assertions and the empty alternative.
    return {0, 0};
}

}  // namespace js
