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

This script is the table of cases; beside it, testsh_checks.py builds the
checks, testsh_learning.py spells out what learning runs and prints, and
testsh_runner.py holds Case, Results and the run.

Usage: testsh_tests.py BUILD_DOS_DIR [WORK_DIR]
"""
import os
import sys

# The suite's modules lie beside this script; it leaves no compiled copies
# of them (__pycache__) in the source tree.
sys.dont_write_bytecode = True
from testsh_checks import (SHIPPED_SLOTS, command_lines_logged, environment_edited, exit_code_nonzero,
                           file_is, file_lacks, files_equal, fingerprint_is, heap_at_most,
                           kept_as_proven, learning_gave_up, learning_lines, learnt,
                           learnt_with_fingerprint_in, learnt_with_fingerprints_in, no_temporary_files,
                           output_has_lines, probe_saw_block,
                           proof_lines, same_fingerprints, table_changes, usage_lists, writes_failing_in_turn)
from testsh_learning import LEARNT_MESSAGE, first_command, upgrade_message
from testsh_mangling import quote_mangling_cases
from testsh_places import fcb_names_case, place_cases
from testsh_runner import Case, run_cases

ALPHA = "\xe0"
SHIPPED = " 3.30 4.0 5.0 6.0 6.20 7.10"


def read_result(level, name="RESULT"):
    """The normal run's output in a script of read_script's shape; a
    learning run's too, since its command lines write into NUL (what the
    secondary TESTSH echoes included)."""
    return b"[%d]\r\nerrorlevel=(%d->%d)\r\n%s=%d el=%d\r\n" % (level, level, level, name.encode(), level, level)


def failed_learning(level):
    """The output when learning fails: no report, RESULT unset, exit code 1."""
    return b"[%d]\r\n\r\nRESULT= el=1\r\n" % level


def read_script(level, name="RESULT", program="@ERRSTASH.COM", err="@ERR1.TXT"):
    return ["C:\\EXITWITH.COM %d" % level,
            "%s /,%s 2> %s" % (program, name, err),
            "echo",
            "echo %s=%%%s%% el=%%ERRORLEVEL%%" % (name, name)]


def reading(case_id, version, offset, level=3, again=4):
    """A shipped entry without a fingerprint, a hint, under a TESTSH that
    keeps its byte there: the first start proves it with one command line
    (the batch check), appends it with that TESTSH's fingerprint and reads
    it; the next start reads it at once."""
    return Case(case_id, "DOS %d.%d: %s proven at the first start, %d read; the next reads at once" %
                (version + (offset, level)), version,
                {"TESTSH_EL": offset, "COMSPEC": "C:\\TESTSH.COM", "TESTSH_LOG": "C:\\%s\\LINES.LOG" % case_id},
                [read_script(level), "COPY @LINES.LOG @LINES1.LOG > NUL",
                 read_script(again, "AGAIN", err="@ERR2.TXT")],
                [file_is("OUT1.TXT", read_result(level)),
                 file_is("ERR1.TXT", upgrade_message(offset, "%d.%d" % version)),
                 command_lines_logged("LINES1.LOG", proof_lines()),
                 files_equal("LINES.LOG", "LINES1.LOG", "the direct read ran command lines"),
                 file_is("OUT2.TXT", read_result(again, "AGAIN")), file_is("ERR2.TXT", b""),
                 no_temporary_files(1), no_temporary_files(2),
                 table_changes("ERRSTASH.COM", learnt(SHIPPED_SLOTS, offset, version=version))])


def byte_not_last_code(case_id, byte, last_code):
    """DOS's last exit code and TESTSH's byte differ: the byte is read."""
    script = ["seterr %d" % byte, "@ERRSTASH.COM /,RESULT 2> @ERR1.TXT", "echo",
              "echo RESULT=%RESULT% el=%ERRORLEVEL%"]
    return Case(case_id, "its byte %d, not DOS's last exit code %d" % (byte, last_code), (5, 0),
                {"TESTSH_EL": "02A3"}, ["C:\\EXITWITH.COM %d > NUL" % last_code, script],
                [file_is("OUT1.TXT", b"errorlevel=(%d->%d)\r\nRESULT=%d el=%d\r\n" % ((byte,) * 4)),
                 file_is("ERR1.TXT", b""), kept_as_proven()], proven=True)


def byte_elsewhere_cases():
    """An interpreter on DOS 5.0 whose byte lies elsewhere than the shipped
    02A3h (MS-DOS's): that offset is a hint and never read for it (it gave
    whatever the interpreter keeps there, here 0); its proof fails, quietly,
    and learning finds the interpreter's own offset. A plain TESTSH at 0366h,
    and one laid out as FreeCOM's XMS-swap build at 0ABCh of its image."""
    def case(case_id, what, settings, offset, plain):
        log = "C:\\%s\\LINES.LOG" % case_id
        # A plain TESTSH's fingerprint is the one measured for its offset.
        same_as_measured = [fingerprint_is("FP.TXT", offset)] if plain else []
        return Case(case_id, "DOS 5.0, %s: not read at the hint, %s learnt" % (what, offset), (5, 0),
                    dict(settings, TESTSH_EL=offset, COMSPEC="C:\\TESTSH.COM", TESTSH_LOG=log),
                    [["C:\\FINGERPR.COM > @FP.TXT"] + read_script(3), "COPY @LINES.LOG @LINES1.LOG > NUL",
                     read_script(4, "AGAIN", err="@ERR2.TXT")],
                    [file_is("OUT1.TXT", read_result(3)), file_is("ERR1.TXT", upgrade_message(offset, "5.0")),
                     learning_lines("LINES1.LOG", after_proof=True),
                     files_equal("LINES.LOG", "LINES1.LOG", "the direct read ran command lines"),
                     file_is("OUT2.TXT", read_result(4, "AGAIN")), file_is("ERR2.TXT", b""),
                     no_temporary_files(1),
                     learnt_with_fingerprint_in("ERRSTASH.COM", offset, "FP.TXT", (5, 0))] + same_as_measured)
    return [case("R7", "a TESTSH whose byte lies at 0366h", {}, "0366", True),
            case("W9", "FreeCOM-like, swapped to XMS, its byte at 0ABCh of its image", {"TESTSH_XMS": "S"},
                 "0ABC", False)]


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


