/*
 * Pins the behaviour of the regular expression compiler from several sides: the exact error texts,
 * the limits that make it give up, the data a compiled pattern keeps and the shape of its tree.
 * Most error cases are table rows that pass through one helper, which reduces a compile to a
 * single string, so adding a case means adding a row. Tree cases turn the root node into compact
 * text and compare that. Two further tests reach the compiler through the script parser, where its
 * errors gain source positions. The last group calls the Unicode property and class escape lookups
 * directly, without a pattern.
 */
#include "regexp/regexp.hpp"

#include <gtest/gtest.h>
#include <atomic>

#include <string>
#include <vector>

#include "js/js_string.hpp"
#include "parser_test_support.hpp"
#include "regexp/pattern_parser.hpp"
#include "regexp/unicode_property.hpp"

namespace js {
namespace {

// "ok" or the compile error's text.
std::string compile_result(std::string_view pattern, std::string_view flags) {
    // The result converts to true when the compile succeeded, and the error is read only on the
    // failing branch. Folding both outcomes into one string lets a row expect either with the same
    // comparison.
    const auto compiled = regexp_compile(pattern, flags);
    return compiled ? "ok" : compiled.error();
}

// Depth 2 gives "((a))". The 'a' sits at index depth, which the nesting test relies on when it
// inserts a class at that position to place it inside the innermost group.
std::string nested_groups(int depth) {
    std::string pattern;
    for (int i = 0; i < depth; ++i) pattern += '(';
    pattern += 'a';
    for (int i = 0; i < depth; ++i) pattern += ')';
    return pattern;
}

// The pointers are not owned. The rows use string literals and one constant, which live for the
// whole run, so copying a row into the parameter generator is cheap and leaves nothing dangling.
struct CompileRow {
    const char* pattern;
    const char* flags;
    const char* expected;  // "ok" or the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CompileRow. Without it a failing row would be shown as raw bytes instead of /pattern/flags.
void PrintTo(const CompileRow& row, std::ostream* os) { *os << "/" << row.pattern << "/" << row.flags; }

// Carries no state of its own. The flag, pattern, class and property tables all instantiate this
// one fixture, so a single test body serves them.
class RegExpCompileMessages : public ::testing::TestWithParam<CompileRow> {};

// The left side is a std::string, so the comparison with the row's pointer is by content. The
// whole message must match, which means that rewording an error in the compiler requires changing
// its rows here too.
TEST_P(RegExpCompileMessages, ExactText) {
    const CompileRow& row = GetParam();
    EXPECT_EQ(compile_result(row.pattern, row.flags), row.expected);
}

// The rows also fix which error wins when there are two. "uvx" reports the unknown 'x' and "uux"
// the repeated 'u', so single flags are judged from left to right, and the clash of 'u' with 'v'
// is raised only once every flag has been read. The last character of the accented row takes two
// bytes in UTF-8, and the message must quote it whole.
const CompileRow k_flag_rows[] = {
    {"a", "dgimsy", "ok"},
    {"a", "gg", "Duplicate regular expression flag 'g'"},
    {"a", "uv", "Invalid regular expression flags: 'u' and 'v' are mutually exclusive"},
    {"a", "vu", "Invalid regular expression flags: 'u' and 'v' are mutually exclusive"},
    {"a", "uvx", "Invalid regular expression flag 'x'"},
    {"a", "uux", "Duplicate regular expression flag 'u'"},
    {"a", "G", "Invalid regular expression flag 'G'"},
    {"a", "g\u00e9", "Invalid regular expression flag '\u00e9'"},
    // Flags are checked before the pattern is looked at.
    {"a**", "gg", "Duplicate regular expression flag 'g'"},
};
// The first argument becomes the prefix of the test names and must be unique among the
// instantiations of this fixture. Rows are numbered by position, so inserting one in the middle
// renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Flags, RegExpCompileMessages, ::testing::ValuesIn(k_flag_rows));

// Several rows come in pairs that differ only in mode or in one other group. "\k<a>" alone is
// plain text without flags, but a named group anywhere, even later in the pattern, turns it into a
// reference whose name must exist. A group name may repeat only where the two groups can't both
// take part in a match: "(?<a>x)|(?<a>y)" passes, while "(?:(?<a>x)|(?<a>y))(?<a>z)" fails because
// the third group follows either branch.
const CompileRow k_pattern_rows[] = {
    {"", "", "ok"},
    {"a|", "", "ok"},
    {"a)", "", "Unexpected ')' in regular expression"},
    {"(a", "", "unterminated group in regular expression"},
    {"a**", "", "nothing to repeat before '*'"},
    {"^*", "", "nothing to repeat before '*'"},
    {"(?=a)*", "", "nothing to repeat before '*'"},
    {"(?=a)*", "u", "nothing to repeat before '*'"},
    {"(?<=a)*", "", "ok"},
    {"\\b+", "", "nothing to repeat before '+'"},
    {"a{2}??", "", "nothing to repeat before '?'"},
    {"a{2,1}", "", "numbers out of order in {} quantifier"},
    {"a{,3}", "", "ok"},
    {"a{,3}", "u", "lone '{' is invalid in a unicode regular expression"},
    {"{1}", "", "ok"},
    {"]", "u", "lone ']' is invalid in a unicode regular expression"},
    {"}", "v", "lone '}' is invalid in a unicode regular expression"},
    {"a\\", "", "trailing '\\' in regular expression"},
    {"\\c1", "", "invalid '\\c' control escape in regular expression"},
    {"\\01", "u", "invalid '\\0' escape in a unicode regular expression"},
    {"\\k", "u", "invalid '\\k' escape in a unicode regular expression"},
    {"\\k<a>", "", "ok"},
    {"\\k<a>(?<b>.)", "", "there is no capture group named 'a' in this regular expression"},
    {"\\k<a>", "u", "there is no capture group named 'a' in this regular expression"},
    {"\\k<1>(?<a>.)", "", "invalid named backreference in regular expression"},
    {"\\k<1>", "", "ok"},
    {"\\k<1>", "u", "invalid character '1' in a capture group name"},
    {"\\-", "u", "invalid escape '\\-' in a unicode regular expression"},
    {"\\/", "u", "ok"},
    {"\\a", "v", "invalid escape '\\a' in a unicode regular expression"},
    {"\\a", "", "ok"},
    {"\\x4", "", "invalid hexadecimal escape in regular expression"},
    {"\\u12", "", "invalid hexadecimal escape in regular expression"},
    {"\\u{110000}", "", "code point out of range in regular expression"},
    {"\\u{110000}", "u", "code point out of range in regular expression"},
    {"\\u{}", "", "invalid '\\u{}' escape in regular expression"},
    {"\\u{12", "", "invalid '\\u{}' escape in regular expression"},
    {"\\u{10FFFF}", "", "ok"},
    {"\\5", "", "ok"},
    {"(?<a>x)(?<a>y)", "", "duplicate capture group name 'a'"},
    {"(?<a>x)|(?<a>y)", "", "ok"},
    {"(?:(?<a>x)|(?<a>y))(?<a>z)", "", "duplicate capture group name 'a'"},
    {"(?<a>x)|((?<a>y)|(?<a>z))", "", "ok"},
    {"(?<a>x)|((?<a>y)(?<a>z))", "", "duplicate capture group name 'a'"},
    {"(?i-i:a)", "", "a regular expression modifier may not be both added and removed"},
    {"(?ii:a)", "", "duplicate regular expression modifier 'i'"},
    {"(?-:a)", "", "a regular expression modifiers group needs a modifier"},
    {"(?i)", "", "invalid regular expression modifier"},
    {"(?i-m-s:a)", "", "invalid regular expression modifier"},
    {"(?i", "", "invalid regular expression modifier"},
    {"(?ims-:a)", "u", "ok"},
    {"(?x:a)", "", "unsupported group modifier in regular expression"},
    {"(?", "", "unsupported group modifier in regular expression"},
    {"(?<$x_1>a)", "", "ok"},
    {"(?<\\u0061>a)", "", "ok"},
    {"(?<a\u200Db>a)", "", "ok"},
    {"(?<1a>a)", "", "invalid character '1' in a capture group name"},
    {"(?<>a)", "", "empty capture group name in regular expression"},
    {"(?<a\\x41>a)", "", "invalid escape in a capture group name (only '\\u' is allowed)"},
    {"(?<a", "", "unterminated capture group name in regular expression"},
    {"(?<a\\u{110000}>a)", "", "code point out of range in regular expression"},
};
INSTANTIATE_TEST_SUITE_P(Pattern, RegExpCompileMessages, ::testing::ValuesIn(k_pattern_rows));

// Shared by the rows for "[ab&&c]" and "[a-c&&b]", where a set operator follows more than a single
// operand. "[[a-z]--[aeiou]]" shows the accepted form, with each operand in its own brackets.
constexpr const char* k_mixed_operators =
    "class set operators cannot be mixed with other elements \u2014 nest the operand in [\u2026] instead";

// Whether a negated class may hold strings is decided from its operands, not from the computed
// set. "[^[\q{ab}]--\q{ab}]" is refused although the subtraction leaves nothing, because its left
// operand has a string, and "[^\q{ab}&&a]" passes because one side of the intersection has none. A
// one-character \q{a} counts as a character, while the empty \q{} counts as a string.
const CompileRow k_class_rows[] = {
    {"[a", "", "unterminated character class"},
    {"[z-a]", "", "range out of order in character class"},
    {"[a-\\d]", "", "ok"},
    {"[a-\\d]", "u", "invalid character-class range"},
    {"[\\d-a]", "u", "ok"},
    {"[a-\\p{L}]", "u", "invalid character-class range"},
    {"[\\c1]", "", "invalid '\\c' control escape in character class"},
    {"[a\\", "", "trailing '\\' in character class"},
    {"[\\1]", "u", "octal escapes are invalid in a unicode character class"},
    {"[\\01]", "u", "octal escapes are invalid in a unicode character class"},
    {"[\\8]", "u", "invalid class escape '\\8' in a unicode regular expression"},
    {"[\\k]", "u", "invalid class escape '\\k' in a unicode regular expression"},
    {"[\\-]", "u", "ok"},
    {"[\\p{L}]", "", "ok"},
    {"[ab&&c]", "v", k_mixed_operators},
    {"[a-c&&b]", "v", k_mixed_operators},
    {"[a&&&b]", "v", "'&&&' is invalid in a character class \u2014 escape the '&'"},
    {"[a&&b-c]", "v", "expected '&&' or ']' in the character-class operator chain"},
    {"[a--b&&c]", "v", "expected '--' or ']' in the character-class operator chain"},
    {"[a&&b", "v", "unterminated character class"},
    {"[(]", "v", "'(' must be escaped in a 'v'-mode character class"},
    {"[a-]", "v", "'-' must be escaped in a 'v'-mode character class"},
    {"[a!!]", "v", "'!!' must be escaped in a 'v'-mode character class"},
    {"[\\q{a!!}]", "v", "'!!' must be escaped in a 'v'-mode character class"},
    {"[\\q{a[}]", "v", "'[' must be escaped in a 'v'-mode character class"},
    {"[\\q{a]}]", "v", "']' must be escaped in a 'v'-mode character class"},
    {"[\\q{ab", "v", "unterminated '\\q{\u2026}' string disjunction"},
    {"[\\qa]", "v", "expected '{' after '\\q' in a 'v'-mode character class"},
    {"[\\k]", "v", "invalid class escape '\\k' in a 'v'-mode regular expression"},
    {"[\\01]", "v", "invalid class escape '\\0' in a 'v'-mode regular expression"},
    {"[\\c1]", "v", "invalid '\\c' control escape in character class"},
    {"[a-\\d]", "v", "invalid character-class range"},
    {"[z-a]", "v", "range out of order in character class"},
    {"[^\\q{ab}]", "v", "a negated character class cannot contain strings (\u00A722.2.1)"},
    {"[^\\q{}]", "v", "a negated character class cannot contain strings (\u00A722.2.1)"},
    {"[^\\q{a}]", "v", "ok"},
    {"[^[\\q{ab}]]", "v", "a negated character class cannot contain strings (\u00A722.2.1)"},
    {"[^[\\q{ab}]--\\q{ab}]", "v", "a negated character class cannot contain strings (\u00A722.2.1)"},
    {"[^\\q{ab}&&a]", "v", "ok"},
    {"[\\w--\\d]", "v", "ok"},
    {"[[a-z]--[aeiou]]", "v", "ok"},
};
INSTANTIATE_TEST_SUITE_P(Class, RegExpCompileMessages, ::testing::ValuesIn(k_class_rows));

// Names and values are case-sensitive, so "Lu" resolves and "lu" does not. A bare name may be a
// general category or a binary property, but a script needs its sc= or scx= prefix, which is why
// "Greek" alone is unknown. Properties of strings exist only under 'v', and there they can be
// neither complemented with \P nor placed in a negated class.
const CompileRow k_property_rows[] = {
    {"\\p{Lu}", "u", "ok"},
    {"\\p{gc=Lu}", "u", "ok"},
    {"\\p{General_Category=Uppercase_Letter}", "u", "ok"},
    {"\\p{lu}", "u", "unknown Unicode property name 'lu'"},
    {"\\p{gc=lu}", "u", "unknown General_Category value 'lu'"},
    {"\\p{gc=}", "u", "unknown General_Category value ''"},
    {"\\p{Script=Greek}", "u", "ok"},
    {"\\p{sc=Grek}", "u", "ok"},
    {"\\p{Greek}", "u", "unknown Unicode property name 'Greek'"},
    {"\\p{sc=Foo}", "u", "unknown Script value 'Foo'"},
    {"\\p{scx=Foo}", "u", "unknown Script value 'Foo'"},
    {"\\p{Foo=Bar}", "u", "unknown Unicode property name 'Foo'"},
    {"\\p{White_Space}\\p{WSpace}\\p{space}", "u", "ok"},
    {"\\p", "u", "expected '{' after '\\p' in a unicode regular expression"},
    {"\\pL", "u", "expected '{' after '\\p' in a unicode regular expression"},
    {"\\P", "v", "expected '{' after '\\p' in a unicode regular expression"},
    {"\\p{}", "u", "invalid '\\p{\u2026}' property escape"},
    {"\\p{L", "u", "invalid '\\p{\u2026}' property escape"},
    {"\\p{L1}", "u", "invalid '\\p{\u2026}' property escape"},
    {"\\p{RGI_Emoji}", "v", "ok"},
    {"\\P{RGI_Emoji}", "v", "'\\P{RGI_Emoji}' is invalid: a property of strings cannot be complemented"},
    {"[\\P{Basic_Emoji}]", "v", "'\\P{Basic_Emoji}' is invalid: a property of strings cannot be complemented"},
    {"\\p{RGI_Emoji}", "u", "unknown Unicode property name 'RGI_Emoji'"},
    {"[^\\p{RGI_Emoji}]", "v", "a negated character class cannot contain strings (\u00A722.2.1)"},
    {"\\p{Lu}", "", "ok"},  // plain mode: the text p{Lu}
};
INSTANTIATE_TEST_SUITE_P(Property, RegExpCompileMessages, ::testing::ValuesIn(k_property_rows));

// Checks both sides of the boundary: 299 nested groups compile and 300 do not. A change to the
// limit has to move every depth used in this test.
TEST(RegExpCompile, NestingLimitIs300Levels) {
    EXPECT_EQ(compile_result(nested_groups(299), ""), "ok");
    EXPECT_EQ(compile_result(nested_groups(300), ""), "regular expression pattern is too deeply nested");
    // unicodeSets classes count as levels too.
    EXPECT_EQ(compile_result(nested_groups(298).insert(298, "[a]"), "v"), "ok");
    // 298 groups plus the two levels of "[[a]]" make 300 and fail, while the single "[a]" above
    // makes 299 and passes. Groups and classes therefore draw on one shared count.
    EXPECT_EQ(compile_result(nested_groups(298).insert(298, "[[a]]"), "v"),
              "regular expression pattern is too deeply nested");
    // The std::string(count, char) constructor needs parentheses here, since braces would select
    // the initializer list and build a two-character string. Depth 2 gives "[[a]]".
    const auto nested_classes = [](int depth) { return std::string(depth, '[') + "a" + std::string(depth, ']'); };
    EXPECT_EQ(compile_result(nested_classes(299), "v"), "ok");
    EXPECT_EQ(compile_result(nested_classes(300), "v"), "regular expression pattern is too deeply nested");
    // Plain-mode brackets do not nest.
    EXPECT_EQ(compile_result("[[[a]", ""), "ok");
}

// The class contents one compile may build are bounded: a property of
// strings named over and over is refused once past the bound, and the
// amount built is reported, whether the compile succeeds or not.
TEST(RegExpCompile, ClassContentsAreBounded) {
    // One hundred mentions stay within the bound and two hundred exceed it, so the accepted and
    // the refused cases below are built from this same piece.
    std::string many;
    for (int i = 0; i < 100; ++i) many += "\\p{RGI_Emoji}";
    std::uint64_t one = 0;
    // The cost of a single mention, measured through the optional third argument, is the yardstick
    // for the later checks. It is an ASSERT because those checks mean nothing without it.
    ASSERT_TRUE(regexp_compile("\\p{RGI_Emoji}", "v", &one));
    EXPECT_GT(one, 2000u * 8);
    std::uint64_t size = 0;
    EXPECT_TRUE(regexp_compile("[" + many + "]", "v", &size));
    // Strictly more than a hundred times the single cost: the enclosing class is charged for its
    // own contents on top of those of the properties it joins.
    EXPECT_GT(size, 100 * one);
    EXPECT_LE(size, k_class_size_limit);
    EXPECT_EQ(compile_result("[" + many + many + "]", "v"), "regular expression pattern is too large");
    // The same two hundred mentions without brackets are refused as well, so the bound covers the
    // sum over the whole pattern and not just one class.
    EXPECT_EQ(compile_result(many + many, "v"), "regular expression pattern is too large");
    // The property is built before the unclosed group makes the compile fail. The size then equals
    // the single cost although the variable held a far larger value, so a compile overwrites the
    // count instead of adding to it.
    EXPECT_FALSE(regexp_compile("\\p{RGI_Emoji}(", "v", &size));
    EXPECT_EQ(size, one);
    // The unicode mode keeps a reference to each property: nothing is built.
    EXPECT_EQ(compile_result("[" + many + "]", "u"), "unknown Unicode property name 'RGI_Emoji'");
    std::string letters;
    for (int i = 0; i < 2000; ++i) letters += "\\p{L}";
    // Two thousand references compile and report zero. As the variable still held the previous
    // count, this also shows that the count is written when nothing was built.
    EXPECT_TRUE(regexp_compile("[" + letters + "]", "u", &size));
    EXPECT_EQ(size, 0u);
}

// A compile whose stop flag is set gives up within a bounded number of
// terms, in nested groups too; with the flag clear, or for a pattern of
// fewer terms than one look takes, it compiles.
TEST(RegExpCompile, GivesUpOnceItsStopFlagIsSet) {
    // The compiler takes a pointer to the flag, so both atomics must outlive the calls. They are
    // const because nothing changes them during a compile, and each row sees one fixed state.
    const std::atomic<bool> set{true};
    const std::atomic<bool> clear{false};
    const std::string stopped(k_regexp_compile_stopped_message);
    // Four times the checking interval guarantees that the flag is looked at before the pattern
    // ends. The last row uses one term fewer than the interval and compiles even with the flag
    // set, because the first look is never reached.
    const std::string long_terms(4 * k_terms_per_stop_check, 'a');
    const std::string long_groups = "(?:" + std::string(4 * k_terms_per_stop_check, 'b') + ")";
    // Holds std::string, unlike CompileRow, because these patterns and the stop message are built
    // at run time.
    struct Row {
        std::string pattern;
        const std::atomic<bool>* stop;
        std::string expected;
    };
    const Row rows[] = {
        {long_terms, &set, stopped},
        {"x|" + long_groups + "|y", &set, stopped},
        {long_terms, &clear, "ok"},
        {long_terms, nullptr, "ok"},
        {std::string(k_terms_per_stop_check - 1, 'a'), &set, "ok"},
    };
    for (const Row& row : rows) {
        // Traces the length instead of the pattern, which is a long run of one letter.
        SCOPED_TRACE(row.pattern.size());
        const auto compiled = regexp_compile(row.pattern, "", nullptr, row.stop);
        EXPECT_EQ(compiled ? std::string("ok") : compiled.error(), row.expected);
    }
}

// Capturing groups are numbered from 1 in the order they open, and "(?:b)" takes no number, so the
// group named n is 2 and the count is 2.
TEST(RegExpCompile, KeepsSourceFlagsAndGroups) {
    const auto compiled = regexp_compile("(a)(?:b)(?<n>c)", "ysmigd");
    ASSERT_TRUE(compiled);
    // The first star unwraps the result and the second follows the pointer it holds. The reference
    // stays valid only while compiled is alive.
    const CompiledRegExp& regexp = **compiled;
    EXPECT_EQ(regexp.source, "(a)(?:b)(?<n>c)");
    EXPECT_EQ(regexp_flags_to_string(regexp.flags), "dgimsy");
    EXPECT_EQ(regexp.group_count, 2u);
    EXPECT_EQ(regexp.group_names, (std::vector<GroupName>{{"n", 2}}));

    const auto duplicates = regexp_compile("(?<a>x)|(?<a>y)", "");
    ASSERT_TRUE(duplicates);
    // A name repeated across alternatives keeps one entry per group, each with its own number, so
    // a lookup by name has to expect several matches.
    EXPECT_EQ((*duplicates)->group_names, (std::vector<GroupName>{{"a", 1}, {"a", 2}}));

    const auto empty = regexp_compile("", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ((*empty)->source, "");
    EXPECT_EQ(regexp_flags_to_string((*empty)->flags), "");
}

// Whatever the order given, the text comes back alphabetical, so "ysmigd" becomes "dgimsy". No row
// holds all the letters, since 'u' and 'v' exclude each other.
TEST(RegExpCompile, FlagsTextIsCanonical) {
    const struct {
        const char* flags;
        const char* canonical;
    } rows[] = {{"", ""}, {"ysmigd", "dgimsy"}, {"vg", "gv"}, {"yu", "uy"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        const auto flags = parse_regexp_flags(row.flags);
        ASSERT_TRUE(flags);
        EXPECT_EQ(regexp_flags_to_string(*flags), row.canonical);
    }
}

// The tree shape of a few patterns, as a compact dump.
std::string dump(const RegexNode& node);

// Puts a space before every item, so callers append the result straight after their opening word.
// It calls dump and dump calls it back for nested lists, hence the declaration above.
std::string dump_list(const RegexNodeList& nodes) {
    std::string out;
    for (const RegexNode& node : nodes) out += " " + dump(node);
    return out;
}

// Wraps each end in a character node to reuse its printing rules. A range of one code point still
// prints both ends, as in "b-b".
std::string dump_range(const CodePointRange& r) {
    return dump(RegexNode{NodeChar{r.lo}}) + "-" + dump(RegexNode{NodeChar{r.hi}});
}

// Tries the node kinds one after another and recurses into children. A sequence of 'a' and a lazy
// "x{2}?" would print as "(seq a (q 2 2 lazy x))". Expected trees compare this text exactly, so
// any change to spacing or wording here affects the rows of the shape test.
std::string dump(const RegexNode& node) {
    if (const auto* n = node.as<NodeSequence>()) return "(seq" + dump_list(n->items) + ")";
    if (const auto* n = node.as<NodeAlternation>()) return "(alt" + dump_list(n->alternatives) + ")";
    if (const auto* n = node.as<NodeChar>()) {
        // Only visible ASCII prints as itself; a space, control characters and everything from
        // 0x7F up take the U+ form. It pads to at least four digits, so 0x0A gives U+000A and
        // 0x1F600 gives U+1F600. Even eight hex digits fit the buffer with the terminator.
        if (n->cp >= 0x21 && n->cp < 0x7F) return std::string(1, static_cast<char>(n->cp));
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(n->cp));
        return buffer;
    }
    // A missing maximum means unbounded and prints as "inf", so "+" shows as "q 1 inf".
    if (const auto* n = node.as<NodeQuantifier>()) {
        return "(q " + std::to_string(n->min) + " " + (n->max ? std::to_string(*n->max) : "inf") +
               (n->greedy ? "" : " lazy") + " " + dump(*n->child) + ")";
    }
    if (const auto* n = node.as<NodeGroup>()) {
        return "(group " + std::to_string(n->index) + (n->name ? " " + *n->name : "") + " " + dump(*n->child) + ")";
    }
    if (const auto* n = node.as<NodeBackreference>()) return "\\" + std::to_string(n->group);
    if (const auto* n = node.as<NodeNamedBackreference>()) return "\\k" + n->name;
    // Members are printed by kind and not in source order: single code points, then ranges, then
    // escapes. That is why "[a-\d]" shows 'a' and '-' before "\d". Properties are reduced to one
    // "prop" marker however many there are.
    if (const auto* n = node.as<NodeClass>()) {
        std::string out = n->negated ? "[^" : "[";
        for (const char32_t c : n->code_points) out += " " + dump(RegexNode{NodeChar{c}});
        for (const auto& r : n->ranges) out += " " + dump_range(r);
        // The enumerator's value indexes the letters, so this string must follow the declaration
        // order of ClassEscape. Reordering the enum would print wrong letters without a compile
        // error.
        for (const ClassEscape e : n->escapes) out += " \\" + std::string(1, "dDwWsS"[static_cast<int>(e)]);
        out += n->properties.empty() ? "" : " prop";
        return out + "]";
    }
    // The 'v' mode form is already computed: operators, folding and nesting are gone, leaving
    // strings, ranges and a separate mark for the empty string. Strings are written as raw UTF-8
    // in stored order, so the dump also reveals their order.
    if (const auto* n = node.as<NodeClassSet>()) {
        std::string out = "[set";
        for (const auto& s : n->strings) {
            std::string text;
            for (const char32_t c : s) append_utf8(text, c);
            out += " " + text;
        }
        for (const auto& r : n->ranges.ranges()) out += " " + dump_range(r);
        return out + (n->matches_empty ? " empty]" : "]");
    }
    if (node.as<NodeEmpty>() != nullptr) return "empty";
    if (node.as<NodeAnyChar>() != nullptr) return "any";
    // The added and removed flags print as numeric masks. "(?i-s:a)" gives "(mod 1 4 a)", so i is
    // 1 and s is 4.
    if (const auto* n = node.as<NodeModifierGroup>()) {
        return "(mod " + std::to_string(n->add) + " " + std::to_string(n->remove) + " " + dump(*n->child) + ")";
    }
    if (const auto* n = node.as<NodeLookbehind>()) {
        return std::string("(behind") + (n->positive ? " " : "! ") + dump(*n->child) + ")";
    }
    if (const auto* n = node.as<NodeLookahead>()) {
        return std::string("(ahead") + (n->positive ? " " : "! ") + dump(*n->child) + ")";
    }
    // Reached by a node kind without a branch above. The variant index at least identifies it in a
    // failure message.
    return "node" + std::to_string(node.node.index());
}

TEST(RegExpCompile, TreeShapes) {
    // Each row shows a decision that "ok" alone would hide. The bounds of "a{99999999999}" stop at
    // 4294967295 instead of wrapping. In "\k<a>+" without a named group the text is literal, so
    // the plus binds only to '>'. In "[\q{abc|ab|b}]" the one-character string joins the ranges as
    // "b-b", and under "vi" the class "[A-C]" is stored folded as a-c.
    const struct {
        const char* pattern;
        const char* flags;
        const char* tree;
    } rows[] = {
        {"", "", "empty"},
        {"a|", "", "(alt a empty)"},
        {"|", "", "(alt empty empty)"},
        {"a{99999999999}", "", "(q 4294967295 4294967295 a)"},
        {"x{2}?", "", "(q 2 2 lazy x)"},
        {"a{,3}", "", "(seq a { , 3 })"},
        {"{1}", "", "(seq { 1 })"},
        {"a{2}{3}", "", "(seq (q 2 2 a) { 3 })"},
        {"\\uD83D\\uDE00", "", "U+1F600"},
        {"\\uD83D\\uDE00", "u", "U+1F600"},
        {"\\uD83D", "", "U+FFFD"},
        {"\\u{D800}", "u", "U+FFFD"},
        {"\\uD83Dx", "", "(seq U+FFFD x)"},
        {"\\uD83D\\u0041", "", "(seq U+FFFD A)"},
        {"\\012", "", "U+000A"},
        {"\\08", "", "(seq U+0000 8)"},
        {"\\377", "", "\\377"},
        {"\\5", "", "\\5"},
        {"\\99999999999", "", "\\4294967295"},
        {"\\cJ", "", "U+000A"},
        {"\\k<a>+", "", "(seq k < a (q 1 inf >))"},
        {"(\\k<ab>)", "", "(group 1 (seq k < a b >))"},
        {"\\k<a", "", "(seq k < a)"},
        {"(?<a>.)\\k<a>", "", "(seq (group 1 a any) \\ka)"},
        {"[a-\\d]", "", "[ a - \\d]"},
        {"[\\d-a]", "", "[ - a \\d]"},
        {"[\\d-a]", "u", "[ - a \\d]"},
        {"[\\377]", "", "[ U+00FF]"},
        {"[\\8]", "", "[ 8]"},
        {"[\\p{L}]", "", "[ p { L }]"},
        {"[\\b]", "", "[ U+0008]"},
        {"[^]", "", "[^]"},
        {"\\p{L}", "u", "[ prop]"},
        {"[a&&b]", "v", "[set]"},
        {"[\\w--\\d]", "v", "[set A-Z _-_ a-z]"},
        {"[\\w]", "vi", "[set 0-9 _-_ a-z]"},
        {"[A-C]", "vi", "[set a-c]"},
        {"[\\q{abc|ab|b}]", "v", "[set abc ab b-b]"},
        {"[\\q{AB|}x]", "vi", "[set ab x-x empty]"},
        {"[\\q{b|ab|abc}&&\\q{abc|b}]", "v", "[set abc b-b]"},
        {"[\\q{ab|cd|}--\\q{cd|}]", "v", "[set ab]"},
        {"\\p{Emoji_Keycap_Sequence}", "v",
         "[set #\uFE0F\u20E3 *\uFE0F\u20E3 0\uFE0F\u20E3 1\uFE0F\u20E3 2\uFE0F\u20E3 3\uFE0F\u20E3 4\uFE0F\u20E3 "
         "5\uFE0F\u20E3 6\uFE0F\u20E3 7\uFE0F\u20E3 8\uFE0F\u20E3 9\uFE0F\u20E3]"},
        {"(?i-s:a)", "", "(mod 1 4 a)"},
        {"(?<!a)*", "", "(q 0 inf (behind! a))"},
        {"(?<=a)", "", "(behind a)"},
        {"(?<n>a)", "", "(group 1 n a)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("/") + row.pattern + "/" + row.flags);
        const auto compiled = regexp_compile(row.pattern, row.flags);
        // The streamed error text is evaluated only when the assertion fails, so it is not read
        // from a successful result. A failure ends the test, and the rows after it are not tried.
        ASSERT_TRUE(compiled) << compiled.error();
        EXPECT_EQ(dump((*compiled)->root), row.tree);
    }
}

TEST(RegExpCompile, RgiEmojiHoldsEveryListedSequence) {
    const auto compiled = regexp_compile("\\p{RGI_Emoji}", "v");
    ASSERT_TRUE(compiled);
    const auto* set = (*compiled)->root.as<NodeClassSet>();
    ASSERT_NE(set, nullptr);
    std::size_t singles = 0;
    // Both ends are inclusive, hence the extra one. Emoji of a single code point live in the
    // ranges and longer sequences in the strings, so only the two counts together give the full
    // number of entries.
    for (const auto& r : set->ranges.ranges()) singles += r.hi - r.lo + 1;
    EXPECT_EQ(singles + set->strings.size(), 3'953u);
    EXPECT_FALSE(set->matches_empty);
    // Starting at 1 lets each string be compared with the one before it. Equal lengths are
    // allowed; only a longer string after a shorter one fails, since class strings have to be
    // tried longest first.
    for (std::size_t i = 1; i < set->strings.size(); ++i) {
        ASSERT_GE(set->strings[i - 1].size(), set->strings[i].size()) << "longest first";
    }
}

// A literal's pattern is compiled while the program is parsed: a bad one is
// an early error at the literal, and nothing before it runs.
TEST(RegExpLiteral, CompileErrorIsAnEarlyErrorAtTheLiteral) {
    // Positions are half-open offsets covering the whole literal, slashes and flags included. Here
    // 15 characters and a space come first, so the five characters of the literal span 16..21.
    EXPECT_EQ(test::parse_result("console.log(1); /a**/"), "nothing to repeat before '*' (at 16..21)");
    EXPECT_EQ(test::parse_result("x = /[z-a]/u;"), "range out of order in character class (at 4..12)");
    EXPECT_EQ(test::parse_result("/a/gg"), "Duplicate regular expression flag 'g' (at 0..5)");
    EXPECT_EQ(test::parse_result("/(?<a>x)|(?<a>y)/"), "ok");
}

TEST(RegExpLiteral, KeepsTheCompiledPatternForEveryEvaluation) {
    const JsExpected<Program> program = parse_program("/a(?<n>b)/gi");
    ASSERT_TRUE(program);
    // Goes from the first statement to its expression and then to the literal node. The pointer
    // refers into the program's tree, so program must stay alive for the checks below.
    const auto* literal = program->body[0].as<StmtExpression>()->expr->as<ExprRegExp>();
    ASSERT_NE(literal, nullptr);
    ASSERT_NE(literal->compiled, nullptr);
    EXPECT_EQ(literal->compiled->source, "a(?<n>b)");
    EXPECT_EQ(regexp_flags_to_string(literal->compiled->flags), "gi");
    EXPECT_EQ(literal->compiled->group_count, 1u);
    // A copy of the tree shares the one compiled pattern.
    const Program copy = *program;
    EXPECT_EQ(copy.body[0].as<StmtExpression>()->expr->as<ExprRegExp>()->compiled, literal->compiled);
}

}  // namespace
}  // namespace js

namespace js {
namespace {

// Uses EXPECT because GoogleTest's fatal assertions need a function returning void. A failed
// lookup is reported by name and then yields a default reference, so the calling test can go on.
UnicodePropertyRef resolved(const char* name, std::optional<std::string_view> value = std::nullopt) {
    const auto property = resolve_unicode_property(name, value);
    EXPECT_TRUE(property) << name;
    return property.value_or(UnicodePropertyRef{});
}

TEST(UnicodeProperty, AliasesResolveAlike) {
    using Kind = UnicodePropertyRef::Kind;
    EXPECT_EQ(resolved("Lu"), (UnicodePropertyRef{Kind::GeneralCategory, 1}));
    EXPECT_EQ(resolved("gc", "Lu"), resolved("Lu"));
    EXPECT_EQ(resolved("General_Category", "Uppercase_Letter"), resolved("Lu"));
    // A category group is a mask: 0x1F has five bits set, and the bit of Lu, 1, is among them.
    EXPECT_EQ(resolved("L"), (UnicodePropertyRef{Kind::GeneralCategory, 0x1F}));
    EXPECT_EQ(resolved("White_Space"), (UnicodePropertyRef{Kind::Binary, 50}));
    EXPECT_EQ(resolved("WSpace"), resolved("White_Space"));
    EXPECT_EQ(resolved("space"), resolved("White_Space"));
    EXPECT_EQ(resolved("Script", "Greek"), resolved("sc", "Grek"));
    // The kind differs between sc and scx even for the same script, so the two references must not
    // be treated as interchangeable.
    EXPECT_EQ(resolved("scx", "Grek").kind, Kind::ScriptExtensions);
    EXPECT_EQ(resolved("Script_Extensions", "Greek"), resolved("scx", "Grek"));
}

TEST(UnicodeProperty, ScriptSetsOfUnicodeSetsMode) {
    // Returns false after a failed lookup instead of reading an empty result. The EXPECT inside
    // matters because an EXPECT_FALSE caller would otherwise pass on a misspelt script name.
    const auto holds = [](const char* value, bool extensions, std::uint32_t cp) {
        const auto set = property_class_set(extensions ? "scx" : "sc", value, false, false);
        EXPECT_TRUE(set) << value;
        return set && set->ranges.contains(cp);
    };
    EXPECT_TRUE(holds("Unknown", false, 0x378));
    EXPECT_FALSE(holds("Unknown", false, 0x41));
    EXPECT_TRUE(holds("Unknown", false, 0x10FFFF));
    EXPECT_TRUE(holds("Hira", true, 0x30FC));
    EXPECT_TRUE(holds("Hira", true, 0x3042));
    // The code point 0x30FC belongs to Hira only through its script extensions, so the answer
    // changes with the flag, while 0x3042 above is plainly Hira.
    EXPECT_FALSE(holds("Hira", false, 0x30FC));
    EXPECT_TRUE(holds("Kana", true, 0x30FC));
    // Common keeps the code points whose extensions list only Common, and
    // loses those that list other scripts.
    EXPECT_TRUE(holds("Zyyy", true, 0x40));
    EXPECT_FALSE(holds("Zyyy", true, 0x30FC));

    // Folding comes before the complement of \P.
    const auto not_upper = property_class_set("Lu", std::nullopt, true, true);
    ASSERT_TRUE(not_upper);
    // Folding the upper-case letters first gives a set with 'a' and without 'A', and its
    // complement holds 'A' but not 'a'. In the opposite order 'a' would be in the complement of Lu
    // and would survive the folding, so both checks would fail.
    EXPECT_TRUE(not_upper->ranges.contains('A'));
    EXPECT_FALSE(not_upper->ranges.contains('a'));
}

TEST(UnicodeProperty, ClassEscapeSets) {
    // The second argument asks for case folding, so A-Z disappears into a-z. Text matched against
    // a folded set has to be folded as well, or an upper-case letter would not be found.
    EXPECT_EQ(class_escape_set(ClassEscape::Word, true),
              RangeSet::normalize({{'0', '9'}, {'_', '_'}, {'a', 'z'}}));
    // The complement is taken of the folded word set, which lacks 'A', so the negated set contains
    // it. This matches the order used for \P above.
    const RangeSet not_word = class_escape_set(ClassEscape::NotWord, true);
    EXPECT_TRUE(not_word.contains('A'));
    EXPECT_FALSE(not_word.contains('a'));
    const RangeSet space = class_escape_set(ClassEscape::Space, false);
    EXPECT_TRUE(space.contains(0x85));
    EXPECT_FALSE(space.contains(0xFEFF));
    EXPECT_TRUE(class_escape_set(ClassEscape::NotSpace, false).contains(0xFEFF));
    EXPECT_EQ(class_escape_set(ClassEscape::NotDigit, false), RangeSet::complement(RangeSet::from_range('0', '9')));
}

}  // namespace
}  // namespace js
