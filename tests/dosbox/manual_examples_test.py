"""The manual's batch files, run as printed. Every recipe between dashed
lines of docs/ERRSTASH.TXT (the self-test, BACKUP.BAT, which README's first
example must be, and the recipes of its section on them) is cut out of the
manual, less its indent, and run in DOSBox against the real ERRSTASH.COM,
after stand-in programs that end with chosen codes: under DOSBox's own
shell, and under TESTSH as the owning shell and COMSPEC in each layout a
user's interpreter may have (read through the table after the first start
proved or learnt its offset; read through 4DOS's interface; SvarCOM's
resident part, where each replaced variable must keep COMSPEC's pointer).
What each prints is compared with what the case expects, and for the case
the manual shows, with the lines the manual prints after the recipe. In
each layout the self-test runs first, as the manual asks after installing:
its first line is the first start, which prints the Self upgrade line
where it proves or learns; every run after it must read at once, saying
nothing on standard error. ERRSTASH /? is compared with the manual's usage
block byte for byte.

The stand-ins: XCOPY.COM ends with 1 ("no files were found") when nothing
matches its first argument, else with its case's code; FIND.COM ends with
its case's code. C:\\DATA holds ONE.DAT, TWO.DAT and NOTES.TXT, no
THREE.DAT. DOSBox cannot redirect what a called batch file prints, so under
its shell each case dumps the text screen; TESTSH's output goes to a file,
its standard error through ERR2FILE.COM to another.

Usage: python3 tests/dosbox/manual_examples_test.py [BUILD_DOS]
(default build/dos, after make dos); the drive stays in
build/manual_examples/drive.
"""
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_drive import fresh_drive, print_outcome, read_file, run_batch, write_files  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MANUAL = os.path.join(ROOT, "docs", "ERRSTASH.TXT")
README = os.path.join(ROOT, "README.md")

# XCOPY's stand-in: the first word of its tail looked up with function 4Eh.
XCOPY_SOURCE = r"""
    .code16
    .globl _start
_start:
    movw $0x81, %si
    movw $name, %di
1:  lodsb
    cmpb $' ', %al
    je 1b
2:  cmpb $' ', %al
    jbe 3f
    stosb
    lodsb
    jmp 2b
3:  movb $0, (%di)
    movb $0x4E, %ah          /* find first: none is XCOPY's code 1 */
    xorw %cx, %cx
    movw $name, %dx
    int $0x21
    movb $1, %al
    jc 4f
    movb $CODE, %al
4:  movb $0x4C, %ah
    int $0x21
name:
    .space 128
"""

# SCREEN.DMP in the current folder: the 4000 bytes of the 80x25 text screen.
DUMP_SOURCE = r"""
    .code16
    .globl _start
_start:
    movb $0x3C, %ah          /* create SCREEN.DMP */
    xorw %cx, %cx
    movw $name, %dx
    int $0x21
    jc done
    movw %ax, %bx
    pushw %ds
    movw $0xB800, %ax        /* colour text screen */
    movw %ax, %ds
    xorw %dx, %dx
    movw $4000, %cx
    movb $0x40, %ah          /* write */
    int $0x21
    popw %ds
    movb $0x3E, %ah          /* close */
    int $0x21
done:
    movw $0x4C00, %ax
    int $0x21
name:
    .asciz "SCREEN.DMP"
"""


class Case:
    """A recipe run once: XCOPY's code when its files are there, FIND's
    code, the errorlevel a program left before the batch file starts (None:
    no program), the lines it must print, and whether these are the ones
    the manual prints after the recipe."""

    def __init__(self, recipe, expected, xcopy=0, find=0, before=None, shown=False):
        self.recipe = recipe
        self.expected = expected
        self.xcopy = xcopy
        self.find = find
        self.before = before
        self.shown = shown

    def what(self):
        setting = "XCOPY %d, FIND %d" % (self.xcopy, self.find)
        if self.before is not None:
            setting += ", level %d before" % self.before
        return "%s (%s)" % (self.recipe, setting)


def branch_lines(code):
    outcome = ("The backup failed." if code >= 2 else
               "No files were found to copy." if code == 1 else "All files copied.")
    return ["Backup done, code %d." % code, outcome]


