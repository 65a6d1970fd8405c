// Limb arithmetic of BigInt magnitudes: sums, shifts, Karatsuba products and
// recursive division.
//
// Recursion here is bounded by the operand sizes, not by any input text: a
// Karatsuba product halves its operands at each level and a division halves
// its quotient length, so at the BigInt size limit neither goes deeper than
// about forty frames.

#include "runtime/bigint_magnitude.hpp"

#include <algorithm>
#include <bit>
#include <cassert>

#include "runtime/bigint_ntt.hpp"

namespace js::magnitude {

namespace {

// Below this many limbs in the shorter operand a schoolbook product is
// faster than another Karatsuba level.
constexpr std::size_t k_karatsuba_threshold = 40;
// From this many limbs in the shorter operand the transform product is
// faster than Karatsuba.
constexpr std::size_t k_ntt_threshold = 1500;
// Below this many limbs of divisor or quotient Knuth's long division is
// faster than splitting the quotient.
constexpr std::size_t k_division_threshold = 60;

using u128 = unsigned __int128;

View prefix(View x, std::size_t n) { return x.first(std::min(n, x.size())); }
View suffix_from(View x, std::size_t n) { return n >= x.size() ? View{} : x.subspan(n); }

// out[0 .. len(x)+len(y)) = x × y, schoolbook over 64-bit words: each pair
// of limbs is one word, so there are a quarter as many products.
void mul_basecase(std::span<Limb> out, View x, View y) {
    auto pack = [](View v) {
        std::vector<std::uint64_t> words((v.size() + 1) / 2);
        for (std::size_t i = 0; i < v.size(); ++i) words[i / 2] |= std::uint64_t{v[i]} << (32 * (i % 2));
        return words;
    };
    const std::vector<std::uint64_t> a = pack(x);
    const std::vector<std::uint64_t> b = pack(y);
    std::vector<std::uint64_t> product(a.size() + b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        const u128 ai = a[i];
        for (std::size_t j = 0; j < b.size(); ++j) {
            const u128 t = ai * b[j] + product[i + j] + carry;
            product[i + j] = static_cast<std::uint64_t>(t);
            carry = static_cast<std::uint64_t>(t >> 64);
        }
        product[i + b.size()] = carry;
    }
    // The product has at most len(x) + len(y) limbs; the words beyond are 0.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<Limb>(product[i / 2] >> (32 * (i % 2)));
}

// out += x at limb offset `at`; the carry must end inside `out`.
void add_at(std::span<Limb> out, View x, std::size_t at) {
    std::uint64_t carry = 0;
    std::size_t i = 0;
    for (; i < x.size(); ++i) {
        const std::uint64_t t = std::uint64_t{out[at + i]} + x[i] + carry;
        out[at + i] = static_cast<Limb>(t);
        carry = t >> 32;
    }
    for (std::size_t k = at + i; carry != 0; ++k) {
        assert(k < out.size());
        const std::uint64_t t = std::uint64_t{out[k]} + carry;
        out[k] = static_cast<Limb>(t);
        carry = t >> 32;
    }
}

void mul_into(std::span<Limb> out, View x, View y);

// Karatsuba for operands of comparable length: with h the split point,
// x·y = z2·β^2h + (z1 − z2 − z0)·β^h + z0, three half-size products.
void karatsuba(std::span<Limb> out, View x, View y) {
    const std::size_t h = (std::max(x.size(), y.size()) + 1) / 2;
    const View x0 = trimmed(prefix(x, h)), x1 = suffix_from(x, h);
    const View y0 = trimmed(prefix(y, h)), y1 = suffix_from(y, h);

    std::fill(out.begin(), out.end(), 0);
    Limbs z0(x0.size() + y0.size());
    if (!x0.empty() && !y0.empty()) mul_into(z0, x0, y0);
    Limbs z2(x1.size() + y1.size());
    mul_into(z2, x1, y1);
    const Limbs xs = add(x0, x1);
    const Limbs ys = add(y0, y1);
    Limbs z1(xs.size() + ys.size());
    mul_into(z1, xs, ys);
    sub_in_place(z1, trimmed(z0));
    sub_in_place(z1, trimmed(z2));

    add_at(out, trimmed(z0), 0);
    add_at(out, trimmed(z1), h);
    add_at(out, trimmed(z2), 2 * h);
}

// out[0 .. len(x)+len(y)) = x × y. Operands are trimmed and non-empty.
void mul_into(std::span<Limb> out, View x, View y) {
    if (x.size() < y.size()) std::swap(x, y);
    if (y.size() >= k_ntt_threshold && ntt_serves(x.size(), y.size())) {
        ntt_multiply(out, x, y);
        return;
    }
    if (y.size() < k_karatsuba_threshold) {
        mul_basecase(out, x, y);
        return;
    }
    if (2 * y.size() <= x.size() + 1) {
        // Unbalanced: x in pieces of len(y) limbs, each a balanced product.
        std::fill(out.begin(), out.end(), 0);
        Limbs piece_product(2 * y.size());
        for (std::size_t at = 0; at < x.size(); at += y.size()) {
            const View piece = trimmed(x.subspan(at, std::min(y.size(), x.size() - at)));
            if (piece.empty()) continue;
            const std::span<Limb> part(piece_product.data(), piece.size() + y.size());
            mul_into(part, piece, y);
            add_at(out, trimmed(part), at);
        }
        return;
    }
    karatsuba(out, x, y);
}

// Knuth's algorithm D on trimmed operands with len(y) ≥ 2 and x ≥ y.
QuotientRemainder knuth_divide(View x, View y) {
    const std::size_t n = y.size();
    const std::size_t m = x.size() - n;
    const int s = std::countl_zero(y.back());
    // Normalise so that the top limb of the divisor has its high bit set;
    // then each estimated quotient limb is at most two too large.
    Limbs v = shl(y, static_cast<std::uint64_t>(s));
    Limbs u = shl(x, static_cast<std::uint64_t>(s));
    u.resize(x.size() + 1, 0);
    Limbs q(m + 1, 0);
    const std::uint64_t v_top = v[n - 1];
    const std::uint64_t v_next = v[n - 2];
    for (std::size_t j = m + 1; j-- > 0;) {
        const std::uint64_t numerator = (std::uint64_t{u[j + n]} << 32) | u[j + n - 1];
        std::uint64_t qhat = numerator / v_top;
        std::uint64_t rhat = numerator % v_top;
        while (qhat >= k_base || qhat * v_next > ((rhat << 32) | u[j + n - 2])) {
            --qhat;
            rhat += v_top;
            if (rhat >= k_base) break;
        }
        // u[j .. j+n] −= qhat × v
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t p = qhat * v[i];
            const std::int64_t t = static_cast<std::int64_t>(u[i + j]) - borrow - static_cast<std::int64_t>(p & 0xFFFFFFFFu);
            u[i + j] = static_cast<Limb>(t);
            borrow = static_cast<std::int64_t>(p >> 32) - (t >> 32);
        }
        const std::int64_t t = static_cast<std::int64_t>(u[j + n]) - borrow;
        u[j + n] = static_cast<Limb>(t);
        if (t < 0) {
            // qhat was one too large: add the divisor back.
            --qhat;
            std::uint64_t carry = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t sum = std::uint64_t{u[i + j]} + v[i] + carry;
                u[i + j] = static_cast<Limb>(sum);
                carry = sum >> 32;
            }
            u[j + n] = static_cast<Limb>(u[j + n] + carry);
        }
        q[j] = static_cast<Limb>(qhat);
    }
    trim(q);
    u.resize(n);
    Limbs r = shr(u, static_cast<std::uint64_t>(s));
    return {std::move(q), std::move(r)};
}

