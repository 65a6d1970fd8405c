#!/usr/bin/env python3
"""Writes the fixture that checks the engine's day arithmetic against
Python's datetime for every day from 0001-01-01 to 9999-12-31.

The days are grouped by century (the last group is 9901..9999). For each
group one line holds:
    first_year last_year first_epoch_day day_count digest
where digest (16 hex digits) folds, for every day of the group in order, the
six values epoch day, year, month (1..12), day of month, week day (0 =
Sunday) and day of year into a 64-bit FNV-style hash:
    h = ((h XOR (v mod 2^64)) * 0x100000001B3) mod 2^64, from 0xCBF29CE484222325.
The test recomputes the values with the engine's own functions and compares
the digests, so every field of every day is checked while the fixture stays
a hundred lines.

Usage: tools/gen_day_arithmetic_fixture.py > libs/js-engine/tests/fixtures/day_arithmetic_digests.txt
"""
import datetime

MASK = (1 << 64) - 1
PRIME = 0x100000001B3
OFFSET = 0xCBF29CE484222325
EPOCH = datetime.date(1970, 1, 1).toordinal()


def main():
    one_day = datetime.timedelta(days=1)
    for first in range(1, 10000, 100):
        last = min(first + 99, 9999)
        day = datetime.date(first, 1, 1)
        end = datetime.date(last, 12, 31)
        first_epoch = day.toordinal() - EPOCH
        h = OFFSET
        count = 0
        while True:
            values = (day.toordinal() - EPOCH, day.year, day.month, day.day, day.isoweekday() % 7,
                      day.timetuple().tm_yday)
            for v in values:
                h = ((h ^ (v & MASK)) * PRIME) & MASK
            count += 1
            if day == end:
                break
            day += one_day
        print("%d %d %d %d %016x" % (first, last, first_epoch, count, h))


if __name__ == "__main__":
    main()
