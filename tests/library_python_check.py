"""The installed Python module against the installed tool.

Run as: python3 library_python_check.py TOOL SCRATCH_DIR VERSION, with the
module's directory in PYTHONPATH and nothing telling it where the library is:
it finds the one installed beside it.
"""

import errno
import os
import re
import subprocess
import sys
import unittest

import iniseal

TOOL, SCRATCH, VERSION = sys.argv[1:4]

SEALED = b"0x7ec462d\r\n[section]\r\nkey=1\r\n; comment\r\n\r\nname = value \r\n"
UNSEALED = b"0x1234\n  [section]\nkey=1\n; comment\n\n\tname = value \n"
UTF8 = b"0xdead\r\n[s]\r\nk=caf\xc3\xa9\r\n"

# Inputs of each kind, good and bad, each to be answered as the tool answers.
INPUTS = [
    ("x.ini", SEALED), ("x.ini", UNSEALED), ("x.ini", UTF8), ("hostcfg.ini", UTF8),
    ("hostcfgu.ini", b"old\r\nk=caf\xe9\r\n"), ("x.ini", b"\xef\xbb\xbfold\n k=\xe2\x82\xac\n"),
    ("x.ini", b"\xff\xfe" + "0x1\r\n[s]\r\nk=\u4e2d\r\n".encode("utf-16-le")),
    ("x.ini", b"\xfe\xff" + "0x1\r\nk=v\r\n".encode("utf-16-be")),
    ("x.ini", b""), ("x.ini", b"\xef\xbb\xbf"), ("x.ini", b"0x1\nk=a\0b\n"),
    ("x.ini", b"0x1\rk=1\r"), ("x.ini", b"\xef\xbb\xbf0x1\nk=\xc3\x28\n"),
]


def write(name, data):
    path = os.path.join(SCRATCH, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run_tool(option, path):
    args = [TOOL] + ([option] if option else []) + [path]
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    found = re.search(rb"Checksum is: 0x([0-9a-f]+)", run.stdout)
    return run.returncode, int(found.group(1), 16) if found else None


class Module(unittest.TestCase):
    def test_version(self):
        self.assertEqual(iniseal.version(), VERSION)

    def test_answers_as_the_tool(self):
        for index, (name, data) in enumerate(INPUTS):
            with self.subTest(index=index, name=name):
                for option, call in (("/S", iniseal.check), ("/V", iniseal.verify),
                                     ("", iniseal.seal)):
                    tool_path = write("tool%d%s/%s" % (index, option[1:], name), data)
                    path = write("mod%d%s/%s" % (index, option[1:], name), data)
                    code, checksum = run_tool(option, tool_path)
                    try:
                        result = call(path)
                    except iniseal.Error as e:
                        self.assertEqual(code, 132 if e.status == iniseal.Status.E_EMPTY else 255)
                    else:
                        self.assertEqual(code, 0 if result else 1)
                        self.assertEqual(result.checksum, checksum)
                    self.assertEqual(read(path), read(tool_path))

    def test_results(self):
        path = write("a/a.ini", UNSEALED)
        result = iniseal.verify(path)
        self.assertFalse(result)  # a mismatch is no exception
        self.assertEqual(result.status, iniseal.Status.MISMATCH)
        self.assertEqual((result.checksum, result.first_line_is_checksum, result.first_line_value),
                         (0x7ec462d, True, 0x1234))
        self.assertTrue(iniseal.check(path))
        sealed = iniseal.seal(path)
        self.assertEqual(sealed.first_line_value, 0x1234)  # the line replaced
        self.assertEqual(read(path), SEALED)
        self.assertTrue(iniseal.verify(path))
        self.assertTrue(iniseal.verify_bytes(SEALED))
        self.assertEqual(iniseal.check_bytes(UTF8).checksum, 0xf0f4b6b9)
        self.assertEqual(iniseal.check_bytes(UTF8, "hostcfg.ini").checksum, 0xee06ab8)
        self.assertEqual(iniseal.check_bytes(bytearray(UTF8), name="x.ini").checksum, 0xf0f4b6b9)

    def test_errors_raise(self):
        with self.assertRaises(iniseal.Error) as caught:
            iniseal.verify(os.path.join(SCRATCH, "missing.ini"))
        self.assertEqual(caught.exception.status, iniseal.Status.E_OPEN)
        self.assertEqual(caught.exception.errno, errno.ENOENT)
        self.assertIsInstance(caught.exception, OSError)
        empty = write("e/empty.ini", b"")
        for call in (iniseal.check, iniseal.verify, iniseal.seal):
            with self.assertRaises(iniseal.Error) as caught:
                call(empty)
            self.assertEqual(caught.exception.status, iniseal.Status.E_EMPTY)
            self.assertEqual(caught.exception.errno, 0)
        with self.assertRaises(iniseal.Error) as caught:
            iniseal.check_bytes(b"0x1\nk=a\0b\n")
        self.assertEqual(caught.exception.status, iniseal.Status.E_NOT_TEXT)
        with self.assertRaises(iniseal.Error) as caught:
            iniseal.check(SCRATCH)
        self.assertEqual(caught.exception.status, iniseal.Status.E_NOT_FILE)
        with self.assertRaises(ValueError):
            iniseal.check("a\0b")

    def test_status_texts_distinct(self):
        texts = {iniseal.status_text(s) for s in iniseal.Status}
        self.assertEqual(len(texts), len(iniseal.Status))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