QuotientRemainder divide_by_limb(View x, Limb divisor) {
    Limbs q(x.size());
    std::uint64_t rest = 0;
    for (std::size_t i = x.size(); i-- > 0;) {
        const std::uint64_t current = (rest << 32) | x[i];
        q[i] = static_cast<Limb>(current / divisor);
        rest = current % divisor;
    }
    trim(q);
    Limbs r;
    if (rest != 0) r.push_back(static_cast<Limb>(rest));
    return {std::move(q), std::move(r)};
}

// Schoolbook division of trimmed operands, y non-empty.
QuotientRemainder schoolbook_divide(View x, View y) {
    if (compare(x, y) < 0) return {{}, Limbs(x.begin(), x.end())};
    if (y.size() == 1) return divide_by_limb(x, y[0]);
    return knuth_divide(x, y);
}

// `low` (exactly k limbs once padded) followed by `high`: high·β^k + low.
Limbs join(View low, std::size_t k, View high) {
    Limbs out(low.begin(), low.end());
    out.resize(k, 0);
    out.insert(out.end(), high.begin(), high.end());
    trim(out);
    return out;
}

void decrement(Limbs& x) {
    for (Limb& limb : x)
        if (limb-- != 0) break;
    trim(x);
}

void increment(Limbs& x) {
    for (Limb& limb : x)
        if (++limb != 0) return trim(x);
    x.push_back(1);
}

