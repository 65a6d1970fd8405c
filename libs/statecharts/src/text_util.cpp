/*
 * Breaks text into words, checks location text and strips quotes for its callers. The word and
 * location checks decode UTF-8 one code point at a time through json::decode_utf8, which moves the
 * index on; the quote stripping works on bytes. Functions that return views point into the
 * caller's text, so that text must outlive them.
 */
#include "text_util.hpp"

#include <algorithm>
#include <cstddef>

#include "alnum_table.hpp"
#include "json/text.hpp"

namespace statecharts::detail {
namespace {

bool is_alnum(char32_t c) {
    // Finds the first range that starts after c, so the range just before it is the only one that
    // can hold c. This relies on the table being sorted by first, with no overlaps.
    auto it = std::upper_bound(std::begin(k_alnum_ranges), std::end(k_alnum_ranges), c,
                               [](char32_t value, const CodePointRange& range) { return value < range.first; });
    if (it == std::begin(k_alnum_ranges)) return false;
    return c <= std::prev(it)->last;
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0, word_start = 0;
    bool in_word = false;
    while (i < text.size()) {
        std::size_t at = i;
        auto cp = json::decode_utf8(text, i);
        // An invalid byte is not white space; it stays inside its word.
        if (!cp) i = at + 1;
        bool space = cp && json::is_unicode_space(*cp);
        if (space && in_word) {
            words.push_back(text.substr(word_start, at - word_start));
            in_word = false;
        } else if (!space && !in_word) {
            word_start = at;
            in_word = true;
        }
    }
    if (in_word) words.push_back(text.substr(word_start));
    return words;
}

std::string join_words(std::string_view text) {
    std::string out;
    for (auto word : split_words(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

bool is_location_text(std::string_view text) {
    // Empty text passes, since the loop has nothing to reject.
    std::size_t i = 0;
    while (i < text.size()) {
        auto cp = json::decode_utf8(text, i);
        if (!cp) return false;
        if (*cp == '_' || *cp == '.' || *cp == '$') continue;
        if (!is_alnum(*cp)) return false;
    }
    return true;
}

std::string_view strip_quotes(std::string_view text) {
    auto is_quote = [](char c) { return c == '\'' || c == '"'; };
    while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace statecharts::detail