CASES = [
    Case("SELFTEST.BAT", ["errorlevel=(7->7)"], shown=True),
    Case("BACKUP.BAT", ["XCOPY ended with code 1."], xcopy=1, shown=True),
    Case("BACKUP.BAT", ["XCOPY ended with code 0."], xcopy=0, before=5),
    Case("SAVE.BAT", ["XCOPY ended with 0, FIND with 1."], xcopy=0, find=1, shown=True),
    Case("SAVE.BAT", ["XCOPY ended with 4, FIND with 0."], xcopy=4, find=0, before=1),
    Case("BRANCH.BAT", branch_lines(0), xcopy=0, before=4),
    Case("BRANCH.BAT", branch_lines(1), xcopy=1),
    Case("BRANCH.BAT", branch_lines(4), xcopy=4, shown=True),
    Case("COPYALL.BAT", ["1 of 3 copies failed."], shown=True),
    Case("COPYALL.BAT", ["1 of 3 copies failed."], before=1),
    Case("COPYALL.BAT", ["1 of 3 copies failed."], before=5),
    Case("COPYALL.BAT", ["3 of 3 copies failed."], xcopy=4),
]
# Recipes that only another one runs.
CALLED = {"COPYALL.BAT": ["COUNT.BAT"]}
XCOPY_CODES = sorted({case.xcopy for case in CASES})
FIND_CODES = sorted({case.find for case in CASES})


class Layout:
    """Where the recipes run: DOSBox's shell (no TESTSH settings), or a
    TESTSH with these settings on this DOS version, COMSPEC naming it;
    `first` is what the self-test's first start says on standard error."""

    def __init__(self, layout_id, what, version, settings, first=b""):
        self.layout_id = layout_id
        self.what = what
        self.version = version
        self.settings = settings
        self.first = first

    def testsh(self):
        return self.settings is not None


def upgrade(offset, version):
    return b"Self upgrade with offset 0x%s for DOS %s\r\n" % (offset.encode(), version.encode())


LAYOUTS = [
    Layout("DB", "DOSBox's shell", (5, 0), None),
    Layout("TP", "TESTSH at MS-DOS 5.0's offset, the hint proven", (5, 0), {}, upgrade("02A3", "5.0")),
    Layout("TL", "TESTSH on 7.10, learnt", (7, 10), {"TESTSH_EL": "0ABC"}, upgrade("0ABC", "7.10")),
    Layout("TN", "TESTSH naming programs as MS-DOS 2.0, learnt", (7, 10), {"TESTSH_FCB_NAMES": "1"},
           upgrade("02A3", "7.10")),
    # FreeCOM's CALL sets the errorlevel to 0: COPYALL.BAT must save it first.
    Layout("TS", "FreeCOM-like, swapped to XMS, its CALL, learnt", (7, 10),
           {"TESTSH_XMS": "S", "TESTSH_CALL_RESETS": "1"}, upgrade("02A3", "7.10")),
    Layout("TU", "FreeCOM-like, no XMS driver, its CALL, learnt", (7, 10),
           {"TESTSH_XMS": "U", "TESTSH_CALL_RESETS": "1"}, upgrade("02A3", "7.10")),
    Layout("TE", "4DOS-like, swapped to EMS", (7, 10), {"TESTSH_4DOS": "E"}),
    Layout("T8", "4DOS 8.00-like, swapped to XMS", (7, 10), {"TESTSH_4DOS": "8X"}),
    Layout("TR", "SvarCOM-like, 2024.1 on, reading quotes as SvarCOM", (7, 10),
           {"TESTSH_SVARCOM": "R", "TESTSH_QUOTES": "SVARCOM"}),
    Layout("TT", "SvarCOM-like, 2022.1 to 2023.1", (7, 10), {"TESTSH_SVARCOM": "T"}),
]
# Every TESTSH setting a layout may make, cleared for the others.
TESTSH_SETTINGS = sorted({name for layout in LAYOUTS if layout.testsh() for name in layout.settings})


def manual_text():
    with open(MANUAL, "rb") as f:
        return f.read().decode("latin-1").replace("\r\n", "\n")


def recipes(text):
    """Each file the manual prints between dashed lines: name -> its lines,
    less the indent of two blanks."""
    found, name = {}, None
    for line in text.split("\n"):
        end = re.match(r"  ---- end of (\S+) -", line)
        start = re.match(r"  ---- (\S+) -", line)
        if end:
            name = None
        elif start:
            name = start.group(1)
            found[name] = []
        elif name:
            found[name].append(line[2:])
    return found


