#!/usr/bin/env python3
"""Writes the fixture that checks the engine's checked 128-bit integers
against Python's exact integers.

Each line holds one case, fields separated by single spaces:
    a b add sub mul floordiv floormod to_double(a)
where an operation that leaves the signed 128-bit range is written "ovf",
floordiv/floormod are "-" when b is not positive (they take positive
divisors only), and to_double is Python's float(a) (nearest, ties to even)
in repr form. Lines starting with "d " check the saturating truncation of a
double: "d <double repr> <int>".

Usage: tools/gen_int128_fixture.py > libs/js-engine/tests/fixtures/int128_cases.txt
The seed is fixed so the output is reproducible.
"""
import random
import struct

MIN = -(1 << 127)
MAX = (1 << 127) - 1


def fits(v):
    return MIN <= v <= MAX


def checked(v):
    return str(v) if fits(v) else "ovf"


def sample(rng):
    kind = rng.randrange(7)
    if kind == 0:
        return rng.randint(-1000, 1000)
    if kind == 1:
        return rng.choice([MIN, MAX, MIN + 1, MAX - 1, 0, 1, -1, 1 << 64, -(1 << 64), (1 << 63) - 1, -(1 << 63)])
    if kind == 2:
        # Around the powers of two, where the double rounding decides ties.
        bits = rng.randrange(50, 127)
        v = (1 << bits) + rng.randint(-(1 << 12), 1 << 12)
        return v if rng.random() < 0.5 else -v
    if kind == 3:
        # Halfway cases of the double conversion: 53 significant bits then
        # a lone 1 bit.
        bits = rng.randrange(54, 126)
        top = rng.getrandbits(53) | (1 << 52)
        v = (top << (bits - 53)) | (1 << (bits - 54))
        return v if rng.random() < 0.5 else -v
    bits = rng.randrange(1, 128)
    v = rng.getrandbits(bits)
    return v if rng.random() < 0.5 else -v


def random_double(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return rng.choice([0.0, -0.0, 0.5, -0.5, 1.9999, -1.9999, 2.0 ** 127, -(2.0 ** 127), 2.0 ** 126,
                           1.7e38, -1.7e38, 1e300, -1e300, float("inf"), float("-inf"), float("nan")])
    if kind == 1:
        return rng.uniform(-1e6, 1e6)
    # Any finite double, by its bits.
    while True:
        v = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if v == v and v not in (float("inf"), float("-inf")):
            return v


def truncate_saturate(x):
    if x != x:
        return 0
    if x == float("inf") or x >= 2.0 ** 127:
        return MAX
    if x == float("-inf") or x <= -(2.0 ** 127):
        return MIN
    return int(x)


def main():
    rng = random.Random(20261212)
    lines = []
    for _ in range(200):
        a, b = sample(rng), sample(rng)
        fdiv = str(a // b) if b > 0 else "-"
        fmod = str(a % b) if b > 0 else "-"
        lines.append(" ".join([str(a), str(b), checked(a + b), checked(a - b), checked(a * b), fdiv, fmod,
                               repr(float(a))]))
    for _ in range(80):
        x = random_double(rng)
        lines.append("d %s %d" % (repr(x), truncate_saturate(x)))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
