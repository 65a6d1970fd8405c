#pragma once
// Engine strings: immutable, reference-counted UTF-8 text.
//
// A JavaScript string of this engine is a sequence of Unicode scalar values
// (never a lone surrogate) and is indexed by code point, never by UTF-16
// unit. The text is stored once as valid UTF-8; copies share it, which is
// observably the same as copying because nothing can change it.
//
// `length()` is O(1) (counted when the text is made). `at(i)` is O(1) on
// ASCII text and, for other text, O(1) after the first indexed access builds
// a sparse table of code-point offsets (one entry per 16 code points).
//
// Reference counts are not atomic: a string and all its copies belong to the
// one thread of one interpreter run. Never keep a JsString in a static.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace js {

namespace detail {

// A block of bytes that strings made by appending to one another share: each
// such string holds a prefix of it. The string that holds all `used` bytes
// may be extended in place, since no other string sees the bytes beyond its
// own end; that keeps building a string by repeated concatenation linear.
struct StringBuffer {
    std::uint32_t refs = 1;
    std::size_t capacity = 0;
    std::size_t used = 0;

    char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

// Header of a string's heap block. It is paid once per string and most
// strings are short, so it is four words of 32 bits: sizes fit since no
// string passes 2^31 bytes, ASCII text is the text whose length in code
// points equals its size in bytes, and a hash of 0 means "not computed".
// After the header come, in this order: the shared buffer's address (only
// when the bytes are the first `byte_size()` bytes of one), the address of
// the code-point offset table (only for text that is not ASCII; null until
// the first random access), and the bytes themselves with a terminating NUL
// (only when not in a buffer).
struct StringRep {
    static constexpr std::uint32_t k_buffered = std::uint32_t{1} << 31;

    std::uint32_t refs = 1;
    std::uint32_t size_bits = 0;  // the byte size, with k_buffered
    std::uint32_t length = 0;     // code points
    std::uint32_t hash = 0;

    std::size_t byte_size() const noexcept { return size_bits & ~k_buffered; }
    bool ascii() const noexcept { return length == byte_size(); }
    bool buffered() const noexcept { return (size_bits & k_buffered) != 0; }

    StringBuffer* buffer() const noexcept { return buffered() ? *words() : nullptr; }
    // The offset table's slot; text that is not ASCII only.
    std::size_t*& index() const noexcept {
        return *reinterpret_cast<std::size_t**>(words() + (buffered() ? 1 : 0));
    }
    const char* bytes() const noexcept {
        if (buffered()) return (*words())->bytes();
        return reinterpret_cast<const char*>(words() + (ascii() ? 0 : 1));
    }
    char* bytes() noexcept { return const_cast<char*>(std::as_const(*this).bytes()); }

private:
    StringBuffer** words() const noexcept {
        return reinterpret_cast<StringBuffer**>(const_cast<StringRep*>(this) + 1);
    }
};
static_assert(sizeof(StringRep) == 16);

void destroy_string_rep(StringRep* rep) noexcept;

}  // namespace detail

class JsString {
public:
    // Longest text a string may hold, in bytes. Operations that build longer
    // strings from script input (concatenation, repeat, join, padding) check
    // it and raise RangeError "Invalid string length" instead of exhausting
    // memory.
    static constexpr std::size_t k_max_byte_size = std::size_t{1} << 30;

    JsString() noexcept = default;  // the empty string
    // Copies `utf8`. Bytes that are not valid UTF-8 (encoded surrogates and
    // overlong forms included) become U+FFFD, one per maximal invalid
    // subsequence, so every string holds scalar values only.
    explicit JsString(std::string_view utf8);
    explicit JsString(const char* utf8) : JsString(std::string_view(utf8)) {}
    explicit JsString(const std::string& utf8) : JsString(std::string_view(utf8)) {}

    // Surrogates and values above U+10FFFF become U+FFFD.
    static JsString from_code_points(std::span<const char32_t> code_points);
    static JsString from_code_point(char32_t code_point);

    // `a` followed by `b`; none when the result would pass k_max_byte_size.
    static std::optional<JsString> concat(const JsString& a, const JsString& b);

    JsString(const JsString& other) noexcept : m_rep(other.m_rep) {
        if (m_rep) ++m_rep->refs;
    }
    JsString(JsString&& other) noexcept : m_rep(other.m_rep) { other.m_rep = nullptr; }
    JsString& operator=(const JsString& other) noexcept {
        JsString copy(other);
        swap(copy);
        return *this;
    }
    JsString& operator=(JsString&& other) noexcept {
        JsString taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~JsString() {
        if (m_rep && --m_rep->refs == 0) detail::destroy_string_rep(m_rep);
    }
    void swap(JsString& other) noexcept { std::swap(m_rep, other.m_rep); }

    std::string_view view() const noexcept {
        return m_rep ? std::string_view(m_rep->bytes(), m_rep->byte_size()) : std::string_view();
    }
    std::string str() const { return std::string(view()); }
    std::size_t byte_size() const noexcept { return m_rep ? m_rep->byte_size() : 0; }
    bool empty() const noexcept { return m_rep == nullptr || m_rep->byte_size() == 0; }
    bool is_ascii() const noexcept { return m_rep == nullptr || m_rep->ascii(); }

    // Number of code points.
    std::size_t length() const noexcept { return m_rep ? m_rep->length : 0; }

    // The code point at `index`; `index` < length() (the caller checks).
    char32_t at(std::size_t index) const;

    // Byte offset of the code point at `index`; `index` == length() gives
    // byte_size(). `index` <= length() (the caller checks).
    std::size_t byte_offset(std::size_t index) const;

    // Code points [start, end), both clamped to length() and start to end.
    JsString substring(std::size_t start, std::size_t end) const;

    std::vector<char32_t> code_points() const;

    // Hash of the text, cached after the first call; equal strings hash
    // equally.
    std::size_t hash() const noexcept;

    friend bool operator==(const JsString& a, const JsString& b) noexcept {
        return a.m_rep == b.m_rep || a.view() == b.view();
    }
    friend bool operator==(const JsString& a, std::string_view b) noexcept { return a.view() == b; }
    // Byte order of UTF-8 is code-point order, so this orders strings by
    // their code points.
    friend std::strong_ordering operator<=>(const JsString& a, const JsString& b) noexcept {
        return a.view() <=> b.view();
    }

private:
    explicit JsString(detail::StringRep* rep) noexcept : m_rep(rep) {}
    // Makes a string from text already known to be valid UTF-8 with the given
    // shape, skipping the scan.
    static JsString from_valid(std::string_view utf8, bool ascii, std::size_t length);
    const std::size_t* ensure_index() const;

    detail::StringRep* m_rep = nullptr;
};

// Decodes UTF-8 into code points; invalid bytes become U+FFFD as in the
// JsString constructor.
std::vector<char32_t> str_to_chars(std::string_view utf8);

// Decodes the code point at `utf8[at]` (`at` < size) as str_to_chars does,
// into `out`; answers the bytes it takes (at least one).
std::size_t decode_utf8_at(std::string_view utf8, std::size_t at, char32_t& out) noexcept;

// The longest prefix of `utf8` of at most `max_bytes` bytes that ends on a
// character boundary.
std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes) noexcept;

// Appends the UTF-8 form of `code_point`; surrogates and values above
// U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace js

template <>
struct std::hash<js::JsString> {
    std::size_t operator()(const js::JsString& s) const noexcept { return s.hash(); }
};
