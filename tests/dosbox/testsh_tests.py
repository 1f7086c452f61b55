#!/usr/bin/env python3
"""ERRSTASH.COM under TESTSH.COM in DOSBox: the errorlevel read from a real
interpreter's memory, learning, its failures, and the clear.

DOSBox's own shell keeps its errorlevel outside DOS memory and runs no pipes,
so these cases run ERRSTASH from TESTSH, which keeps its errorlevel in one
byte at the offset TESTSH_EL names. One DOSBox start runs every case: each
case has a folder C:\\ID holding a fresh ERRSTASH.COM, its TESTSH scripts and
what they leave (standard output OUTn.TXT, standard error ERRn.TXT through
TESTSH's 2>, the root's listing after each script); the host then checks
them case by case. In the scripts and batch lines of a case, @ stands for
its folder C:\\ID\\.

Usage: testsh_tests.py BUILD_DOS_DIR [WORK_DIR]
"""
import os
import re
import shutil
import subprocess
import sys

ALPHA = "\xe0"
MARKER = b"PsWd"
SHIPPED = " 3.30 4.0 5.0 6.0 6.20 7.10"
# The shipped table's slots: five entries, then FreeCOM 0.86's and 0.85a's
# on 7.10, each with its fingerprint; learning appends after them.
SHIPPED_SLOTS = 13


def upgrade_message(offset):
    return b"Self upgrade with offset 0x%s for DOS 7.10\r\n" % offset.encode()


# DOS 7.10 learnt at TESTSH_EL=0ABC.
LEARNT_MESSAGE = upgrade_message("0ABC")
# The TESTSH_EL settings whose fingerprints the run measures first: FINGERPR.COM
# under TESTSH leaves C:\FPxxxx.TXT ("1F2E shell ... return ...").
FINGERPRINTED = ("0ABC", "0BEA")
DOSBOX_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox_run.sh")
# Where the reserved zeros of TESTSH.COM must lie (file offset = address - 100h).
ERRORLEVEL_RANGE = (0x0200, 0x1000)


class Case:
    """One row: the DOS set-up, TESTSH scripts run one after the other (with
    batch lines between them), and checks over the result files."""

    def __init__(self, case_id, what, version, settings, steps, checks, program_folder=""):
        self.case_id = case_id
        # Where ERRSTASH.COM lies below C:\ID, for a longer path.
        self.program_folder = program_folder
        self.what = what
        self.version = version
        self.settings = settings
        self.steps = steps
        self.checks = checks
        self.scripts = {}

    def path(self, name):
        return "C:\\%s\\%s" % (self.case_id, name)

    def batch_lines(self):
        lines = ["VER SET %d %d" % self.version]
        for name in ("TESTSH_EL", "TESTSH_BLOCK", "TESTSH_LOG", "TESTSH_STUB", "COMSPEC", "TMP",
                     "TESTSH_XMS", "TESTSH_BLANK", "TESTSH_4DOS"):
            lines.append("SET %s=%s" % (name, self.settings.get(name, "")))
        number = 0
        for step in self.steps:
            if isinstance(step, str):
                lines.append(step.replace("@", "C:\\%s\\" % self.case_id))
                continue
            number += 1
            self.scripts["S%d.TSH" % number] = step
            lines.append("C:\\TESTSH.COM %s > %s" % (self.path("S%d.TSH" % number), self.path("OUT%d.TXT" % number)))
            lines.append("IF ERRORLEVEL 1 ECHO nonzero> %s" % self.path("CODE%d.TXT" % number))
            lines.append("DIR /B C:\\ > %s" % self.path("ROOT%d.TXT" % number))
        return lines

    def script_text(self, lines):
        text = "\r\n".join(l.replace("@", "C:\\%s\\" % self.case_id) for l in lines) + "\r\n"
        return text.encode("latin-1")


class Results:
    def __init__(self, drive, case, original):
        self.drive = drive
        self.case = case
        self.original = original

    def fingerprint_slot(self, offset):
        """The slot after an entry learnt under TESTSH_EL=offset: version
        FFFFh, then that TESTSH's fingerprint."""
        with open(os.path.join(self.drive, "FP%s.TXT" % offset), "rb") as f:
            return b"\xff\xff" + int(f.read(4), 16).to_bytes(2, "little")

    def read(self, name):
        path = os.path.join(self.drive, self.case.case_id, *name.split("\\"))
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()


# --- checks: each returns None or a message -------------------------------

def file_is(name, expected):
    def check(r):
        got = r.read(name)
        if got != expected:
            return "%s: %r, expected %r" % (name, got, expected)
    return check


def exit_code_nonzero(number, nonzero):
    """TESTSH's own exit code (its last errorlevel), as IF ERRORLEVEL 1 saw it
    (DOSBox creates the file of the redirection whatever the test gives)."""
    def check(r):
        if (r.read("CODE%d.TXT" % number) == b"nonzero\r\n") != nonzero:
            return "TESTSH run %d ended with %s" % (number, "0" if nonzero else "a nonzero code")
    return check


def probe_saw_block(paragraphs):
    """PROBE.COM, run by TESTSH, logs the size of its parent's memory block."""
    def check(r):
        log = r.read(os.path.join("..", "PROBE.LOG")) or b""
        if not log.startswith(b"%d\n" % paragraphs):
            return "TESTSH's block: PROBE.LOG %r, expected %d paragraphs" % (log[:12], paragraphs)
    return check


def files_equal(name, other, what):
    def check(r):
        if r.read(name) != r.read(other):
            return "%s: %s and %s differ" % (what, name, other)
    return check


def file_lacks(name, text):
    def check(r):
        got = r.read(name)
        if got is None or text in got:
            return "%s: %r, expected it without %r" % (name, got, text)
    return check


