#pragma once
// The name an identifier expression holds: 16 bytes, half a std::string.
// A script of many tiny statements pays for one identifier node per
// statement, so the node's size is the parse's heap per byte of source.
//
// Names of up to 15 bytes (nearly all) are held in place; a longer one is
// copied to the heap once, and so charged to the run's account like any
// other block. Nothing is shared or interned: a name lives and dies with its
// node, and no table outlives a run.
//
// Layout: 16 bytes. Held in place, bytes 0..14 are the text and byte 15 is
// 15 minus its length (so a 15-byte name ends in a zero byte). On the heap,
// bytes 0..7 are the pointer and 8..15 the length with the top byte
// k_heap_tag, which no in-place length byte can be.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace js {

class NodeName {
public:
    static constexpr std::size_t k_inline_capacity = 15;

    NodeName() noexcept { set_inline_length(0); }
    NodeName(std::string_view text) { assign(text); }
    NodeName(const std::string& text) : NodeName(std::string_view(text)) {}
    NodeName(const char* text) : NodeName(std::string_view(text)) {}

    NodeName(const NodeName& other) { assign(other.view()); }
    NodeName(NodeName&& other) noexcept {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.set_inline_length(0);
    }
    NodeName& operator=(const NodeName& other) {
        if (this != &other) *this = NodeName(other);
        return *this;
    }
    NodeName& operator=(NodeName&& other) noexcept {
        if (this != &other) {
            release();
            std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
            other.set_inline_length(0);
        }
        return *this;
    }
    ~NodeName() { release(); }

    std::string_view view() const noexcept {
        if (on_heap()) return {heap_pointer(), heap_length()};
        return {reinterpret_cast<const char*>(m_bytes), k_inline_capacity - m_bytes[k_inline_capacity]};
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const noexcept { return view().data(); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return size() == 0; }

    friend bool operator==(const NodeName& a, const NodeName& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const NodeName& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const NodeName& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend bool operator==(const NodeName& a, const std::string& b) noexcept { return a.view() == b; }

private:
    static constexpr unsigned char k_heap_tag = 0x80;
    static constexpr int k_tag_shift = 56;

    bool on_heap() const noexcept { return m_bytes[k_inline_capacity] == k_heap_tag; }
    const char* heap_pointer() const noexcept {
        const char* pointer = nullptr;
        std::memcpy(&pointer, m_bytes, sizeof pointer);
        return pointer;
    }
    std::size_t heap_length() const noexcept {
        std::uint64_t word = 0;
        std::memcpy(&word, m_bytes + 8, sizeof word);
        return static_cast<std::size_t>(word & ((std::uint64_t{1} << k_tag_shift) - 1));
    }
    void set_inline_length(std::size_t length) noexcept {
        m_bytes[k_inline_capacity] = static_cast<unsigned char>(k_inline_capacity - length);
    }
    void assign(std::string_view text) {
        if (text.size() <= k_inline_capacity) {
            std::memset(m_bytes, 0, sizeof m_bytes);
            if (!text.empty()) std::memcpy(m_bytes, text.data(), text.size());
            set_inline_length(text.size());
            return;
        }
        char* pointer = new char[text.size()];
        std::memcpy(pointer, text.data(), text.size());
        const std::uint64_t word = static_cast<std::uint64_t>(text.size()) | (std::uint64_t{k_heap_tag} << k_tag_shift);
        std::memcpy(m_bytes, &pointer, sizeof pointer);
        std::memcpy(m_bytes + 8, &word, sizeof word);
    }
    void release() noexcept {
        if (on_heap()) delete[] heap_pointer();
    }

    alignas(8) unsigned char m_bytes[16];
};

static_assert(sizeof(NodeName) == 16);

}  // namespace js
