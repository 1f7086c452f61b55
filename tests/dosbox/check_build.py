#!/usr/bin/env python3
"""Checks on the built ERRSTASH.COM itself, each with its own message.

ERRSTASH.COM is an EXE file (platform/dos/errstash.ld): a header, the load
image DOS reads on every run, and the cold part that load_cold_code reads in
when a run needs it.

- The header is the one the link writes: no relocations, CS:IP FFF0:0100 and
  SS FFF0h (the PSP once DOS adds the load segment), its size fields giving
  the load image and no more of the file.
- The load image holds at most LOAD_CEILING bytes (the header included) in
  whole 512-byte pages, as MS-DOS reads it (its EXEC ignores the last page's
  count), and the file at most SIZE_CEILING.
- Its code, in the load image and in the cold part, holds no instruction
  newer than the 386 (the compiler's default for 32-bit code is i686; a
  cmov hangs a 386, a 486 and DOSBox).
- Its startup runs only 8086 instructions until the CPU is known to be a
  386, and on the path that says it is not.
- Nothing in the load image refers to the cold part but the loader, which
  reads it in, and calls of its entry functions (COLD_ENTRY), which the run
  driver makes once it has loaded it: code that a normal run may reach must
  never run or read what is not in memory. The relocations the link keeps
  in ERRSTASH.COM.elf show every reference.
- The first "PsWd" in the file is the address table, as shipped, in the load
  image (every run reads it there) after the code.

bench/dos_size.sh reports the sizes against their targets; the file's
ceiling here only stops a change that grows it by far more than its work
can need.

Usage: check_build.py BUILD_DOS_DIR
  (needs ERRSTASH.COM, ERRSTASH.COM.map and ERRSTASH.COM.elf)
"""
import os
import re
import struct
import subprocess
import sys

LOAD_OFFSET = 0x100
HEADER_BYTES = 32
# The address the link gives the file's first byte (the header's).
FILE_ADDRESS = LOAD_OFFSET - HEADER_BYTES
PSP_RELATIVE = 0xFFF0
# The count, the five MS-DOS and PC DOS entries (4.0's followed by MS-DOS
# 4.00's fingerprint), then FreeCOM 0.86's, 0.85a's and 0.84-pre2's on 7.10,
# one for every state, each followed by its fingerprint tagged FEFFh.
SHIPPED_TABLE = bytes.fromhex("0c00" "031eea0b" "04002c0f" "fffea918" "0500a302" "06006603" "06146b03"
                              "070a94e1" "fffea014" "070a54db" "fffec958" "070a92f6" "fffe63f4")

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

# What DOS reads on every run: the target of bench/dos_size.sh.
LOAD_CEILING = 8192
# Set at 11,314 bytes (12,800 then), with the silent learning and the 4DOS
# reader (about 12,400 bytes together) in sight and a few hundred bytes to
# spare; 12,900 for SvarCOM's reader, about 170 bytes on a file of 12,710;
# 13,800 for the proof of a hint, the copies' check of their interpreter,
# the learning mark with its fingerprint standing first and the one-line
# messages of a learning that cannot start (12,778 to 13,662 bytes);
# 14,300 for SvarCOM's releases before 2024.1 (13,578 to 14,018 bytes) and
# the fingerprint's new form with FreeCOM's never-swapped state (14,106 to
# 14,286 bytes); 14,800 with the split into a load image and a cold part
# (the header, the loader, and the calls between the parts that inlining
# saved before): 254 bytes on a file of 12,778; 15,000 for 4DOS 8.00's read
# and a driver's refusal told apart (about 220 bytes); 15,600 for learning
# from any folder (the program's folder and a work folder made the current
# directories of their drives and put back on every exit, every file named
# X:NAME): 852 bytes on a file of 14,592.
# Raise it in the commit that needs more, saying why.
SIZE_CEILING = 15600


def section_range(map_path, name):
    """The address where the output section starts and where it ends, as the
    link map gives them (its list of discarded input sections, which comes
    first, is skipped)."""
    with open(map_path) as f:
        for line in f:
            if line.startswith("Linker script and memory map"):
                break
        lines = iter(f)
        for line in lines:
            m = re.match(r"^ ?%s(\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)|\s*$)" % re.escape(name), line)
            if m and not m.group(2):  # a long name: the figures on the next line
                m = re.match(r"^()\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", next(lines, ""))
            if m:
                start = int(m.group(2), 16)
                return start, start + int(m.group(3), 16)
    raise SystemExit("no %s in %s" % (name, map_path))


