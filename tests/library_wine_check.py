"""iniseal.dll under Wine answers as the 32-bit exe does.

Builds a small C client with the MinGW compiler against the x86 import
library, and runs it and the exe under Wine on the same files: the checksum,
the verdict (as the exe's exit code tells it) and the sealed bytes must be the
same, through the UTF-8, the UTF-16 and the memory calls.

    library_wine_check.py RUNNER CC BUILD_DIR SOURCE_DIR VERSION SCRATCH
BUILD_DIR is the 32-bit Windows build (iniseal.exe, iniseal.dll,
libiniseal.dll.a). Output goes through files: Wine's helper processes may
outlive a run and would hold a pipe open.
"""

import os
import re
import shutil
import subprocess
import sys

RUNNER, CC, BUILD, SOURCE, VERSION, SCRATCH = sys.argv[1:7]

UTF16 = "0x1\r\n[s]\r\nk=\u4e2d\u00e9\r\n"
INPUTS = [
    ("x.ini", b"0x1234\n  [section]\nkey=1\n; comment\n\n\tname = value \n"),
    ("x.ini", b"0x7ec462d\r\n[section]\r\nkey=1\r\n; comment\r\n\r\nname = value \r\n"),
    ("x.ini", b"0xdead\r\n[s]\r\nk=caf\xc3\xa9\r\n"),
    ("hostcfg.ini", b"0xdead\r\n[s]\r\nk=caf\xc3\xa9\r\n"),
    ("hostcfgu.ini", b"old\r\nk=caf\xe9\r\n"),
    ("x.ini", b"\xef\xbb\xbfold\n k=\xe2\x82\xac\n"),
    ("x.ini", b"\xff\xfe" + UTF16.encode("utf-16-le")),
    ("hostcfg.ini", b"\xff\xfe" + UTF16.encode("utf-16-le")),
    ("x.ini", b"\xfe\xff" + UTF16.encode("utf-16-be")),
    ("caf\u00e9.ini", b"0x0\nk=v\n"),
    ("x.ini", b""),
    ("x.ini", b"\xef\xbb\xbf"),
    ("x.ini", b"0x1\nk=a\0b\n"),
    ("x.ini", b"0x1\rk=1\rv=2\r"),
]
# The client's calls for each of the exe's modes, taken in turn.
CALLS = {"/S": ["check", "check_w", "check_memory"],
         "/V": ["verify", "verify_w", "verify_memory"],
         "": ["seal", "seal_w"]}


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def run(args, cwd):
    out = os.path.join(SCRATCH, "run.out")
    with open(out, "wb") as stdout, open(out + ".err", "wb") as stderr:
        code = subprocess.call(args, cwd=cwd, stdout=stdout, stderr=stderr, timeout=120)
    with open(out, "rb") as f:
        return code, f.read()


def verdict_of_exit(code):
    return {0: "ok", 1: "mismatch", 132: "empty"}.get(code, "error")


def verdict_of_status(status):
    return {0: "ok", 1: "mismatch", 4: "empty"}.get(status, "error")


def write(relative, data):
    path = os.path.join(SCRATCH, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(relative):
    with open(os.path.join(SCRATCH, relative), "rb") as f:
        return f.read()


def main():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    client = os.path.join(SCRATCH, "wine_client.exe")
    subprocess.check_call([CC, "-std=c99", "-municode", "-Wall", "-Wextra", "-Werror",
                           "-I" + os.path.join(SOURCE, "include"),
                           os.path.join(SOURCE, "tests", "library_consumer", "wine_client.c"),
                           "-L" + BUILD, "-liniseal", "-o", client])
    for name in ("iniseal.dll", "iniseal.exe"):
        shutil.copy(os.path.join(BUILD, name), SCRATCH)

    kinds = set()
    for index, (name, data) in enumerate(INPUTS):
        for option, calls in CALLS.items():
            call = calls[index % len(calls)]
            label = "input %d (%s) %s / %s" % (index, name, option or "seal", call)
            tool_file = "t%d%s\\%s" % (index, option[1:], name)
            lib_file = "l%d%s\\%s" % (index, option[1:], name)
            write(tool_file.replace("\\", "/"), data)
            write(lib_file.replace("\\", "/"), data)
            code, out = run([RUNNER, "iniseal.exe"] + ([option] if option else []) + [tool_file],
                            SCRATCH)
            found = re.search(rb"Checksum is: 0x([0-9a-f]+)", out)
            tool_checksum = int(found.group(1), 16) if found else None
            _, answer = run([RUNNER, "wine_client.exe", call, lib_file], SCRATCH)
            fields = answer.split()
            if len(fields) != 6 or fields[5].decode() != VERSION:
                fail("%s: the client says %r" % (label, answer))
            status, checksum = int(fields[0]), int(fields[1])
            verdict = verdict_of_status(status)
            if verdict != verdict_of_exit(code):
                fail("%s: the exe exits %d, the library says status %d" % (label, code, status))
            if verdict in ("ok", "mismatch") and checksum != tool_checksum:
                fail("%s: the exe's checksum %s, the library's %#x" % (label, tool_checksum,
                                                                       checksum))
            if read(lib_file.replace("\\", "/")) != read(tool_file.replace("\\", "/")):
                fail("%s: the files differ after the run" % label)
            kinds.add(verdict)
    if kinds != {"ok", "mismatch", "empty", "error"}:
        fail("the inputs gave only %s" % sorted(kinds))
    print("iniseal.dll answered as iniseal.exe on %d files" % len(INPUTS))
    shutil.rmtree(SCRATCH, ignore_errors=True)


if __name__ == "__main__":
    main()