// Division of trimmed operands, y non-empty. With n = len(y) and ql =
// len(x) − n + 1 (the quotient is below β^ql):
//  - a short divisor or quotient goes to Knuth's division;
//  - a dividend of more than 2n limbs is divided in blocks of n limbs from
//    the top, each block a dividend of at most 2n limbs;
//  - a quotient of at most n/2 limbs is estimated from the top ql + 1 limbs
//    of the divisor (off by at most one either way) and corrected with the
//    product of the estimate and the dropped low limbs;
//  - otherwise the quotient is found in two halves, high half first.
// The last two cases make the cost about twice that of one n-limb product.
QuotientRemainder divide(View x, View y) {
    if (compare(x, y) < 0) return {{}, Limbs(x.begin(), x.end())};
    const std::size_t n = y.size();
    const std::size_t m = x.size();
    const std::size_t ql = m - n + 1;
    if (n < k_division_threshold || ql < k_division_threshold) return schoolbook_divide(x, y);

    if (m > 2 * n) {
        Limbs q(ql, 0);
        Limbs r;
        std::size_t pos = m;
        while (pos > 0) {
            const std::size_t low = pos > n ? pos - n : 0;
            const Limbs block = join(x.subspan(low, pos - low), pos - low, r);
            QuotientRemainder part = divide(block, y);
            std::copy(part.quotient.begin(), part.quotient.end(), q.begin() + static_cast<std::ptrdiff_t>(low));
            r = std::move(part.remainder);
            pos = low;
        }
        trim(q);
        return {std::move(q), std::move(r)};
    }

    if (2 * ql <= n) {
        // x = x'·β^k + x0, y = y'·β^k + y0, q'·y' + r' = x'. Then
        // x − q'·y = r'·β^k + x0 − q'·y0.
        const std::size_t k = n - ql - 1;
        QuotientRemainder estimate = divide(x.subspan(k), y.subspan(k));
        Limbs q = std::move(estimate.quotient);
        Limbs high = join(x.first(k), k, estimate.remainder);
        const View y0 = trimmed(y.first(k));
        Limbs product = (q.empty() || y0.empty()) ? Limbs{} : mul(q, y0);
        while (compare(high, product) < 0) {
            decrement(q);
            add_in_place(high, y);
        }
        sub_in_place(high, product);
        while (compare(high, y) >= 0) {
            increment(q);
            sub_in_place(high, y);
        }
        return {std::move(q), std::move(high)};
    }

    const std::size_t h = ql / 2;
    QuotientRemainder upper = divide(x.subspan(h), y);
    const Limbs rest = join(x.first(h), h, upper.remainder);
    QuotientRemainder lower = divide(rest, y);
    Limbs q = join(lower.quotient, h, upper.quotient);
    return {std::move(q), std::move(lower.remainder)};
}

