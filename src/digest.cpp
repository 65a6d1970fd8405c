// SHA-256 through libcrypto's EVP interface, and the HMAC construction over
// it. The digest method is fetched once: an implicit fetch per call would
// cost more than hashing a short audit record.

#include "digest.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace varn {
namespace {

constexpr std::size_t k_block_size = 64;

// Without this, libcrypto's first use reads its configuration file, which
// nothing here needs (SHA-256 comes from the built-in default provider) and
// which `varn hook` would otherwise read at every tool call of an agent.
// Every path into libcrypto passes here first.
void init_crypto() {
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    (void)ready;
}

const EVP_MD* sha256_method() {
    init_crypto();
    static const EVP_MD* method = [] {
        const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        if (md == nullptr) md = EVP_sha256();
        return md;
    }();
    return method;
}

// A failing EVP call on SHA-256 means libcrypto itself is broken; there is no
// digest to return and nothing sensible to record, so the program stops.
[[noreturn]] void digest_failure() {
    std::fputs("varn: libcrypto SHA-256 failed\n", stderr);
    std::abort();
}

struct MdCtx {
    EVP_MD_CTX* ctx = nullptr;
    MdCtx() {
        init_crypto();
        ctx = EVP_MD_CTX_new();
        if (ctx == nullptr) digest_failure();
    }
    ~MdCtx() { EVP_MD_CTX_free(ctx); }
    MdCtx(const MdCtx&) = delete;
    MdCtx& operator=(const MdCtx&) = delete;
};

void update(EVP_MD_CTX* ctx, const void* data, std::size_t size) {
    if (EVP_DigestUpdate(ctx, data, size) != 1) digest_failure();
}

Digest finish(EVP_MD_CTX* ctx) {
    Digest out{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx, out.data(), &size) != 1 || size != out.size()) digest_failure();
    return out;
}

}  // namespace

// Each digest starts from a copy of one initialised context per thread:
// EVP_Digest, or re-initialising a context, builds and frees a provider
// context on every call, which costs more than hashing an audit record.
Digest sha256(std::span<const std::uint8_t> data) {
    struct Initial {
        MdCtx md;
        Initial() {
            if (EVP_DigestInit_ex(md.ctx, sha256_method(), nullptr) != 1) digest_failure();
        }
    };
    thread_local const Initial initial;
    thread_local MdCtx work;
    if (EVP_MD_CTX_copy_ex(work.ctx, initial.md.ctx) != 1) digest_failure();
    update(work.ctx, data.data(), data.size());
    return finish(work.ctx);
}

Digest sha256(std::string_view data) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

// The inner and outer contexts hold SHA-256 state after the padded key block;
// `mac` copies them instead of re-absorbing the key.
struct HmacSha256::State {
    MdCtx inner;
    MdCtx outer;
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
    if (EVP_DigestInit_ex(m_state->inner.ctx, sha256_method(), nullptr) != 1) digest_failure();
    update(m_state->inner.ctx, pad.data(), pad.size());
    for (std::size_t i = 0; i < k_block_size; ++i) pad[i] = block[i] ^ 0x5c;
    if (EVP_DigestInit_ex(m_state->outer.ctx, sha256_method(), nullptr) != 1) digest_failure();
    update(m_state->outer.ctx, pad.data(), pad.size());
    OPENSSL_cleanse(block.data(), block.size());
    OPENSSL_cleanse(pad.data(), pad.size());
}

HmacSha256::~HmacSha256() = default;
HmacSha256::HmacSha256(HmacSha256&&) noexcept = default;
HmacSha256& HmacSha256::operator=(HmacSha256&&) noexcept = default;

Digest HmacSha256::mac(std::string_view message) const {
    MdCtx work;
    if (EVP_MD_CTX_copy_ex(work.ctx, m_state->inner.ctx) != 1) digest_failure();
    update(work.ctx, message.data(), message.size());
    Digest inner = finish(work.ctx);
    if (EVP_MD_CTX_copy_ex(work.ctx, m_state->outer.ctx) != 1) digest_failure();
    update(work.ctx, inner.data(), inner.size());
    return finish(work.ctx);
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
