#!/usr/bin/env python3
"""How often a seal misses a one-character edit.

Makes random `key = value` files of a given number of lines, changes one
character of one key or value in each trial (to another letter, digit or
punctuation character that keeps the line a counted line) and counts the
trials whose checksum stays the same. The checksums come from the library
through the Python module, which runs the same code as the tool.

    # from a build: the module the build configured, the library it built
    INISEAL_LIBRARY=build/native/lib/libiniseal.so.1 PYTHONPATH=build/native/lib/python \\
        python3 tools/seal_miss_rate.py --lines 50 200 2000 --trials 200000

Prints, for each size, the trials, the misses, the miss rate and a 95%
interval (Wilson).
"""

import argparse
import math
import random
import string
import sys

import iniseal

# What a changed character may become: never a blank, a line end or ";", which
# could make the line one the checksum skips.
REPLACEMENTS = string.ascii_letters + string.digits + "_.-=/:,"
KEY_CHARS = string.ascii_lowercase + string.digits + "_"
VALUE_CHARS = string.ascii_letters + string.digits + "_.-/:, "


def random_file(rng, lines):
    """The lines of a random sealed-looking file, and for each the span that
    may be changed (the key and the value, not the blanks before it)."""
    text = ["0x0"]
    for _ in range(lines):
        key = "".join(rng.choice(KEY_CHARS) for _ in range(rng.randint(3, 12)))
        value = "".join(rng.choice(VALUE_CHARS) for _ in range(rng.randint(1, 30))).strip() or "x"
        text.append("%s = %s" % (key, value))
    return text


def one_char_changed(rng, lines):
    """The file's bytes with one character of one line after the first changed."""
    index = rng.randrange(1, len(lines))
    line = lines[index]
    at = rng.randrange(len(line))
    while line[at] == " ":  # the blanks around "=": a change there could be a leading blank
        at = rng.randrange(len(line))
    new = rng.choice(REPLACEMENTS)
    while new == line[at]:
        new = rng.choice(REPLACEMENTS)
    changed = list(lines)
    changed[index] = line[:at] + new + line[at + 1:]
    return ("\r\n".join(changed) + "\r\n").encode("ascii")


def wilson(misses, trials, z=1.96):
    p = misses / trials
    centre = (p + z * z / (2 * trials)) / (1 + z * z / trials)
    half = z * math.sqrt(p * (1 - p) / trials + z * z / (4 * trials * trials)) / (1 + z * z / trials)
    return max(0.0, centre - half), centre + half


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lines", type=int, nargs="+", default=[50, 200, 2000])
    parser.add_argument("--trials", type=int, default=100000, help="edits for each size")
    parser.add_argument("--edits-per-file", type=int, default=100,
                        help="edits of each random file before a new one is made")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    print("library %s, seed %d" % (iniseal.version(), args.seed))
    print("%6s %9s %7s %9s  %s" % ("lines", "trials", "misses", "rate", "95% interval"))
    for size in args.lines:
        misses = 0
        done = 0
        while done < args.trials:
            lines = random_file(rng, size)
            original = iniseal.check_bytes(("\r\n".join(lines) + "\r\n").encode("ascii")).checksum
            for _ in range(min(args.edits_per_file, args.trials - done)):
                if iniseal.check_bytes(one_char_changed(rng, lines)).checksum == original:
                    misses += 1
                done += 1
        low, high = wilson(misses, done)
        print("%6d %9d %7d %8.3f%%  %.3f%% to %.3f%%" % (size, done, misses, 100.0 * misses / done,
                                                        100 * low, 100 * high))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