// Digits of the largest power of `radix` that fits in a limb.
struct Chunk {
    Limb power;
    unsigned digits;
};

Chunk chunk_of(unsigned radix) {
    Chunk c{radix, 1};
    while (std::uint64_t{c.power} * radix <= 0xFFFFFFFFu) {
        c.power *= radix;
        ++c.digits;
    }
    return c;
}

constexpr char k_digit_chars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Appends the digits of x to `out`, zero-padded on the left to `width`
// digits when `width` is not 0. Quadratic: one pass over x per chunk.
void append_text_schoolbook(View x, unsigned radix, std::size_t width, std::string& out) {
    const Chunk chunk = chunk_of(radix);
    Limbs rest(x.begin(), x.end());
    trim(rest);
    std::string reversed;
    while (!rest.empty()) {
        std::uint64_t remainder = 0;
        for (std::size_t i = rest.size(); i-- > 0;) {
            const std::uint64_t current = (remainder << 32) | rest[i];
            rest[i] = static_cast<Limb>(current / chunk.power);
            remainder = current % chunk.power;
        }
        trim(rest);
        // Every chunk but the most significant one is written in full.
        for (unsigned d = 0; d < chunk.digits && (remainder != 0 || !rest.empty()); ++d) {
            reversed.push_back(k_digit_chars[remainder % radix]);
            remainder /= radix;
        }
    }
    if (reversed.size() < width) out.append(width - reversed.size(), '0');
    out.append(reversed.rbegin(), reversed.rend());
}

// ---- Radix text by products in the radix's own base.
//
// A magnitude x = hi·β^k + lo (β = 2^32, k a power of two) has the digits
// of hi·(β^k in base B) + lo in base B = the chunk power of the radix: the
// two halves convert recursively and join by one product and one sum in
// base B, so the conversion costs a few products of its size and no
// division at all.

// Digits in base B, least significant first, no zero at the top.
using BaseDigits = std::vector<Limb>;

// Below this many limbs a magnitude converts by repeated division by B.
constexpr std::size_t k_text_threshold = 40;
// From this many digits in the shorter operand, base-B products go through
// the transform.
constexpr std::size_t k_base_ntt_threshold = 64;

BaseDigits base_digits_schoolbook(View x, std::uint64_t base) {
    Limbs rest(x.begin(), x.end());
    trim(rest);
    BaseDigits out;
    while (!rest.empty()) {
        std::uint64_t remainder = 0;
        for (std::size_t i = rest.size(); i-- > 0;) {
            const std::uint64_t current = (remainder << 32) | rest[i];
            rest[i] = static_cast<Limb>(current / base);
            remainder = current % base;
        }
        trim(rest);
        out.push_back(static_cast<Limb>(remainder));
    }
    return out;
}

BaseDigits mul_base(const BaseDigits& x, const BaseDigits& y, std::uint64_t base) {
    if (x.empty() || y.empty()) return {};
    BaseDigits out(x.size() + y.size(), 0);
    if (std::min(x.size(), y.size()) >= k_base_ntt_threshold && ntt_serves(x.size(), y.size())) {
        ntt_multiply(out, x, y, base);
    } else {
        // Column sums first (each below 2^72 here), carries once at the end:
        // one division per digit instead of one per digit product.
        std::vector<u128> columns(out.size(), 0);
        for (std::size_t i = 0; i < x.size(); ++i)
            for (std::size_t j = 0; j < y.size(); ++j) columns[i + j] += std::uint64_t{x[i]} * y[j];
        u128 carry = 0;
        for (std::size_t k = 0; k < out.size(); ++k) {
            carry += columns[k];
            out[k] = static_cast<Limb>(carry % base);
            carry /= base;
        }
    }
    trim(out);
    return out;
}

void add_base(BaseDigits& x, const BaseDigits& y, std::uint64_t base) {
    if (x.size() < y.size()) x.resize(y.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < x.size() && (i < y.size() || carry != 0); ++i) {
        const std::uint64_t t = std::uint64_t{x[i]} + (i < y.size() ? y[i] : 0) + carry;
        x[i] = static_cast<Limb>(t % base);
        carry = t / base;
    }
    if (carry != 0) x.push_back(static_cast<Limb>(carry));
}