def file_starts_and_ends(name, start, end):
    def check(r):
        got = r.read(name) or b""
        if not got.startswith(start) or not got.endswith(end):
            return "%s: %r ... %r, expected %r ... %r" % (name, got[:60], got[-60:], start, end)
    return check


def output_has_lines(name, expected):
    def check(r):
        lines = (r.read(name) or b"").split(b"\r\n")
        missing = [l for l in expected if l not in lines]
        if missing:
            return "%s lacks the lines %r" % (name, missing)
    return check


def no_temporary_files(number):
    def check(r):
        listing = (r.read("ROOT%d.TXT" % number) or b"").split(b"\r\n")
        left = [n for n in listing if n.startswith(b"@") or n.startswith(b"$C") or b".$P" in n]
        if left:
            return "files left in the root after run %d: %r" % (number, left)
    return check


def read_result(level, name="RESULT"):
    """The normal run's output in a script of read_script's shape; a
    learning run's too, since its command lines write into NUL (what the
    secondary TESTSH echoes included)."""
    return b"[%d]\r\nerrorlevel=(%d->%d)\r\n%s=%d el=%d\r\n" % (level, level, level, name.encode(), level, level)


def failed_learning(level):
    """The output when learning fails: no report, RESULT unset, exit code 1."""
    return b"[%d]\r\n\r\nRESULT= el=1\r\n" % level


def table_changes(name, expected):
    """Only the table bytes in `expected` (offset from the marker: bytes) differ
    from the shipped ERRSTASH.COM."""
    def check(r):
        before, after = r.original, r.read(name)
        if after is None or len(after) != len(before):
            return "%s is missing or changed size" % name
        at = before.find(MARKER)
        wanted = bytearray(before)
        for offset, data in expected.items():
            data = r.fingerprint_slot(data[1]) if isinstance(data, tuple) else data
            wanted[at + offset:at + offset + len(data)] = data
        diff = [i - at for i in range(len(before)) if after[i] != wanted[i]]
        if diff:
            return "%s: table bytes %r (from the marker) differ from what was expected" % (name, diff[:8])
    return check


def usage_lists(name, versions):
    def check(r):
        lines = (r.read(name) or b"").split(b"\r\n")
        learnt = [l for l in lines if l.startswith(b" DOS versions learnt:")]
        expected = b" DOS versions learnt: " + versions.encode()
        if learnt != [expected]:
            return "%s: %r, expected %r" % (name, learnt, expected)
    return check


COUNT = 4
SLOT = 6


def slot(n):
    return SLOT + 4 * n


def learnt(first, *offsets, count=None):
    """table_changes bytes: the entries for DOS 7.10 learnt under TESTSH_EL
    = each of `offsets`, from slot `first` on, each with its fingerprint
    after it; and the count (by default the slots up to the last)."""
    expected = {COUNT: (count if count is not None else first + 2 * len(offsets)).to_bytes(2, "little")}
    for i, offset in enumerate(offsets):
        expected[slot(first + 2 * i)] = b"\x07\x0a" + int(offset, 16).to_bytes(2, "little")
        expected[slot(first + 2 * i + 1)] = ("fingerprint", offset)
    return expected


def read_script(level, name="RESULT", program="@ERRSTASH.COM", err="@ERR1.TXT"):
    return ["C:\\EXITWITH.COM %d" % level,
            "%s /,%s 2> %s" % (program, name, err),
            "echo",
            "echo %s=%%%s%% el=%%ERRORLEVEL%%" % (name, name)]


def reading(case_id, version, offset, level=3):
    return Case(case_id, "DOS %d.%d reads its errorlevel %d at %s" % (version + (level, offset)),
                version, {"TESTSH_EL": offset}, [read_script(level)],
                [file_is("OUT1.TXT", read_result(level)), file_is("ERR1.TXT", b""),
                 table_changes("ERRSTASH.COM", {})])


def byte_not_last_code(case_id, byte, last_code):
    """DOS's last exit code and TESTSH's byte differ: the byte is read."""
    script = ["seterr %d" % byte, "@ERRSTASH.COM /,RESULT 2> @ERR1.TXT", "echo",
              "echo RESULT=%RESULT% el=%ERRORLEVEL%"]
    return Case(case_id, "its byte %d, not DOS's last exit code %d" % (byte, last_code), (5, 0),
                {"TESTSH_EL": "02A3"}, ["C:\\EXITWITH.COM %d > NUL" % last_code, script],
                [file_is("OUT1.TXT", b"errorlevel=(%d->%d)\r\nRESULT=%d el=%d\r\n" % ((byte,) * 4)),
                 file_is("ERR1.TXT", b"")])


LEARNING = {"TESTSH_EL": "0ABC", "COMSPEC": "C:\\TESTSH.COM"}
V710 = (7, 10)


def long_path(case_id, length):
    """The folders below C:\\ID and the path of an ERRSTASH.COM whose path
    has `length` characters."""
    around = "C:\\%s\\BBBBBBBB\\CCCCCCCC\\\\ERRSTASH.COM" % case_id
    folders = "BBBBBBBB\\CCCCCCCC\\" + "D" * (length - len(around))
    program = "C:\\%s\\%s\\ERRSTASH.COM" % (case_id, folders)
    assert len(program) == length
    return folders, program


def learning_command(program, value, files):
    return b'%s "/<>qnx%d" |%s "/<>qnt%d" %s' % (program.encode(), value, program.encode(), value, files)


def first_command(program):
    return learning_command(program, 145, b"\\@A0.$$$")


