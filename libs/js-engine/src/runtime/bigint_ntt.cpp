// Number-theoretic transform products of BigInt magnitudes.
//
// Each prime's transform runs in Montgomery form (R = 2^32): the forward
// transform is decimation in frequency (natural order in, bit-reversed out)
// and the inverse is decimation in time (bit-reversed in, natural out), so
// no permutation pass is needed between them.

#include "runtime/bigint_ntt.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace js::magnitude {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr std::size_t k_max_transform = std::size_t{1} << 23;
constexpr std::size_t k_max_shorter = std::size_t{1} << 21;

constexpr u64 pow_mod(u64 base, u64 exponent, u64 p) {
    u64 result = 1;
    base %= p;
    while (exponent != 0) {
        if ((exponent & 1) != 0) result = result * base % p;
        base = base * base % p;
        exponent >>= 1;
    }
    return result;
}

// a − m when a ≥ m, else a, for a < 2m ≤ 2^31, without a branch: the
// transforms feed random residues, on which a branch mispredicts half the
// time.
inline u32 reduce_once(u32 a, u32 m) {
    const u32 t = a - m;
    return t + (static_cast<u32>(static_cast<std::int32_t>(t) >> 31) & m);
}

// Arithmetic modulo an odd prime p < 2^30 with values kept in [0, p).
struct Field {
    u32 p;
    u32 neg_inv;  // −p^−1 mod 2^32
    u32 r2;       // 2^64 mod p

    explicit constexpr Field(u32 prime) : p(prime), neg_inv(0), r2(0) {
        u32 inv = prime;  // Newton's iteration for p^−1 mod 2^32
        for (int i = 0; i < 5; ++i) inv *= 2 - prime * inv;
        neg_inv = 0 - inv;
        r2 = static_cast<u32>((u128{1} << 64) % prime);
    }
    // t·2^−32 mod p, for t < p·2^32.
    u32 reduce(u64 t) const {
        const u32 m = static_cast<u32>(t) * neg_inv;
        return reduce_once(static_cast<u32>((t + u64{m} * p) >> 32), p);
    }
    u32 mul(u32 a, u32 b) const { return reduce(u64{a} * b); }
    // a·b·2^−32 mod p in [0, 2p), for a·b < p·2^32: the butterflies keep
    // their values below 2p and subtract only when a sum passes it.
    u32 mul_lazy(u32 a, u32 b) const {
        const u64 t = u64{a} * b;
        const u32 m = static_cast<u32>(t) * neg_inv;
        return static_cast<u32>((t + u64{m} * p) >> 32);
    }
    u32 below_twice(u32 a) const { return reduce_once(a, 2 * p); }
    // t mod p, for t < p·2^32.
    u32 mod(u64 t) const { return mul(reduce(t), r2); }
    u32 sub(u32 a, u32 b) const { return reduce_once(a + p - b, p); }
    // Any 32-bit value into Montgomery form: a·2^32 mod p.
    u32 to_mont(u32 a) const { return mul(a, r2); }
    u32 from_mont(u32 a) const { return mul(a, 1); }
};

struct Prime {
    u32 p;
    u32 generator;
};
constexpr Prime k_primes[3] = {{998244353u, 3}, {167772161u, 3}, {469762049u, 3}};

// Twiddles laid out by level so that each butterfly pass reads them in
// order: roots[h + j] = w_2h^j (Montgomery form) for each half-length h and
// j < h, with w_2h a primitive 2h-th root of unity, or its inverse. The
// entries of a level do not depend on the transform length, so one table
// serves every length up to its own; it is kept per thread and grown on
// demand, as it costs as much as a transform to build.
const std::vector<u32>& twiddles(const Field f, std::size_t prime_index, std::size_t n, bool inverse) {
    thread_local std::vector<u32> tables[3][2];
    std::vector<u32>& roots = tables[prime_index][inverse ? 1 : 0];
    if (roots.size() >= n) return roots;
    const Prime& prime = k_primes[prime_index];
    roots.assign(n, 0);
    for (std::size_t h = 1; h < n; h <<= 1) {
        u64 w = pow_mod(prime.generator, (prime.p - 1) / (2 * h), prime.p);
        if (inverse) w = pow_mod(w, prime.p - 2, prime.p);
        const u32 wm = f.to_mont(static_cast<u32>(w));
        u32 current = f.to_mont(1);
        for (std::size_t j = 0; j < h; ++j) {
            roots[h + j] = current;
            current = f.mul(current, wm);
        }
    }
    return roots;
}

// Fields are passed by value and copied here: a copy that no pointer
// reaches stays in registers, where a field whose address escaped would be
// reloaded after every store to the u32 data.
void forward(const Field field, std::vector<u32>& a, const std::vector<u32>& roots) {
    const Field f = field;
    const std::size_t n = a.size();
    for (std::size_t half = n / 2; half >= 1; half >>= 1) {
        const u32* w = roots.data() + half;
        for (std::size_t i = 0; i < n; i += 2 * half) {
            u32* lo = a.data() + i;
            u32* hi = lo + half;
            for (std::size_t j = 0; j < half; ++j) {
                const u32 u = lo[j];
                const u32 v = hi[j];
                lo[j] = f.below_twice(u + v);
                hi[j] = f.mul_lazy(u - v + 2 * f.p, w[j]);
            }
        }
    }
}

