#!/usr/bin/env python3
"""The 8086 check of check_build.py, run on crafted startups: a file and a
link map made here, so that the check is seen to cover the whole CPU test
whatever instructions stand in it.

Usage: check_build_test.py
"""
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_build import HEADER_BYTES, startup_failures  # noqa: E402
MOVZWL_SP = bytes.fromhex("660fb7e4")  # movzwl %sp,%esp
XORL_EAX = bytes.fromhex("6631c0")     # xorl %eax,%eax
CPU_TEST = bytes.fromhex("9c58")       # pushf; pop %ax
CALLL = bytes.fromhex("66e800000000")  # calll
FAIL_PATH = bytes.fromhex("b409cd21")  # mov $9,%ah; int $0x21
MESSAGE = "the startup runs instructions an 8086 cannot before its CPU test"


def run_check(test_part, part_386, fail_path):
    """The startup check's findings for a startup of the three parts, behind
    a header as the link lays it out, its symbols in the map as the link
    writes them."""
    startup = test_part + part_386 + fail_path
    begin, end = 0x100 + len(test_part), 0x100 + len(test_part) + len(part_386)
    text = startup + b"\xc3"
    with tempfile.TemporaryDirectory() as build:
        com = os.path.join(build, "ERRSTASH.COM")
        with open(com, "wb") as f:
            f.write(b"MZ" + bytes(HEADER_BYTES - 2) + text)
        with open(com + ".map", "w") as f:
            f.write("Discarded input sections\n\n"
                    "Linker script and memory map\n\n"
                    ".text           0x00000100     0x%x\n"
                    " *(.startup)\n"
                    " .startup       0x00000100       0x%x crt0.o\n"
                    "                0x00000100                _start\n"
                    "                0x%08x                startup_386\n"
                    "                0x%08x                startup_386_end\n"
                    % (len(text), len(startup), begin, end))
        return "\n".join(startup_failures(com, com + ".map"))


class StartupCheck(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("a clean startup", CPU_TEST, MOVZWL_SP + XORL_EAX + CALLL, FAIL_PATH, []),
            ("a movzwl ahead of the CPU test", MOVZWL_SP + XORL_EAX + CPU_TEST,
             XORL_EAX + CALLL, FAIL_PATH, ["100: movzwl", "104: xor"]),
            ("a 386 instruction on the failure path", CPU_TEST, MOVZWL_SP + CALLL,
             XORL_EAX + FAIL_PATH, ["10c: xor"]),
        ]
        for what, test_part, part_386, fail_path, flagged in cases:
            with self.subTest(what):
                out = run_check(test_part, part_386, fail_path)
                self.assertEqual(MESSAGE in out, bool(flagged), out)
                listed = [l.strip() for l in out.splitlines() if l.startswith("    ")]
                self.assertEqual(len(listed), len(flagged), out)
                for line, start in zip(listed, flagged):
                    self.assertTrue(line.startswith(start), out)


if __name__ == "__main__":
    unittest.main()