def every_learning_command(program):
    """Every command line learning can run, in order: the first command, then
    both commands of each of the 257 passes."""
    lines = [first_command(program)]
    for k in range(257):
        lines += [learning_command(program, k, b"\\@B0.$$$ \\@A0.$$$"),
                  learning_command(program, k + 1, b"\\@A0.$$$ \\@B0.$$$")]
    return lines


def batch_check_lines(program, files=(b"\\@A0.$$$", b"\\@B0.$$$", b"\\@C0.$$$")):
    """The batch file of the check, as TESTSH logged it (after two blanks):
    ECHO OFF, then for 85 and 170 a copy that ends with the value and one
    that filters the previous file into the next."""
    p = program.encode()
    a, b, c = files
    return [b"  ECHO OFF",
            b'  %s "/<>qnx85"' % p, b'  %s "/<>qnt85" %s %s' % (p, b, a),
            b'  %s "/<>qnx170"' % p, b'  %s "/<>qnt170" %s %s' % (p, c, b)]


def learning_lines(name, program):
    """The command lines TESTSH logged: the first, then pass k's two (values
    k and k + 1), as many as learning needed, and last the batch check,
    \\$C0.BAT, with its lines. How many passes depends on how many other
    bytes of TESTSH's segment hold 145 during the first, so only their order
    and form are checked; the batch check's lines are checked exactly."""
    passes = every_learning_command(program)

    def check(r):
        got = (r.read(name) or b"").split(b"\r\n")[:-1]
        commands = [l for l in got if not l.startswith(b"  ")]
        if len(commands) < 2 or commands[-1] != b"\\$C0.BAT" or commands[:-1] != passes[:len(commands) - 1]:
            return "%s: %r, expected the learning's lines in order, then \\$C0.BAT" % (name, commands[-4:])
        batch = got[got.index(b"\\$C0.BAT") + 1:]
        if batch != batch_check_lines(program):
            return "%s: the batch check ran %r, expected %r" % (name, batch, batch_check_lines(program))
    return check


def command_lines_logged(name, expected):
    """Exactly these /C lines (and no batch file's lines) in TESTSH's log."""
    def check(r):
        got = (r.read(name) or b"").split(b"\r\n")[:-1]
        if got != expected:
            return "%s: %r, expected %r" % (name, got, expected)
    return check


def path_length_cases():
    """A command line may hold 123 characters, since the command tail area
    holds 128 bytes. From a path of 44 the first command takes 123 and runs
    (whether more are needed depends on what else in TESTSH's segment holds
    145); from a path of 45 it takes 125 and is refused."""
    fits_folders, fits = long_path("P1", 44)
    long_folders, too_long = long_path("P2", 45)
    return [
        Case("P1", "learning from a path of 44: the first command of 123 characters runs", V710,
             dict(LEARNING, TESTSH_LOG="C:\\P1\\LINES.LOG"), [read_script(9, program=fits)],
             [file_starts_and_ends("LINES.LOG", first_command(fits) + b"\r\n", b""),
              file_lacks("ERR1.TXT", b"Fail to"),
              no_temporary_files(1)],
             program_folder=fits_folders),
        Case("P2", "learning from a path of 45: the first command is refused", V710,
             dict(LEARNING, TESTSH_LOG="C:\\P2\\LINES.LOG"), [read_script(9, program=too_long)],
             [file_is("OUT1.TXT", b"[9]\r\n\r\nRESULT= el=1\r\n"),
              file_is("ERR1.TXT", b"Fail to read file \\@A0.$$$\r\n"
                      b"Recursive shell failure (path of %s too long?)\r\n" % too_long.encode()),
              file_is("LINES.LOG", None),
              no_temporary_files(1), table_changes(long_folders + "\\ERRSTASH.COM", {})],
             program_folder=long_folders),
    ]


def two_interpreters(case_id, first, second):
    """Two TESTSHs that keep the byte at different offsets on one DOS
    version: each learns its own entry, and both read theirs afterwards."""
    return Case(case_id, "TESTSH_EL=%s learns, then %s learns too; both read theirs" % (first, second),
                V710, dict(LEARNING, TESTSH_EL=first),
                [read_script(9), "SET TESTSH_EL=" + second,
                 read_script(8, err="@ERR2.TXT"), read_script(7, err="@ERR3.TXT"),
                 "SET TESTSH_EL=" + first,
                 read_script(6, err="@ERR4.TXT") + ["@ERRSTASH.COM /? > @USAGE.TXT"]],
                [file_is("ERR1.TXT", upgrade_message(first)), file_is("OUT1.TXT", read_result(9)),
                 file_is("ERR2.TXT", upgrade_message(second)), file_is("OUT2.TXT", read_result(8)),
                 file_is("ERR3.TXT", b""), file_is("OUT3.TXT", read_result(7)),
                 file_is("ERR4.TXT", b""), file_is("OUT4.TXT", read_result(6)),
                 no_temporary_files(4),
                 # Four entries on 7.10 now: the version once.
                 usage_lists("USAGE.TXT", SHIPPED),
                 table_changes("ERRSTASH.COM", learnt(SHIPPED_SLOTS, first, second))])


def same_fingerprints(groups):
    """FINGERPR.COM's outputs: the same fingerprint within each group of
    files, a different one in each group."""
    def check(r):
        seen = []
        for group in groups:
            for name in group:
                if not re.match(rb"[0-9A-F]{4} shell ", r.read(name) or b""):
                    return "%s: %r, expected a fingerprint" % (name, r.read(name))
            prints = set(r.read(name)[:4] for name in group)
            if len(prints) != 1:
                return "%s: fingerprints %r, expected one" % (" ".join(group), sorted(prints))
            seen += prints
        if len(set(seen)) != len(seen):
            return "groups %r share a fingerprint: %r" % (groups, seen)
    return check


