#pragma once
// Ed25519 (RFC 8032) for signed anchors: key derivation from a 32-byte seed,
// signing, verification, and an explicit check that 32 bytes encode a curve
// point. The primitives are libcrypto's; it stays out of this header.

#include <array>
#include <cstdint>
#include <string_view>

#include "error.hpp"

namespace varn {

using Ed25519Seed = std::array<std::uint8_t, 32>;
using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

// The public key of a seed (SHA-512 of the seed, clamped scalar, base point
// multiple).
Ed25519PublicKey ed25519_public_from_seed(const Ed25519Seed& seed);

Ed25519Signature ed25519_sign(const Ed25519Seed& seed, std::string_view message);

// False for a bad signature and for a key that is not a curve point.
bool ed25519_verify(const Ed25519PublicKey& key, std::string_view message, const Ed25519Signature& signature);

// True when the bytes are the canonical encoding of a point of the curve:
// y below 2^255-19 and x recoverable from y with the sign bit given. libcrypto
// accepts any 32 bytes as a raw public key, so this is checked here.
bool ed25519_point_decodes(const Ed25519PublicKey& key);

// 32 bytes from the kernel's random source; "OS RNG failure: {error}" when
// it cannot deliver.
Result<Ed25519Seed> ed25519_random_seed();

}  // namespace varn
