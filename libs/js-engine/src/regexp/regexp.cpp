// Flags texts and compiling a pattern.

#include "regexp/regexp.hpp"

#include "js/js_string.hpp"
#include "regexp/pattern_parser.hpp"
#include "base/mapped_blocks.hpp"

namespace js {

std::expected<RegExpFlags, std::string> parse_regexp_flags(std::string_view text) {
    RegExpFlags flags;
    for (const char32_t c : str_to_chars(text)) {
        bool* flag = nullptr;
        switch (c) {
        case 'd': flag = &flags.has_indices; break;
        case 'g': flag = &flags.global; break;
        case 'i': flag = &flags.ignore_case; break;
        case 'm': flag = &flags.multiline; break;
        case 's': flag = &flags.dot_all; break;
        case 'u': flag = &flags.unicode; break;
        case 'v': flag = &flags.unicode_sets; break;
        case 'y': flag = &flags.sticky; break;
        default:
            return std::unexpected("Invalid regular expression flag '" + code_point_text(c) + "'");
        }
        if (*flag) return std::unexpected("Duplicate regular expression flag '" + code_point_text(c) + "'");
        *flag = true;
    }
    if (flags.unicode && flags.unicode_sets) {
        return std::unexpected(std::string("Invalid regular expression flags: 'u' and 'v' are mutually exclusive"));
    }
    return flags;
}

std::string regexp_flags_to_string(const RegExpFlags& flags) {
    std::string text;
    if (flags.has_indices) text += 'd';
    if (flags.global) text += 'g';
    if (flags.ignore_case) text += 'i';
    if (flags.multiline) text += 'm';
    if (flags.dot_all) text += 's';
    if (flags.unicode) text += 'u';
    if (flags.unicode_sets) text += 'v';
    if (flags.sticky) text += 'y';
    return text;
}

namespace {

// The escape of a line terminator in a pattern's text, and the bytes it
// stands for; empty for any other character. U+2028 and U+2029 are the
// UTF-8 bytes E2 80 A8 and E2 80 A9.
struct TerminatorEscape {
    std::string_view text;
    std::size_t length = 0;
};

TerminatorEscape terminator_escape(std::string_view pattern, std::size_t at) {
    if (pattern[at] == '\n') return {"\\n", 1};
    if (pattern[at] == '\r') return {"\\r", 1};
    if (pattern.substr(at, 3) == "\xE2\x80\xA8") return {"\\u2028", 3};
    if (pattern.substr(at, 3) == "\xE2\x80\xA9") return {"\\u2029", 3};
    return {};
}

}  // namespace

std::string regexp_source_text(std::string_view pattern) {
    if (pattern.empty()) return "(?:)";
    std::string out;
    out.reserve(pattern.size() + 2);
    bool in_class = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (const TerminatorEscape escape = terminator_escape(pattern, i); escape.length != 0) {
            out += escape.text;
            i += escape.length;
        } else if (c == '\\' && i + 1 < pattern.size()) {
            // An escaped line terminator is written as the terminator's
            // escape; any other escape is kept with its next byte (no byte
            // of a longer code point is a character of the syntax).
            if (const TerminatorEscape escaped = terminator_escape(pattern, i + 1); escaped.length != 0) {
                out += escaped.text;
                i += 1 + escaped.length;
            } else {
                out.append(pattern, i, 2);
                i += 2;
            }
        } else {
            if (c == '/' && !in_class) out += '\\';
            if (c == '[') in_class = true;
            if (c == ']') in_class = false;
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

// Steps per byte of pattern text: a byte is read and decoded, and turns
// into (part of) a node of about 140 bytes that is built, kept with the
// pattern and freed with it; that memory is mostly new to the run, and
// writing new memory is what a compile costs most (measured at about
// 0.9 us a byte, some 130 interpreted steps).
constexpr std::uint64_t k_pattern_steps_per_byte = 128;

}  // namespace

std::uint64_t regexp_compile_steps(std::string_view pattern, std::uint64_t class_size) {
    // A pattern is at most a string's length, so the products stay far
    // below 2^64.
    const auto length = static_cast<std::uint64_t>(pattern.size());
    // A long run of terms is one list of nodes that grows by doubling: the
    // blocks it passes through are new and, past the allocator's threshold,
    // mapped afresh.
    const std::uint64_t text = length * k_pattern_steps_per_byte + mapped_block_steps(2 * length * sizeof(RegexNode));
    return class_size > ~std::uint64_t{0} - text ? ~std::uint64_t{0} : text + class_size;
}

std::expected<std::shared_ptr<const CompiledRegExp>, std::string> regexp_compile(std::string_view pattern,
                                                                                 std::string_view flags_text,
                                                                                 std::uint64_t* class_size,
                                                                                 const std::atomic<bool>* stop) {
    if (class_size != nullptr) *class_size = 0;
    const RegExpFlags flags = JS_TRY(parse_regexp_flags(flags_text));
    ParsedPattern parsed = JS_TRY(parse_pattern(pattern, parse_mode_of(flags), flags.ignore_case, class_size, stop));
    auto compiled = std::make_shared<CompiledRegExp>();
    compiled->source = std::string(pattern);
    compiled->source_text = regexp_source_text(pattern);
    compiled->group_names = std::move(parsed.group_names);
    for (const GroupName& group : compiled->group_names) {
        compiled->groups_by_name[group.name].push_back(group.index);
    }
    compiled->root = std::move(parsed.root);
    compiled->flags = flags;
    compiled->group_count = parsed.group_count;
    compiled->search = plan_search(compiled->root, flags);
    return std::shared_ptr<const CompiledRegExp>(std::move(compiled));
}

}  // namespace js