def fingerprint_script(prefix):
    """One TESTSH's fingerprint as programs it starts see it: directly, at
    another errorlevel, in a pipe, under a program between (ERR2FILE), and
    under a secondary TESTSH, loaded elsewhere."""
    return ["C:\\FINGERPR.COM > @%s1.TXT" % prefix, "seterr 77",
            "C:\\FINGERPR.COM > @%s2.TXT" % prefix,
            "C:\\EXITWITH.COM 3 | C:\\FINGERPR.COM > @%s3.TXT" % prefix,
            "C:\\ERR2FILE.COM @E.TXT C:\\FINGERPR.COM > @%s4.TXT" % prefix,
            "C:\\TESTSH.COM /C C:\\FINGERPR.COM > @%s5.TXT" % prefix]


def fingerprint_cases():
    return [
        Case("I3", "the clear, then each interpreter learns again", V710, LEARNING,
             [read_script(9), "SET TESTSH_EL=0BEA", read_script(8, err="@ERR2.TXT"),
              ["@ERRSTASH.COM /" + ALPHA + " < @Y.TXT 2> NUL"] + read_script(7, err="@ERR3.TXT"),
              "SET TESTSH_EL=0ABC", read_script(6, err="@ERR4.TXT"), read_script(5, err="@ERR5.TXT")],
             [file_is("ERR3.TXT", upgrade_message("0BEA")), file_is("OUT3.TXT", read_result(7)),
              file_is("ERR4.TXT", upgrade_message("0ABC")), file_is("OUT4.TXT", read_result(6)),
              file_is("ERR5.TXT", b""), file_is("OUT5.TXT", read_result(5)),
              table_changes("ERRSTASH.COM", {**learnt(SHIPPED_SLOTS, "0ABC", "0BEA"), **learnt(0, "0BEA", "0ABC")})]),
        # What the fingerprint must not follow: the environment, the current
        # directory, the errorlevel, the batch file, where the shell loaded,
        # TESTSH's memory block; and what it must: the offset.
        Case("I4", "one interpreter, one fingerprint; another offset, another", V710,
             {"TESTSH_EL": "0ABC"},
             ["C:\\FINGERPR.COM > @D1.TXT", "SET I4=a value that makes the environment longer",
              "CD \\I4", "C:\\EXITWITH.COM 9 > NUL", "C:\\FINGERPR.COM > @D2.TXT", "CD \\", "SET I4=",
              fingerprint_script("T"),
              "SET I4=a value that makes the environment longer", "CD \\I4", "SET TESTSH_BLOCK=0",
              fingerprint_script("S"), "SET TESTSH_BLOCK=", "CD \\", "SET I4=",
              "SET TESTSH_EL=0BEA", fingerprint_script("U")],
             [same_fingerprints([["D1.TXT", "D2.TXT"],
                                 ["T%d.TXT" % i for i in range(1, 6)] + ["S%d.TXT" % i for i in range(1, 6)],
                                 ["U%d.TXT" % i for i in range(1, 6)]])]),
        # Laid out as FreeCOM's XMS-swap build, TESTSH runs its programs from
        # its resident part, whose exec code tells the offsets apart too.
        Case("I5", "swapped to XMS: one fingerprint for one offset, another for another", V710,
             {"TESTSH_EL": "02A3", "TESTSH_XMS": "S"},
             [fingerprint_script("A"), "SET TESTSH_EL=0ABC", fingerprint_script("B")],
             [same_fingerprints([["A%d.TXT" % i for i in range(1, 6)],
                                 ["B%d.TXT" % i for i in range(1, 6)]])]),
    ]


def learning_gave_up(name, program, most, batch_check):
    """TESTSH's log when learning ended without a result: the learning's
    command lines in order (how many passes ran depends on what else in
    TESTSH's memory held 145 during the first), at most `most` of them, and
    the batch check last with its exact lines (batch_check True), no batch
    check (False), or either (None)."""
    passes = every_learning_command(program)

    def check(r):
        got = (r.read(name) or b"").split(b"\r\n")[:-1]
        commands = [l for l in got if not l.startswith(b"  ")]
        checked = commands[-1:] == [b"\\$C0.BAT"]
        ran = commands[:-1] if checked else commands
        if (not ran or len(commands) > most or ran != passes[:len(ran)] or
                batch_check not in (None, checked)):
            return "%s: %r, expected at most %d command lines of learning%s" % (
                name, got, most, ", the batch check last" if batch_check else "")
        if checked and got[len(commands):] != batch_check_lines(program):
            return "%s: the batch check ran %r" % (name, got[len(commands):])
    return check


def swapped_out_cases():
    """Interpreters swapped out of conventional memory while a program runs.
    With TESTSH_STUB a resident byte holds a pipe stage's exit code while the
    next stage runs (161 at other times): the passes converge on it, and the
    batch check refuses it. With TESTSH_EL=0 no byte holds the level: the
    first scan finds nothing that lasts (now and then one byte of TESTSH's
    own memory happens to hold 145 then, and the batch check refuses it).
    Either way the run ends within a few command lines, nothing is written
    and no file is left."""
    def failing(case_id, what, settings, most, batch_check):
        return Case(case_id, what, V710,
                    dict(settings, COMSPEC="C:\\TESTSH.COM", TESTSH_LOG="C:\\%s\\LINES.LOG" % case_id),
                    [read_script(9)],
                    [file_is("ERR1.TXT", b"Unable to locate errorlevel address\r\n"),
                     file_is("OUT1.TXT", b"[9]\r\n\r\nRESULT= el=1\r\n"),
                     exit_code_nonzero(1, True),
                     learning_gave_up("LINES.LOG", "C:\\%s\\ERRSTASH.COM" % case_id, most, batch_check),
                     no_temporary_files(1), table_changes("ERRSTASH.COM", {})])
    return [
        failing("G1", "a resident stub that follows pipes only: the batch check refuses it",
                {"TESTSH_EL": "0ABC", "TESTSH_STUB": "0300"}, 4, True),
        failing("G2", "no errorlevel byte anywhere: learning gives up at once",
                {"TESTSH_EL": "0"}, 3, None),
    ]


