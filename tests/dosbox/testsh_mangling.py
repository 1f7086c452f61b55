"""The TESTSH cases under TESTSH_QUOTES=SVARCOM, a TESTSH that reads its
lines as SvarCOM does (< > | are operators inside quotes too) and runs only
the first stage of a /C line's pipe, whose file stays in TEMP's folder.
Learning's first copy then arrives as an ordinary run with the argument "/";
without the mark every interpreter of a learning run carries (first in its
environment, so that a user's own ERRSTASH=... cannot hide it), it would
learn in turn, one level deeper each time, for minutes. TESTSH_LINES bounds those
cases' command lines, so that such a runaway ends in a failing count, not in
the suite's timeout; they stand last in the table all the same."""
import os

from testsh_checks import (command_lines_logged, exit_code_nonzero, file_is, kept_as_proven, no_temporary_files,
                           proof_lines, table_changes)
from testsh_learning import first_command
from testsh_runner import Case

MANGLING = {"TESTSH_QUOTES": "SVARCOM"}
# More command lines than a bounded learning run starts, far fewer than a
# runaway would.
MOST_LINES = "12"
LINE_NOT_RUN = b"Unable to learn: COMSPEC's interpreter cannot run its command line\r\n"


def folder_holds(folder, contents):
    """The case's subfolder holds exactly files with these contents (in any
    order, since DOS function 5Ah makes up their names)."""
    def check(r):
        path = os.path.join(r.drive, r.case.case_id, folder)
        names = sorted(os.listdir(path)) if os.path.isdir(path) else None
        got = None if names is None else sorted(r.read(folder + "\\" + n) for n in names)
        if got != sorted(contents):
            return "%s holds %r (%r), expected %d files holding %r" % (
                folder, names, got, len(contents), sorted(contents))
    return check


def quote_mangling_cases(read_script, read_result):
    def settings(case_id, version_settings):
        return dict(MANGLING, COMSPEC="C:\\TESTSH.COM", TEMP="C:\\%s\\TMP" % case_id,
                    TESTSH_LOG="C:\\%s\\LINES.LOG" % case_id, TESTSH_LINES=MOST_LINES,
                    **version_settings)
    def first_line_only(case_id, what, before, after):
        """Learning on 7.10 ends after its first command line: its first copy
        finds the mark and ends silently, the second never runs; nothing
        written, of the files only the empty pipe file of that line."""
        return Case(case_id, "quotes mangled%s: learning ends after its first command line, nothing written" % what,
                    (7, 10), settings(case_id, {"TESTSH_EL": "0ABC"}),
                    ["MD @TMP"] + before + [read_script(9, "R")] + after,
                    [file_is("OUT1.TXT", b"[9]\r\n\r\nR= el=1\r\n"), file_is("ERR1.TXT", LINE_NOT_RUN),
                     exit_code_nonzero(1, True),
                     command_lines_logged("LINES.LOG", [first_command()]),
                     folder_holds("TMP", [b""]), no_temporary_files(1),
                     table_changes("ERRSTASH.COM", {})])
    return [
        # TESTSH itself: the quoted "<>" cuts the line, and the rest up to
        # the next operator is a file name, which DOS refuses and SvarCOM
        # leaves alone; DOSBox's shell hands the quoted bar over, TESTSH cuts
        # there and runs the first stage alone, into a file of TEMP's; and
        # the line limit.
        Case("N1", "TESTSH_QUOTES=SVARCOM: quotes keep nothing, a /C pipe's first stage alone", (5, 0),
             dict(MANGLING, TEMP="C:\\N1\\TMP", TESTSH_LOG="C:\\N1\\LINES.LOG", TESTSH_LINES="1"),
             ["MD @TMP", ['C:\\EXITWITH.COM 1 "/<>qnx145" x', "echo el=%ERRORLEVEL%"],
              'C:\\TESTSH.COM /C C:\\EXITWITH.COM 5 "a|b" c > @C1.TXT',
              "IF ERRORLEVEL 5 ECHO five> @EL.TXT",
              "C:\\TESTSH.COM /C C:\\EXITWITH.COM 6 > @C2.TXT",
              "SET TESTSH_QUOTES=YES", ["echo not run"]],
             [file_is("OUT1.TXT", b"[1][/]\r\nel=1\r\n"),
              file_is("C1.TXT", b""), file_is("EL.TXT", b"five\r\n"),
              folder_holds("TMP", [b"[5][a]\r\n"]),
              file_is("C2.TXT", b"testsh: TESTSH_LINES command lines have run\r\n"),
              file_is("OUT2.TXT", b"testsh: TESTSH_QUOTES takes SVARCOM\r\n")]),
        # The runaway of SvarCOM, bounded.
        first_line_only("N2", "", [], []),
        # The user's own ERRSTASH=5 stands ahead of where the mark stood when
        # it came last, and hid it: each first copy then learnt in turn
        # (TESTSH_LINES ends that after 12 command lines). The mark first,
        # the run ends after one.
        first_line_only("N5", ", ERRSTASH=5 set", ["SET ERRSTASH=5"], ["SET ERRSTASH="]),
        # DOS 5.0's entry is a hint, which this interpreter can neither prove
        # (the batch file's quoted < > cut its lines, so that no copy leaves
        # a file) nor learn: the proof, then the first command line, and
        # that one line said; nothing written, the first line's pipe file.
        Case("N3", "quotes mangled: DOS 5.0's hint neither proven nor learnt", (5, 0),
             settings("N3", {"TESTSH_EL": "02A3"}), ["MD @TMP", read_script(3, "R")],
             [file_is("OUT1.TXT", b"[3]\r\n\r\nR= el=1\r\n"), file_is("ERR1.TXT", LINE_NOT_RUN),
              command_lines_logged("LINES.LOG", proof_lines() + [first_command()]),
              folder_holds("TMP", [b""]), no_temporary_files(1), table_changes("ERRSTASH.COM", {})]),
        # Where the table ties an entry to the interpreter (proven by a start
        # under a TESTSH of the same build that reads its lines as usual), the
        # mangling interpreter is read as any other: no command line, no file.
        Case("N4", "quotes mangled: an entry tied to it read as usual", (5, 0),
             settings("N4", {"TESTSH_EL": "02A3"}), ["MD @TMP", read_script(3, "R")],
             [file_is("OUT1.TXT", read_result(3, "R")), file_is("ERR1.TXT", b""),
              file_is("LINES.LOG", None), folder_holds("TMP", []), no_temporary_files(1), kept_as_proven()],
             proven={"TESTSH_QUOTES": "", "TESTSH_LINES": ""}),
    ]
