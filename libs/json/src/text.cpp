/*
 * Text helpers for JSON messages and values, mostly built on one strict UTF-8 decoder. decode_utf8
 * reads a code point at an index and moves the index only on success, which lets quoting escape a
 * bad byte, trimming stop at it and validation fail on it. Number formatting and ASCII lowering
 * stand apart and need no decoding.
 */
#include "json/text.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace json {
// The caller must ensure i < s.size(), as the first byte is read unchecked. On failure i is left
// where it was.
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
        return std::nullopt;
    }
    if (i + len > s.size()) return std::nullopt;
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: for C3 A9, 0x03 shifted left by six plus 0x29
        // gives 0xE9, é.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest code point per length, indexed by len, to refuse overlong forms: C0 AF would decode
    // to 0x2F, below 0x80.
    static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += len;
    return cp;
}

namespace {
bool is_space_impl(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

}  // namespace

bool is_unicode_space(char32_t c) { return is_space_impl(c); }

namespace {
// Characters shown escaped in debug quoting: controls and the format and
// separator characters that would make the text hard to read.
bool is_unprintable(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
    if (c == 0xAD || c == 0x2028 || c == 0x2029 || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
        return true;
    return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

}  // namespace

std::string debug_quote(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    char buf[16];
    while (i < text.size()) {
        std::size_t start = i;
        auto cp = decode_utf8(text, i);
        if (!cp) {
            // Only one byte is consumed, so decoding resumes at the very next one and a bad
            // sequence shows as several \x escapes.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[start]));
            out += buf;
            i = start + 1;
            continue;
        }
        switch (*cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\0': out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (is_unprintable(*cp)) {
                std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(*cp));
                out += buf;
            } else {
                out.append(text.substr(start, i - start));
            }
        }
    }
    out += '"';
    return out;
}

std::string float_text(double value) {
    // Fixed notation writes out every zero, so the largest and smallest doubles take over 300
    // characters.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string out(buf, ec == std::errc() ? end : buf);
    // The letters n and i mark "nan" and "inf", which get no ".0"; 1e20 has neither and ends in
    // ".0".
    if (out.find_first_of(".") == std::string::npos && out.find_first_of("ni") == std::string::npos) out += ".0";
    return out;
}

// The result is a view into `text` and lives no longer than its buffer.
std::string_view trim_unicode(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t i = begin;
        auto cp = decode_utf8(text, i);
        if (!cp || !is_unicode_space(*cp)) break;
        begin = i;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last sequence.
        std::size_t s = end - 1;
        while (s > begin && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
        std::size_t i = s;
        auto cp = decode_utf8(text, i);
        // The sequence must end exactly at `end`; otherwise a space followed by a stray
        // continuation byte would be trimmed together with that byte.
        if (!cp || i != end || !is_unicode_space(*cp)) break;
        end = s;
    }
    return text.substr(begin, end - begin);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // Bytes of multi-byte characters are all 0x80 or above, so they never match and É stays as it
    // is.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size())
        if (!decode_utf8(text, i)) return false;
    return true;
}

}  // namespace json