def learnt_with_fingerprint_in(name, offset, printed):
    """learnt(SHIPPED_SLOTS, offset) in table_changes, with the fingerprint
    FINGERPR.COM printed into `printed` under the same interpreter."""
    def check(r):
        expected = learnt(SHIPPED_SLOTS, offset)
        expected[slot(SHIPPED_SLOTS + 1)] = b"\xff\xff" + int((r.read(printed) or b"0000")[:4], 16).to_bytes(2, "little")
        return table_changes(name, expected)(r)
    return check


def swapped_shell_cases():
    """TESTSH laid out as FreeCOM's XMS-swap build (TESTSH_XMS): swapped out
    to XMS while a program runs, its byte in its segment zeroed (S); not
    swapped this time, live at another segment than the resident part's (L);
    and with a damaged structure (handle 0, a wrong length, no PSP copy) or
    none at all (a small resident part of another interpreter), where the
    level lies in the resident part at the PSP, as in a shell that keeps it
    there, and the XMS copy holds a stale 0. TESTSH says when its
    XMS copy was written to; no case may see that."""
    swapped = {"TESTSH_EL": "02A3", "TESTSH_XMS": "S"}
    no_setenv = ["C:\\EXITWITH.COM 201", "@ERRSTASH.COM /n,RESULT 2> @ERR1.TXT", "echo",
                 "echo RESULT=%RESULT% el=%ERRORLEVEL%"]
    learning = dict(LEARNING, TESTSH_XMS="S", TESTSH_LOG="C:\\W7\\LINES.LOG")
    return [
        Case("W1", "swapped to XMS: DOS 5.0 reads its errorlevel in the XMS copy", (5, 0), swapped,
             [read_script(3)],
             [file_is("OUT1.TXT", read_result(3)), file_is("ERR1.TXT", b""),
              table_changes("ERRSTASH.COM", {})]),
        Case("W2", "swapped to XMS: /n reads and writes no variable", (5, 0), swapped, [no_setenv],
             [file_is("OUT1.TXT", b"[201]\r\nerrorlevel=(201->201)\r\nRESULT= el=201\r\n"),
              file_is("ERR1.TXT", b"")]),
        Case("W3", "not swapped this time: the image live at another segment", (5, 0),
             dict(swapped, TESTSH_XMS="L"), [read_script(93)],
             [file_is("OUT1.TXT", read_result(93)), file_is("ERR1.TXT", b"")]),
        *[Case(case_id, "a damaged structure (%s): the resident part at the PSP is read" % what,
               (5, 0), dict(swapped, TESTSH_XMS=mode), [read_script(77)],
               [file_is("OUT1.TXT", read_result(77)), file_is("ERR1.TXT", b"")])
          for case_id, mode, what in (("W4", "H", "handle 0"), ("W5", "N", "wrong length"),
                                      ("W6", "P", "no PSP copy"), ("W8", "M", "no hook, no record"))],
        Case("W7", "swapped to XMS: learning on DOS 7.10, then a direct read", V710, learning,
             [["C:\\FINGERPR.COM > @FP.TXT"] + read_script(9), "COPY @ERRSTASH.COM @LEARNT.BIN > NUL",
              "COPY @LINES.LOG @LINES1.LOG > NUL", read_script(4, "AGAIN", err="@ERR2.TXT")],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", LEARNT_MESSAGE),
              no_temporary_files(1),
              learnt_with_fingerprint_in("LEARNT.BIN", "0ABC", "FP.TXT"),
              files_equal("LINES.LOG", "LINES1.LOG", "the direct read ran command lines"),
              file_is("OUT2.TXT", read_result(4, "AGAIN")), file_is("ERR2.TXT", b"")]),
    ]


REFUSED = b"Unable to locate errorlevel address\r\n"