def path_length_cases():
    """A command line may hold 123 characters, since the command tail area
    holds 128 bytes; every line names the program C:ERRSTASH.COM, whatever
    its path: one of 45, whose first command held 125 characters when lines
    named its path, learns as any other."""
    folders, program = long_path("P2", 45)
    return [
        Case("P2", "learning from a path of 45: the lines name C:ERRSTASH.COM", V710,
             dict(LEARNING, TESTSH_LOG="C:\\P2\\LINES.LOG"), [read_script(9, program=program)],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", LEARNT_MESSAGE),
              learning_lines("LINES.LOG"), no_temporary_files(1),
              table_changes(folders + "\\ERRSTASH.COM", learnt(SHIPPED_SLOTS, "0ABC"))],
             program_folder=folders),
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
        # An interpreter the table knows by its fingerprint is read at its
        # own entry on every version, never through the version's plain
        # entry (02A3h, 0366h hold 0 in this TESTSH); another interpreter
        # (TESTSH_EL=02A3, another fingerprint) is still handed that entry,
        # which it proves and files under its own.
        Case("I6", "learnt on 7.10: read at its own offset under 5.0, 6.0 and 4.0 too", V710, LEARNING,
             [read_script(9), "VER SET 5 0", read_script(8, err="@ERR2.TXT"),
              "VER SET 6 0", read_script(7, err="@ERR3.TXT"),
              "VER SET 4 0", read_script(6, err="@ERR4.TXT"),
              "VER SET 5 0", "SET TESTSH_EL=02A3", read_script(5, err="@ERR5.TXT")],
             [file_is("ERR1.TXT", LEARNT_MESSAGE), file_is("OUT1.TXT", read_result(9)),
              file_is("ERR2.TXT", b""), file_is("OUT2.TXT", read_result(8)),
              file_is("ERR3.TXT", b""), file_is("OUT3.TXT", read_result(7)),
              file_is("ERR4.TXT", b""), file_is("OUT4.TXT", read_result(6)),
              file_is("ERR5.TXT", upgrade_message("02A3", "5.0")), file_is("OUT5.TXT", read_result(5)),
              no_temporary_files(5),
              table_changes("ERRSTASH.COM", {**learnt(SHIPPED_SLOTS, "0ABC"),
                                             **learnt(SHIPPED_SLOTS + 2, "02A3", version=(5, 0))})]),
        # Laid out as FreeCOM's XMS-swap build, TESTSH runs its programs from
        # its resident part, whose exec code all its builds share, as
        # FreeCOM's do: one build has one fingerprint swapped, live (CALL /N)
        # and never swapped (its whole image at its PSP), and a build whose
        # image is another size (TESTSH_BLOCK) has another.
        Case("I5", "FreeCOM-like: one fingerprint for one build in every state, another for another size",
             V710, {"TESTSH_EL": "02A3", "TESTSH_XMS": "S"},
             [fingerprint_script("A"), "SET TESTSH_XMS=L", fingerprint_script("L"),
              "SET TESTSH_XMS=U", fingerprint_script("N"),
              "SET TESTSH_XMS=S", "SET TESTSH_EL=0ABC", "SET TESTSH_BLOCK=F00", fingerprint_script("B"),
              "SET TESTSH_XMS=U", fingerprint_script("C")],
             [same_fingerprints([["%s%d.TXT" % (p, i) for p in "ALN" for i in range(1, 6)],
                                 ["%s%d.TXT" % (p, i) for p in "BC" for i in range(1, 6)]])]),
    ]


def far_jump_case():
    """A TESTSH whose exec code jumps far into its own segment right after its
    int 21h (TESTSH_FARJMP), as OpenDOS 7.01's does: the jump's segment
    moves with every load. One fingerprint at depth 1, 2 and 3; learning
    under it on 7.10 learns once (its copies run under secondaries loaded
    elsewhere) and the next start reads at once, as does an instance nested
    two deep under it."""
    return Case("J1", "an exec that jumps far into itself: one fingerprint nested, learnt once, read nested",
                V710, dict(LEARNING, TESTSH_FARJMP="1"),
                [["C:\\FINGERPR.COM > @F1.TXT", "C:\\TESTSH.COM /C C:\\FINGERPR.COM > @F2.TXT",
                  "C:\\TESTSH.COM /C C:\\TESTSH.COM /C C:\\FINGERPR.COM > @F3.TXT"],
                 "SET TESTSH_LOG=@LINES.LOG", read_script(9, err="@ERR2.TXT"), "SET TESTSH_LOG=",
                 read_script(4, "AGAIN", err="@ERR3.TXT") + ["C:\\TESTSH.COM /C C:\\TESTSH.COM @NEST.TSH"]],
                [same_fingerprints([["F1.TXT", "F2.TXT", "F3.TXT"]]),
                 file_is("OUT2.TXT", read_result(9)), file_is("ERR2.TXT", LEARNT_MESSAGE),
                 learning_lines("LINES.LOG"),
                 file_is("OUT3.TXT", read_result(4, "AGAIN") + read_result(7, "NESTED")),
                 file_is("ERR3.TXT", b""), file_is("ERR4.TXT", b""), no_temporary_files(3),
                 learnt_with_fingerprint_in("ERRSTASH.COM", "0ABC", "F1.TXT")])


def failed_write_case():
    """DOS 5.0's first start (the proof of 02A3h, then the self-upgrade), run
    again and again from the shipped file, the nth write to a file failing in
    run n (FAILWRIT.COM) and every other going through: the batch file, file
    A's lone record, the check's two filters, the table's new slots and its
    count; the last run fails none. The runtime's stream reports each: a
    batch file or a record that could not be written is not used (learning
    then finds 02A3h itself), a candidate file is removed and named, the
    table says what it said before (the slots may stand past the count).
    Every run reads 3, and leaves no file."""
    upgrade = upgrade_message("02A3", "5.0")
    not_updated = b"Fail to update file C:\\H1\\ERRSTASH.COM\r\n"
    runs = [
        (True, upgrade, "whole"),
        (True, upgrade, "whole"),
        (True, b"Fail to write file C:@B0.$$$\r\nFail to read file C:@B0.$$$\r\n" + upgrade, "whole"),
        (True, b"Fail to write file C:@C0.$$$\r\n" + upgrade, "whole"),
        (True, upgrade + not_updated, "as it was"),
        (True, upgrade + not_updated, "slots past the count"),
        (False, upgrade, "whole"),
    ]
    steps = [["C:\\FINGERPR.COM > @FP.TXT"], "COPY @ERRSTASH.COM @ORIG.BIN > NUL"]
    for n in range(1, len(runs) + 1):
        steps += ["COPY @ORIG.BIN @ERRSTASH.COM > NUL",
                  ["C:\\EXITWITH.COM 3", "C:\\FAILWRIT.COM %d @W%d.TXT @ERRSTASH.COM /,RESULT 2> @ERR%d.TXT"
                   % (n, n, n + 1), "echo", "echo RESULT=%RESULT% el=%ERRORLEVEL%"],
                  "COPY @ERRSTASH.COM @E%d.BIN > NUL" % n]
    return Case("H1", "DOS 5.0's first start, each write failing in turn: said, no file left, the table sound",
                (5, 0), {"TESTSH_EL": "02A3", "COMSPEC": "C:\\TESTSH.COM"}, steps,
                [writes_failing_in_turn(runs, "02A3", (5, 0), "FP.TXT", read_result(3))])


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
                     learning_gave_up("LINES.LOG", most, batch_check),
                     no_temporary_files(1), table_changes("ERRSTASH.COM", {})])
    return [
        failing("G1", "a resident stub that follows pipes only: the batch check refuses it",
                {"TESTSH_EL": "0ABC", "TESTSH_STUB": "0300"}, 4, True),
        failing("G2", "no errorlevel byte anywhere: learning gives up at once",
                {"TESTSH_EL": "0"}, 3, None),
    ]