def shown_output(text, name):
    """The lines the manual prints after the recipe NAME: the first block
    indented by two blanks after its closing line, unless another recipe
    comes first (None)."""
    lines = text.split("\n")
    marker = "  ---- end of %s " % name
    at = next(i for i, line in enumerate(lines) if line.startswith(marker)) + 1
    while at < len(lines) and not lines[at].startswith("  "):
        at += 1
    if at == len(lines) or lines[at].startswith("  ----"):
        return None
    block = []
    while at < len(lines) and lines[at].startswith("  "):
        block.append(lines[at][2:])
        at += 1
    return block


def readme_example():
    """README's first batch example, as lines."""
    with open(README, encoding="utf-8") as f:
        m = re.search(r"```bat\n(.*?)```", f.read(), re.S)
    return m.group(1).rstrip("\n").split("\n") if m else None


def usage_block(text):
    """The manual's usage text, as ERRSTASH /? prints it: its three lines,
    less the indent, as DOS text with no line break after the last."""
    lines = text.split("\n")
    at = next((i for i, line in enumerate(lines) if line.startswith("  ERRSTASH  [")), None)
    if at is None:
        return None
    return "\r\n".join(line[2:] for line in lines[at:at + 3]).encode("latin-1")


def assemble(work, source, name, symbols=()):
    """A flat .COM from GNU as source: its bytes."""
    src, obj, com = (os.path.join(work, name + ext) for ext in (".S", ".o", ".COM"))
    with open(src, "w") as f:
        f.write(source)
    defines = [a for symbol in symbols for a in ("--defsym", symbol)]
    subprocess.run(["as", "--32"] + defines + ["-o", obj, src], check=True)
    subprocess.run(["ld", "-m", "elf_i386", "-Ttext", "0x100", "--oformat", "binary", "-o", com, obj], check=True)
    with open(com, "rb") as f:
        return f.read()


def dos_text(lines):
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def printed_lines(data):
    """What a run printed, as lines: blank lines and the commands TESTSH
    echoes (">...") left out, trailing blanks cut."""
    if data is None:
        return None
    lines = [line.rstrip() for line in data.decode("latin-1").replace("\r\n", "\n").split("\n")]
    return [line for line in lines if line and not line.startswith(">")]


def screen_lines(data):
    """The text of an 80x25 screen dump, as lines (None for None)."""
    if data is None:
        return None
    rows = ["".join(chr(data[(r * 80 + c) * 2]) for c in range(80)) for r in range(25)]
    return printed_lines("\n".join(rows).encode("latin-1"))


def case_lines(layout, number, case):
    """The DOSBox batch lines of one case, in the layout's folder."""
    lines = ["COPY X%d.COM XCOPY.COM > NUL" % case.xcopy, "COPY F%d.COM FIND.COM > NUL" % case.find]
    before = ["C:\\EXITWITH.COM %d > NUL" % case.before] if case.before is not None else []
    if layout.testsh():
        lines.append("C:\\ERR2FILE.COM E%d.TXT C:\\TESTSH.COM S%d.TSH > O%d.TXT" % (number, number, number))
    else:
        lines += ["CLS"] + before + ["CALL " + case.recipe, "C:\\DUMP.COM", "REN SCREEN.DMP D%d.DMP" % number]
    return lines


def layout_lines(layout, folder):
    lines = ["CD \\%s" % folder, "VER SET %d %d" % layout.version]
    if layout.testsh():
        lines.append("SET COMSPEC=C:\\TESTSH.COM")
        lines += ["SET %s=%s" % (name, layout.settings.get(name, "")) for name in TESTSH_SETTINGS]
    for number, case in enumerate(CASES):
        lines += case_lines(layout, number, case)
    if layout.testsh():
        lines += ["SET %s=" % name for name in TESTSH_SETTINGS]
        lines.append("SET COMSPEC=Z:\\COMMAND.COM")
    return lines + ["VER SET 5 0", "CD \\"]