def fourdos_cases():
    """TESTSH answering as 4DOS 7.50 (TESTSH_4DOS): its level, a word, lies
    only where 4DOS's interface says while a program runs (its own byte
    zeroed meanwhile). On DOS 7.10 with COMSPEC set, so that any run that
    did not read through that interface would learn: each read needs no
    learning and no table entry, and runs no command line; each refusal
    (disk, and every damaged answer) stops at once, writes nothing and ends
    with 1. TESTSH says when anyone wrote its swap image or changed its EMS
    mapping; no case may see that."""
    def setting(case_id, mode):
        return dict(LEARNING, TESTSH_EL="02A3", TESTSH_4DOS=mode, TESTSH_LOG="C:\\%s\\LINES.LOG" % case_id)

    def reads(case_id, mode, what, level):
        return Case(case_id, "4DOS %s: its errorlevel %d read through its interface" % (what, level), V710,
                    setting(case_id, mode), [read_script(level)],
                    [file_is("OUT1.TXT", read_result(level)), file_is("ERR1.TXT", b""),
                     file_is("LINES.LOG", None), no_temporary_files(1), table_changes("ERRSTASH.COM", {})])

    def refused(case_id, mode, what):
        return Case(case_id, "4DOS %s: refused at once, nothing written" % what, V710,
                    setting(case_id, mode), [read_script(9)],
                    [file_is("OUT1.TXT", b"[9]\r\n\r\nRESULT= el=1\r\n"), file_is("ERR1.TXT", REFUSED),
                     exit_code_nonzero(1, True), file_is("LINES.LOG", None), no_temporary_files(1),
                     table_changes("ERRSTASH.COM", {})])

    return [
        reads("Q1", "E", "swapped to EMS", 3),
        reads("Q2", "X", "swapped to XMS", 200),
        reads("Q3", "N", "not swapped", 77),
        reads("Q4", "O", "with swapping off since (a stale XMS copy)", 255),
        refused("Q5", "D", "swapped to disk"),
        *[refused(case_id, mode, what) for case_id, mode, what in (
            ("Q6", "EV", "of another version (3206h)"),
            ("Q7", "EI", "with another ShellInf build"),
            ("Q8", "ES", "without its name in the loader"),
            ("Q9", "EG", "without its EXEC signature"),
            ("QA", "EB", "swapped to EMS, an image of another build"),
            ("QB", "XB", "swapped to XMS, an image of another build"),
            ("QC", "ER", "swapped to EMS, an image of another loader"),
            ("QD", "NB", "not swapped, server data of another build"),
            ("QE", "NR", "not swapped, server data of another loader"))],
        # A 4DOS that answers for another PSP is not the shell that owns the
        # program: TESTSH, under it, is read as any interpreter is (DOS 5.0's
        # offset), and 4DOS's word, which holds another level, is not.
        Case("QF", "4DOS answering for another PSP: the owning shell is read as usual", (5, 0),
             {"TESTSH_EL": "02A3", "TESTSH_4DOS": "EC"}, [read_script(6)],
             [file_is("OUT1.TXT", read_result(6)), file_is("ERR1.TXT", b"")]),
        # The vector goes back when TESTSH ends: a TESTSH without the mode,
        # loaded where it was, is read through its byte.
        Case("QG", "after 4DOS ends, the next interpreter is read as usual", (5, 0),
             {"TESTSH_EL": "02A3", "TESTSH_4DOS": "E"},
             [read_script(5), "SET TESTSH_4DOS=", read_script(4, err="@ERR2.TXT")],
             [file_is("OUT1.TXT", read_result(5)), file_is("ERR1.TXT", b""),
              file_is("OUT2.TXT", read_result(4)), file_is("ERR2.TXT", b"")]),
    ]


