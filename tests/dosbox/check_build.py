#!/usr/bin/env python3
"""Checks on the built ERRSTASH.COM itself, each with its own message.

- Its code holds no instruction newer than the 386 (the compiler's default
  for 32-bit code is i686; a cmov hangs a 386, a 486 and DOSBox).
- The first "PsWd" in the file is the address table, as shipped.
- Its startup runs only 8086 instructions until the CPU is known to be a
  386, and on the path that says it is not.
- It stays within SIZE_CEILING bytes. bench/dos_size.sh reports the size
  against its target; the ceiling here only stops a change that grows the
  file by far more than its work can need.

Usage: check_build.py BUILD_DOS_DIR   (needs ERRSTASH.COM and ERRSTASH.COM.map)
"""
import os
import re
import subprocess
import sys

LOAD_OFFSET = 0x100
# The count, the five MS-DOS and PC DOS entries (4.0's followed by MS-DOS
# 4.00's fingerprint), then FreeCOM 0.86's and 0.85a's on 7.10 (swapped out
# to XMS, then without an XMS driver), each followed by its fingerprint.
SHIPPED_TABLE = bytes.fromhex("0e00" "031eea0b" "04002c0f" "ffffa918" "0500a302" "06006603" "06146b03"
                              "070a94e1" "ffff85be" "070a94e1" "ffff1467"
                              "070a54db" "ffffd522" "070a54db" "ffff88b3")

# Mnemonics of the 486 and later (and of the x87 and SIMD extensions the
# program never needs); multi-byte nops (0F 1F) are P6 instructions too.
NEWER = re.compile(r"^(cmov|fcmov|fcomi|fucomi|bswap|cmpxchg|xadd|invd|wbinvd|invlpg|cpuid|"
                   r"rdtsc|rdmsr|wrmsr|rdpmc|rsm|sys(enter|exit|call|ret)|ud2|emms|"
                   r"[lsm]fence|clflush|prefetch|fxsave|fxrstor|popcnt|lzcnt|tzcnt|movbe|crc32|"
                   r"nop[wl]?\s+\S)")
XMM = re.compile(r"%[xy]?mm\d")


# First opcode bytes an 8086 cannot run: 386 size prefixes, FS and GS, the
# 0Fh escape, and the 186's additions (pusha, push immediate, shifts by an
# immediate, enter and leave, bound, ins and outs).
NOT_8086 = {0x0F, 0x60, 0x61, 0x62, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
            0x6C, 0x6D, 0x6E, 0x6F, 0xC0, 0xC1, 0xC8, 0xC9}

# Set at 11,314 bytes (12,800 then), with the silent learning and the 4DOS
# reader (about 12,400 bytes together) in sight and a few hundred bytes to
# spare; 12,900 for SvarCOM's reader, about 170 bytes on a file of 12,710;
# 13,800 for the proof of a hint, the copies' check of their interpreter,
# the learning mark with its fingerprint standing first and the one-line
# messages of a learning that cannot start (12,778 to 13,662 bytes);
# 14,600 for 4DOS 8.00's read and a driver's refusal told apart, on a file
# that had grown to 14,106 bytes past that ceiling (SvarCOM's releases
# before 2024.1 among what came).
# Raise it in the commit that needs more, saying why.
SIZE_CEILING = 14600


def section_size(map_path, name):
    """Where the output section ends, as a file offset (the map's list of
    discarded input sections, which comes first, is skipped)."""
    with open(map_path) as f:
        for line in f:
            if line.startswith("Linker script and memory map"):
                break
        for line in f:
            m = re.match(r"^ ?%s\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)" % re.escape(name), line)
            if m:
                return int(m.group(1), 16) - LOAD_OFFSET + int(m.group(2), 16)
    raise SystemExit("no %s in %s" % (name, map_path))


def instructions(com, end):
    """(file offset, opcode bytes, text) for each instruction before `end`."""
    listing = subprocess.run(["objdump", "-D", "-b", "binary", "-m", "i8086",
                              "--stop-address=0x%x" % end, com],
                             capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        parts = line.split("\t")
        if len(parts) < 3 or not parts[0].strip().endswith(":"):
            continue
        yield int(parts[0].strip()[:-1], 16), bytes.fromhex(parts[1].strip()), parts[2].strip()


def newer_instructions(com, code_bytes):
    return ["%x: %s" % (at, text) for at, _, text in instructions(com, code_bytes)
            if NEWER.match(text) or XMM.search(text)]


def symbol_address(map_path, name):
    """The address the link map gives the global symbol `name`."""
    with open(map_path) as f:
        for line in f:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+%s$" % re.escape(name), line.rstrip("\n"))
            if m:
                return int(m.group(1), 16)
    raise SystemExit("no symbol %s in %s" % (name, map_path))


def startup_not_8086(com, map_path, startup_bytes):
    """The startup may use the 386 only between the symbols crt0.S sets where
    its CPU test has passed and where the call into the program ends: before
    them runs the test, after them the path of an 8086 or 286."""
    begin = symbol_address(map_path, "startup_386") - LOAD_OFFSET
    end = symbol_address(map_path, "startup_386_end") - LOAD_OFFSET
    return ["%x: %s" % (at, text) for at, opcode, text in instructions(com, startup_bytes)
            if not begin <= at < end and opcode and opcode[0] in NOT_8086]


def main():
    build = sys.argv[1]
    com = os.path.join(build, "ERRSTASH.COM")
    with open(com, "rb") as f:
        data = f.read()
    code_bytes = section_size(com + ".map", ".text")
    startup_bytes = section_size(com + ".map", ".startup")
    failures = []

    old = startup_not_8086(com, com + ".map", startup_bytes)
    if old:
        failures.append("the startup runs instructions an 8086 cannot before its CPU test:\n    " +
                        "\n    ".join(old))

    newer = newer_instructions(com, code_bytes)
    if newer:
        failures.append("instructions newer than the 386 in the code:\n    " + "\n    ".join(newer[:10]))

    if len(data) > SIZE_CEILING:
        failures.append("ERRSTASH.COM has %d bytes, %d over its ceiling of %d (SIZE_CEILING): "
                        "make it smaller, or raise the ceiling in the commit that needs it" %
                        (len(data), len(data) - SIZE_CEILING, SIZE_CEILING))

    at = data.find(b"PsWd")
    if at < 0:
        failures.append("no marker PsWd in the file")
    elif at < code_bytes:
        failures.append("the first PsWd (at %d) lies in the code, before the table" % at)
    elif data[at + 4:at + 4 + len(SHIPPED_TABLE)] != SHIPPED_TABLE:
        failures.append("the first PsWd (at %d) is not followed by the shipped table" % at)

    for failure in failures:
        print("FAIL " + failure)
    print("ERRSTASH.COM: %d bytes (ceiling %d), code %d bytes, table at %d; %s" %
          (len(data), SIZE_CEILING, code_bytes, at, "ok" if not failures else "%d check(s) failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