void inverse(const Field field, std::vector<u32>& a, const std::vector<u32>& roots) {
    const Field f = field;
    const std::size_t n = a.size();
    for (std::size_t half = 1; half < n; half <<= 1) {
        const u32* w = roots.data() + half;
        for (std::size_t i = 0; i < n; i += 2 * half) {
            u32* lo = a.data() + i;
            u32* hi = lo + half;
            for (std::size_t j = 0; j < half; ++j) {
                const u32 u = lo[j];
                const u32 v = f.mul_lazy(hi[j], w[j]);
                lo[j] = f.below_twice(u + v);
                hi[j] = f.below_twice(u - v + 2 * f.p);
            }
        }
    }
}

// The forward transform of v (n points) modulo one prime, values below 2p.
std::vector<u32> transformed(std::size_t prime_index, std::span<const u32> v, std::size_t n) {
    const Field f(k_primes[prime_index].p);
    std::vector<u32> a(n, 0);
    for (std::size_t i = 0; i < v.size(); ++i) a[i] = f.to_mont(v[i]);
    forward(f, a, twiddles(f, prime_index, n, false));
    return a;
}

// The product's coefficients modulo one prime, in plain (not Montgomery)
// form, from the pointwise product of two transforms (in `a`).
void finish(std::size_t prime_index, std::vector<u32>& a) {
    const Prime& prime = k_primes[prime_index];
    const Field f(prime.p);
    const std::size_t n = a.size();
    inverse(f, a, twiddles(f, prime_index, n, true));
    // Dividing by n and leaving Montgomery form in one multiplication:
    // mul(v, n^−1 mod p) = v·n^−1·R^−1.
    const u32 scale = static_cast<u32>(pow_mod(n, prime.p - 2, prime.p));
    for (u32& v : a) v = f.mul(v, scale);
}

// out = the coefficients given by their residues, carried in `base`.
void recombine(std::span<u32> out, const std::array<std::vector<u32>, 3>& r, std::uint64_t base) {
    constexpr u64 p0 = k_primes[0].p, p1 = k_primes[1].p, p2 = k_primes[2].p;
    constexpr Field f1(k_primes[1].p), f2(k_primes[2].p);
    // Inverses in Montgomery form, so that one Montgomery product with a
    // plain value gives a plain value.
    constexpr u32 inv_p0_mod_p1 = static_cast<u32>((pow_mod(p0, p1 - 2, p1) << 32) % p1);
    constexpr u64 p0p1_mod_p2 = (p0 % p2) * (p1 % p2) % p2;
    constexpr u32 inv_p0p1_mod_p2 = static_cast<u32>((pow_mod(p0p1_mod_p2, p2 - 2, p2) << 32) % p2);
    constexpr u128 p0p1 = u128{p0} * p1;

    const std::size_t n = r[0].size();
    u128 carry = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i < n) {
            // Garner's recombination: c = a0 + p0·t1 + p0·p1·t2.
            const u32 a0 = r[0][i];
            const u64 t1 = f1.mul(f1.sub(r[1][i], f1.mod(a0)), inv_p0_mod_p1);
            const u64 x01 = a0 + p0 * t1;  // < p0·p1 < 2^58
            const u64 t2 = f2.mul(f2.sub(r[2][i], f2.mod(x01)), inv_p0p1_mod_p2);
            carry += x01 + p0p1 * t2;
        }
        if (base == k_limb_base) {
            out[i] = static_cast<u32>(carry);
            carry >>= 32;
        } else {
            out[i] = static_cast<u32>(carry % base);
            carry /= base;
        }
    }
}

}  // namespace

bool ntt_serves(std::size_t x_limbs, std::size_t y_limbs) {
    return std::min(x_limbs, y_limbs) < k_max_shorter && x_limbs + y_limbs <= k_max_transform;
}

std::size_t ntt_length(std::size_t x_limbs, std::size_t y_limbs) { return std::bit_ceil(x_limbs + y_limbs - 1); }

void ntt_multiply(std::span<u32> out, std::span<const u32> x, std::span<const u32> y, std::uint64_t base) {
    const std::size_t n = ntt_length(x.size(), y.size());
    const bool square = x.data() == y.data() && x.size() == y.size();
    std::array<std::vector<u32>, 3> r;
    for (std::size_t k = 0; k < 3; ++k) {
        const Field f(k_primes[k].p);
        r[k] = transformed(k, x, n);
        if (square) {
            for (u32& v : r[k]) v = f.mul(v, v);
        } else {
            const std::vector<u32> b = transformed(k, y, n);
            for (std::size_t i = 0; i < n; ++i) r[k][i] = f.mul(r[k][i], b[i]);
        }
        finish(k, r[k]);
    }
    recombine(out, r, base);
}

NttFactor ntt_prepare(std::span<const u32> y, std::size_t length) {
    NttFactor factor;
    factor.length = length;
    factor.limbs = y.size();
    for (std::size_t k = 0; k < 3; ++k) factor.transforms[k] = transformed(k, y, length);
    return factor;
}

void ntt_multiply(std::span<u32> out, std::span<const u32> x, const NttFactor& y, std::uint64_t base) {
    std::array<std::vector<u32>, 3> r;
    for (std::size_t k = 0; k < 3; ++k) {
        const Field f(k_primes[k].p);
        r[k] = transformed(k, x, y.length);
        for (std::size_t i = 0; i < y.length; ++i) r[k][i] = f.mul(r[k][i], y.transforms[k][i]);
        finish(k, r[k]);
    }
    recombine(out, r, base);
}

}  // namespace js::magnitude