def swapped_shell_cases():
    """TESTSH laid out as FreeCOM's XMS-swap build (TESTSH_XMS): swapped out
    to XMS while a program runs, its byte in its segment zeroed (S); not
    swapped this time, live at another segment than the resident part's (L);
    and with a damaged structure (handle 0, a wrong length, no PSP copy) or
    none at all (a small resident part of another interpreter), where the
    level lies in the resident part at the PSP, as in a shell that keeps it
    there, and the XMS copy holds a stale 0. TESTSH says when its
    XMS copy was written to; no case may see that. On DOS 5.0 the first
    start proves the shipped 02A3h there (W1); the other cases start from a
    file that trusts their TESTSH already."""
    swapped = {"TESTSH_EL": "02A3", "TESTSH_XMS": "S"}
    no_setenv = ["C:\\EXITWITH.COM 201", "@ERRSTASH.COM /n,RESULT 2> @ERR1.TXT", "echo",
                 "echo RESULT=%RESULT% el=%ERRORLEVEL%"]
    learning = dict(LEARNING, TESTSH_XMS="S", TESTSH_LOG="C:\\W7\\LINES.LOG")
    return [
        Case("W1", "swapped to XMS: DOS 5.0's 02A3h proven in the XMS copies, then read at once", (5, 0),
             dict(swapped, COMSPEC="C:\\TESTSH.COM", TESTSH_LOG="C:\\W1\\LINES.LOG"),
             [["C:\\FINGERPR.COM > @FP.TXT"] + read_script(3), "COPY @LINES.LOG @LINES1.LOG > NUL",
              read_script(4, "AGAIN", err="@ERR2.TXT")],
             [file_is("OUT1.TXT", read_result(3)), file_is("ERR1.TXT", upgrade_message("02A3", "5.0")),
              command_lines_logged("LINES1.LOG", proof_lines()),
              files_equal("LINES.LOG", "LINES1.LOG", "the direct read ran command lines"),
              file_is("OUT2.TXT", read_result(4, "AGAIN")), file_is("ERR2.TXT", b""),
              no_temporary_files(1),
              learnt_with_fingerprint_in("ERRSTASH.COM", "02A3", "FP.TXT", (5, 0))]),
        Case("W2", "swapped to XMS: /n reads and writes no variable", (5, 0), swapped, [no_setenv],
             [file_is("OUT1.TXT", b"[201]\r\nerrorlevel=(201->201)\r\nRESULT= el=201\r\n"),
              file_is("ERR1.TXT", b""), kept_as_proven()], proven=True),
        Case("W3", "not swapped this time: the image live at another segment", (5, 0),
             dict(swapped, TESTSH_XMS="L"), [read_script(93)],
             [file_is("OUT1.TXT", read_result(93)), file_is("ERR1.TXT", b""), kept_as_proven()], proven=True),
        *[Case(case_id, "a damaged structure (%s): the resident part at the PSP is read" % what,
               (5, 0), dict(swapped, TESTSH_XMS=mode), [read_script(77)],
               [file_is("OUT1.TXT", read_result(77)), file_is("ERR1.TXT", b""), kept_as_proven()], proven=True)
          for case_id, mode, what in (("W4", "H", "handle 0"), ("W5", "N", "wrong length"),
                                      ("W6", "P", "no PSP copy"), ("W8", "M", "no hook, no record"))],
        # Never swapped (no XMS driver): TESTSH's own block is the image, its
        # hook at its own termination address; the entry the swapped build
        # proved is read at once, as the shipped FreeCOM entries are in
        # every state, and the other way round.
        Case("WA", "never swapped: read at once through the entry it proved swapped; live too", (5, 0),
             dict(swapped, TESTSH_XMS="U"),
             [read_script(93), "SET TESTSH_XMS=L", read_script(94, err="@ERR2.TXT")],
             [file_is("OUT1.TXT", read_result(93)), file_is("ERR1.TXT", b""),
              file_is("OUT2.TXT", read_result(94)), file_is("ERR2.TXT", b""), kept_as_proven()],
             proven={"TESTSH_XMS": "S"}),
        Case("WB", "never swapped: its proof at the first start; swapped and live read it at once", (5, 0),
             dict(swapped, TESTSH_XMS="S"),
             [read_script(95), "SET TESTSH_XMS=L", read_script(96, err="@ERR2.TXT")],
             [file_is("OUT1.TXT", read_result(95)), file_is("ERR1.TXT", b""),
              file_is("OUT2.TXT", read_result(96)), file_is("ERR2.TXT", b""), kept_as_proven()],
             proven={"TESTSH_XMS": "U"}),
        # Two builds of one exec code whose bytes lie at different offsets
        # and whose images differ in size, as FreeCOM 0.86's and 0.85a's do:
        # each learns its own entry, then reads it swapped and never swapped,
        # never the other's (which holds 0 at its offset).
        Case("WC", "two FreeCOM-like builds of one exec code, images of 1000h and F00h paragraphs: each its own",
             V710, dict(LEARNING, TESTSH_XMS="S"),
             [["C:\\FINGERPR.COM > @FA.TXT"] + read_script(9),
              "SET TESTSH_EL=0BEA", "SET TESTSH_BLOCK=F00",
              ["C:\\FINGERPR.COM > @FB.TXT"] + read_script(8, err="@ERR2.TXT"),
              read_script(7, err="@ERR3.TXT"), "SET TESTSH_XMS=U", read_script(6, err="@ERR4.TXT"),
              "SET TESTSH_EL=0ABC", "SET TESTSH_BLOCK=", read_script(5, err="@ERR5.TXT"),
              "SET TESTSH_XMS=S", read_script(4, err="@ERR6.TXT")],
             [file_is("ERR1.TXT", LEARNT_MESSAGE), file_is("OUT1.TXT", read_result(9)),
              file_is("ERR2.TXT", upgrade_message("0BEA")), file_is("OUT2.TXT", read_result(8)),
              *[check for n, level in ((3, 7), (4, 6), (5, 5), (6, 4))
                for check in (file_is("ERR%d.TXT" % n, b""), file_is("OUT%d.TXT" % n, read_result(level)))],
              same_fingerprints([["FA.TXT"], ["FB.TXT"]]), no_temporary_files(6),
              learnt_with_fingerprints_in("ERRSTASH.COM", [("0ABC", "FA.TXT"), ("0BEA", "FB.TXT")])]),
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
NO_OWN_FILE = b"Own file unknown under DOS 2\r\n"
UNREAD = b"Unable to read errorlevel\r\n"


def fourdos_cases():
    """TESTSH answering as 4DOS 7.50 (TESTSH_4DOS) and, beside each case, as
    8.00 (an 8 before the mode): its level, a word, lies only where 4DOS's
    interface says while a program runs (its own byte zeroed meanwhile). On
    DOS 7.10 with COMSPEC set, so that any run that did not read through that
    interface would learn: each read needs no learning and no table entry,
    and runs no command line, as the first 4DOS and as one started by
    another (its swap laid out as a nested 4DOS's); each refusal (disk, and
    every damaged answer) stops at once, writes nothing and ends with 1; a
    driver that refuses the read (a handle it never handed out) as much, but
    says it could not read the errorlevel. TESTSH says when anyone wrote its
    swap image or changed its EMS mapping; no case may see that."""
    def setting(case_id, mode):
        return dict(LEARNING, TESTSH_EL="02A3", TESTSH_4DOS=mode, TESTSH_LOG="C:\\%s\\LINES.LOG" % case_id)

    def untouched():
        return [file_is("LINES.LOG", None), no_temporary_files(1), table_changes("ERRSTASH.COM", {})]

    def reads(case_id, mode, what, level, version=V710):
        return Case(case_id, "4DOS %s: its errorlevel %d read through its interface" % (what, level), version,
                    setting(case_id, mode), [read_script(level)],
                    [file_is("OUT1.TXT", read_result(level)), file_is("ERR1.TXT", b"")] + untouched())

    def stopped(case_id, mode, what, message):
        return Case(case_id, "4DOS %s: %s, nothing written" % (what, "refused at once" if message == REFUSED
                                                                 else "unread at once"), V710,
                    setting(case_id, mode), [read_script(9)],
                    [file_is("OUT1.TXT", b"[9]\r\n\r\nRESULT= el=1\r\n"), file_is("ERR1.TXT", message),
                     exit_code_nonzero(1, True)] + untouched())

    def nested(case_id, mode, what):
        """A 4DOS started by another: the second is read, the first again
        once the second has ended."""
        return Case(case_id, "4DOS %s, started by another: each read in turn" % what, V710,
                    setting(case_id, mode),
                    [["C:\\EXITWITH.COM 5", "C:\\TESTSH.COM @IN.TSH"] + read_script(7, "OUTER", err="@ERR2.TXT")],
                    [file_is("OUT1.TXT", b"[5]\r\n" + read_result(200) + read_result(7, "OUTER")),
                     file_is("ERR1.TXT", b""), file_is("ERR2.TXT", b"")] + untouched(),
                    files={"IN.TSH": read_script(200)})

    def both(case_id, build_id, make, mode, *rest):
        """The case under 7.50 (case_id) and under 8.00 (build_id)."""
        return [make(case_id, mode, "7.50 " + rest[0], *rest[1:]),
                make(build_id, "8" + mode, "8.00 " + rest[0], *rest[1:])]

    return [
        *both("Q1", "81", reads, "E", "swapped to EMS", 3),
        *both("Q2", "82", reads, "X", "swapped to XMS", 200),
        *both("Q3", "83", reads, "N", "not swapped", 77),
        *both("Q4", "84", reads, "O", "with swapping off since (a stale XMS copy)", 255),
        *both("QL", "8F", nested, "E", "swapped to EMS"),
        *both("QM", "8G", nested, "X", "swapped to XMS"),
        # The multiplex interrupt is asked from DOS 3.0 on (before, its
        # vector may lead nowhere): on 3.30, 4DOS answers as on 7.10.
        reads("QH", "E", "swapped to EMS on DOS 3.30", 9, (3, 30)),
        # Before 3.0 no multiplex call is made, so 4DOS is not asked: the
        # TESTSH is taken as any shell, with no entry for 2.11, and learning
        # cannot start (DOS 2 names no program path to learn with).
        Case("QI", "4DOS on DOS 2.11: not asked, no multiplex call before 3.0", (2, 11),
             dict(setting("QI", "E"), COMSPEC=""), [read_script(9)],
             [file_is("OUT1.TXT", failed_learning(9)), file_is("ERR1.TXT", NO_OWN_FILE)] + untouched()),
        *both("Q5", "85", stopped, "D", "swapped to disk", REFUSED),
        *[case for case_id, build_id, mode, what in (
            ("Q6", "86", "EV", "of another version (its own less one)"),
            ("Q7", "87", "EI", "with another ShellInf build"),
            ("Q8", "88", "ES", "without its name in the loader"),
            ("Q9", "89", "EG", "without its EXEC signature"),
            ("QA", "8A", "EB", "swapped to EMS, an image of another build"),
            ("QB", "8B", "XB", "swapped to XMS, an image of another build"),
            ("QC", "8C", "ER", "swapped to EMS, an image of another loader"),
            ("QD", "8D", "NB", "not swapped, server data of another build"),
            ("QE", "8E", "NR", "not swapped, server data of another loader"))
          for case in both(case_id, build_id, stopped, mode, what, REFUSED)],
        *both("QJ", "8H", stopped, "EH", "swapped to EMS, a handle the driver refuses", UNREAD),
        *both("QK", "8I", stopped, "XH", "swapped to XMS, a handle the driver refuses", UNREAD),
        # A 4DOS that answers for another PSP is not the shell that owns the
        # program: TESTSH, under it, is read as any interpreter is (DOS 5.0's
        # offset, proven by a start under a TESTSH of the same build without
        # the mode: nested TESTSHs in it would share its EMS pages), and
        # 4DOS's word, which holds another level, is not.
        Case("QF", "4DOS answering for another PSP: the owning shell is read as usual", (5, 0),
             {"TESTSH_EL": "02A3", "TESTSH_4DOS": "EC"}, [read_script(6)],
             [file_is("OUT1.TXT", read_result(6)), file_is("ERR1.TXT", b""), kept_as_proven()],
             proven={"TESTSH_4DOS": ""}),
        # The vector goes back when TESTSH ends: a TESTSH without the mode,
        # loaded where it was, is read through its byte.
        Case("QG", "after 4DOS ends, the next interpreter is read as usual", (5, 0),
             {"TESTSH_EL": "02A3", "TESTSH_4DOS": "E"},
             [read_script(5), "SET TESTSH_4DOS=", read_script(4, err="@ERR2.TXT")],
             [file_is("OUT1.TXT", read_result(5)), file_is("ERR1.TXT", b""),
              file_is("OUT2.TXT", read_result(4)), file_is("ERR2.TXT", b""), kept_as_proven()],
             proven={"TESTSH_4DOS": ""}),
    ]


def svarcom_cases():
    """TESTSH laid out as SvarCOM's resident module and its child
    (TESTSH_SVARCOM): while a program runs, the owning shell is a block of
    its own named SVARCOM with the signature words, its errorlevel LEXCODE
    at 01DFh, and no byte at any table offset holds it. With COMSPEC set, so
    that any run that did not read LEXCODE would learn: each read needs no
    table entry and runs no command line, on any DOS version, as the first
    shell, in a TESTSH that one started, and in a pipe's second stage; each
    mark but the signature broken is refused at once, nothing written.
    Without the signature the shell is no SvarCOM: the table's offset is
    read, a 0 in the resident module."""
    def setting(case_id, mode):
        return dict(LEARNING, TESTSH_SVARCOM=mode, TESTSH_LOG="C:\\%s\\LINES.LOG" % case_id)

    untouched = [file_is("LINES.LOG", None), no_temporary_files(1), table_changes("ERRSTASH.COM", {})]

    def reads(case_id, version, level):
        return Case(case_id, "SvarCOM-like, DOS %d.%d: LEXCODE %d read at once" % (version + (level,)), version,
                    setting(case_id, "R"), [read_script(level)],
                    [file_is("OUT1.TXT", read_result(level)), file_is("ERR1.TXT", b"")] + untouched)

    def refused(case_id, mode, what):
        return Case(case_id, "SvarCOM-like, %s: refused at once, nothing written" % what, V710,
                    setting(case_id, mode), [read_script(9)],
                    [file_is("OUT1.TXT", failed_learning(9)), file_is("ERR1.TXT", REFUSED),
                     exit_code_nonzero(1, True)] + untouched)

    return [
        reads("V1", V710, 9),
        reads("V2", (5, 0), 77),
        reads("V3", (3, 30), 255),
        # The TESTSH started holds LEXCODE 200 in a resident module of its
        # own, its parent's 7; the variable goes into its own environment.
        # It logs its own /C line: no TESTSH_LOG, and a learning run would
        # show in its message and the table.
        Case("V4", "SvarCOM-like, a TESTSH started by one: its own LEXCODE read", V710,
             dict(LEARNING, TESTSH_SVARCOM="R"),
             [["C:\\EXITWITH.COM 7 > NUL", "C:\\TESTSH.COM /C @NEST.BAT", "echo N=%N% el=%ERRORLEVEL%"]],
             [file_is("OUT1.TXT", b"\r\n>ECHO OFF\r\n" + read_result(200, "N") + b"N= el=200\r\n"),
              file_is("ERR1.TXT", b""), no_temporary_files(1), table_changes("ERRSTASH.COM", {})]),
        Case("V5", "SvarCOM-like, a pipe's second stage: the first stage's code read", V710, setting("V5", "R"),
             [["C:\\EXITWITH.COM 5", "C:\\EXITWITH.COM 13 | @ERRSTASH.COM /q,P 2> @ERR1.TXT",
               "echo P=%P% el=%ERRORLEVEL%"]],
             [file_is("OUT1.TXT", b"[5]\r\nP=13 el=13\r\n"), file_is("ERR1.TXT", b"")] + untouched),
        refused("V6", "N", "the block named SVARCON"),
        refused("V7", "O", "the block not its own"),
        refused("V8", "Z", "no 0 before LEXCODE"),
        refused("V9", "S", "a block that ends before LEXCODE"),
        # No SvarCOM: the table's 02A3h is handed over as a hint, whose proof
        # runs under the TESTSH COMSPEC starts. Its exec code lies outside
        # its own resident module, so its fingerprint holds its segment,
        # another than the owning shell's: its copies say so, and the proof
        # ends learning.
        Case("VA", "SvarCOM-like without the signature: no SvarCOM, the table's 02A3h tried as any shell's",
             (5, 0), setting("VA", "W"), [read_script(9)],
             [file_is("OUT1.TXT", failed_learning(9)),
              file_is("ERR1.TXT", b"Unable to learn: COMSPEC names another interpreter\r\n"),
              command_lines_logged("LINES.LOG", proof_lines()),
              no_temporary_files(1), table_changes("ERRSTASH.COM", {})]),
    ]


def other_interpreter_cases():
    """COMSPEC names another interpreter than the one running the batch file
    (TESTSH_CHILD_EL: the TESTSHs the owning one starts keep their byte at
    0500h, another build with another fingerprint; the owning one at 02A3h):
    the copies say so, and learning ends with one line after its first
    command (7.10), or in the proof of the hint (5.0), nothing written, no
    file left. Before copies checked their interpreter, 0500h was learnt on
    7.10 under the owning shell's fingerprint, whose byte lies elsewhere."""
    def case(case_id, version, lines):
        return Case(case_id, "DOS %d.%d, COMSPEC's TESTSH another build: learning ends at once" % version, version,
                    {"TESTSH_EL": "02A3", "TESTSH_CHILD_EL": "0500", "COMSPEC": "C:\\TESTSH.COM",
                     "TESTSH_LOG": "C:\\%s\\LINES.LOG" % case_id},
                    [read_script(9)],
                    [file_is("OUT1.TXT", failed_learning(9)),
                     file_is("ERR1.TXT", b"Unable to learn: COMSPEC names another interpreter\r\n"),
                     exit_code_nonzero(1, True), command_lines_logged("LINES.LOG", lines()),
                     no_temporary_files(1), table_changes("ERRSTASH.COM", {})])
    return [
        case("C1", V710, lambda: [first_command()]),
        case("C2", (5, 0), proof_lines),
        # The mode itself: the TESTSH started keeps its byte at 0500h and has
        # the fingerprint of one set so; the owning one keeps its own.
        Case("T5", "TESTSH_CHILD_EL: the TESTSHs it starts are set to 0500h, another build; it keeps its own",
             (5, 0), {"TESTSH_EL": "02A3", "TESTSH_CHILD_EL": "0500"},
             [["C:\\FINGERPR.COM > @F1.TXT", "C:\\TESTSH.COM /C C:\\FINGERPR.COM > @F2.TXT",
               "C:\\TESTSH.COM /C set > @SET.TXT"],
              "SET TESTSH_CHILD_EL=01FF", ["echo not run"]],
             [fingerprint_is("F1.TXT", "02A3"), fingerprint_is("F2.TXT", "0500"),
              output_has_lines("SET.TXT", [b"TESTSH_EL=0500"]),
              file_is("OUT2.TXT", b"testsh: TESTSH_CHILD_EL must be an offset from 0200 to 0FFF\r\n")]),
    ]


def nest_batch(case_id):
    """NEST.BAT of a case whose TESTSH starts another with /C: it sets 200
    and stores it in N."""
    return b"ECHO OFF\r\n" + "\r\n".join(read_script(200, "N", "C:\\%s\\ERRSTASH.COM" % case_id,
                                                     "C:\\%s\\ERR1.TXT" % case_id)).encode() + b"\r\n"


NESTED_CASES = ("V4", "VD", "VM")


def old_svarcom_cases():
    """SvarCOM 2022.0 to 2023.1 (TESTSH_SVARCOM=T for 2022.1 to 2023.1, U
    for 2022.0, whose fields lie at 014Ah to 015Bh): the resident module is
    no parent of the programs TESTSH runs, which name the shell that started
    TESTSH (DOSBox's) and reach R only through their termination address.
    With COMSPEC set, as above: LEXCODE read at once on 7.10 and 5.0, as the
    first shell, in a TESTSH that one started and in a pipe's second stage,
    and the variable goes into R's environment, TESTSH's, not into DOSBox's
    (its SET after TESTSH ends lists no RESULT); each mark but the signature
    broken is refused at once. Without the signature R is no SvarCOM: the
    walk goes on to the shell above, DOSBox's, which is read through
    function 4Dh (DOSBox's still answers the last program's code) and gets
    the variable."""
    untouched = [file_is("LINES.LOG", None), no_temporary_files(1), table_changes("ERRSTASH.COM", {})]
    outer = ["SET > @OUTER.TXT"]

    def setting(case_id, mode):
        return dict(LEARNING, TESTSH_SVARCOM=mode, TESTSH_LOG="C:\\%s\\LINES.LOG" % case_id)

    def cases(layout, release, ids):
        read_710, read_50, nested, pipe, name, owner, boot_end, short, signature = ids

        def reads(case_id, version, level):
            return Case(case_id, "SvarCOM %s-like, DOS %d.%d: LEXCODE %d read at once, into its environment"
                        % ((release,) + version + (level,)), version, setting(case_id, layout),
                        ["SET RESULT=", read_script(level)] + outer,
                        [file_is("OUT1.TXT", read_result(level)), file_is("ERR1.TXT", b""),
                         file_lacks("OUTER.TXT", b"RESULT")] + untouched)

        def refused(case_id, damage, what):
            return Case(case_id, "SvarCOM %s-like, %s: refused at once, nothing written" % (release, what), V710,
                        setting(case_id, layout + damage), ["SET RESULT=", read_script(9)] + outer,
                        [file_is("OUT1.TXT", failed_learning(9)), file_is("ERR1.TXT", REFUSED),
                         exit_code_nonzero(1, True), file_lacks("OUTER.TXT", b"RESULT")] + untouched)

        return [
            reads(read_710, V710, 9),
            reads(read_50, (5, 0), 77),
            Case(nested, "SvarCOM %s-like, a TESTSH started by one: its own LEXCODE read" % release, V710,
                 dict(LEARNING, TESTSH_SVARCOM=layout),
                 ["SET N=", ["C:\\EXITWITH.COM 7 > NUL", "C:\\TESTSH.COM /C @NEST.BAT",
                             "echo N=%N% el=%ERRORLEVEL%"]] + outer,
                 [file_is("OUT1.TXT", b"\r\n>ECHO OFF\r\n" + read_result(200, "N") + b"N= el=200\r\n"),
                  file_is("ERR1.TXT", b""), file_lacks("OUTER.TXT", b"N="), no_temporary_files(1),
                  table_changes("ERRSTASH.COM", {})]),
            Case(pipe, "SvarCOM %s-like, a pipe's second stage: the first stage's code read" % release, V710,
                 setting(pipe, layout),
                 ["SET P=", ["C:\\EXITWITH.COM 5", "C:\\EXITWITH.COM 13 | @ERRSTASH.COM /q,P 2> @ERR1.TXT",
                             "echo P=%P% el=%ERRORLEVEL%"]] + outer,
                 [file_is("OUT1.TXT", b"[5]\r\nP=13 el=13\r\n"), file_is("ERR1.TXT", b""),
                  file_lacks("OUTER.TXT", b"P=")] + untouched),
            refused(name, "N", "the block named SVARCON"),
            refused(owner, "O", "the block not its own"),
            refused(boot_end, "Z", "COMSPECBOOT a byte longer"),
            refused(short, "S", "a block that ends before COMSPECBOOT"),
            # The variable DOSBox's shell got goes again, for the cases after.
            Case(signature, "SvarCOM %s-like without the signature: the walk goes on to DOSBox's shell" % release,
                 V710, setting(signature, layout + "W"), ["SET RESULT=", read_script(9)] + outer + ["SET RESULT="],
                 [file_is("OUT1.TXT", b"[9]\r\nerrorlevel=(9->9)\r\nRESULT= el=9\r\n"), file_is("ERR1.TXT", b""),
                  output_has_lines("OUTER.TXT", [b"RESULT=9"])] + untouched),
        ]

    return (cases("T", "2022.1 to 2023.1", ("VB", "VC", "VD", "VE", "VF", "VG", "VH", "VI", "VJ")) +
            cases("U", "2022.0", ("VK", "VL", "VM", "VN", "VO", "VP", "VQ", "VR", "VS")))


# Where a variable R stands among the strings a case sets before TESTSH
# starts (C is COMSPEC), and how its value changes: from what to which level.
EDIT_POSITIONS = (("first", "RABC"), ("in the middle", "ARBC"), ("last", "ABCR"), ("alone", "RC"))
EDIT_VALUES = (("shorter", "12345", 9), ("as long", "7", 9), ("longer", "1", 200))
EDIT_STRINGS = {"A": "A=alpha", "B": "B=beta", "C": "COMSPEC=C:\\TESTSH.COM"}
# What DOSBox puts behind the strings of TESTSH's environment, which
# TESTSH_TAIL keeps.
TESTSH_TAIL_BYTES = b"\x01\x00C:\\TESTSH.COM\x00"


def environment_edit_cases():
    """A variable replaced, shorter, as long and longer, that stands first,
    in the middle, last and alone (beside COMSPEC) in the environment of
    every interpreter TESTSH plays: as itself, as FreeCOM swapped to XMS (S)
    and live (L), as 4DOS swapped to EMS, to XMS and not swapped, as SvarCOM
    2024.1 and later (R), 2022.1 to 2023.1 (T) and 2022.0 (U). Each edit runs
    in a TESTSH of its own whose environment holds the case's strings alone
    (TESTSH_BARE), and the DOS 3.0 tail behind them where the interpreter
    keeps one (TESTSH_TAIL; SvarCOM's resident module keeps none). ENVDUMP.COM
    before and after shows the block byte for byte: the other strings in
    order, the variable last, the tail behind the pair, nothing else changed.
    SvarCOM keeps COMSPEC last, and TESTSH respawns from its COMSPEC pointer
    after ERRSTASH: the line and the program after it run. The interpreters
    read through the table prove their offset first, in a TESTSH of the same
    layout, and read it at their fingerprint after."""
    layouts = [("E1", "TESTSH", {}, True), ("E2", "FreeCOM-like, swapped", {"TESTSH_XMS": "S"}, True),
               ("E3", "FreeCOM-like, live", {"TESTSH_XMS": "L"}, True),
               ("E4", "4DOS-like, in EMS", {"TESTSH_4DOS": "E"}, False),
               ("E5", "4DOS-like, in XMS", {"TESTSH_4DOS": "X"}, False),
               ("E6", "4DOS-like, not swapped", {"TESTSH_4DOS": "N"}, False),
               ("E7", "SvarCOM-like, 2024.1 on", {"TESTSH_SVARCOM": "R"}, False),
               ("E8", "SvarCOM-like, 2022.1 to 2023.1", {"TESTSH_SVARCOM": "T"}, False),
               ("E9", "SvarCOM-like, 2022.0", {"TESTSH_SVARCOM": "U"}, False)]
    cases = []
    for case_id, what, mode, by_table in layouts:
        svarcom = "TESTSH_SVARCOM" in mode
        tail = b"" if svarcom else TESTSH_TAIL_BYTES
        settings = dict(mode, COMSPEC="C:\\TESTSH.COM")
        if not svarcom:
            settings["TESTSH_TAIL"] = "1"
        steps, checks = [], []
        if by_table:
            steps.append(["C:\\EXITWITH.COM 3 > NUL", "@ERRSTASH.COM /qn 2> @PROOF.TXT"])
            checks.append(file_is("PROOF.TXT", upgrade_message("02A3", "5.0")))
        else:
            checks.append(table_changes("ERRSTASH.COM", {}))
        k = 0
        for _, order in EDIT_POSITIONS:
            for _, before, level in EDIT_VALUES:
                k += 1
                values = dict(EDIT_STRINGS, R="R=" + before)
                steps += ["SET TESTSH_BARE=1"] + ["SET " + values[n] for n in order]
                steps.append(["C:\\ENVDUMP.COM @B%d.TXT" % k, "C:\\EXITWITH.COM %d > NUL" % level,
                              "@ERRSTASH.COM /q,R 2> @E%d.TXT" % k, "echo R=%R% el=%ERRORLEVEL%",
                              "C:\\ENVDUMP.COM @A%d.TXT" % k, "echo the next program ran"])
                steps += ["SET R=", "SET A=", "SET B=", "SET TESTSH_BARE="]
                names = list(order)
                for moved in ("C", "R", "C") if svarcom else ("R",):
                    names.remove(moved)
                    names.append(moved)
                values["R"] = "R=%d" % level
                out = "OUT%d.TXT" % (k + by_table)
                checks += [file_is(out, b"R=%d el=%d\r\nthe next program ran\r\n" % (level, level)),
                           file_is("E%d.TXT" % k, b""),
                           environment_edited("B%d.TXT" % k, "A%d.TXT" % k, [values[n].encode() for n in names],
                                              tail)]
        cases.append(Case(case_id, "%s: a variable first, in the middle, last and alone, shorter, as long and "
                          "longer: the block byte for byte, the next program run" % what,
                          (5, 0) if by_table else V710, settings, steps, checks))
    return cases


def direction_flag_cases():
    """The XMS and EMS drivers and the multiplex interrupt returning with the
    direction flag set (TESTSH_STD), as foreign code may: ERRSTASH's string
    moves must count upward again at once, so that the reader still reads
    the level and the variable is written. 4DOS's reader asks int 2Fh and
    moves through both drivers; FreeCOM's would take TESTSH_STD's XMS entry
    for another driver than the one its record names. A plain TESTSH read
    through the table meets the multiplex's answers alone (4DOS's question,
    answered by no one)."""
    def case(case_id, what, settings, level):
        return Case(case_id, "%s, its driver returning with DF set: read %d" % (what, level), V710,
                    dict(LEARNING, TESTSH_EL="02A3", TESTSH_STD="1",
                         TESTSH_LOG="C:\\%s\\LINES.LOG" % case_id, **settings),
                    [read_script(level)],
                    [file_is("OUT1.TXT", read_result(level)), file_is("ERR1.TXT", b""),
                     file_is("LINES.LOG", None), no_temporary_files(1),
                     table_changes("ERRSTASH.COM", {})])
    return [
        case("S1", "4DOS swapped to EMS", {"TESTSH_4DOS": "E"}, 3),
        case("S2", "4DOS swapped to XMS", {"TESTSH_4DOS": "X"}, 200),
        Case("S3", "a TESTSH read through the table, int 2Fh returning with DF set: read 7", (5, 0),
             {"TESTSH_EL": "02A3", "TESTSH_STD": "1"}, [read_script(7)],
             [file_is("OUT1.TXT", read_result(7)), file_is("ERR1.TXT", b""), kept_as_proven()], proven=True),
    ]


# What learning keeps on the heap while its interpreters run (its argument
# 0, the four temporary names and the command line) takes some 350 bytes.
LEARNING_HEAP_PARAGRAPHS = 32
# Variables that make an environment of about 1 KiB, about what DOSBox's
# shell holds.
LONG_VARIABLES = ["M1%02d=%s" % (i, "x" * 100) for i in range(8)]


def learning_block_case():
    """The heap of a learning ERRSTASH while its interpreter runs (PROBE.COM
    stands in for it and logs its parent's block, the first time only),
    under an environment of about 1 KiB: what learning needs, and no copy of
    the environment, which the interpreter is handed in a block of its own."""
    return Case("M1", "learning's heap while its interpreter runs: what it needs, whatever the environment",
                V710, {"TESTSH_EL": "0ABC", "COMSPEC": "C:\\PROBE.COM"},
                ["DEL C:\\PROBE.LOG"] + ["SET " + v for v in LONG_VARIABLES] +
                [["@ERRSTASH.COM /q 2> @ERR1.TXT"],
                 "COPY C:\\PROBE.LOG @PROBE.LOG > NUL", "DEL C:\\PROBE.LOG"] +
                ["SET %s=" % v.split("=")[0] for v in LONG_VARIABLES],
                [heap_at_most("PROBE.LOG", LEARNING_HEAP_PARAGRAPHS), no_temporary_files(1)])


def load_image_bytes(program):
    """How much of ERRSTASH.COM DOS loads: the header's last page and page
    count (its words at 2 and 4)."""
    last, pages = program[2] | program[3] << 8, program[4] | program[5] << 8
    return (pages - 1) * 512 + last if last else pages * 512


# Each case's ERRSTASH.COM made from the built one: the load image alone (the
# rest of the file gone), one byte short, one byte more.
ALTERED_PROGRAMS = {
    "Y1": lambda p: p[:load_image_bytes(p)], "Y2": lambda p: p[:load_image_bytes(p)],
    "Y3": lambda p: p[:load_image_bytes(p)], "Y4": lambda p: p[:-1], "Y5": lambda p: p + b"\0",
}


def rest_of_file_cases():
    """What DOS loads of ERRSTASH.COM is the load image; the clear, learning
    and a copy that scans or filters read the rest of the file first. A file
    whose rest is gone, one cut short or one longer than the build (each
    case's ERRSTASH.COM made so, ALTERED_PROGRAMS) ends those runs with the
    message and exit code 1 before anything is written: no command line, no
    file, the program as it was. A normal read and the usage text need none
    of it."""
    def not_read(case_id):
        return b"Fail to read file C:\\%s\\ERRSTASH.COM\r\n" % case_id.encode()

    def as_left(case_id):
        def check(r):
            if r.read("ERRSTASH.COM") != ALTERED_PROGRAMS[case_id](r.original):
                return "ERRSTASH.COM was written"
        return check

    clear = ["@ERRSTASH.COM /" + ALPHA + " < @Y.TXT 2> @ERR2.TXT", "echo el=%ERRORLEVEL%"]
    refused = [file_is("OUT1.TXT", failed_learning(9) + b"el=1\r\n"), exit_code_nonzero(1, True),
               file_is("LINES.LOG", None), no_temporary_files(1)]
    return [
        # A shell read without the table: this file could prove no hint.
        Case("Y1", "the rest of the file gone: a normal read and the usage text need none of it", (5, 0),
             {"TESTSH_SVARCOM": "R"}, [read_script(3) + ["@ERRSTASH.COM /? > @USAGE.TXT"]],
             [file_is("OUT1.TXT", read_result(3)), file_is("ERR1.TXT", b""),
              usage_lists("USAGE.TXT", SHIPPED), as_left("Y1")]),
        Case("Y2", "the rest of the file gone: learning and the clear end before they write", V710,
             dict(LEARNING, TESTSH_LOG="C:\\Y2\\LINES.LOG"), [read_script(9) + clear],
             [file_is("ERR1.TXT", not_read("Y2")), file_is("ERR2.TXT", not_read("Y2")),
              as_left("Y2")] + refused),
        Case("Y3", "the rest of the file gone: a learning copy writes no file", V710, LEARNING,
             [['@ERRSTASH.COM "/<>qnt9" @A.$$$ 2> @ERR1.TXT', "echo el=%ERRORLEVEL%",
               '@ERRSTASH.COM "/<>qnt9" @B.$$$ @A.$$$ 2> @ERR2.TXT', "echo el=%ERRORLEVEL%"]],
             [file_is("ERR1.TXT", not_read("Y3")), file_is("ERR2.TXT", not_read("Y3")),
              file_is("OUT1.TXT", b"el=1\r\nel=1\r\n"), file_is("A.$$$", None), file_is("B.$$$", None),
              as_left("Y3")]),
        Case("Y4", "one byte short: learning and the clear end before they write", V710,
             dict(LEARNING, TESTSH_LOG="C:\\Y4\\LINES.LOG"), [read_script(9) + clear],
             [file_is("ERR1.TXT", not_read("Y4")), file_is("ERR2.TXT", not_read("Y4")),
              as_left("Y4")] + refused),
        Case("Y5", "one byte more than built: learning and the clear end before they write", V710,
             dict(LEARNING, TESTSH_LOG="C:\\Y5\\LINES.LOG"), [read_script(9) + clear],
             [file_is("ERR1.TXT", not_read("Y5")), file_is("ERR2.TXT", not_read("Y5")),
              as_left("Y5")] + refused),
        # DOS 2 tells a program no path: the message says so.
        Case("Y6", "before DOS 3.0: learning and the clear have no file to read", (2, 11),
             dict(LEARNING, TESTSH_LOG="C:\\Y6\\LINES.LOG"), [read_script(9) + clear],
             [file_is("ERR1.TXT", NO_OWN_FILE), file_is("ERR2.TXT", NO_OWN_FILE),
              table_changes("ERRSTASH.COM", {})] + refused),
    ]


def build_cases():
    return [
        reading("R1", (3, 30), "0BEA"),
        # The shipped 4.0 entry is MS-DOS 4.00's COMMAND.COM's alone.
        # The entry it learns is its own on any version.
        Case("R2", "DOS 4.0 under an interpreter that is not MS-DOS 4.00's: it learns", (4, 0),
             LEARNING, [read_script(9), read_script(4, "AGAIN", err="@ERR2.TXT"), "VER SET 7 10",
                        read_script(3, err="@ERR3.TXT")],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", upgrade_message("0ABC", "4.0")),
              file_is("OUT2.TXT", read_result(4, "AGAIN")), file_is("ERR2.TXT", b""),
              file_is("OUT3.TXT", read_result(3)), file_is("ERR3.TXT", b""),
              no_temporary_files(3),
              table_changes("ERRSTASH.COM", learnt(SHIPPED_SLOTS, "0ABC", version=(4, 0)))]),
        reading("R3", (5, 0), "02A3"),
        reading("R4", (6, 0), "0366"),
        reading("R5", (6, 20), "036B"),
        reading("R6", (5, 0), "02A3", 255, 0),
        byte_not_last_code("B1", 7, 3),
        byte_not_last_code("B2", 0, 255),
        byte_not_last_code("B3", 255, 0),
        *byte_elsewhere_cases(),
        Case("L1", "learning on DOS 7.10, its batch check last, then a direct read", V710,
             dict(LEARNING, TESTSH_LOG="C:\\L1\\LINES.LOG"),
             [read_script(9), "COPY @ERRSTASH.COM @LEARNT.BIN > NUL", "COPY @LINES.LOG @LINES1.LOG > NUL",
              read_script(4, "AGAIN", err="@ERR2.TXT") + ["@ERRSTASH.COM /? > @USAGE.TXT"]],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", LEARNT_MESSAGE),
              learning_lines("LINES1.LOG"),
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
        *[Case(case_id, "%s with COMSPEC unset: one line says so, nothing runs" % what, version,
               {"TESTSH_EL": "0ABC", "TESTSH_LOG": "C:\\%s\\LINES.LOG" % case_id}, [read_script(9)],
               [file_is("OUT1.TXT", b"[9]\r\n\r\nRESULT= el=1\r\n"),
                file_is("ERR1.TXT", b"Unable to learn: COMSPEC not set\r\n"), file_is("LINES.LOG", None),
                no_temporary_files(1), table_changes("ERRSTASH.COM", {})])
          for case_id, version, what in (("F1", V710, "learning"), ("F5", (5, 0), "the proof of 5.0's hint"))],
        Case("F2", "learning with TMP on a missing drive: the names fall back to the root", V710,
             dict(LEARNING, TMP="Q:\\"), [read_script(9)],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", LEARNT_MESSAGE),
              no_temporary_files(1),
              table_changes("ERRSTASH.COM", learnt(SHIPPED_SLOTS, "0ABC"))]),
        # DOSBox 0.74 answers function 43h with error 2 (file not found), not
        # 3 (path not found), for a name in a folder that does not exist, so
        # the folder itself is asked first: skipped, as a missing drive is
        # (F2), for the program's own folder, C:\\F3.
        Case("F3", "learning with TMP naming a missing folder: skipped", V710,
             dict(LEARNING, TMP="C:\\NOWHERE", TESTSH_LOG="C:\\F3\\LINES.LOG"), [read_script(9)],
             [file_is("OUT1.TXT", read_result(9)), file_is("ERR1.TXT", LEARNT_MESSAGE),
              learning_lines("LINES.LOG"), no_temporary_files(1),
              table_changes("ERRSTASH.COM", learnt(SHIPPED_SLOTS, "0ABC"))]),
        *path_length_cases(),
        *place_cases(),
        two_interpreters("I1", "0ABC", "0BEA"),
        two_interpreters("I2", "0BEA", "0ABC"),
        *fingerprint_cases(),
        *swapped_shell_cases(),
        *fourdos_cases(),
        *svarcom_cases(),
        *old_svarcom_cases(),
        *environment_edit_cases(),
        *direction_flag_cases(),
        *other_interpreter_cases(),
        learning_block_case(),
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
        far_jump_case(),
        failed_write_case(),
        # TESTSH itself.
        Case("T4", "a batch file's lines echo on standard output until ECHO OFF", (5, 0),
             {"TESTSH_EL": "02A3"}, [["@EB.BAT", "echo not run"]],
             [file_is("OUT1.TXT", b"\r\n>C:\\EXITWITH.COM 4\r\n[4]\r\n\r\n>ECHO OFF\r\n[5]\r\n")]),
        batch_commands_case(),
        fcb_names_case(),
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
              probe_saw_block(0x1000), kept_as_proven()], proven=True),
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
        *rest_of_file_cases(),
        # Last: were a runaway to outlast TESTSH_LINES, no case after it
        # would lose its results to the timeout.
        *quote_mangling_cases(read_script, read_result),
    ]


