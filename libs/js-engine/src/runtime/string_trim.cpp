// Trimming of ECMAScript white space from UTF-8 text.

#include "runtime/string_trim.hpp"

#include <cstddef>


namespace js {

bool is_js_whitespace(char32_t cp) {
    switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

// Every white space character is at most three bytes long; the
// decoder below answers false (not white space) for anything it does not
// recognise, so invalid text is left in place rather than misread.

// Whether a white space character starts at `pos`; `size` its bytes.
bool whitespace_at(std::string_view s, std::size_t pos, std::size_t& size) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
    unsigned char lead = byte(pos);
    char32_t cp = 0;
    if (lead < 0x80) {
        size = 1;
        cp = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < s.size() && continuation(pos + 1)) {
        size = 2;
        cp = (char32_t(lead & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    } else if (lead >= 0xE0 && lead <= 0xEF && pos + 2 < s.size() && continuation(pos + 1) &&
               continuation(pos + 2)) {
        size = 3;
        cp = (char32_t(lead & 0x0F) << 12) | (char32_t(byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F);
        if (cp < 0x800) return false;  // overlong form
    } else {
        return false;
    }
    return is_js_whitespace(cp);
}

std::size_t skip_leading(std::string_view s) {
    std::size_t start = 0;
    std::size_t size = 0;
    while (start < s.size() && whitespace_at(s, start, size)) start += size;
    return start;
}

// The end of `s` once trailing white space is dropped, never below `start`.
std::size_t skip_trailing(std::string_view s, std::size_t start) {
    std::size_t end = s.size();
    std::size_t size = 0;
    while (end > start) {
        // Step back to the start of the last character (at most three bytes
        // matter for white space).
        std::size_t lead = end - 1;
        while (lead > start && end - lead < 3 && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
        if (!whitespace_at(s, lead, size) || lead + size != end) break;
        end = lead;
    }
    return end;
}

}  // namespace

std::string_view trim_js_whitespace(std::string_view s, TrimEnds ends) {
    const std::size_t start = ends == TrimEnds::End ? 0 : skip_leading(s);
    const std::size_t end = ends == TrimEnds::Start ? s.size() : skip_trailing(s, start);
    return s.substr(start, end - start);
}

}  // namespace js
