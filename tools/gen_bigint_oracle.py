#!/usr/bin/env python3
"""Writes libs/js-engine/tests/fixtures/bigint_oracle.txt: BigInt results
computed with Python's integers, the oracle of the engine's BigInt tests.

    python3 tools/gen_bigint_oracle.py

Each line is one case, fields separated by spaces, values in signed
lower-case hexadecimal ("-1f", "0"):

    div <a> <b> <quotient> <remainder>       truncating division
    mul|add|sub <a> <b> <result>
    shl|shr <a> <n> <result>                  n decimal; shl may be "absent"
    and|or|xor <a> <b> <result>               two's complement
    text <a> <radix> <digits>                 digits in the radix, "-" first

Cases over large operands do not store them: both sides generate them from
a seed (see `operand`) and the line stores a digest of the results instead
(FNV-1a 64 of the result texts, joined by ","):

    big-div <seed> <limbs a> <limbs b> <shape> <digest of "q,r" in hex>
    big-mul <seed> <limbs a> <limbs b> <shape> <digest of the product in hex, or "absent">
    big-text <seed> <limbs> <shape> <radix> <digest of the digits>
    big-shift <seed> <limbs> <shape> <n> <digest of "a<<n,a>>n" in hex>
    big-bitwise <seed> <limbs a> <limbs b> <shape> <digest of "and,or,xor">

An operand's seed also fixes its sign: the first draw's top bit.
"""

import random
import sys
from pathlib import Path

MASK64 = (1 << 64) - 1
MAX_LIMBS = 65536


def splitmix64(state):
    """Yields the splitmix64 stream that starts after `state`."""
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK64
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        yield z ^ (z >> 31)


def operand(seed, limbs, shape):
    """The operand of `limbs` limbs (top limb non-zero) drawn from `seed`.
    shape 0: uniform limbs; shape 1: each limb 0, all ones or uniform, so
    that long runs of extreme limbs reach the rare corrections of division."""
    stream = splitmix64(seed)
    negative = next(stream) >> 63 == 1
    value = 0
    for i in range(limbs):
        draw = next(stream)
        if shape == 0:
            limb = draw & 0xFFFFFFFF
        else:
            limb = (0, 0xFFFFFFFF, draw >> 32, draw >> 32)[draw & 3]
        if i == limbs - 1 and limb == 0:
            limb = 1
        value |= limb << (32 * i)
    return -value if negative else value


def hexs(v):
    return "-" + format(-v, "x") if v < 0 else format(v, "x")


def fnv1a(text):
    h = 0xCBF29CE484222325
    for byte in text.encode():
        h ^= byte
        h = (h * 0x100000001B3) & MASK64
    return format(h, "016x")


def div_trunc(a, b):
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return q, a - q * b


DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


def to_radix(v, radix):
    """Digits of v in radix; divide and conquer, as str() is quadratic."""
    if v < 0:
        return "-" + to_radix(-v, radix)
    if v == 0:
        return "0"
    powers = [radix]
    while powers[-1] ** 2 <= v:
        powers.append(powers[-1] ** 2)

    def rec(x, level, width):
        if level < 0 or x < 1 << 2000:
            out = []
            while x:
                x, d = divmod(x, radix)
                out.append(DIGITS[d])
            s = "".join(reversed(out))
            return s.rjust(width, "0") if width else s
        p = powers[level]
        if width == 0 and x < p:
            return rec(x, level - 1, 0)
        q, r = divmod(x, p)
        low = 1 << level
        return rec(q, level - 1, width - low if width else 0) + rec(r, level - 1, low)

    return rec(v, len(powers) - 1, 0)


def shl_result(a, n):
    if a == 0:
        return 0
    limbs = (abs(a).bit_length() + 31) // 32
    if limbs + n // 32 > MAX_LIMBS:
        return None
    result = a << n
    if (abs(result).bit_length() + 31) // 32 > MAX_LIMBS:
        return None
    return result


def small_value(rng):
    """Signed values of up to a dozen limbs, rich in edge patterns."""
    kind = rng.randrange(8)
    limbs = rng.randrange(0, 13)
    if kind == 0:
        v = rng.getrandbits(32 * limbs) if limbs else 0
    elif kind == 1:
        v = (1 << (32 * limbs)) - 1  # all ones
    elif kind == 2:
        v = 1 << rng.randrange(0, 32 * max(limbs, 1))
    elif kind == 3:
        v = (1 << rng.randrange(0, 32 * max(limbs, 1))) - 1
    elif kind == 4:
        v = rng.randrange(0, 5)
    elif kind == 5:
        v = sum((rng.choice((0, 0xFFFFFFFF, 0x80000000, 1)) << (32 * i)) for i in range(limbs))
    else:
        v = rng.getrandbits(rng.randrange(1, 400))
    return -v if rng.random() < 0.5 else v


