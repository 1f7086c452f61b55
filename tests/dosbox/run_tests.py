#!/usr/bin/env python3
"""ERRSTASH.COM in DOSBox: one DOSBox start runs every case of the table.

The cases become one CR LF batch file; each case leaves its result files
(standard output, standard error through ERR2FILE.COM, the exit code seen
through IF ERRORLEVEL, variables echoed on the next line) in the mounted
folder, and the host then checks them case by case.

DOSBox's built-in shell keeps no errorlevel in DOS memory; ERRSTASH knows it
and reads the last exit code from DOS function 4Dh there instead (cases E1 to
E4); cases D1 and D2 pin the marks it knows that shell by. Cases that need no
particular level take it from the report line and check that the variable got
the same value.

Usage: run_tests.py BUILD_DOS_DIR [WORK_DIR]
"""
import os
import re
import shutil
import sys

# The suite's shared module lies beside this script; it leaves no compiled
# copy of it (__pycache__) in the source tree.
sys.dont_write_bytecode = True
from dosbox_drive import edit_problem, fresh_drive, print_outcome, read_file, run_batch, write_files

ALPHA = b"\xe0"
MARKER = b"PsWd"
SHIPPED_VERSIONS = b" 3.30 4.0 5.0 6.0 6.20 7.10"
REPORT = re.compile(rb"errorlevel=\((\d+)->(\d+)\)$")


def usage_text(name, versions):
    return (name + b"  [/qn" + ALPHA + b"x#+#-#[,envpara]]   - set errorlevel to environment parameter\r\n"
            b" q=quiet, n=no setenv, " + ALPHA + b"=clr addresses, x#=exitcode, +|-#=add exitcode\r\n"
            b" DOS versions learnt: " + versions)


def exit_code_lines(case_id, code):
    """IF ERRORLEVEL n is true for every code >= n: two tests pin one value."""
    test = "IF ERRORLEVEL %d " % code
    if code < 255:
        test += "IF NOT ERRORLEVEL %d " % (code + 1)
    return [test + "ECHO %d>%s.COD" % (code, case_id)]


class Case:
    """One row: batch lines (bytes) and checks over the result files."""

    def __init__(self, case_id, what, lines, code=None, checks=()):
        self.case_id = case_id
        self.what = what
        self.lines = [l if isinstance(l, bytes) else l.encode("latin-1") for l in lines]
        if code is not None:
            self.lines += [l.encode("ascii") for l in exit_code_lines(case_id, code)]
        self.code = code
        self.checks = list(checks)


def run(case_id, arguments, code, checks=(), what=""):
    """ERRSTASH.COM with `arguments` (bytes), its output in ID.OUT."""
    line = b"ERRSTASH.COM " + arguments + b" >" + case_id.encode() + b".OUT"
    return Case(case_id, what or arguments.decode("latin-1"), [line], code, checks)


# --- checks: each returns None or a message -------------------------------

def output_is(expected):
    def check(r, case):
        got = r.read(case.case_id + ".OUT")
        if got != expected:
            return "standard output %r, expected %r" % (got, expected)
    return check


def report_unchanged(r, case):
    """No option changes the code: the report shows the level twice."""
    got = r.read(case.case_id + ".OUT")
    m = REPORT.match(got or b"")
    if not m or m.group(1) != m.group(2):
        return "report line %r, expected errorlevel=(n->n)" % got


def report_then(code):
    def check(r, case):
        got = r.read(case.case_id + ".OUT")
        m = REPORT.match(got or b"")
        if not m or int(m.group(2)) != code:
            return "report line %r, expected errorlevel=(level->%d)" % (got, code)
    return check


def reported_level(r, case_id):
    """The level (digits) the report line in ID.OUT shows, or None."""
    m = REPORT.match(r.read(case_id + ".OUT") or b"")
    return m.group(1) if m else None