# The batch commands TESTSH runs the manual's recipes with: IF's three
# conditions each way, SET and SET NAME=, GOTO in any case, CALL of a batch
# file and of a program, and a GOTO to no label, which ends the file.
BATCH_COMMANDS = (b"@ECHO OFF\r\nC:\\EXITWITH.COM 3\r\n"
                  b"IF ERRORLEVEL 2 ECHO 2 holds for 3\r\nIF ERRORLEVEL 3 ECHO 3 holds for 3\r\n"
                  b"IF ERRORLEVEL 4 ECHO 4 holds for 3\r\n"
                  b"IF NOT ERRORLEVEL 4 ECHO not 4 holds for 3\r\nSET V=one\r\n"
                  b'IF "%V%"=="one" ECHO the value compares\r\nIF NOT "%V%"=="two" ECHO not two\r\n'
                  b"IF EXIST C:\\T7\\BC.BAT ECHO it exists\r\nIF EXIST C:\\T7\\NONE.BAT ECHO none exists\r\n"
                  b"GOTO Later\r\nECHO skipped\r\n:later\r\nSET V=\r\nECHO V=[%V%] el=%ERRORLEVEL%\r\n"
                  b"CALL C:\\T7\\CB.BAT\r\nECHO back el=%ERRORLEVEL% W=%W%\r\n"
                  b"CALL C:\\EXITWITH.COM 6\r\nECHO after the program el=%ERRORLEVEL%\r\n"
                  b"GOTO nowhere\r\nECHO not run\r\n")
