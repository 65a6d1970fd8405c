// Engine strings: construction with UTF-8 repair, code-point indexing through
// a sparse offset table, slicing, concatenation and hashing.

#include "js/js_string.hpp"

#include "base/every_run_code.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/text_work.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace js {

namespace {

constexpr char32_t k_replacement = 0xFFFD;
// One offset-table entry per this many code points: the table costs at most
// half a byte per code point and a lookup skips at most 15 code points.
constexpr std::size_t k_index_stride = 16;

// Bytes of the UTF-8 sequence that starts with `lead`, for valid text.
inline std::size_t sequence_size(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// Decodes the sequence at `p` of valid text.
inline char32_t decode_valid(const unsigned char* p) {
    unsigned char lead = p[0];
    if (lead < 0x80) return lead;
    if (lead < 0xE0) return (char32_t(lead & 0x1F) << 6) | (p[1] & 0x3F);
    if (lead < 0xF0) return (char32_t(lead & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return (char32_t(lead & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
           (p[3] & 0x3F);
}

// Decodes one code point of possibly invalid text starting at `p` (with
// `avail` > 0 bytes). Answers the bytes consumed; an invalid sequence gives
// U+FFFD and consumes its maximal valid prefix (at least one byte), so a
// byte that breaks a sequence starts the next one.
std::size_t decode_lossy(const unsigned char* p, std::size_t avail, char32_t& out) {
    unsigned char lead = p[0];
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        out = k_replacement;
        return 1;
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= avail) break;
        unsigned char c = p[i];
        unsigned char low_bound = i == 1 ? lo : 0x80;
        unsigned char high_bound = i == 1 ? hi : 0xBF;
        if (c < low_bound || c > high_bound) break;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (i <= need) {
        out = k_replacement;
        return i;
    }
    out = cp;
    return need + 1;
}

// The largest size a header records (its top bit is a flag); strings from
// script input stop at JsString::k_max_byte_size, well below it.
constexpr std::size_t k_max_rep_size = detail::StringRep::k_buffered - 1;
static_assert(JsString::k_max_byte_size <= k_max_rep_size);

// Text longer than a header records can only come from outside a run (a
// host's text with much to repair): refused as the machine would refuse it.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_size() {
    if (memory::Account* account = memory::current_account()) memory::refuse(*account);
    throw std::bad_alloc();
}

// Makes the header, in `block`, of text of `byte_size` (at most
// k_max_rep_size) bytes and `length` code points, and answers where the
// words after it end.
char* make_header(void* block, std::size_t byte_size, std::size_t length, detail::StringBuffer* buffer) {
    auto* rep = new (block) detail::StringRep{
        1, static_cast<std::uint32_t>(byte_size) | (buffer ? detail::StringRep::k_buffered : 0),
        static_cast<std::uint32_t>(length), 0};
    char* next = reinterpret_cast<char*>(rep + 1);
    if (buffer) {
        new (next) detail::StringBuffer*(buffer);
        next += sizeof(detail::StringBuffer*);
    }
    if (length != byte_size) {
        new (next) std::size_t*(nullptr);
        next += sizeof(std::size_t*);
    }
    return next;
}

// A string with its bytes after its header, and a terminating NUL; `bytes`
// is set to where the bytes go.
detail::StringRep* allocate_rep(std::size_t byte_size, std::size_t length, char*& bytes) {
    if (byte_size > k_max_rep_size) [[unlikely]]
        refuse_size();
    text_work::pay(byte_size);
    const std::size_t table = length == byte_size ? 0 : sizeof(std::size_t*);
    void* block = ::operator new(sizeof(detail::StringRep) + table + byte_size + 1);
    bytes = make_header(block, byte_size, length, nullptr);
    bytes[byte_size] = '\0';
    return static_cast<detail::StringRep*>(block);
}

// Concatenations shorter than this copy into a block of their own; longer
// ones go into a shared buffer with room to grow.
constexpr std::size_t k_min_buffered = 256;

// Bytes of a header for a string held in a shared buffer.
std::size_t buffered_header_size(bool ascii) {
    return sizeof(detail::StringRep) + sizeof(detail::StringBuffer*) + (ascii ? 0 : sizeof(std::size_t*));
}

// Makes, in `header` (raw memory of buffered_header_size()), a string of the
// first `byte_size` bytes of `buffer`, which it shares.
detail::StringRep* make_buffered_rep(void* header, detail::StringBuffer* buffer, std::size_t byte_size,
                                     std::size_t length) {
    make_header(header, byte_size, length, buffer);
    ++buffer->refs;
    return static_cast<detail::StringRep*>(header);
}

// A buffer for `needed` bytes with half as much again to grow into (at most
// the longest string), so that appending to its last string is amortised
// linear.
detail::StringBuffer* allocate_buffer(std::size_t needed) {
    const std::size_t room = std::max(needed / 2, k_min_buffered);
    const std::size_t capacity = std::min(needed + room, JsString::k_max_byte_size);
    auto* buffer = new (::operator new(sizeof(detail::StringBuffer) + capacity)) detail::StringBuffer();
    buffer->capacity = capacity;
    buffer->refs = 0;  // counted by the strings that share it
    return buffer;
}

}  // namespace

VARN_EVERY_RUN void detail::destroy_string_rep(StringRep* rep) noexcept {
    if (!rep->ascii()) delete[] rep->index();
    if (StringBuffer* buffer = rep->buffer(); buffer && --buffer->refs == 0) {
        buffer->~StringBuffer();
        ::operator delete(buffer);
    }
    rep->~StringRep();
    ::operator delete(rep);
}

std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes) noexcept {
    if (utf8.size() <= max_bytes) return utf8;
    std::size_t keep = max_bytes;
    while (keep > 0 && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80) --keep;
    return utf8.substr(0, keep);
}

void append_utf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = k_replacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::size_t decode_utf8_at(std::string_view utf8, std::size_t at, char32_t& out) noexcept {
    return decode_lossy(reinterpret_cast<const unsigned char*>(utf8.data()) + at, utf8.size() - at, out);
}

std::vector<char32_t> str_to_chars(std::string_view utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        pos += decode_lossy(p + pos, utf8.size() - pos, cp);
        out.push_back(cp);
    }
    return out;
}

JsString JsString::from_valid(std::string_view utf8, bool ascii, std::size_t length) {
    if (utf8.empty()) return JsString();
    // ASCII text is text with a byte per code point.
    assert(ascii == (length == utf8.size()));
    (void)ascii;
    char* bytes = nullptr;
    detail::StringRep* rep = allocate_rep(utf8.size(), length, bytes);
    std::memcpy(bytes, utf8.data(), utf8.size());
    return JsString(rep);
}

VARN_EVERY_RUN JsString::JsString(std::string_view utf8) {
    if (utf8.empty()) return;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t pos = 0;
    // Eight bytes at a time while they are ASCII: a long text is tested at
    // the speed of a copy.
    for (std::uint64_t word = 0; pos + 8 <= n; pos += 8) {
        std::memcpy(&word, p + pos, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (pos < n && p[pos] < 0x80) ++pos;
    if (pos == n) {
        *this = from_valid(utf8, true, n);
        return;
    }
    // Count code points of the valid prefix; repair only when needed.
    std::size_t length = pos;
    while (pos < n) {
        char32_t cp;
        std::size_t used = decode_lossy(p + pos, n - pos, cp);
        if (cp == k_replacement && !(used == 3 && p[pos] == 0xEF && p[pos + 1] == 0xBF && p[pos + 2] == 0xBD))
            break;  // an invalid sequence
        pos += used;
        ++length;
    }
    if (pos == n) {
        *this = from_valid(utf8, false, length);
        return;
    }
    std::string repaired(utf8.substr(0, pos));
    while (pos < n) {
        char32_t cp;
        pos += decode_lossy(p + pos, n - pos, cp);
        append_utf8(repaired, cp);
        ++length;
    }
    *this = from_valid(repaired, false, length);
}

JsString JsString::from_code_points(std::span<const char32_t> code_points) {
    std::string text;
    text.reserve(code_points.size());
    bool ascii = true;
    for (char32_t cp : code_points) {
        if (cp >= 0x80) ascii = false;
        append_utf8(text, cp);
    }
    return from_valid(text, ascii, code_points.size());
}

JsString JsString::from_code_point(char32_t code_point) {
    return from_code_points(std::span<const char32_t>(&code_point, 1));
}

std::optional<JsString> JsString::concat(const JsString& a, const JsString& b) {
    if (b.empty()) return a;
    if (a.empty()) return b;
    const std::size_t total = a.byte_size() + b.byte_size();
    if (total > k_max_byte_size) return std::nullopt;
    const std::size_t length = a.m_rep->length + b.m_rep->length;
    const bool ascii = length == total;
    detail::StringRep* rep = nullptr;
    detail::StringBuffer* shared = a.m_rep->buffer();
    if (shared && shared->used == a.byte_size() && shared->capacity >= total) {
        // `a` ends where its buffer's bytes end: append in place. `b` may be
        // `a` itself or another prefix of the buffer; it lies before the
        // bytes written here. The header is had first, so a refusal changes
        // nothing.
        text_work::pay(b.byte_size());
        void* header = ::operator new(buffered_header_size(ascii));
        std::memcpy(shared->bytes() + a.byte_size(), b.m_rep->bytes(), b.byte_size());
        shared->used = total;
        rep = make_buffered_rep(header, shared, total, length);
    } else if (total >= k_min_buffered) {
        text_work::pay(total);
        void* header = ::operator new(buffered_header_size(ascii));
        detail::StringBuffer* buffer = nullptr;
        try {
            buffer = allocate_buffer(total);
        } catch (...) {
            ::operator delete(header);
            throw;
        }
        std::memcpy(buffer->bytes(), a.m_rep->bytes(), a.byte_size());
        std::memcpy(buffer->bytes() + a.byte_size(), b.m_rep->bytes(), b.byte_size());
        buffer->used = total;
        rep = make_buffered_rep(header, buffer, total, length);
    } else {
        char* bytes = nullptr;
        rep = allocate_rep(total, length, bytes);
        std::memcpy(bytes, a.m_rep->bytes(), a.byte_size());
        std::memcpy(bytes + a.byte_size(), b.m_rep->bytes(), b.byte_size());
    }
    return JsString(rep);
}

const std::size_t* JsString::ensure_index() const {
    if (m_rep->index()) return m_rep->index();
    const std::size_t entries = (m_rep->length + k_index_stride - 1) / k_index_stride;
    auto* index = new std::size_t[entries];
    const auto* p = reinterpret_cast<const unsigned char*>(m_rep->bytes());
    std::size_t pos = 0;
    for (std::size_t cp = 0; cp < m_rep->length; ++cp) {
        if (cp % k_index_stride == 0) index[cp / k_index_stride] = pos;
        pos += sequence_size(p[pos]);
    }
    m_rep->index() = index;
    return index;
}

std::size_t JsString::byte_offset(std::size_t index) const {
    assert(index <= length());
    if (index == length()) return byte_size();
    if (m_rep->ascii()) return index;
    const std::size_t* table = ensure_index();
    const auto* p = reinterpret_cast<const unsigned char*>(m_rep->bytes());
    std::size_t pos = table[index / k_index_stride];
    for (std::size_t skip = index % k_index_stride; skip > 0; --skip) pos += sequence_size(p[pos]);
    return pos;
}

char32_t JsString::at(std::size_t index) const {
    assert(index < length());
    const auto* p = reinterpret_cast<const unsigned char*>(m_rep->bytes());
    if (m_rep->ascii()) return p[index];
    return decode_valid(p + byte_offset(index));
}

JsString JsString::substring(std::size_t start, std::size_t end) const {
    end = std::min(end, length());
    start = std::min(start, end);
    if (start == 0 && end == length()) return *this;
    if (start == end) return JsString();
    const std::size_t from = byte_offset(start);
    const std::size_t to = byte_offset(end);
    std::string_view slice = view().substr(from, to - from);
    return from_valid(slice, is_ascii() || slice.size() == end - start, end - start);
}

std::vector<char32_t> JsString::code_points() const {
    std::vector<char32_t> out;
    out.reserve(length());
    const auto* p = reinterpret_cast<const unsigned char*>(view().data());
    for (std::size_t pos = 0; pos < byte_size(); pos += sequence_size(p[pos])) out.push_back(decode_valid(p + pos));
    return out;
}

std::size_t JsString::hash() const noexcept {
    if (m_rep && m_rep->hash != 0) return m_rep->hash;
    // FNV-1a over the bytes, folded to the header's 32 bits; 0 is taken to
    // mean "not computed", so a text that hashes to it hashes to 1.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : view()) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    auto folded = static_cast<std::uint32_t>(h ^ (h >> 32));
    if (folded == 0) folded = 1;
    if (m_rep) m_rep->hash = folded;
    return folded;
}

}  // namespace js