def variable_holds_level(report_case):
    """The echoed %NAME% equals the level the report line shows."""
    def check(r, case):
        level = reported_level(r, report_case)
        if level is None:
            return "no report line in %s.OUT" % report_case
        got = r.read(case.case_id + ".VAR")
        expected = b"[" + level + b"]\r\n"
        if got != expected:
            return "variable echoed as %r, expected %r" % (got, expected)
    return check


def file_is(name, expected, what):
    def check(r, case):
        got = r.read(name)
        if got != expected:
            return "%s: %r, expected %r" % (what, got, expected)
    return check


def scan_is_sound(name):
    def check(r, case):
        data = r.read(name)
        if data is None:
            return "%s was not written" % name
        if len(data) % 2:
            return "%s has an odd length %d" % (name, len(data))
        offsets = [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]
        if offsets != sorted(set(offsets)):
            return "%s offsets not strictly ascending: %r" % (name, offsets[:8])
        # The PSP is left out: every PSP holds CDh (int 21h) at 0050h.
        if offsets and offsets[0] < 0x100:
            return "%s holds offsets in the PSP: %r" % (name, offsets[:8])
    return check


def table_after_clear(path):
    def check(r, case):
        before, after = r.original, r.read(path)
        if after is None or len(after) != len(before):
            return "%s changed size" % path
        at = before.find(MARKER) + 4
        diff = [i for i in range(len(before)) if before[i] != after[i]]
        if after[at:at + 2] != b"\0\0":
            return "table count reads %r after the clear, expected 0" % after[at:at + 2]
        if any(i not in (at, at + 1) for i in diff):
            return "bytes other than the count changed: %r" % diff[:8]
    return check


def unchanged(path):
    def check(r, case):
        if r.read(path) != r.original:
            return "%s was changed" % path
    return check


def probe_saw(tail, fingerprint_file):
    """PROBE.COM, run as COMSPEC, logged `tail` as its command tail and, first
    in its environment, the learning mark with the owning shell's
    fingerprint, as FINGERPR.COM printed it into `fingerprint_file` under
    that shell."""
    def check(r, case):
        log = r.read("PROBE.LOG")
        if log is None or b"\n" not in log:
            return "the interpreter (PROBE.COM) never ran"
        got = log.split(b"\n", 1)[1]
        area, environment = got[:128], got[128:]
        expected = bytes([len(tail)]) + tail + b"\r"
        if area[:len(expected)] != expected:
            return "command tail %r, expected %r" % (area[:len(expected)], expected)
        # DOS copies the whole 128-byte area: after the carriage return,
        # zeros, not what the launcher's stack held there.
        if area[len(expected):] != bytes(128 - len(expected)):
            return "the tail area after the carriage return: %r" % area[len(expected):]
        # Every interpreter a learning run starts carries its mark, first.
        mark = b"ERRSTASH=LEARNING " + (r.read(fingerprint_file) or b"????")[:4] + b"\0"
        if not environment.startswith(mark):
            return "the interpreter's environment %r does not start with %r" % (environment[:40], mark)
    return check


def borrowed_environment(case_id, what, signature, checks):
    """ERRSTASH with the built-in shell's strings in FAKEENV.COM's block,
    whose control block has `signature`; the shell's own block back after.
    ID.SET and ID.AFT list the copy before and after the run, ID.BCK the
    shell's own block once it is back."""
    case = Case(case_id, what,
                ["SET ERR_LEVEL=", "FAKEENV.COM %s" % signature, "SET >%s.SET" % case_id,
                 "ERR2FILE.COM %s.ERR C:\\ERRSTASH.COM /X5 >%s.OUT" % (case_id, case_id)], 5,
                [report_then(5), files_equal(case_id + ".BCK", case_id + ".SET",
                                             "the shell's own block is back as it was")] + checks)
    case.lines += [b"SET >%s.AFT" % case_id.encode(), b"FAKEENV.COM", b"SET >%s.BCK" % case_id.encode()]
    return case


def files_equal(name, other, what):
    def check(r, case):
        if r.read(name) is None or r.read(name) != r.read(other):
            return "%s: %s and %s differ" % (what, name, other)
    return check