// A power of the base that radix conversions multiply by again and again,
// with its transforms for the lengths those products have needed.
struct Power {
    Limbs digits;
    std::vector<NttFactor> factors;
};

// x × power in `base` (limbs when it is 2^32); `threshold` is the shorter
// length from which the transform pays.
Limbs mul_by_power(View x, Power& power, std::uint64_t base, std::size_t threshold) {
    x = trimmed(x);
    const View p = power.digits;
    if (x.empty() || p.empty()) return {};
    if (std::min(x.size(), p.size()) < threshold || !ntt_serves(x.size(), p.size()))
        return base == k_limb_base ? mul(x, p) : mul_base(Limbs(x.begin(), x.end()), power.digits, base);
    std::size_t length = ntt_length(x.size(), p.size());
    // A product a little longer than a power of two would double its
    // transform; the cyclic transform of that power serves instead, the few
    // coefficients that wrap around recovered from a short product. Radix
    // conversion meets this at every level: a digit of base 10^9 holds less
    // than a limb, so β^k and its multiplier spell 1.07·2k digits.
    const std::size_t half = length / 2;
    const std::size_t total = x.size() + p.size() - 1;
    if (total > half && total - half <= half / 4 && x.size() <= half && p.size() <= half) length = half;
    auto found = std::find_if(power.factors.begin(), power.factors.end(),
                              [length](const NttFactor& f) { return f.length == length; });
    if (found == power.factors.end()) {
        power.factors.push_back(ntt_prepare(p, length));
        found = power.factors.end() - 1;
    }
    Limbs out(x.size() + p.size());
    ntt_multiply_wrapped(out, x, *found, p, base);
    trim(out);
    return out;
}

// powers[j] = β^(2^j) in base B, grown as needed.
BaseDigits to_base(View x, std::uint64_t base, std::vector<Power>& powers) {
    x = trimmed(x);
    if (x.size() <= k_text_threshold) return base_digits_schoolbook(x, base);
    const std::size_t level = static_cast<std::size_t>(std::bit_width(x.size() - 1)) - 1;
    const std::size_t k = std::size_t{1} << level;
    while (powers.size() <= level)
        powers.push_back(Power{mul_base(powers.back().digits, powers.back().digits, base), {}});
    const BaseDigits high = to_base(x.subspan(k), base, powers);
    BaseDigits result = mul_by_power(high, powers[level], base, k_base_ntt_threshold);
    add_base(result, to_base(x.first(k), base, powers), base);
    return result;
}

// Digits of x in a radix 2^bits: straight from its bits.
std::string power_of_two_text(View x, unsigned bits) {
    const std::uint64_t total = 32 * (x.size() - 1) + static_cast<std::uint64_t>(std::bit_width(x.back()));
    const std::uint64_t count = (total + bits - 1) / bits;
    std::string out(count, '0');
    for (std::uint64_t d = 0; d < count; ++d) {
        const std::uint64_t at = d * bits;
        const std::size_t limb = static_cast<std::size_t>(at / 32);
        const unsigned shift = static_cast<unsigned>(at % 32);
        std::uint64_t window = x[limb] >> shift;
        if (shift + bits > 32 && limb + 1 < x.size()) window |= std::uint64_t{x[limb + 1]} << (32 - shift);
        out[count - 1 - d] = k_digit_chars[window & ((1u << bits) - 1)];
    }
    return out;
}

}  // namespace

void trim(Limbs& x) {
    while (!x.empty() && x.back() == 0) x.pop_back();
}

View trimmed(View x) {
    std::size_t n = x.size();
    while (n > 0 && x[n - 1] == 0) --n;
    return x.first(n);
}

