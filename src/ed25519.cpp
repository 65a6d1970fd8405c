// Ed25519 through libcrypto's raw-key interface. Derivation and signing on a
// well-formed 32-byte seed cannot fail short of libcrypto being broken or out
// of memory; those cases stop the program rather than produce a key or a
// signature that is not one.

#include "ed25519.hpp"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace varn {
namespace {

[[noreturn]] void crypto_failure(const char* what) {
    std::fprintf(stderr, "varn: libcrypto Ed25519 %s failed\n", what);
    std::abort();
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BnCtxFree {
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

// Called before any other libcrypto call of this file: libcrypto would
// otherwise read its configuration file on first use, which nothing here
// needs (Ed25519 comes from the built-in default provider).
void init_crypto() {
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    if (!ready) crypto_failure("initialisation");
}

Pkey private_key(const Ed25519Seed& seed) {
    init_crypto();
    Pkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!key) crypto_failure("key derivation");
    return key;
}

const auto* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

Ed25519PublicKey ed25519_public_from_seed(const Ed25519Seed& seed) {
    Pkey key = private_key(seed);
    Ed25519PublicKey out{};
    std::size_t size = out.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) != 1 || size != out.size())
        crypto_failure("key derivation");
    return out;
}

Ed25519Signature ed25519_sign(const Ed25519Seed& seed, std::string_view message) {
    Pkey key = private_key(seed);
    MdCtx ctx(EVP_MD_CTX_new());
    Ed25519Signature out{};
    std::size_t size = out.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), out.data(), &size, bytes_of(message), message.size()) != 1 || size != out.size())
        crypto_failure("signing");
    return out;
}

bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message, const Ed25519Signature& signature) {
    if (!ed25519_point_decodes(key)) return false;
    init_crypto();
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) crypto_failure("verification");
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), bytes_of(message), message.size()) == 1;
}

// RFC 8032 section 5.1.3 decoding, reduced to its yes/no answer: with
// u = y^2 - 1 and v = d*y^2 + 1, a point exists exactly when u/v is a
// square mod p, and x = 0 (u = 0) may not carry the sign bit.
bool ed25519_point_decodes(const Ed25519PublicKey& key) {
    init_crypto();
    BnCtx ctx(BN_CTX_new());
    if (!ctx) crypto_failure("point decoding");
    BN_CTX_start(ctx.get());
    BIGNUM* p = BN_CTX_get(ctx.get());
    BIGNUM* d = BN_CTX_get(ctx.get());
    BIGNUM* y = BN_CTX_get(ctx.get());
    BIGNUM* y2 = BN_CTX_get(ctx.get());
    BIGNUM* u = BN_CTX_get(ctx.get());
    BIGNUM* v = BN_CTX_get(ctx.get());
    BIGNUM* w = BN_CTX_get(ctx.get());
    BIGNUM* t = BN_CTX_get(ctx.get());
    if (t == nullptr) crypto_failure("point decoding");

    bool ok = true;
    auto check = [&](int rc) {
        if (rc != 1) ok = false;
    };
    // p = 2^255 - 19; d = -121665 / 121666 mod p.
    check(BN_set_word(p, 1));
    check(BN_lshift(p, p, 255));
    check(BN_sub_word(p, 19));
    check(BN_set_word(t, 121666));
    if (BN_mod_inverse(t, t, p, ctx.get()) == nullptr) ok = false;
    check(BN_set_word(d, 121665));
    check(BN_mod_mul(d, d, t, p, ctx.get()));
    check(BN_sub(d, p, d));

    std::array<std::uint8_t, 32> big_endian{};
    std::reverse_copy(key.begin(), key.end(), big_endian.begin());
    bool sign_bit = (big_endian[0] & 0x80) != 0;
    big_endian[0] &= 0x7f;
    if (BN_bin2bn(big_endian.data(), big_endian.size(), y) == nullptr) ok = false;
    if (!ok) crypto_failure("point decoding");

    bool decodes = false;
    if (BN_cmp(y, p) < 0) {
        BIGNUM* one = t;
        check(BN_one(one));
        check(BN_mod_sqr(y2, y, p, ctx.get()));
        check(BN_mod_sub(u, y2, one, p, ctx.get()));
        check(BN_mod_mul(v, d, y2, p, ctx.get()));
        check(BN_mod_add(v, v, one, p, ctx.get()));
        // v is never 0: -1/d is not a square mod p.
        if (BN_mod_inverse(w, v, p, ctx.get()) == nullptr) ok = false;
        check(BN_mod_mul(w, u, w, p, ctx.get()));
        if (BN_is_zero(w)) {
            decodes = !sign_bit;
        } else {
            // Euler's criterion: w^((p-1)/2) is 1 for a square.
            if (BN_copy(t, p) == nullptr) ok = false;
            check(BN_sub_word(t, 1));
            check(BN_rshift1(t, t));
            check(BN_mod_exp(w, w, t, p, ctx.get()));
            decodes = BN_is_one(w);
        }
    }
    BN_CTX_end(ctx.get());
    if (!ok) crypto_failure("point decoding");
    return decodes;
}

Result<Ed25519Seed> ed25519_random_seed() {
    Ed25519Seed seed{};
    std::size_t filled = 0;
    while (filled < seed.size()) {
        ssize_t got = getrandom(seed.data() + filled, seed.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::chain(std::string("OS RNG failure: ") + std::strerror(errno)));
        }
        filled += static_cast<std::size_t>(got);
    }
    return seed;
}

}  // namespace varn