def variable_added(case_id):
    """ID.AFT is ID.SET with ERR_LEVEL set to the level the report shows."""
    def check(r, case):
        level = reported_level(r, case_id)
        if level is None:
            return "no report line in %s.OUT" % case_id
        expected = (r.read(case_id + ".SET") or b"") + b"ERR_LEVEL=" + level + b"\r\n"
        if r.read(case_id + ".AFT") != expected:
            return "the copy after the run: %r, expected %r" % (r.read(case_id + ".AFT"), expected)
    return check


def usage_of(name, versions=SHIPPED_VERSIONS):
    return output_is(usage_text(name, versions))


def after_exit(case_id, code):
    """A normal run right after a program that ended with `code`."""
    case = Case(case_id, "the built-in shell: the level after exit code %d" % code,
                ["SET ERR_LEVEL=", "EXITWITH.COM %d >NUL" % code, "ERRSTASH.COM >%s.OUT" % case_id], code,
                [output_is(b"errorlevel=(%d->%d)" % (code, code)),
                 file_is(case_id + ".VAR", b"[%d]\r\n" % code, "ERR_LEVEL")])
    case.lines.append(b"ECHO [%%ERR_LEVEL%%]>%s.VAR" % case_id.encode())
    return case


def no_learning_on_7_10(case_id):
    """A version missing from the table: the level still comes from 4Dh, and
    no learning starts (it would fail on the missing COMSPEC and end with 1)."""
    case = Case(case_id, "the built-in shell on DOS 7.10: no learning",
                ["VER SET 7 10", "SET COMSPEC=C:\\NONE.COM", "EXITWITH.COM 3 >NUL",
                 "ERR2FILE.COM %s.ERR C:\\ERRSTASH.COM >%s.OUT" % (case_id, case_id)], 3,
                [output_is(b"errorlevel=(3->3)"), file_is(case_id + ".ERR", b"", "standard error"),
                 unchanged("ERRSTASH.COM")])
    case.lines += [b"VER SET 5 0", b"SET COMSPEC=Z:\\COMMAND.COM"]
    return case


# SHELLMRK.COM's line on the owning shell, as DOSBox 0.74 lays out its own
# (PSP 0118h, a block of 12h paragraphs, started from F000h, INT 24h at a far
# jump at 0118:0110), and on TESTSH started from it: its critical-error
# address points into that shell, not into its own segment.
DOSBOX_SHELL_MARKS = b"shell 0118 block 0012 terminate F000:1060 int24 0118:0110 jump EA yes\r\n"
CHILD_SHELL_MARKS = re.compile(rb"shell (?!0118)[0-9A-F]{4} block 1000 terminate F000:[0-9A-F]{4} "
                               rb"int24 0118:0110 jump [0-9A-F]{2} no\r\n$")


def file_matches(name, pattern, what):
    def check(r, case):
        got = r.read(name)
        if got is None or not pattern.match(got):
            return "%s: %r, expected %r" % (what, got, pattern.pattern)
    return check


def heap_gives_back(r, case):
    """HEAPCHK.COM's lines: its block at the start, with 4 KiB allocated,
    after the free and a DOS block asked for, which gives all of it back to
    DOS, and after four calls
    of getenv, which take no heap; then the value getenv gave."""
    lines = (r.read(case.case_id + ".OUT") or b"").split(b"\r\n")
    got = lines[0].split()
    if len(got) != 4 or not all(n.isdigit() for n in got):
        return "HEAPCHK printed %r" % r.read(case.case_id + ".OUT")
    start, grown, freed, after_getenv = map(int, got)
    if grown < start + 256 or freed != start or after_getenv != start:
        return ("the block held %d paragraphs, %d with 4 KiB allocated, %d after the free, "
                "%d after getenv" % (start, grown, freed, after_getenv))
    if lines[1:] != [b"Z:\\COMMAND.COM", b""]:
        return "getenv gave %r" % lines[1:]


