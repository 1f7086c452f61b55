"""The TESTSH cases of where learning works: from a subdirectory, from
another drive, with the program on another drive or in a deep folder, and
with TMP unset, a root, a folder, missing or read-only, each under a plain
TESTSH and under one that, as MS-DOS 2.0's COMMAND.COM, runs no command
named with a folder (TESTSH_FCB_NAMES). D: is a folder of the host, E: one
mounted as a CD-ROM (read-only); each case's own folder on D: is D:\\ID.
CURDIRS.COM shows every drive's current directory before and after."""
import os

from testsh_checks import (SHIPPED_SLOTS, command_lines_logged, file_is, files_equal, learning_lines, learnt,
                           no_temporary_files, proof_lines, table_changes, temporary)
from testsh_learning import LEARNT_MESSAGE, upgrade_message
from testsh_runner import Case

FCB = {"TESTSH_FCB_NAMES": "1"}


def directories_are(name, expected):
    """CURDIRS.COM's line in `name`: C:'s and D:'s directories and the
    current drive ("C:\\ID\\SUB D:\\ C:"); @ for C:\\ID."""
    def check(r):
        wanted = expected.replace("@", r.case.case_id).encode() + b"\r\n"
        if r.read(name) != wanted:
            return "%s: %r, expected %r" % (name, r.read(name), wanted)
    return check


def nothing_left_on_d_and_e():
    """No temporary file on D: (its root and the case's folder) or E:."""
    def check(r):
        for folder in (r.other_drive("D"), r.other_drive("D", r.case.case_id), r.other_drive("E")):
            left = temporary([n.encode() for n in os.listdir(folder)]) if os.path.isdir(folder) else []
            if left:
                return "files left in %s: %r" % (folder, left)
    return check


def place_case(case_id, what, fcb, settings, before, program="C", work="C", dirs="C:\\ D:\\ C:",
               version=(7, 10), program_folder=""):
    """One learning (7.10) or proof of the hint (5.0) from where `before`
    (DOSBox's batch lines) leaves the drives: the program named
    `program`:ERRSTASH.COM in the command lines, every file in the work
    folder on drive `work`; the directories `dirs` before and after; then a
    direct read. The program lies in C:\\ID (or below it), or with program
    D in D:\\ID."""
    learning = version == (7, 10)
    offset = "0ABC" if learning else "02A3"
    path = "D:\\%s\\ERRSTASH.COM" % case_id if program == "D" else None
    run = ["C:\\CURDIRS.COM > @DIRS0.TXT"]
    script = lambda level, name="RESULT", err="@ERR1.TXT": (
        ["C:\\EXITWITH.COM %d" % level, "%s /,%s 2> %s" % (path or "@" + (program_folder + "\\" if program_folder
                                                                                  else "") + "ERRSTASH.COM",
                                                           name, err),
         "echo", "echo %s=%%%s%% el=%%ERRORLEVEL%%" % (name, name)])
    steps = (["MD D:\\%s" % case_id] + (["COPY @ERRSTASH.COM D:\\%s > NUL" % case_id] if path else []) + before +
             [run + script(9) + ["C:\\CURDIRS.COM > @DIRS1.TXT"], "C:", "CD \\",
              "COPY @LINES.LOG @LINES1.LOG > NUL", script(4, "AGAIN", "@ERR2.TXT")])
    named = "%s:ERRSTASH.COM" % program
    lines = (learning_lines("LINES1.LOG", named, work) if learning
             else command_lines_logged("LINES1.LOG", proof_lines(named, work)))
    table = learnt(SHIPPED_SLOTS, offset, version=version)
    copy = ("..\\..\\%s\\%s\\ERRSTASH.COM" % (DRIVE_D, case_id) if path else
            (program_folder + "\\" if program_folder else "") + "ERRSTASH.COM")
    return Case(case_id, "%s, %s%s: %s" % ("learning" if learning else "5.0's hint proven", what,
                                           ", FCB names" if fcb else "", "%s:ERRSTASH.COM, files on %s:" %
                                           (program, work)),
                version, dict(settings, TESTSH_EL=offset, COMSPEC="C:\\TESTSH.COM",
                              TESTSH_LOG="C:\\%s\\LINES.LOG" % case_id, **(FCB if fcb else {})),
                steps,
                [file_is("OUT1.TXT", b"[9]\r\nerrorlevel=(9->9)\r\nRESULT=9 el=9\r\n"),
                 file_is("ERR1.TXT", LEARNT_MESSAGE if learning else upgrade_message(offset, "5.0")),
                 lines, directories_are("DIRS0.TXT", dirs), directories_are("DIRS1.TXT", dirs),
                 no_temporary_files(1), nothing_left_on_d_and_e(),
                 files_equal("LINES.LOG", "LINES1.LOG", "the direct read ran command lines"),
                 file_is("OUT2.TXT", b"[4]\r\nerrorlevel=(4->4)\r\nAGAIN=4 el=4\r\n"), file_is("ERR2.TXT", b""),
                 table_changes(copy, table)],
                program_folder=program_folder)