def build_cases():
    return [
        reading("R1", (3, 30), "0BEA"),
        reading("R2", (4, 0), "0F2B"),
        reading("R3", (5, 0), "02A3"),
        reading("R4", (6, 0), "0366"),
        reading("R5", (6, 20), "036B"),
        reading("R6", (5, 0), "02A3", 255),
        byte_not_last_code("B1", 7, 3),
        byte_not_last_code("B2", 0, 255),
        byte_not_last_code("B3", 255, 0),
        Case("R7", "an interpreter whose byte lies elsewhere reads as 0", (5, 0), {"TESTSH_EL": "0366"},
             [read_script(3)],
             [file_is("OUT1.TXT", b"[3]\r\nerrorlevel=(0->0)\r\nRESULT=0 el=0\r\n")]),
        Case("L1", "learning on DOS 7.10, its batch check last, then a direct read", V710,
             dict(LEARNING, TESTSH_LOG="C:\\L1\\LINES.LOG"),
             [read_script(9), "COPY @ERRSTASH.COM @LEARNT.BIN > NUL", "COPY @LINES.LOG @LINES1.LOG > NUL",
              read_script(4, "AGAIN", err="@ERR2.TXT") + ["@ERRSTASH.COM /? > @USAGE.TXT"]],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", LEARNT_MESSAGE),
              learning_lines("LINES1.LOG", "C:\\L1\\ERRSTASH.COM"),
              files_equal("LINES.LOG", "LINES1.LOG", "the direct read ran command lines"),
              exit_code_nonzero(1, True), no_temporary_files(1),
              table_changes("LEARNT.BIN", learnt(SHIPPED_SLOTS, "0ABC")),
              file_is("OUT2.TXT", read_result(4, "AGAIN")), file_is("ERR2.TXT", b""),
              table_changes("ERRSTASH.COM", learnt(SHIPPED_SLOTS, "0ABC")),
              usage_lists("USAGE.TXT", SHIPPED)]),
        # The first run on a new system: the interpreters learning starts
        # echo batch lines and print lines of their own (TESTSH_BLANK: a
        # blank line for each /C line, as older COMMAND.COMs print). The
        # program's standard output alone, in a file of its own: the report,
        # nothing with /q.
        Case("O1", "a learning run prints its report alone, and nothing with /q", V710,
             dict(LEARNING, TESTSH_BLANK="1"),
             [["C:\\EXITWITH.COM 9 > NUL", "@ERRSTASH.COM /,RESULT > @O1.TXT 2> @ERR1.TXT",
               "@ERRSTASH.COM /" + ALPHA + " < @Y.TXT > NUL 2> NUL",
               "C:\\EXITWITH.COM 8 > NUL", "@ERRSTASH.COM /q > @O2.TXT 2> @ERR2.TXT"]],
             [file_is("O1.TXT", b"errorlevel=(9->9)"), file_is("ERR1.TXT", LEARNT_MESSAGE),
              file_is("O2.TXT", b""), file_is("ERR2.TXT", LEARNT_MESSAGE),
              file_is("OUT1.TXT", b""), no_temporary_files(1),
              table_changes("ERRSTASH.COM", {**learnt(SHIPPED_SLOTS, "0ABC"), **learnt(0, "0ABC")})]),
        Case("F1", "learning with COMSPEC unset fails", V710, {"TESTSH_EL": "0ABC"},
             [read_script(9)],
             [file_is("OUT1.TXT", b"[9]\r\n\r\nRESULT= el=1\r\n"),
              file_is("ERR1.TXT", b"Fail to read file \\@A0.$$$\r\n"
                      b"Recursive shell failure (path of C:\\F1\\ERRSTASH.COM too long?)\r\n"),
              no_temporary_files(1), table_changes("ERRSTASH.COM", {})]),
        Case("F2", "learning with TMP on a missing drive: the names fall back to the root", V710,
             dict(LEARNING, TMP="Q:\\"), [read_script(9)],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", LEARNT_MESSAGE),
              no_temporary_files(1),
              table_changes("ERRSTASH.COM", learnt(SHIPPED_SLOTS, "0ABC"))]),
        # DOSBox 0.74 answers function 43h with error 2 (file not found), not
        # 3 (path not found), for a name in a folder that does not exist, so
        # the names stay in that folder and no candidate file can be written:
        # once pass 0 has run both commands and left no file A, learning
        # ends. What real DOS does here is the fallback of F2.
        Case("F3", "learning with TMP naming a missing folder (DOSBox: no fallback)", V710,
             dict(LEARNING, TMP="C:\\NOWHERE", TESTSH_LOG="C:\\F3\\LINES.LOG"), [read_script(9)],
             [file_is("OUT1.TXT", failed_learning(9)),
              file_is("ERR1.TXT", b"Fail to write file C:\\NOWHERE\\@A0.$$$\r\n"
                      b"Fail to read file C:\\NOWHERE\\@A0.$$$\r\n"
                      b"Fail to read file C:\\NOWHERE\\@A0.$$$\r\n"
                      b"Fail to read file C:\\NOWHERE\\@B0.$$$\r\n"
                      b"Fail to read file C:\\NOWHERE\\@A0.$$$\r\n"
                      b"Recursive shell failure (path of C:\\F3\\ERRSTASH.COM too long?)\r\n"),
              command_lines_logged("LINES.LOG", [
                  first_command("C:\\F3\\ERRSTASH.COM").replace(b"\\@A0", b"C:\\NOWHERE\\@A0"),
                  learning_command("C:\\F3\\ERRSTASH.COM", 0, b"C:\\NOWHERE\\@B0.$$$ C:\\NOWHERE\\@A0.$$$"),
                  learning_command("C:\\F3\\ERRSTASH.COM", 1, b"C:\\NOWHERE\\@A0.$$$ C:\\NOWHERE\\@B0.$$$")]),
              no_temporary_files(1), table_changes("ERRSTASH.COM", {})]),
        *path_length_cases(),
        two_interpreters("I1", "0ABC", "0BEA"),
        two_interpreters("I2", "0BEA", "0ABC"),
        *fingerprint_cases(),
        *swapped_shell_cases(),
        *fourdos_cases(),
        # An interpreter whose memory block is smaller than 64 KiB, as the
        # resident part of a real COMMAND.COM is: the second copy of each
        # pipe loads inside the segment, and its own memory holds the value
        # it tests. The scan keeps to the interpreter's block, so learning
        # still finds the one offset.
        Case("F4", "learning under an interpreter smaller than 64 KiB", V710,
             dict(LEARNING, TESTSH_BLOCK="0"), [read_script(9)],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", LEARNT_MESSAGE),
              no_temporary_files(1),
              table_changes("ERRSTASH.COM", learnt(SHIPPED_SLOTS, "0ABC"))]),
        Case("K1", "the clear after learning: the next run learns again", V710, LEARNING,
             [["C:\\EXITWITH.COM 9",
               "@ERRSTASH.COM /q,RESULT 2> @ERR1.TXT",
               "@ERRSTASH.COM /" + ALPHA + " < @Y.TXT 2> @ERR2.TXT",
               "@ERRSTASH.COM /? > @USAGE.TXT"] + read_script(6, "AGAIN", err="@ERR3.TXT")],
             [file_is("ERR1.TXT", LEARNT_MESSAGE),
              file_is("ERR2.TXT", b"WARNING: delete errorlevel addresses from "
                      b"C:\\K1\\ERRSTASH.COM? \x07(yes)\r\n"),
              usage_lists("USAGE.TXT", ""),
              file_is("ERR3.TXT", LEARNT_MESSAGE),
              file_is("OUT1.TXT", b"[9]\r\n[6]\r\nerrorlevel=(6->6)\r\nAGAIN=6 el=6\r\n"),
              no_temporary_files(1),
              table_changes("ERRSTASH.COM", {**learnt(SHIPPED_SLOTS, "0ABC"), **learnt(0, "0ABC")})]),
        *swapped_out_cases(),
        # TESTSH itself.
        Case("T4", "a batch file's lines echo on standard output until ECHO OFF", (5, 0),
             {"TESTSH_EL": "02A3"}, [["@EB.BAT", "echo not run"]],
             [file_is("OUT1.TXT", b"\r\n>C:\\EXITWITH.COM 4\r\n[4]\r\n\r\n>ECHO OFF\r\n[5]\r\n")]),
        Case("T1", "a pipe: A's code is the errorlevel while B runs; a 64 KiB block", (5, 0), {"TESTSH_EL": "02A3"},
             [['C:\\EXITWITH.COM 5 "not seen" | C:\\EXITWITH.COM 6 "a | b" "<x>" y',
               "echo el=%ERRORLEVEL%",
               "C:\\EXITWITH.COM 7 | @ERRSTASH.COM /,MID",
               "echo",
               "echo MID=%MID% el=%ERRORLEVEL%",
               "C:\\TESTSH.COM /C echo echo through the pipe | C:\\TESTSH.COM",
               "C:\\PROBE.COM"]],
             [file_is("OUT1.TXT", b"[6][a | b][<x>][y]\r\nel=6\r\nerrorlevel=(7->7)\r\nMID=7 el=7\r\n"
                      b"through the pipe\r\n"),
              no_temporary_files(1),
              probe_saw_block(0x1000)]),
        Case("T2", "redirections and script commands", (5, 0), {"TESTSH_EL": "0FFF"},
             [["C:\\EXITWITH.COM 1 a > @R.TXT",
               "C:\\EXITWITH.COM 2 b >> @R.TXT",
               "C:\\TESTSH.COM < @IN.TSH",
               "echo [%TESTSH_el%] [%NOTSET%] 100%% %",
               "rem echo not run",
               "seterr 77",
               "echo el=%ERRORLEVEL%"],
              ["set"]],
             [file_is("R.TXT", b"[1][a]\r\n[2][b]\r\n"),
              file_is("OUT1.TXT", b"from standard input\r\n[0FFF] [] 100% %\r\nel=77\r\n"),
              exit_code_nonzero(1, True),
              output_has_lines("OUT2.TXT", [b"PATH=Z:\\", b"TESTSH_EL=0FFF"])]),
        Case("T3", "what TESTSH refuses", (5, 0), {"TESTSH_EL": "0200"},
             [["C:\\NOSUCH", "C:\\EXITWITH.COM 1 < @NOFILE.TXT", "C:\\EXITWITH.COM 1 |",
               "C:\\EXITWITH.COM 1 >", "seterr 256", "echo el=%ERRORLEVEL%"],
              "SET TESTSH_EL=1000", ["echo not run"],
              "SET TESTSH_EL=01FF", ["echo not run"]],
             [file_is("OUT1.TXT", b"testsh: cannot run C:\\NOSUCH\r\ntestsh: cannot open C:\\T3\\NOFILE.TXT\r\n"
                      b"testsh: bad pipe\r\ntestsh: missing file name\r\n"
                      b"testsh: seterr takes a number from 0 to 255\r\nel=0\r\n"),
              exit_code_nonzero(1, False),
              file_is("OUT2.TXT", b"testsh: TESTSH_EL must be an offset from 0200 to 0FFF\r\n"),
              exit_code_nonzero(2, True),
              file_is("OUT3.TXT", b"testsh: TESTSH_EL must be an offset from 0200 to 0FFF\r\n")]),
    ]