def main():
    sys.setrecursionlimit(10000)
    rng = random.Random(20261212)
    lines = []

    for _ in range(300):
        a = small_value(rng)
        b = small_value(rng)
        if b == 0:
            b = rng.choice((1, -1, 3))
        # Divisors just below a power of the base, dividends made of the
        # divisor's multiples, to reach the quotient-digit corrections.
        if rng.random() < 0.2:
            b = (1 << (32 * rng.randrange(2, 6))) - rng.randrange(1, 1 << 20)
            a = b * rng.getrandbits(32 * rng.randrange(1, 6)) + rng.randrange(0, abs(b))
        q, r = div_trunc(a, b)
        lines.append(f"div {hexs(a)} {hexs(b)} {hexs(q)} {hexs(r)}")
    for _ in range(120):
        a, b = small_value(rng), small_value(rng)
        op = rng.choice(("mul", "add", "sub"))
        v = a * b if op == "mul" else a + b if op == "add" else a - b
        lines.append(f"{op} {hexs(a)} {hexs(b)} {hexs(v)}")
    for _ in range(200):
        a = small_value(rng)
        n = rng.choice((0, 1, 31, 32, 33, 63, 64, 65, rng.randrange(0, 500), rng.randrange(0, 5000)))
        if rng.random() < 0.5:
            lines.append(f"shr {hexs(a)} {n} {hexs(a >> n)}")
        else:
            v = shl_result(a, n)
            lines.append(f"shl {hexs(a)} {n} {'absent' if v is None else hexs(v)}")
    for _ in range(240):
        a, b = small_value(rng), small_value(rng)
        op = ("and", "or", "xor")[len(lines) % 3]
        v = a & b if op == "and" else a | b if op == "or" else a ^ b
        lines.append(f"{op} {hexs(a)} {hexs(b)} {hexs(v)}")
    for _ in range(200):
        a = small_value(rng)
        radix = rng.randrange(2, 37)
        lines.append(f"text {hexs(a)} {radix} {to_radix(a, radix)}")

    # Large operands, from a few thousand limbs up to the size limit.
    big = []
    for limbs_a, limbs_b, shape in ((3000, 1000, 0), (9000, 4500, 1), (20000, 130, 1), (65536, 32768, 0),
                                    (65536, 65000, 1), (65536, 3000, 0), (65535, 40000, 1)):
        seed = rng.getrandbits(63)
        a, b = operand(seed, limbs_a, shape), operand(seed + 1, limbs_b, shape)
        q, r = div_trunc(a, b)
        big.append(f"big-div {seed} {limbs_a} {limbs_b} {shape} {fnv1a(hexs(q) + ',' + hexs(r))}")
    for limbs_a, limbs_b, shape in ((2000, 1700, 1), (32768, 32768, 0), (65536, 1, 1), (40000, 25537, 1),
                                    (60000, 3000, 0)):
        seed = rng.getrandbits(63)
        a, b = operand(seed, limbs_a, shape), operand(seed + 1, limbs_b, shape)
        product = a * b
        product_text = hexs(product) if (abs(product).bit_length() + 31) // 32 <= MAX_LIMBS else "absent"
        big.append(f"big-mul {seed} {limbs_a} {limbs_b} {shape} {fnv1a(product_text)}")
    for limbs, shape, radix in ((5000, 1, 10), (65536, 0, 10), (65536, 1, 36), (40000, 0, 7), (65536, 0, 2)):
        seed = rng.getrandbits(63)
        a = operand(seed, limbs, shape)
        big.append(f"big-text {seed} {limbs} {shape} {radix} {fnv1a(to_radix(a, radix))}")
    for limbs, shape, n in ((65000, 1, 12345), (65535, 0, 31), (65535, 1, 32), (30000, 0, 1_000_000)):
        seed = rng.getrandbits(63)
        a = operand(seed, limbs, shape)
        left = shl_result(a, n)
        big.append(f"big-shift {seed} {limbs} {shape} {n} "
                   f"{fnv1a(('absent' if left is None else hexs(left)) + ',' + hexs(a >> n))}")
    for limbs_a, limbs_b, shape in ((65536, 65536, 1), (65536, 7, 0), (100, 65000, 1)):
        seed = rng.getrandbits(63)
        a, b = operand(seed, limbs_a, shape), operand(seed + 1, limbs_b, shape)
        big.append(f"big-bitwise {seed} {limbs_a} {limbs_b} {shape} "
                   f"{fnv1a(hexs(a & b) + ',' + hexs(a | b) + ',' + hexs(a ^ b))}")

    out = Path(__file__).resolve().parent.parent / "libs/js-engine/tests/fixtures/bigint_oracle.txt"
    out.write_text("# Generated by tools/gen_bigint_oracle.py from Python's integers; do not edit.\n"
                   + "\n".join(lines + big) + "\n")
    print(f"{out}: {len(lines) + len(big)} cases, {out.stat().st_size} bytes")


if __name__ == "__main__":
    main()