# The host folder of drive D: beside the drive of C:, as testsh_runner
# mounts it (E: likewise, as a CD-ROM).
DRIVE_D = "ddrive"

# Below C:\ID: a folder that makes C:\ID\... 63 characters, the deepest a
# current directory can be (the program's path then has 79).
DEEP = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGG"


def place_cases():
    cases = []
    for prefix, fcb in (("D", False), ("Z", True)):
        places = [
            ("from a subdirectory", {}, ["MD @SUB", "CD \\%s\\SUB"], "C", "C", "C:\\@\\SUB D:\\ C:"),
            ("from another drive", {}, ["D:", "CD \\%s"], "C", "D", "C:\\ D:\\@ D:"),
            ("the program on another drive", {}, ["CD \\%s"], "D", "C", "C:\\@ D:\\ C:"),
            ("TMP=C:\\, the program's drive", {"TMP": "C:\\"}, [], "C", "C", "C:\\ D:\\ C:"),
            ("TMP=D:\\", {"TMP": "D:\\"}, [], "C", "D", "C:\\ D:\\ C:"),
            ("TMP a folder of another drive", {"TMP": "D:\\%s"}, [], "C", "D", "C:\\ D:\\ C:"),
            ("TMP a folder of the program's drive", {"TMP": "C:\\%s\\TMP"}, ["MD @TMP"], "C", "C", "C:\\ D:\\ C:"),
            ("TMP missing, from another drive", {"TMP": "D:\\NOWHERE"}, ["D:"], "C", "D", "C:\\ D:\\ D:"),
            ("TMP read-only (a CD-ROM)", {"TMP": "E:\\"}, [], "C", "C", "C:\\ D:\\ C:"),
        ]
        for number, (what, settings, before, program, work, dirs) in enumerate(places, 1):
            case_id = "%s%d" % (prefix, number)
            settings = {k: v.replace("%s", case_id) for k, v in settings.items()}
            cases.append(place_case(case_id, what, fcb, settings, [b.replace("%s", case_id) for b in before],
                                    program, work, dirs))
        cases.append(place_case(prefix + "A", "the program in a folder of 63 characters", fcb, {}, [],
                                program_folder=DEEP))
    # The proof of a hint takes the same names.
    cases += [
        place_case("U1", "from a subdirectory", True, {}, ["MD @SUB", "CD \\U1\\SUB"], dirs="C:\\U1\\SUB D:\\ C:",
                   version=(5, 0)),
        place_case("U2", "from another drive", True, {}, ["D:", "CD \\U2"], work="D", dirs="C:\\ D:\\U2 D:",
                   version=(5, 0)),
        place_case("U3", "the program on another drive", True, {"TMP": "D:\\U3"}, [], program="D", work="D",
                   version=(5, 0)),
    ]
    return cases


def fcb_names_case():
    """TESTSH_FCB_NAMES itself: its /C line and its batch files run a
    program or batch file named without a folder, in the current directory
    of the drive named or of the current drive; one named with a folder is
    a bad command. A script's own lines are read as usual."""
    bad = b"Bad command or file name\r\n"
    return Case("T6", "TESTSH_FCB_NAMES: no command named with a folder, X:NAME in X's current directory",
                (5, 0), {"TESTSH_EL": "02A3", **FCB},
                ["COPY C:\\EXITWITH.COM D:\\T6EXIT.COM > NUL", "D:", "CD \\", "C:", "CD \\T6",
                 ["C:\\TESTSH.COM /C C:\\EXITWITH.COM 1 > @O1.TXT",
                  "C:\\TESTSH.COM /C C:FB.BAT > @O2.TXT",
                  "C:\\TESTSH.COM /C \\T6\\FB.BAT > @O3.TXT",
                  "C:\\TESTSH.COM /C ..\\EXITWITH.COM 2 > @O4.TXT",
                  "C:\\TESTSH.COM /C D:T6EXIT.COM 3 a > @O5.TXT",
                  "C:\\TESTSH.COM /C FB > @O6.TXT",
                  "C:\\EXITWITH.COM 4 b > @O7.TXT"],
                 "CD \\", "DEL D:\\T6EXIT.COM"],
                [file_is("O1.TXT", bad), file_is("O2.TXT", b"\r\n>ECHO OFF\r\n" + bad + b"the batch ran\r\n"),
                 file_is("O3.TXT", bad), file_is("O4.TXT", bad), file_is("O5.TXT", b"[3][a]\r\n"),
                 file_is("O6.TXT", b"\r\n>ECHO OFF\r\n" + bad + b"the batch ran\r\n"),
                 file_is("O7.TXT", b"[4][b]\r\n")])