def case_problems(layout, folder, number, case, text):
    problems = []
    if layout.testsh():
        out = read_file(os.path.join(folder, "O%d.TXT" % number))
        err = read_file(os.path.join(folder, "E%d.TXT" % number))
        printed = printed_lines(out)
        expected_err = layout.first if number == 0 else b""
        if err != expected_err:
            problems.append("standard error %r, expected %r" % (err, expected_err))
    else:
        printed = screen_lines(read_file(os.path.join(folder, "D%d.DMP" % number)))
    if printed != case.expected:
        problems.append("printed %r, expected %r" % (printed, case.expected))
    if case.shown and shown_output(text, case.recipe) != case.expected:
        problems.append("the manual shows %r after it" % (shown_output(text, case.recipe),))
    return problems


def main():
    build_dos = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("DOS_BUILD", "build/dos")
    if not os.path.exists(os.path.join(build_dos, "ERRSTASH.COM")):
        print("FAIL: %s/ERRSTASH.COM is missing (run make dos)" % build_dos)
        return 1
    text = manual_text()
    found = recipes(text)
    failures = 0

    # Every recipe the manual prints runs, and README opens with one of them.
    run = {case.recipe for case in CASES} | {c for r in CASES for c in CALLED.get(r.recipe, [])}
    failures += print_outcome("R1", "every recipe the manual prints runs here",
                              ["%s is not run (manual: %s)" % (n, ", ".join(sorted(found)))
                               for n in sorted(set(found) - run)] +
                              ["%s is not in the manual" % n for n in sorted(run - set(found))])
    example = readme_example()
    failures += print_outcome("R2", "README's first example is the manual's BACKUP.BAT",
                              [] if example == found.get("BACKUP.BAT") else
                              ["README: %r, manual: %r" % (example, found.get("BACKUP.BAT"))])
    if failures:
        return 1

    work = os.path.join(os.path.dirname(os.path.abspath(build_dos)), "manual_examples")
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    drive = os.path.join(work, "drive")
    fresh_drive(drive, build_dos, ("TESTSH.COM", "ERR2FILE.COM", "EXITWITH.COM", "ERRSTASH.COM"))
    os.makedirs(os.path.join(drive, "DATA"))
    write_files(os.path.join(drive, "DATA"), {n: b"data\r\n" for n in ("ONE.DAT", "TWO.DAT", "NOTES.TXT")})
    dump = assemble(work, DUMP_SOURCE, "DUMP")
    write_files(drive, {"DUMP.COM": dump})
    files = {name: dos_text(lines) for name, lines in found.items()}
    files.update({"X%d.COM" % c: assemble(work, XCOPY_SOURCE, "X%d" % c, ["CODE=%d" % c]) for c in XCOPY_CODES})
    files.update({"F%d.COM" % c: bytes([0xB8, c, 0x4C, 0xCD, 0x21]) for c in FIND_CODES})
    batch = [b"@ECHO OFF", b"PATH C:\\", b"ERRSTASH /?>USAGE.OUT"]
    for layout in LAYOUTS:
        folder = os.path.join(drive, layout.layout_id)
        os.makedirs(folder)
        # Each layout starts from the file as built: its first start is
        # the self-test's.
        write_files(folder, dict(files, **{"ERRSTASH.COM": read_file(os.path.join(build_dos, "ERRSTASH.COM"))}))
        if layout.testsh():
            for number, case in enumerate(CASES):
                before = ["C:\\EXITWITH.COM %d > NUL" % case.before] if case.before is not None else []
                write_files(folder, {"S%d.TSH" % number: dos_text(before + [case.recipe])})
        batch += [line.encode("latin-1") for line in layout_lines(layout, layout.layout_id)]
    run_batch(drive, batch)

    usage = usage_block(text)
    printed = read_file(os.path.join(drive, "USAGE.OUT"))
    failures += print_outcome("U1", "ERRSTASH /? prints the manual's usage text",
                              [] if usage and printed == usage else
                              ["printed %r, the manual shows %r" % (printed, usage)])
    for layout in LAYOUTS:
        folder = os.path.join(drive, layout.layout_id)
        for number, case in enumerate(CASES):
            failures += print_outcome("%s%02d" % (layout.layout_id, number),
                                      "%s: %s" % (layout.what, case.what()),
                                      case_problems(layout, folder, number, case, text))
    total = 3 + len(LAYOUTS) * len(CASES)
    print("%d of %d manual example cases passed (files in %s)" % (total - failures, total, drive))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