def symbol_address(map_path, name):
    """The address the link map gives the symbol `name`: a global symbol of
    an input file, or one the linker script sets."""
    with open(map_path) as f:
        for line in f:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+%s( = .*)?$" % re.escape(name), line.rstrip("\n"))
            if m:
                return int(m.group(1), 16)
    raise SystemExit("no symbol %s in %s" % (name, map_path))


def instructions(com, start, end):
    """(address, opcode bytes, text) for each instruction from `start` to
    `end` (addresses as linked: the file's first byte at FILE_ADDRESS)."""
    listing = subprocess.run(["objdump", "-D", "-b", "binary", "-m", "i8086",
                              "--adjust-vma=0x%x" % FILE_ADDRESS,
                              "--start-address=0x%x" % start, "--stop-address=0x%x" % end, com],
                             capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        parts = line.split("\t")
        if len(parts) < 3 or not parts[0].strip().endswith(":"):
            continue
        yield int(parts[0].strip()[:-1], 16), bytes.fromhex(parts[1].strip()), parts[2].strip()


def newer_instructions(com, start, end):
    return ["%x: %s" % (at, text) for at, _, text in instructions(com, start, end)
            if NEWER.match(text) or XMM.search(text)]


def startup_not_8086(com, map_path):
    """The startup may use the 386 only between the symbols crt0.S sets where
    its CPU test has passed and where the call into the program ends: before
    them runs the test, after them the path of an 8086 or 286."""
    start, end = section_range(map_path, ".startup")
    begin = symbol_address(map_path, "startup_386")
    finish = symbol_address(map_path, "startup_386_end")
    return ["%x: %s" % (at, text) for at, opcode, text in instructions(com, start, end)
            if not begin <= at < finish and opcode and opcode[0] in NOT_8086]


def startup_failures(com, map_path):
    old = startup_not_8086(com, map_path)
    if old:
        return ["the startup runs instructions an 8086 cannot before its CPU test:\n    " +
                "\n    ".join(old)]
    return []


def header_failures(data, image_end):
    """The header's fields; the load image's size in bytes (the header
    included) is what its page count and last page give."""
    if len(data) < HEADER_BYTES or data[:2] != b"MZ":
        return ["the file does not start with an EXE header"], 0, 0
    (last, pages, relocations, paragraphs, minimum, maximum, ss, sp, _, ip, cs,
     _, _) = struct.unpack_from("<12HH", data, 2)[:13]
    load = (pages - 1) * 512 + last if last else pages * 512
    failures = []
    if relocations or paragraphs * 16 != HEADER_BYTES:
        failures.append("the header has %d relocations and %d paragraphs, not 0 and %d" %
                        (relocations, paragraphs, HEADER_BYTES // 16))
    if (cs, ip, ss) != (PSP_RELATIVE, LOAD_OFFSET, PSP_RELATIVE):
        failures.append("the header starts the program at %04X:%04X with SS %04X, not at "
                        "FFF0:0100 with SS FFF0 (the PSP)" % (cs, ip, ss))
    if load != HEADER_BYTES + image_end - LOAD_OFFSET:
        failures.append("the header gives a load image of %d bytes, the link %d" %
                        (load, HEADER_BYTES + image_end - LOAD_OFFSET))
    # The startup's stack, which DOS must give beyond the image.
    image_top = LOAD_OFFSET + (load - HEADER_BYTES + 15) // 16 * 16
    if sp % 2 or not image_top < sp <= image_top + minimum * 16 or maximum != 0xFFFF:
        failures.append("the header's SP %04X lies outside the %d paragraphs it asks for "
                        "beyond the image, or it asks for less than the largest block" % (sp, minimum))
    return failures, load, pages * 512


def cold_references(com, elf, data, cold, entries_end):
    """What in the load image refers to the cold part, other than a call of
    an entry function or the loader's use of __cold_start: from the
    relocations the link kept (-q), each reference's place and the symbol it
    is made against (a section's own symbol stands for any place in it)."""
    sections = subprocess.run(["readelf", "-SW", elf], capture_output=True, text=True, check=True).stdout
    cold_index = None
    for line in sections.splitlines():
        m = re.match(r"^\s*\[\s*(\d+)\]\s+\.cold\s", line)
        if m:
            cold_index = m.group(1)
    symbols = subprocess.run(["readelf", "-sW", elf], capture_output=True, text=True, check=True).stdout
    in_cold = set()
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[6] == cold_index:
            in_cold.add(fields[7])
    relocations = subprocess.run(["readelf", "-rW", elf], capture_output=True, text=True, check=True).stdout
    found = []
    section = None
    for line in relocations.splitlines():
        m = re.match(r"^Relocation section '\.rel(\.\S+)'", line)
        if m:
            section = m.group(1)
            continue
        fields = line.split()
        if section in (None, ".cold") or len(fields) < 5 or not re.match(r"^[0-9a-f]{8}$", fields[0]):
            continue
        place, kind, name = int(fields[0], 16), fields[2], fields[4]
        if name not in in_cold or name == "__cold_start":
            continue
        at = place - FILE_ADDRESS
        if kind == "R_386_PC32" and data[at - 1] == 0xE8:
            target = (place + 4 + struct.unpack_from("<i", data, at)[0]) & 0xFFFF
            if cold[0] <= target < entries_end:
                continue
            found.append("%x: a call to %x, in the cold part but no entry" % (place - 1, target))
        else:
            found.append("%x: %s against %s" % (place, kind, name))
    return found


def main():
    build = sys.argv[1]
    com = os.path.join(build, "ERRSTASH.COM")
    map_path = com + ".map"
    with open(com, "rb") as f:
        data = f.read()
    code = section_range(map_path, ".text")
    cold = section_range(map_path, ".cold")
    image_end = symbol_address(map_path, "__image_end")
    cold_code_end = symbol_address(map_path, "__cold_code_end")
    entries_end = symbol_address(map_path, "__cold_entries_end")

    failures, load, pages_load = header_failures(data, image_end)
    failures += startup_failures(com, map_path)

    newer = newer_instructions(com, *code) + newer_instructions(com, cold[0], cold_code_end)
    if newer:
        failures.append("instructions newer than the 386 in the code:\n    " + "\n    ".join(newer[:10]))

    if pages_load > LOAD_CEILING:
        failures.append("the load image takes %d bytes in whole pages (%d exactly), over its ceiling "
                        "of %d (LOAD_CEILING): make it smaller, or mark more of what a normal run "
                        "never runs cold" % (pages_load, load, LOAD_CEILING))
    if len(data) > SIZE_CEILING:
        failures.append("ERRSTASH.COM has %d bytes, %d over its ceiling of %d (SIZE_CEILING): "
                        "make it smaller, or raise the ceiling in the commit that needs it" %
                        (len(data), len(data) - SIZE_CEILING, SIZE_CEILING))
    if len(data) != cold[1] - FILE_ADDRESS:
        failures.append("the file has %d bytes, the link places the cold part's end at %d" %
                        (len(data), cold[1] - FILE_ADDRESS))

    references = cold_references(com, com + ".elf", data, cold, entries_end)
    if references:
        failures.append("the load image refers to the cold part other than by calling an entry:\n    " +
                        "\n    ".join(references[:10]))

    at = data.find(b"PsWd")
    if at < 0:
        failures.append("no marker PsWd in the file")
    elif at < code[1] - FILE_ADDRESS:
        failures.append("the first PsWd (at %d) lies in the code, before the table" % at)
    elif at + 4 + len(SHIPPED_TABLE) > load:
        failures.append("the first PsWd (at %d) lies outside the load image" % at)
    elif data[at + 4:at + 4 + len(SHIPPED_TABLE)] != SHIPPED_TABLE:
        failures.append("the first PsWd (at %d) is not followed by the shipped table" % at)

    for failure in failures:
        print("FAIL " + failure)
    print("ERRSTASH.COM: %d bytes (ceiling %d), load image %d bytes, %d in whole pages (ceiling %d), "
          "code %d bytes loaded and %d cold, table at %d; %s" %
          (len(data), SIZE_CEILING, load, pages_load, LOAD_CEILING, code[1] - code[0],
           cold_code_end - cold[0], at,
           "ok" if not failures else "%d check(s) failed" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