CALLED_BATCH = b"ECHO called el=%ERRORLEVEL%\r\nSET W=two\r\nC:\\EXITWITH.COM 9\r\n"


def batch_commands_case():
    """TESTSH's batch commands, plain and with TESTSH_CALL_RESETS (FreeCOM's
    CALL, which sets 0 for the file it calls and after a program)."""
    def output(called, after):
        return (b"[3]\r\n2 holds for 3\r\n3 holds for 3\r\nnot 4 holds for 3\r\nthe value compares\r\nnot two\r\n"
                b"it exists\r\nV=[] el=3\r\ncalled el=%d\r\n[9]\r\nback el=9 W=two\r\n[6]\r\n"
                b"after the program el=%d\r\nLabel not found\r\n" % (called, after))
    return Case("T7", "batch commands: IF, SET, GOTO, CALL, as COMMAND.COM and with FreeCOM's CALL", (5, 0),
                {"TESTSH_EL": "02A3"},
                [["@BC.BAT", "echo not run"], "SET W=", "SET TESTSH_CALL_RESETS=1", ["@BC.BAT"], "SET W="],
                [file_is("OUT1.TXT", output(3, 6)), file_is("OUT2.TXT", output(0, 0))])


def extra_files(case, program):
    """The files of the case's folder besides its scripts; `program` is the
    built ERRSTASH.COM, which ALTERED_PROGRAMS replaces."""
    if case.case_id in ALTERED_PROGRAMS:
        return {"ERRSTASH.COM": ALTERED_PROGRAMS[case.case_id](program), "Y.TXT": b"y"}
    return {"K1": {"Y.TXT": b"y"}, "I3": {"Y.TXT": b"y"}, "O1": {"Y.TXT": b"y"}, "Y6": {"Y.TXT": b"y"},
            "T2": {"IN.TSH": b"echo from standard input\r\n"},
            **{case_id: {"NEST.BAT": nest_batch(case_id)} for case_id in NESTED_CASES},
            "T4": {"EB.BAT": b"C:\\EXITWITH.COM 4\r\nECHO OFF\r\nC:\\EXITWITH.COM 5\r\n"},
            "T6": {"FB.BAT": b"ECHO OFF\r\nC:\\EXITWITH.COM 5\r\necho the batch ran\r\n"},
            "T7": {"BC.BAT": BATCH_COMMANDS, "CB.BAT": CALLED_BATCH},
            "J1": {"NEST.TSH": "\r\n".join(read_script(7, "NESTED", "C:\\J1\\ERRSTASH.COM",
                                                       "C:\\J1\\ERR4.TXT")).encode() + b"\r\n"},
            }.get(case.case_id, {})


def main():
    build_dos = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(build_dos), "testsh_tests")
    with open(os.path.join(build_dos, "ERRSTASH.COM"), "rb") as f:
        program = f.read()
    return run_cases(build_dos, work, build_cases(), lambda case: extra_files(case, program))


if __name__ == "__main__":
    sys.exit(main())
