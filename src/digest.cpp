// SHA-256 through libcrypto's low-level SHA-256 functions, and the HMAC
// construction over it.
//
// Not the EVP interface: its first use initialises libcrypto (the provider
// tables, the algorithm names, the configuration file), which costs more than
// all the hashing `varn hook` does at every tool call of an agent. The
// low-level functions reach the same assembly block function with no set-up,
// and their state is a plain struct that copies for free.

// Deprecated in libcrypto 3 in favour of EVP, for the set-up cost above.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include "digest.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varn {
namespace {

constexpr std::size_t k_block_size = 64;
static_assert(SHA256_DIGEST_LENGTH == std::tuple_size_v<Digest>);

// A failing SHA-256 call means libcrypto itself is broken; there is no digest
// to return and nothing sensible to record, so the program stops.
[[noreturn]] void digest_failure() {
    std::fputs("varn: libcrypto SHA-256 failed\n", stderr);
    std::abort();
}

SHA256_CTX started() {
    SHA256_CTX ctx;
    if (SHA256_Init(&ctx) != 1) digest_failure();
    return ctx;
}

void update(SHA256_CTX& ctx, const void* data, std::size_t size) {
    if (SHA256_Update(&ctx, data, size) != 1) digest_failure();
}

Digest finish(SHA256_CTX& ctx) {
    Digest out{};
    if (SHA256_Final(out.data(), &ctx) != 1) digest_failure();
    return out;
}

}  // namespace

Digest sha256(std::span<const std::uint8_t> data) {
    SHA256_CTX ctx = started();
    update(ctx, data.data(), data.size());
    return finish(ctx);
}

Digest sha256(std::string_view data) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

// The inner and outer states hold SHA-256 after the padded key block; `mac`
// copies them instead of re-absorbing the key.
struct HmacSha256::State {
    SHA256_CTX inner;
    SHA256_CTX outer;

    ~State() { OPENSSL_cleanse(this, sizeof *this); }
};

HmacSha256::HmacSha256(std::span<const std::uint8_t> key) : m_state(std::make_unique<State>()) {
    std::array<std::uint8_t, k_block_size> block{};
    if (key.size() > k_block_size) {
        Digest reduced = sha256(key);
        std::memcpy(block.data(), reduced.data(), reduced.size());
    } else {
        std::memcpy(block.data(), key.data(), key.size());
    }
    std::array<std::uint8_t, k_block_size> pad{};
    for (std::size_t i = 0; i < k_block_size; ++i) pad[i] = block[i] ^ 0x36;
    m_state->inner = started();
    update(m_state->inner, pad.data(), pad.size());
    for (std::size_t i = 0; i < k_block_size; ++i) pad[i] = block[i] ^ 0x5c;
    m_state->outer = started();
    update(m_state->outer, pad.data(), pad.size());
    OPENSSL_cleanse(block.data(), block.size());
    OPENSSL_cleanse(pad.data(), pad.size());
}

HmacSha256::~HmacSha256() = default;
HmacSha256::HmacSha256(HmacSha256&&) noexcept = default;
HmacSha256& HmacSha256::operator=(HmacSha256&&) noexcept = default;

Digest HmacSha256::mac(std::string_view message) const {
    SHA256_CTX work = m_state->inner;
    update(work, message.data(), message.size());
    Digest inner = finish(work);
    work = m_state->outer;
    update(work, inner.data(), inner.size());
    return finish(work);
}

Digest hmac_sha256(std::span<const std::uint8_t> key, std::string_view message) {
    return HmacSha256(key).mac(message);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char k_digits[] = "0123456789abcdef";
    std::string out;
    out.resize(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = k_digits[bytes[i] >> 4];
        out[2 * i + 1] = k_digits[bytes[i] & 0x0f];
    }
    return out;
}

std::optional<Bytes> from_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]);
        int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return out;
}

}  // namespace varn
