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

// a = the forward transform of v (n points) modulo one prime, values below
// 2p. `a` is reused storage: only the padding past v needs clearing.
void transform_into(std::vector<u32>& a, std::size_t prime_index, std::span<const u32> v, std::size_t n) {
    const Field f(k_primes[prime_index].p);
    a.resize(n);
    for (std::size_t i = 0; i < v.size(); ++i) a[i] = f.to_mont(v[i]);
    std::fill(a.begin() + static_cast<std::ptrdiff_t>(v.size()), a.end(), 0);
    forward(f, a, twiddles(f, prime_index, n, false));
}

std::vector<u32> transformed(std::size_t prime_index, std::span<const u32> v, std::size_t n) {
    std::vector<u32> a;
    transform_into(a, prime_index, v, n);
    return a;
}

// Buffers reused by the products of one thread: a fresh buffer for a long
// transform costs page faults and a clearing pass each time. They grow to
// the longest transform the thread has run (at most 2^23 points) and go
// with the thread.
struct Scratch {
    std::array<std::vector<u32>, 3> residues;
    std::vector<u32> other;
    std::vector<u32> low;
};

Scratch& scratch() {
    thread_local Scratch buffers;
    return buffers;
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

// Garner's recombination of coefficient i from its three residues:
// c = a0 + p0·t1 + p0·p1·t2.
inline u128 coefficient(const std::array<std::vector<u32>, 3>& r, std::size_t i) {
    constexpr u64 p0 = k_primes[0].p, p1 = k_primes[1].p, p2 = k_primes[2].p;
    constexpr Field f1(k_primes[1].p), f2(k_primes[2].p);
    // Inverses in Montgomery form, so that one Montgomery product with a
    // plain value gives a plain value.
    constexpr u32 inv_p0_mod_p1 = static_cast<u32>((pow_mod(p0, p1 - 2, p1) << 32) % p1);
    constexpr u64 p0p1_mod_p2 = (p0 % p2) * (p1 % p2) % p2;
    constexpr u32 inv_p0p1_mod_p2 = static_cast<u32>((pow_mod(p0p1_mod_p2, p2 - 2, p2) << 32) % p2);
    constexpr u128 p0p1 = u128{p0} * p1;
    const u32 a0 = r[0][i];
    const u64 t1 = f1.mul(f1.sub(r[1][i], f1.mod(a0)), inv_p0_mod_p1);
    const u64 x01 = a0 + p0 * t1;  // < p0·p1 < 2^58
    const u64 t2 = f2.mul(f2.sub(r[2][i], f2.mod(x01)), inv_p0p1_mod_p2);
    return x01 + p0p1 * t2;
}

// Division by the base of a radix conversion: the usual 10^9 as a
// constant (a multiplication), any other base by a division.
struct ByConstant {
    static constexpr u64 base = 1'000'000'000;
    u64 operator()(u64 v) const { return v / base; }
};
struct ByVariable {
    u64 base;
    u64 operator()(u64 v) const { return v / base; }
};

// out = the coefficients in another base, carried. The carry stays below
// 2^96 (a coefficient is below 2^87), so it divides by a base of at most
// 2^32 in two 64-bit steps of 32 bits each, where a 128-bit division
// would take a slow library call.
template <class Divide>
void carry_in_base(std::span<u32> out, const std::array<std::vector<u32>, 3>& r, Divide divide) {
    const std::size_t n = r[0].size();
    u128 carry = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i < n) carry += coefficient(r, i);
        const u64 high = static_cast<u64>(carry >> 32);
        const u64 q1 = divide(high);
        const u64 low = ((high - q1 * divide.base) << 32) | static_cast<u32>(carry);
        const u64 q2 = divide(low);
        out[i] = static_cast<u32>(low - q2 * divide.base);
        carry = (u128{q1} << 32) + q2;
    }
}

// out = the coefficients given by their residues, carried in `base`.
void recombine(std::span<u32> out, const std::array<std::vector<u32>, 3>& r, std::uint64_t base) {
    if (base == ByConstant::base) return carry_in_base(out, r, ByConstant{});
    if (base != k_limb_base) return carry_in_base(out, r, ByVariable{base});
    const std::size_t n = r[0].size();
    u128 carry = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i < n) carry += coefficient(r, i);
        out[i] = static_cast<u32>(carry);
        carry >>= 32;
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
    Scratch& s = scratch();
    for (std::size_t k = 0; k < 3; ++k) {
        const Field f(k_primes[k].p);
        std::vector<u32>& a = s.residues[k];
        transform_into(a, k, x, n);
        if (square) {
            for (u32& v : a) v = f.mul(v, v);
        } else {
            transform_into(s.other, k, y, n);
            for (std::size_t i = 0; i < n; ++i) a[i] = f.mul(a[i], s.other[i]);
        }
        finish(k, a);
    }
    recombine(out, s.residues, base);
}

NttFactor ntt_prepare(std::span<const u32> y, std::size_t length) {
    NttFactor factor;
    factor.length = length;
    factor.limbs = y.size();
    for (std::size_t k = 0; k < 3; ++k) factor.transforms[k] = transformed(k, y, length);
    return factor;
}

namespace {

// r = the coefficients of x × factor modulo prime k, cyclic at the
// factor's length.
void cyclic_residues(std::vector<u32>& r, std::size_t k, std::span<const u32> x, const NttFactor& y) {
    const Field f(k_primes[k].p);
    transform_into(r, k, x, y.length);
    for (std::size_t i = 0; i < y.length; ++i) r[i] = f.mul(r[i], y.transforms[k][i]);
    finish(k, r);
}

}  // namespace

void ntt_multiply(std::span<u32> out, std::span<const u32> x, const NttFactor& y, std::uint64_t base) {
    Scratch& s = scratch();
    for (std::size_t k = 0; k < 3; ++k) cyclic_residues(s.residues[k], k, x, y);
    recombine(out, s.residues, base);
}

void ntt_multiply_wrapped(std::span<u32> out, std::span<const u32> x, const NttFactor& y, std::span<const u32> y_digits,
                          std::uint64_t base) {
    const std::size_t total = x.size() + y.limbs - 1;
    if (total <= y.length) {
        ntt_multiply(out, x, y, base);
        return;
    }
    // Cyclically, c_i = p_i + p_(L+i) for the product's coefficients p. The
    // excess e = total − L is below both lengths (each is at most L), and
    // p_i for i < e takes only the first e digits of each operand.
    const std::size_t length = y.length;
    const std::size_t excess = total - length;
    const std::size_t short_length = std::bit_ceil(2 * excess - 1);
    Scratch& s = scratch();
    for (std::size_t k = 0; k < 3; ++k) {
        const Field f(k_primes[k].p);
        std::vector<u32>& r = s.residues[k];
        cyclic_residues(r, k, x, y);
        transform_into(s.low, k, x.first(excess), short_length);
        transform_into(s.other, k, y_digits.first(excess), short_length);
        for (std::size_t i = 0; i < short_length; ++i) s.low[i] = f.mul(s.low[i], s.other[i]);
        finish(k, s.low);
        r.resize(total);
        for (std::size_t i = 0; i < excess; ++i) {
            r[length + i] = f.sub(r[i], s.low[i]);
            r[i] = s.low[i];
        }
    }
    recombine(out, s.residues, base);
}

}  // namespace js::magnitude