int compare(View x, View y) {
    x = trimmed(x);
    y = trimmed(y);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    for (std::size_t i = x.size(); i-- > 0;)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

Limbs add(View x, View y) {
    if (x.size() < y.size()) std::swap(x, y);
    Limbs out(x.size() + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::uint64_t t = std::uint64_t{x[i]} + (i < y.size() ? y[i] : 0) + carry;
        out[i] = static_cast<Limb>(t);
        carry = t >> 32;
    }
    out[x.size()] = static_cast<Limb>(carry);
    trim(out);
    return out;
}

Limbs sub(View x, View y) {
    Limbs out(x.begin(), x.end());
    sub_in_place(out, y);
    return out;
}

void add_in_place(Limbs& x, View y) {
    y = trimmed(y);
    if (x.size() < y.size()) x.resize(y.size(), 0);
    std::uint64_t carry = 0;
    std::size_t i = 0;
    for (; i < y.size(); ++i) {
        const std::uint64_t t = std::uint64_t{x[i]} + y[i] + carry;
        x[i] = static_cast<Limb>(t);
        carry = t >> 32;
    }
    for (; carry != 0 && i < x.size(); ++i) {
        const std::uint64_t t = std::uint64_t{x[i]} + carry;
        x[i] = static_cast<Limb>(t);
        carry = t >> 32;
    }
    if (carry != 0) x.push_back(static_cast<Limb>(carry));
    trim(x);
}

void sub_in_place(Limbs& x, View y) {
    y = trimmed(y);
    assert(compare(x, y) >= 0);
    std::int64_t borrow = 0;
    std::size_t i = 0;
    for (; i < y.size(); ++i) {
        const std::int64_t t = static_cast<std::int64_t>(x[i]) - y[i] - borrow;
        x[i] = static_cast<Limb>(t);
        borrow = t < 0 ? 1 : 0;
    }
    for (; borrow != 0 && i < x.size(); ++i) {
        const std::int64_t t = static_cast<std::int64_t>(x[i]) - borrow;
        x[i] = static_cast<Limb>(t);
        borrow = t < 0 ? 1 : 0;
    }
    trim(x);
}

Limbs shl(View x, std::uint64_t bits) {
    x = trimmed(x);
    if (x.empty()) return {};
    const std::size_t limbs = static_cast<std::size_t>(bits / 32);
    const unsigned rest = static_cast<unsigned>(bits % 32);
    Limbs out(limbs + x.size() + 1, 0);
    if (rest == 0) {
        std::copy(x.begin(), x.end(), out.begin() + static_cast<std::ptrdiff_t>(limbs));
    } else {
        Limb carry = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            out[limbs + i] = (x[i] << rest) | carry;
            carry = x[i] >> (32 - rest);
        }
        out[limbs + x.size()] = carry;
    }
    trim(out);
    return out;
}

Limbs shr(View x, std::uint64_t bits) {
    x = trimmed(x);
    const std::uint64_t limbs = bits / 32;
    if (limbs >= x.size()) return {};
    const unsigned rest = static_cast<unsigned>(bits % 32);
    const View kept = x.subspan(static_cast<std::size_t>(limbs));
    Limbs out(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Limb high = i + 1 < kept.size() ? kept[i + 1] : 0;
        out[i] = rest == 0 ? kept[i] : (kept[i] >> rest) | (high << (32 - rest));
    }
    trim(out);
    return out;
}

Limbs mul(View x, View y) {
    x = trimmed(x);
    y = trimmed(y);
    if (x.empty() || y.empty()) return {};
    Limbs out(x.size() + y.size());
    mul_into(out, x, y);
    trim(out);
    return out;
}

Limbs mul_schoolbook(View x, View y) {
    x = trimmed(x);
    y = trimmed(y);
    if (x.empty() || y.empty()) return {};
    Limbs out(x.size() + y.size(), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < y.size(); ++j) {
            const std::uint64_t t = std::uint64_t{x[i]} * y[j] + out[i + j] + carry;
            out[i + j] = static_cast<Limb>(t);
            carry = t >> 32;
        }
        out[i + y.size()] = static_cast<Limb>(carry);
    }
    trim(out);
    return out;
}

