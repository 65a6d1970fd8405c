// Keyword lookup and token equality.

#include "lexer/token.hpp"

#include <algorithm>

namespace js {

namespace {

// Keywords grouped by first letter, so a lookup compares against at most a
// handful of texts. Every keyword starts with a lower-case ASCII letter.
constexpr std::size_t k_bucket_capacity = 8;

struct KeywordBuckets {
    std::array<std::array<std::uint8_t, k_bucket_capacity>, 26> ids{};
    std::array<std::uint8_t, 26> counts{};
    // Bit n set: some keyword of the bucket has n letters. Most names
    // (every one-letter name of minified code) miss here without a compare.
    std::array<std::uint32_t, 26> lengths{};
};

constexpr KeywordBuckets make_keyword_buckets() {
    KeywordBuckets buckets;
    for (std::size_t i = 0; i < k_keyword_count; ++i) {
        const char first = k_keyword_texts[i][0];
        if (first < 'a' || first > 'z') continue;  // caught by the count below
        const auto letter = static_cast<std::size_t>(first - 'a');
        if (buckets.counts[letter] == k_bucket_capacity) continue;  // likewise
        buckets.ids[letter][buckets.counts[letter]++] = static_cast<std::uint8_t>(i);
        buckets.lengths[letter] |= std::uint32_t{1} << k_keyword_texts[i].size();
    }
    return buckets;
}

constexpr KeywordBuckets k_keyword_buckets = make_keyword_buckets();

constexpr std::size_t bucketed_keywords() {
    std::size_t total = 0;
    for (std::uint8_t count : k_keyword_buckets.counts) total += count;
    return total;
}
static_assert(bucketed_keywords() == k_keyword_count,
              "every keyword starts with a lower-case letter and fits its bucket");

constexpr std::size_t longest_keyword() {
    std::size_t longest = 0;
    for (std::string_view text : k_keyword_texts) longest = std::max(longest, text.size());
    return longest;
}
constexpr std::size_t k_longest_keyword = longest_keyword();
static_assert(k_longest_keyword < 32, "keyword lengths fit the buckets' length masks");

}  // namespace

Keyword keyword_lookup(std::string_view text) noexcept {
    if (text.empty() || text.size() > k_longest_keyword) return Keyword::None;
    const char first = text[0];
    if (first < 'a' || first > 'z') return Keyword::None;
    const auto letter = static_cast<std::size_t>(first - 'a');
    if ((k_keyword_buckets.lengths[letter] >> text.size() & 1U) == 0) return Keyword::None;
    for (std::size_t i = 0; i < k_keyword_buckets.counts[letter]; ++i) {
        const std::uint8_t id = k_keyword_buckets.ids[letter][i];
        if (k_keyword_texts[id] == text) return static_cast<Keyword>(id);
    }
    return Keyword::None;
}

bool operator==(const TokenKind& a, const TokenKind& b) noexcept {
    if (a.m_tag != b.m_tag) return false;
    switch (a.m_tag) {
    case TokenTag::Identifier:
    case TokenTag::PrivateName:
    case TokenTag::BigInt:
    case TokenTag::String:
        return a.text() == b.text();
    case TokenTag::Keyword:
        return a.m_keyword == b.m_keyword;
    case TokenTag::Number:
        return a.m_number == b.m_number;
    case TokenTag::RegExp:
    case TokenTag::NoSubstitutionTemplate:
    case TokenTag::TemplateHead:
    case TokenTag::TemplateMiddle:
    case TokenTag::TemplateTail:
        return a.text() == b.text() && a.raw() == b.raw();
    default:
        return true;  // punctuators and Eof carry nothing
    }
}

}  // namespace js