# DOSBox 0.74's own strings, which the edit cases take out and put back.
DOSBOX_STRINGS = ["COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\", "BLASTER=A220 I7 D1 H5 T6"]
# Where a variable R stands among the strings (C is COMSPEC), and how its
# value changes: from what to which level.
EDIT_POSITIONS = (("first", "RABC"), ("in the middle", "ARBC"), ("last", "ABCR"), ("alone", "RC"))
EDIT_VALUES = (("shorter", "12345", 9), ("as long", "7", 9), ("longer", "1", 200))


def edited(case_id, strings):
    """ID.BEF and ID.AFT, ENVDUMP.COM's dumps before and after the run: the
    shell's block holds `strings` in order, the pair, and behind them what it
    held there before (SET leaves old bytes behind its strings)."""
    def check(r, case):
        return edit_problem(r.read(case_id + ".BEF"), r.read(case_id + ".AFT"), [s.encode() for s in strings])
    return check


def environment_edit_cases():
    """A variable that stands first, in the middle, last and alone beside
    COMSPEC in the built-in shell's environment (its own strings taken out
    and put back after), replaced by a shorter, as long and longer value: the
    block byte for byte, the exit code, and the value the next line sees."""
    cases = []
    number = 0
    for position, order in EDIT_POSITIONS:
        for how, before, level in EDIT_VALUES:
            number += 1
            case_id = "M%X" % number
            values = {"A": "A=alpha", "B": "B=beta", "C": "COMSPEC=Z:\\COMMAND.COM", "R": "R=" + before}
            lines = ["SET %s=" % s.split("=")[0] for s in DOSBOX_STRINGS] + ["SET R=", "SET A=", "SET B="]
            lines += ["SET " + values[n] for n in order]
            lines += ["ENVDUMP.COM %s.BEF" % case_id, "EXITWITH.COM %d >NUL" % level, "ERRSTASH.COM /q,R"]
            lines += exit_code_lines(case_id, level)
            lines += ["ENVDUMP.COM %s.AFT" % case_id, "ECHO [%%R%%]>%s.VAR" % case_id,
                      "SET R=", "SET A=", "SET B="] + ["SET " + s for s in DOSBOX_STRINGS]
            values["R"] = "R=%d" % level
            after = [values[n] for n in order.replace("R", "") + "R"]
            cases.append(Case(case_id, "the variable %s, %s: the block byte for byte" % (position, how), lines,
                              None, [file_is(case_id + ".COD", b"%d\r\n" % level, "the exit code"),
                                     file_is(case_id + ".VAR", b"[%d]\r\n" % level, "R on the next line"),
                                     edited(case_id, after)]))
    return cases


def build_cases():
    usage = usage_of(b"ERRSTASH")
    fill = []
    # Long entries first, then the shortest possible, until SET gives up:
    # what is left cannot hold ERR_LEVEL=n.
    fill += ["SET F%02d=%s" % (i, "x" * 60) for i in range(40)]
    fill += ["SET G%02d=x" % i for i in range(40)]
    fill += ["SET H%d=x" % i for i in range(10)]
    fill += ["SET %c=x" % c for c in "IJKLMNOPQRSTUVWYZ"]
    return [
        # First, while the shell's environment holds its own strings alone.
        *environment_edit_cases(),
        run("U1", b"/Z", 0, [usage]),
        run("U2", b"Q", 0, [usage], "Q without a slash"),
        run("U3", b"/q X", 0, [usage], "two arguments"),
        run("U4", b"/" + ALPHA + b"Z", 0, [usage, unchanged("ERRSTASH.COM")], "/aZ"),
        run("X1", b"/X7", 7, [report_then(7)]),
        run("X2", b"/X300", 44, [report_then(44)]),
        # A number past 32 bits ends at LONG_MAX, whose low byte is 255.
        run("X4", b"/X4294967340", 255, [report_then(255)]),
        run("X3", b"/X0", 0, [report_then(0)]),
        run("C1", b'"/<>QNX145"', 145, [output_is(b"")], "child mode, fixed code"),
        run("C2", b'"/<>QNT9"', 9, [output_is(b"")], "child mode, test value only"),
        Case("V1", "default name ERR_LEVEL",
             ["SET ERR_LEVEL=", "ERRSTASH.COM /+1 >V1.OUT", "ECHO [%ERR_LEVEL%]>V1.VAR"],
             checks=[variable_holds_level("V1")]),
        Case("V2", "/,result writes RESULT",
             ["ERRSTASH.COM /,result >V2.OUT", "ECHO [%RESULT%]>V2.VAR"],
             checks=[variable_holds_level("V2")]),
        Case("V3", "/N writes nothing",
             ["SET ERR_LEVEL=", "ERRSTASH.COM /N >V3.OUT", "ECHO [%ERR_LEVEL%]>V3.VAR"],
             checks=[report_unchanged, file_is("V3.VAR", b"[]\r\n", "ERR_LEVEL after /N")]),
        Case("S1", "scan of the shell's segment",
             ['ERRSTASH.COM "/<>qnt205" SCAN.DAT >S1.OUT'], 205,
             [output_is(b""), scan_is_sound("SCAN.DAT")]),
        Case("S2", "filter keeps offsets that hold the value",
             ['ERRSTASH.COM "/<>qnt205" FILT.OUT FILT.IN >S2.OUT'], 205,
             [output_is(b""), file_is("FILT.OUT", b"\x50\x00", "filter output")]),
        Case("S3", "filter of a cut record",
             ['ERR2FILE.COM S3.ERR C:\\ERRSTASH.COM "/<>qnt205" FILT3.OUT FILT3.IN'], 205,
             [file_is("S3.ERR", b"File FILT3.IN corrupted\r\n", "standard error")]),
        Case("K1", "clear answered y",
             ["ERR2FILE.COM K1.ERR C:\\CLEARY\\ERRSTASH.COM /" + "\xe0" + " <Y.TXT",
              "C:\\CLEARY\\ERRSTASH.COM /Z >K1.OUT"], None,
             [file_is("K1.ERR", b"WARNING: delete errorlevel addresses from "
                      b"C:\\CLEARY\\ERRSTASH.COM? \x07(yes)\r\n", "the prompt"),
              table_after_clear("CLEARY/ERRSTASH.COM"), usage_of(b"ERRSTASH", b"")]),
        Case("K2", "clear answered n",
             ["ERR2FILE.COM K2.ERR C:\\CLEARN\\ERRSTASH.COM /" + "\xe0" + " <N.TXT"], 0,
             [file_is("K2.ERR", b"WARNING: delete errorlevel addresses from "
                      b"C:\\CLEARN\\ERRSTASH.COM? \x07(no)", "the prompt"),
              unchanged("CLEARN/ERRSTASH.COM")]),
        # The built-in shell never leaves the table without an entry, so the
        # learning runs under TESTSH; PROBE.COM stands in for its COMSPEC.
        # PROBE never starts the program, so once the first command has run
        # without leaving file A, learning gives up, saying that alone.
        Case("L1", "learning on DOS 7.10 hands its first command, zeros after it and its mark first, to COMSPEC",
             ["SET TESTSH_EL=0ABC", "TESTSH.COM /C C:\\FINGERPR.COM > C:\\L1FP.TXT",
              "SET COMSPEC=C:\\PROBE.COM", "VER SET 7 10",
              "TESTSH.COM /C C:\\ERR2FILE.COM C:\\L1.ERR C:\\ERRSTASH.COM /Q",
              "VER SET 5 0", "SET COMSPEC=Z:\\COMMAND.COM", "SET TESTSH_EL="], None,
             [probe_saw(b'/c C:ERRSTASH.COM "/<>qnx145" |C:ERRSTASH.COM "/<>qnt145" C:@A0.$$$', "L1FP.TXT"),
              file_is("L1.ERR", b"Unable to learn: COMSPEC's interpreter cannot run its command line\r\n",
                      "standard error")]),
        after_exit("E1", 3),
        after_exit("E2", 0),
        after_exit("E3", 255),
        no_learning_on_7_10("E4"),
        Case("H1", "the runtime's heap gives a freed block back to DOS; getenv takes none of it",
             ["HEAPCHK.COM >H1.OUT"], 0,
             [heap_gives_back]),
        Case("D1", "the built-in shell's marks, as DOSBox 0.74 lays them out",
             ["SHELLMRK.COM D1.TXT"], 0,
             [file_is("D1.TXT", DOSBOX_SHELL_MARKS, "the marks")]),
        Case("D2", "an interpreter the built-in shell starts is not taken for it",
             ["TESTSH.COM /C C:\\SHELLMRK.COM C:\\D2.TXT"], 0,
             [file_matches("D2.TXT", CHILD_SHELL_MARKS, "TESTSH's marks")]),
        # The environment block's control block must be one, 'M' or 'Z'.
        borrowed_environment("F2", "environment block under no control block: message, block unchanged",
                             "0", [file_is("F2.ERR", b"No space to set err_level\r\n", "standard error"),
                                   files_equal("F2.AFT", "F2.SET", "the copy is unchanged")]),
        borrowed_environment("F3", "the same block under a control block 'Z' takes the variable",
                             "5A", [file_is("F3.ERR", b"", "standard error"), variable_added("F3")]),
        Case("F1", "full environment: message, block unchanged",
             ["SET ERR_LEVEL="] + fill +
             ["SET >F1.SET", "ERR2FILE.COM F1.ERR C:\\ERRSTASH.COM /X5 >F1.OUT", "SET >F1.AFT"], 5,
             [file_is("F1.ERR", b"No space to set err_level\r\n", "standard error"),
              report_then(5),
              lambda r, c: None if r.read("F1.SET") == r.read("F1.AFT")
              else "the environment changed: %r" % r.read("F1.AFT")]),
    ]


class Results:
    def __init__(self, drive, original):
        self.drive = drive
        self.original = original

    def read(self, name):
        return read_file(os.path.join(self.drive, name))


def prepare(drive, build_dos):
    fresh_drive(drive, build_dos, ("ERRSTASH.COM", "ERR2FILE.COM", "PROBE.COM", "TESTSH.COM", "EXITWITH.COM",
                                   "SHELLMRK.COM", "FAKEENV.COM", "HEAPCHK.COM", "FINGERPR.COM", "ENVDUMP.COM"))
    for folder in ("CLEARY", "CLEARN"):
        os.makedirs(os.path.join(drive, folder))
        shutil.copy(os.path.join(build_dos, "ERRSTASH.COM"), os.path.join(drive, folder))
    write_files(drive, {
        "Y.TXT": b"y",
        "N.TXT": b"n",
        # Offsets 50h-52h of every PSP hold CD 21 CB; offset 1 holds 20h.
        "FILT.IN": b"\x51\x00\x50\x00\x01\x00\x52\x00",
        "FILT3.IN": b"\x50\x00\x52",
    })


def main():
    build_dos = sys.argv[1]
    work = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else
                           os.path.join(os.path.dirname(os.path.abspath(build_dos)), "dosbox_tests"))
    drive = os.path.join(work, "drive")
    prepare(drive, build_dos)
    cases = build_cases()
    batch = [b"@ECHO OFF"]
    for case in cases:
        batch += case.lines
    run_batch(drive, batch)

    results = Results(drive, read_file(os.path.join(build_dos, "ERRSTASH.COM")))
    failures = 0
    for case in cases:
        messages = []
        if case.code is not None and results.read(case.case_id + ".COD") != b"%d\r\n" % case.code:
            messages.append("exit code is not %d (IF ERRORLEVEL)" % case.code)
        for check in case.checks:
            message = check(results, case)
            if message:
                messages.append(message)
        failures += print_outcome(case.case_id, case.what, messages)
    print("%d of %d DOSBox cases passed (files in %s)" % (len(cases) - failures, len(cases), drive))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
