#pragma once
// SHA-256, HMAC-SHA256 and lower-case hexadecimal for the audit chain and its
// anchors. The SHA-256 compression comes from libcrypto (its low-level
// functions, which need no library set-up); HMAC (RFC 2104) is built here on
// top of it so the construction is visible and testable.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varn {

using Bytes = std::vector<std::uint8_t>;
using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::span<const std::uint8_t> data);
Digest sha256(std::string_view data);

// HMAC-SHA256 under one fixed key. The padded key blocks are absorbed once at
// construction, so each `mac` costs two compressions plus the message. Safe
// to call `mac` from several threads at once.
class HmacSha256 {
public:
    explicit HmacSha256(std::span<const std::uint8_t> key);
    ~HmacSha256();
    HmacSha256(HmacSha256&&) noexcept;
    HmacSha256& operator=(HmacSha256&&) noexcept;

    Digest mac(std::string_view message) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One-shot HMAC-SHA256.
Digest hmac_sha256(std::span<const std::uint8_t> key, std::string_view message);

// Lower-case hexadecimal, two digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

// Decodes digits of either case, two per byte; nothing else is accepted
// (no prefix, no blanks). An odd length or a stray character gives nothing.
std::optional<Bytes> from_hex(std::string_view text);

}  // namespace varn
