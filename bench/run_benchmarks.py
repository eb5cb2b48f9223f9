#!/usr/bin/env python3
"""Whole-process benchmarks of iniseal against standard tools, side by side.

Generates large INI files (ASCII, the same with one Windows-1252 byte, UTF-8
with multi-byte text, and that text as UTF-16LE), then times iniseal's seal
and check modes against cp, sha256sum, iconv and unix2dos (which rewrites a
text file in place as a seal does) on the same files, in alternating pairs,
and prints the median times, the median of the pairwise ratios and iniseal's
peak resident memory (from /usr/bin/time). Every timed run starts after sync,
with the page cache warm. Also times a small pair of files sealed the way a
deployment does (no arguments) against cp of both, and a file 16 times smaller
than the large one, for linear growth. With --micro, the checksum chain's own
time over 64 MiB, the floor of any run, comes from the microbenchmark; with
--wine, the shipped 32-bit Windows exe is timed against the 64-bit one.

Needs python3, cp, sha256sum, iconv and /usr/bin/time; unix2dos (Debian's
dos2unix package) for its comparison, which is skipped with a note without it.
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20

PLAIN_WORDS = ["alpha", "beta", "gamma", "delta", "server", "port", "timeout", "path",
               "user", "value", "retry", "cache", "mode", "level", "name", "host"]
WIDE_WORDS = ["café", "größe", "naïve", "Øre", "日本語", "данные", "€uro", "ελληνικά",
              "ñandú", "über", "中文字", "Ærø", "déjà", "привет", "東京", "κόσμος"]


def ini_text(target_bytes, multibyte, seed=7):
    """INI-like text of about target_bytes UTF-8 bytes, CR LF line ends.

    Sections, comments, blank lines and key=value lines with leading blanks;
    with multibyte the values mix ASCII with Latin accents, Greek, Cyrillic
    and CJK text.
    """
    rng = random.Random(seed)
    values = WIDE_WORDS if multibyte else PLAIN_WORDS
    lines = ["0x0"]
    size = 5
    i = 0
    while size < target_bytes:
        if i % 40 == 0:
            line = "[section%d]" % (i // 40)
        elif i % 17 == 0:
            line = "; %s %s setting" % (rng.choice(PLAIN_WORDS), rng.choice(values))
        elif i % 23 == 0:
            line = ""
        else:
            indent = " " * rng.choice((0, 0, 2, 4))
            words = " ".join(rng.choice(values) for _ in range(rng.randint(1, 4)))
            line = "%s%s%d=%s %d" % (indent, rng.choice(PLAIN_WORDS), i, words,
                                     rng.randrange(1000000))
        lines.append(line)
        size += len(line.encode("utf-8")) + 2
        i += 1
    return "\r\n".join(lines) + "\r\n"


def write_inputs(workdir, size_mib):
    """Writes the input files and returns their paths by name."""
    ascii_text = ini_text(size_mib * MIB, multibyte=False)
    wide_text = ini_text(size_mib * MIB, multibyte=True)
    small_text = ini_text(8 * 1024, multibyte=False, seed=11)
    small_wide = ini_text(8 * 1024, multibyte=True, seed=13)
    # The ASCII text with one byte that is no UTF-8: an ANSI file.
    cut = ascii_text.index("\n", len(ascii_text) // 2) + 1
    ansi_bytes = (ascii_text[:cut] + "caf\u00e9=1\r\n" + ascii_text[cut:]).encode("cp1252")
    files = {
        "ascii": ("ascii.ini", ascii_text.encode("ascii")),
        "ansi": ("ansi.ini", ansi_bytes),
        "ascii16th": ("ascii16th.ini", ini_text(size_mib * MIB // 16, False).encode("ascii")),
        "utf8": ("utf8.ini", wide_text.encode("utf-8")),
        # With its mark, so that iconv's "UTF-16" reads it as little-endian.
        "utf16": ("utf16le.ini", b"\xff\xfe" + wide_text.encode("utf-16-le")),
        "pair": ("hostcfg.ini", small_text.encode("ascii")),
        "pairu": ("hostcfgu.ini", small_wide.encode("utf-8")),
    }
    paths = {}
    for key, (name, data) in files.items():
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(data)
        paths[key] = path
    return paths


def timed_run(argv, cwd):
    """Runs argv once and returns its wall time in seconds."""
    start = time.perf_counter()
    proc = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("%s failed with %d: %s" % (" ".join(argv), proc.returncode,
                                          proc.stderr.decode(errors="replace")))
    return wall


def peak_rss(argv, cwd):
    """Peak resident memory of one run of argv, in bytes, from /usr/bin/time.

    A child's peak as getrusage reports it includes the memory of the process
    that forked it, so the small time program forks it rather than Python.
    """
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    if proc.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(argv), proc.stderr.decode(errors="replace")))
    return int(proc.stderr.decode().strip().splitlines()[-1]) * 1024


class Pair:
    """A command timed against a reference command, in alternating order."""

    def __init__(self, label, argv, ref_label, ref_argv, prepare=None, ref_prepare=None):
        self.label = label
        self.argv = argv
        self.ref_label = ref_label
        self.ref_argv = ref_argv
        self.prepare = prepare or (lambda: None)
        self.ref_prepare = ref_prepare or (lambda: None)
        self.walls, self.ref_walls, self.ratios = [], [], []
        self.rss = 0

    def run(self, cwd, runs, warmup):
        for i in range(warmup + runs):
            order = (0, 1) if i % 2 == 0 else (1, 0)
            result = {}
            for which in order:
                (self.prepare if which == 0 else self.ref_prepare)()
                os.sync()
                result[which] = timed_run(self.argv if which == 0 else self.ref_argv, cwd)
            if i < warmup:
                continue
            self.walls.append(result[0])
            self.ref_walls.append(result[1])
            self.ratios.append(result[0] / result[1])
        self.prepare()
        self.rss = peak_rss(self.argv, cwd)
        return self

    def median(self):
        return statistics.median(self.walls)

    def ratio(self):
        return statistics.median(self.ratios)

    def peak(self):
        return self.rss


def copier(source, target):
    return lambda: shutil.copyfile(source, target)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "bench", "iniseal"),
                        help="the iniseal executable (default: the bench preset's)")
    parser.add_argument("--runs", type=int, default=7, help="timed pairs per comparison")
    parser.add_argument("--small-runs", type=int, default=31, help="timed pairs for the small pair")
    parser.add_argument("--size-mib", type=int, default=64, help="size of the large files")
    parser.add_argument("--workdir", help="scratch directory (default: a new temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--only", help="time only the comparisons whose label holds this text")
    parser.add_argument("--micro", help="the microbenchmark executable, for the chain's floor")
    parser.add_argument("--wine", nargs=3, metavar=("RUNNER", "EXE32", "EXE64"),
                        help="time the 32-bit Windows exe against the 64-bit one under this runner")
    args = parser.parse_args()

    tool = os.path.abspath(args.tool)
    if not os.access(tool, os.X_OK):
        sys.exit("no executable at %s; build the bench preset first" % tool)
    workdir = os.path.abspath(args.workdir or tempfile.mkdtemp(prefix="iniseal-bench-"))
    os.makedirs(workdir, exist_ok=True)
    try:
        run_all(tool, workdir, args)
    finally:
        if not args.keep and not args.workdir:
            shutil.rmtree(workdir, ignore_errors=True)


def describe_machine():
    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    uname = os.uname()
    return "%s, %d cores, %s %s" % (cpu, os.cpu_count() or 0, uname.sysname, uname.release)


def run_all(tool, workdir, args):
    print("machine: %s" % describe_machine())
    print("generating inputs in %s ..." % workdir, flush=True)
    paths = write_inputs(workdir, args.size_mib)
    # The tool lies in the scratch directory and runs with it as its current
    # directory: the pair is found there (bare names point beside the tool on
    # Windows, into the current directory on Linux), and so is its temporary file.
    exe = os.path.join(workdir, "iniseal")
    shutil.copy2(tool, exe)
    work = os.path.join(workdir, "work.ini")
    out = os.path.join(workdir, "out.ini")
    pair_out = os.path.join(workdir, "pair-out")
    os.makedirs(pair_out, exist_ok=True)
    sizes = {key: os.path.getsize(path) for key, path in paths.items()}

    def seal_of(key):
        # Sealing rewrites the file, so each run gets a fresh copy (untimed).
        return dict(argv=[exe, work], prepare=copier(paths[key], work))

    work2 = os.path.join(workdir, "work2.ini")
    unix2dos = shutil.which("unix2dos")
    pairs = []
    comparisons = [
        ("seal ascii", seal_of("ascii"), "cp", ["cp", paths["ascii"], out], 3.0),
        ("check ascii", dict(argv=[exe, "/S", paths["ascii"]]), "sha256sum",
         ["sha256sum", paths["ascii"]], 0.5),
        ("seal utf-16le", seal_of("utf16"), "iconv",
         ["iconv", "-f", "UTF-16", "-t", "UTF-8", "-o", out, paths["utf16"]], 1.0),
        ("seal utf-8", seal_of("utf8"), "cp", ["cp", paths["utf8"], out], None),
        ("check utf-8", dict(argv=[exe, "/S", paths["utf8"]]), "sha256sum",
         ["sha256sum", paths["utf8"]], None),
        ("seal ascii 1/16", dict(seal_of("ascii16th"), ref_prepare=copier(paths["ascii"], work)),
         "seal ascii", [exe, work], None),
        ("seal ascii", dict(seal_of("ascii"), ref_prepare=copier(paths["ascii"], work2)),
         "unix2dos", [unix2dos or "unix2dos", "-q", work2], 0.3),
        ("check ansi", dict(argv=[exe, "/S", paths["ansi"]]), "sha256sum",
         ["sha256sum", paths["ansi"]], None),
    ]
    for label, cmd, ref_label, ref_argv, goal in comparisons:
        if args.only and args.only not in label:
            continue
        if ref_label == "unix2dos" and not unix2dos:
            print("unix2dos is missing (Debian: apt-get install dos2unix): its comparison is skipped")
            continue
        print("timing %s against %s ..." % (label, ref_label), flush=True)
        pair = Pair(label, cmd["argv"], ref_label, ref_argv, cmd.get("prepare"),
                    cmd.get("ref_prepare"))
        pairs.append((pair.run(workdir, args.runs, 1), goal))

    small = None
    if not args.only or args.only in "seal small pair":
        print("timing the small pair against cp ...", flush=True)
        small = Pair("seal small pair", [exe], "cp", ["cp", paths["pair"], paths["pairu"], pair_out])
        small.run(workdir, args.small_runs, 3)

    floor = chain_floor(args.micro) if args.micro else None
    windows = time_windows_exes(args.wine, paths, workdir, args.runs) if args.wine else []
    report(pairs, small, sizes, args, floor, windows)


def chain_floor(micro):
    """The median time of the checksum chain over 64 MiB, in seconds."""
    proc = subprocess.run([micro, "--benchmark_filter=^BM_ChecksumFloor64MiB$",
                           "--benchmark_repetitions=5", "--benchmark_format=json"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    runs = [b for b in json.loads(proc.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    return statistics.median(b["real_time"] for b in runs) / 1000.0  # milliseconds


def time_windows_exes(wine, paths, workdir, runs):
    """Check mode of the 32-bit exe against the 64-bit one under Wine, per input."""
    runner, exe32, exe64 = (os.path.abspath(path) for path in wine)
    results = []
    for key in ("ascii", "utf8", "utf16"):
        # Windows takes a bare name beside the exe: the inputs are named by
        # their drive path.
        name = "Z:" + paths[key].replace("/", "\\")
        print("timing the 32-bit exe against the 64-bit one on %s ..." % key, flush=True)
        pair = Pair("check %s, 32-bit exe" % key, [runner, exe32, "/S", name], "64-bit exe",
                    [runner, exe64, "/S", name])
        results.append(pair.run(workdir, runs, 1))
    return results


def report(pairs, small, sizes, args, floor=None, windows=()):
    print()
    print("%-18s %10s %-10s %10s %8s %6s %9s  %s" %
          ("command", "median s", "against", "median s", "ratio", "goal", "peak MiB", "verdict"))
    verdicts = []
    input_of = {"seal ascii": "ascii", "check ascii": "ascii", "seal utf-16le": "utf16",
                "seal utf-8": "utf8", "check utf-8": "utf8", "check ansi": "ansi"}
    for pair, goal in pairs:
        if pair.label == "seal ascii 1/16":
            continue
        ok = goal is None or pair.ratio() <= goal
        verdict = "" if goal is None else ("met" if ok else "MISSED")
        verdicts.append(ok)
        print("%-18s %10.3f %-10s %10.3f %8.2f %6s %9.1f  %s" %
              (pair.label, pair.median(), pair.ref_label, statistics.median(pair.ref_walls),
               pair.ratio(), "" if goal is None else "<=%g" % goal, pair.peak() / MIB, verdict))
    if small:
        ok = small.ratio() <= 2.0
        verdicts.append(ok)
        print("%-18s %10.4f %-10s %10.4f %8.2f %6s %9.1f  %s" %
              (small.label, small.median(), small.ref_label, statistics.median(small.ref_walls),
               small.ratio(), "<=2", small.peak() / MIB, "met" if ok else "MISSED"))

    for pair in windows:
        print("%-26s %10.3f %-10s %10.3f %8.2f" %
              (pair.label, pair.median(), pair.ref_label, statistics.median(pair.ref_walls),
               pair.ratio()))

    print()
    if floor is not None:
        sha = next((p for p, _ in pairs if p.ref_label == "sha256sum"), None)
        versus = ("; against sha256sum %.2f" % (floor / statistics.median(sha.ref_walls))
                  if sha else "")
        print("the checksum chain alone over 64 MiB (the floor): %.3f s%s" % (floor, versus))
    for pair, _ in pairs:
        if pair.label == "check ansi":
            ok = pair.peak() <= 16 * MIB
            verdicts.append(ok)
            print("peak RSS of check ansi     %7.1f MiB for %6.1f MiB of input (goal <= 16 MiB)  %s" %
                  (pair.peak() / MIB, sizes["ansi"] / MIB, "met" if ok else "MISSED"))
    for pair, _ in pairs:
        if pair.label in input_of and pair.label.startswith("seal") and pair.ref_label != "unix2dos":
            size = sizes[input_of[pair.label]]
            times = pair.peak() / size
            ok = times <= 4.0
            verdicts.append(ok)
            print("peak RSS of %-14s %7.1f MiB for %6.1f MiB of input: %4.2f x (goal <= 4)  %s" %
                  (pair.label, pair.peak() / MIB, size / MIB, times, "met" if ok else "MISSED"))
    growth = next((p for p, _ in pairs if p.label == "seal ascii 1/16"), None)
    if growth:
        factor = 1 / growth.ratio()
        ok = factor <= 20.0
        verdicts.append(ok)
        print("linear growth: %.1f MiB sealed in %.3f s, %.1f MiB in %.3f s: 16x input takes %.1fx time"
              " (goal <= 20)  %s" % (sizes["ascii16th"] / MIB, growth.median(),
                                     sizes["ascii"] / MIB, statistics.median(growth.ref_walls),
                                     factor, "met" if ok else "MISSED"))
    print()
    print("medians of %d timed pairs (small pair: %d) after warm-up; ratio = median of the pairwise"
          " ratios of wall times" % (args.runs, args.small_runs))
    print("goals met: %d of %d" % (sum(verdicts), len(verdicts)))


if __name__ == "__main__":
    main()