QuotientRemainder div_rem(View x, View y) {
    x = trimmed(x);
    y = trimmed(y);
    assert(!y.empty());
    return divide(x, y);
}

QuotientRemainder div_rem_schoolbook(View x, View y) {
    x = trimmed(x);
    y = trimmed(y);
    assert(!y.empty());
    return schoolbook_divide(x, y);
}

std::string to_text(View x, unsigned radix) {
    x = trimmed(x);
    if (x.empty()) return "0";
    if (std::has_single_bit(radix)) return power_of_two_text(x, static_cast<unsigned>(std::countr_zero(radix)));
    const Chunk chunk = chunk_of(radix);
    std::vector<Power> powers{Power{base_digits_schoolbook(std::vector<Limb>{0, 1}, chunk.power), {}}};
    const BaseDigits digits = to_base(x, chunk.power, powers);
    std::string out;
    out.reserve(digits.size() * chunk.digits);
    char buf[32];
    for (std::size_t i = digits.size(); i-- > 0;) {
        // Every base digit but the most significant one is written in full.
        std::uint32_t d = digits[i];
        unsigned n = 0;
        do {
            buf[n++] = k_digit_chars[d % radix];
            d /= radix;
        } while (d != 0);
        if (i + 1 != digits.size())
            while (n < chunk.digits) buf[n++] = '0';
        while (n > 0) out.push_back(buf[--n]);
    }
    return out;
}

std::string to_text_schoolbook(View x, unsigned radix) {
    x = trimmed(x);
    if (x.empty()) return "0";
    std::string out;
    append_text_schoolbook(x, radix, 0, out);
    return out;
}

namespace {

// Digits of a short run, one multiply-add per chunk of digits.
Limbs digits_schoolbook(std::span<const std::uint8_t> digits, unsigned radix, const Chunk& chunk) {
    Limbs value;
    std::size_t i = 0;
    while (i < digits.size()) {
        std::uint64_t multiplier = 1;
        std::uint64_t part = 0;
        for (unsigned d = 0; d < chunk.digits && i < digits.size(); ++d, ++i) {
            multiplier *= radix;
            part = part * radix + digits[i];
        }
        std::uint64_t carry = part;
        for (Limb& limb : value) {
            const std::uint64_t t = std::uint64_t{limb} * multiplier + carry;
            limb = static_cast<Limb>(t);
            carry = t >> 32;
        }
        if (carry != 0) value.push_back(static_cast<Limb>(carry));
    }
    trim(value);
    return value;
}

constexpr std::size_t k_parse_threshold_chunks = 60;

// value(digits) with powers[i] = chunk^(2^i): the low part is the last
// chunk.digits · 2^i digits for the largest such i below the length.
Limbs digits_value(std::span<const std::uint8_t> digits, unsigned radix, const Chunk& chunk,
                   std::vector<Power>& powers) {
    if (digits.size() <= k_parse_threshold_chunks * chunk.digits)
        return digits_schoolbook(digits, radix, chunk);
    std::size_t level = 0;
    while ((std::size_t{chunk.digits} << (level + 1)) < digits.size()) ++level;
    while (powers.size() <= level) powers.push_back(Power{mul(powers.back().digits, powers.back().digits), {}});
    const std::size_t low_count = std::size_t{chunk.digits} << level;
    const auto high = digits.first(digits.size() - low_count);
    const auto low = digits.subspan(digits.size() - low_count);
    const Limbs high_value = digits_value(high, radix, chunk, powers);
    Limbs result = mul_by_power(high_value, powers[level], k_limb_base, k_ntt_threshold);
    add_in_place(result, digits_value(low, radix, chunk, powers));
    return result;
}

}  // namespace

Limbs from_digit_values(std::span<const std::uint8_t> digits, unsigned radix) {
    const Chunk chunk = chunk_of(radix);
    std::vector<Power> powers{Power{Limbs{chunk.power}, {}}};
    return digits_value(digits, radix, chunk, powers);
}

}  // namespace js::magnitude
