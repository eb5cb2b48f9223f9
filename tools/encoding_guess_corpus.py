#!/usr/bin/env python3
"""Measures the encoding guess on generated corpora, with the built tool.

(a) 8-bit INI files (ASCII, Windows-1252 and UTF-8 content) with 1 to 8 zero
    bytes at random places: none may be sealed, and none may change.
(b) UTF-16LE INI files without a byte order mark (ASCII, Western European,
    Greek, Cyrillic and CJK-heavy values with ASCII keys; LF and CR LF line
    ends): every one must be sealed as tools/seal_model.py says.

usage: encoding_guess_corpus.py --tool PATH [--runner CMD] [--count N] [--seed S]

The tool is copied into a scratch directory and run there on bare names, so
that a bare name finds the file whichever build it is. --runner runs a
Windows exe (for example the build's wine-run script).
"""

import argparse
import os
import random
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import seal_model  # noqa: E402

EIGHT_BIT_WORDS = {
    "ascii": ["value", "path/to/file", "42", "true", "C:\\dir"],
    "cp1252": ["caf\xe9", "\xfcber", "stra\xdfe", "\u20ac", "na\xefve", "plain"],
    "utf8": ["caf\xe9", "\u20ac", "\u4e2d\u6587", "\u03b1\u03b2", "plain"],
}
WIDE_WORDS = {
    "ascii": ["value", "path/to/file", "42", "true"],
    "western": ["caf\xe9", "\xfcber", "stra\xdfe", "na\xefve", "\xc5ngstr\xf6m"],
    "greek": ["\u03b1\u03c1\u03c7\u03b5\u03af\u03bf", "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"],
    "cyrillic": ["\u0444\u0430\u0439\u043b", "\u041f\u0440\u0438\u0432\u0435\u0442"],
    "cjk": ["\u4e2d\u6587\u4e0a\u4e0b", "\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8",
            "\ud55c\uad6d\uc5b4", "\u8a2d\u5b9a\u30d5\u30a1\u30a4\u30eb"],
}


def ini_text(rng, words, line_end):
    out = [rng.choice(["0x1234abcd", "[general]"])]
    for _ in range(1 + rng.randrange(40)):
        shape = rng.randrange(8)
        value = " ".join(rng.choice(words) for _ in range(1 + rng.randrange(12)))
        if shape == 0:
            out.append("[section%d]" % rng.randrange(1000))
        elif shape == 1:
            out.append("; " + value)
        elif shape == 2:
            out.append("")
        elif shape == 3:
            out.append("  key%d = %s" % (rng.randrange(1000), value))
        else:
            out.append("key%d=%s" % (rng.randrange(1000), value))
    return line_end.join(out) + line_end


def run(tool, runner, directory, name):
    command = shlex.split(runner) + [tool] if runner else [tool]
    return subprocess.run(command + [name], cwd=directory, capture_output=True,
                          timeout=120).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    scratch = tempfile.mkdtemp(prefix="guess")  # short: Wine replaces a long working directory
    try:
        tool = os.path.join(scratch, os.path.basename(args.tool))
        shutil.copy2(args.tool, tool)

        sealed = changed = 0
        for i in range(args.count):
            kind = list(EIGHT_BIT_WORDS)[i % 3]
            text = ini_text(rng, EIGHT_BIT_WORDS[kind], rng.choice(["\n", "\r\n"]))
            raw = bytearray(text.encode("cp1252" if kind == "cp1252" else "utf-8"))
            for _ in range(1 + rng.randrange(8)):
                raw.insert(rng.randrange(len(raw) + 1), 0)
            path = os.path.join(scratch, "z%d.ini" % i)
            with open(path, "wb") as f:
                f.write(raw)
            if run(tool, args.runner, scratch, "z%d.ini" % i) == 0:
                sealed += 1
            with open(path, "rb") as f:
                changed += f.read() != bytes(raw)
            os.remove(path)
        print("8-bit files with stray zero bytes: %d, sealed %d, changed %d"
              % (args.count, sealed, changed))

        wrong = 0
        total = args.count // 2
        for i in range(total):
            script = list(WIDE_WORDS)[i % len(WIDE_WORDS)]
            raw = ini_text(rng, WIDE_WORDS[script], rng.choice(["\n", "\r\n"])).encode("utf-16-le")
            path = os.path.join(scratch, "w%d.ini" % i)
            with open(path, "wb") as f:
                f.write(raw)
            _, expected = seal_model.seal(raw, "w%d.ini" % i)
            code = run(tool, args.runner, scratch, "w%d.ini" % i)
            with open(path, "rb") as f:
                if code != 0 or f.read() != expected:
                    wrong += 1
            os.remove(path)
        print("UTF-16LE files without a mark: %d, sealed as their content says %d"
              % (total, total - wrong))
        return 0 if sealed == 0 and changed == 0 and wrong == 0 else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