def extra_files(case):
    return {"K1": {"Y.TXT": b"y"}, "I3": {"Y.TXT": b"y"}, "O1": {"Y.TXT": b"y"},
            "T2": {"IN.TSH": b"echo from standard input\r\n"},
            "T4": {"EB.BAT": b"C:\\EXITWITH.COM 4\r\nECHO OFF\r\nC:\\EXITWITH.COM 5\r\n"}}.get(case.case_id, {})


def reserved_area_problem(testsh):
    with open(testsh, "rb") as f:
        image = f.read()
    low, high = ERRORLEVEL_RANGE
    area = image[low - 0x100:high - 0x100]
    if len(area) != high - low or any(area):
        return "TESTSH.COM holds code or data between %04Xh and %04Xh" % (low, high - 1)


def main():
    build_dos = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(build_dos), "testsh_tests")
    drive = os.path.abspath(os.path.join(work, "drive"))
    if os.path.exists(drive):
        shutil.rmtree(drive)
    os.makedirs(drive)
    for program in ("TESTSH.COM", "EXITWITH.COM", "PROBE.COM", "FINGERPR.COM", "ERR2FILE.COM"):
        shutil.copy(os.path.join(build_dos, program), drive)
    cases = build_cases()
    batch = ["@ECHO OFF"]
    for offset in FINGERPRINTED:
        batch += ["SET TESTSH_EL=" + offset, "C:\\TESTSH.COM /C C:\\FINGERPR.COM > C:\\FP%s.TXT" % offset]
    for case in cases:
        folder = os.path.join(drive, case.case_id)
        os.makedirs(folder)
        program_folder = os.path.join(folder, *case.program_folder.split("\\"))
        os.makedirs(program_folder, exist_ok=True)
        shutil.copy(os.path.join(build_dos, "ERRSTASH.COM"), program_folder)
        batch += case.batch_lines()
        files = {name: case.script_text(lines) for name, lines in case.scripts.items()}
        files.update(extra_files(case))
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    with open(os.path.join(drive, "TEST.BAT"), "wb") as f:
        f.write(("\r\n".join(batch) + "\r\n").encode("latin-1"))
    subprocess.run(["bash", "-c", 'source "$0" && dosbox_run "$1"', DOSBOX_RUN, drive])

    with open(os.path.join(build_dos, "ERRSTASH.COM"), "rb") as f:
        original = f.read()
    failures = 0
    problem = reserved_area_problem(os.path.join(build_dos, "TESTSH.COM"))
    print("%s TESTSH.COM keeps %04Xh-%04Xh free" % ("FAIL" if problem else "ok  ",
                                                  ERRORLEVEL_RANGE[0], ERRORLEVEL_RANGE[1] - 1))
    if problem:
        print("       " + problem)
        failures += 1
    for case in cases:
        results = Results(drive, case, original)
        messages = [m for m in (check(results) for check in case.checks) if m]
        print("%s %s %s" % ("ok  " if not messages else "FAIL", case.case_id, case.what))
        for message in messages:
            print("       " + message)
        failures += bool(messages)
    total = len(cases) + 1
    print("%d of %d TESTSH DOSBox cases passed (files in %s)" % (total - failures, total, drive))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
