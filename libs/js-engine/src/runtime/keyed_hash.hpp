#pragma once
// Keyed hashing for tables whose keys a script chooses.
//
// A script decides which property names and element indices reach the
// engine's hash tables, so a fixed hash would let it pick keys that all land
// in one bucket and turn every lookup linear. Each interpreter draws a fresh
// random seed; texts are hashed with SipHash-1-3 under it and small integer
// ids with a seeded 64-bit mixer, so colliding keys cannot be chosen ahead.

#include <cstdint>
#include <string_view>

namespace js {

struct HashSeed {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;

    // A seed from the system's random source (falls back to clock and
    // address entropy when the source is unavailable).
    static HashSeed random();
};

// SipHash-1-3 of `bytes` under `seed`.
std::uint64_t keyed_hash(const HashSeed& seed, std::string_view bytes);

// Hash of a 32-bit id under a 64-bit seed (the murmur3 finaliser of the
// seeded id): a bijection of the id for each seed, cheap enough for every
// property probe.
inline std::uint64_t keyed_hash_id(std::uint64_t seed, std::uint32_t id) {
    std::uint64_t h = seed ^ (std::uint64_t{id} * 0x9E3779B97F4A7C15ULL);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}

// One of 64 bits, by a multiplicative hash of an id: a small table keeps the
// bits of its keys in one word, so that most absent keys are told apart
// without a search. No seed: a script that makes its keys collide here only
// loses the shortcut, the search behind it is the same.
inline std::uint64_t key_filter_bit(std::uint32_t id) {
    return std::uint64_t{1} << ((std::uint64_t{id} * 0x9E3779B97F4A7C15ull) >> 58);
}

}  // namespace js
