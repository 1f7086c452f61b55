"""The TESTSH cases' plumbing: a Case (a row of the table) and the batch
lines and scripts that run it, the Results it left on the drive, and the
run of every case in one DOSBox start."""
import os
import re
import shutil

from dosbox_drive import fresh_drive, print_outcome, read_file, run_batch, write_files
from testsh_checks import FINGERPRINT_TAG, proof_check

# The TESTSH_EL settings whose fingerprints the run measures first: FINGERPR.COM
# under TESTSH leaves C:\FPxxxx.TXT ("1F2E shell ... return ...").
FINGERPRINTED = ("0ABC", "0BEA", "02A3", "0366", "036B", "0500")
# Drives D: and E: (a CD-ROM, read-only) beside C:'s folder "drive", each
# mounted from a folder of its own, emptied for each run.
OTHER_DRIVES = {"D": "ddrive", "E": "edrive"}
# Where the reserved zeros of TESTSH.COM must lie (file offset = address - 100h).
ERRORLEVEL_RANGE = (0x0200, 0x1000)


# The variables every case sets, to its value or to nothing.
CASE_VARIABLES = ("TESTSH_EL", "TESTSH_BLOCK", "TESTSH_LOG", "TESTSH_STUB", "COMSPEC", "TMP", "TEMP",
                  "TESTSH_QUOTES", "TESTSH_LINES", "TESTSH_CHILD_EL",
                  "TESTSH_XMS", "TESTSH_BLANK", "TESTSH_4DOS", "TESTSH_STD", "TESTSH_SVARCOM",
                  "TESTSH_TAIL", "TESTSH_BARE", "TESTSH_FARJMP", "TESTSH_FCB_NAMES", "TESTSH_CALL_RESETS")


class Case:
    """One row: the DOS set-up, TESTSH scripts run one after the other (with
    batch lines between them), and checks over the result files.

    proven: the case starts from an ERRSTASH.COM that already trusts its
    TESTSH, as a first start leaves it: before the steps, one ERRSTASH /qn
    under a TESTSH of the case's settings with COMSPEC=C:\\TESTSH.COM and no
    TESTSH_LOG (a dict: those settings changed too, for the proof alone),
    its output in PROVEOUT.TXT, PROVEERR.TXT and PROVEFP.TXT (FINGERPR.COM
    under that TESTSH), the file it left copied to PROVEN.BIN; the case
    then checks that the start proved the version's offset at the case's
    TESTSH_EL (`proven_offset`, for one whose byte lies elsewhere),
    appending that entry and the fingerprint and nothing else."""

    def __init__(self, case_id, what, version, settings, steps, checks, program_folder="", proven=None,
                 proven_offset=None, files=None):
        self.case_id = case_id
        # Files the case's folder holds besides its scripts: name -> lines,
        # written as its scripts are (a script a TESTSH of a step runs).
        self.files = files or {}
        # Where ERRSTASH.COM lies below C:\ID, for a longer path.
        self.program_folder = program_folder
        self.what = what
        self.version = version
        self.settings = settings
        self.steps = steps
        self.checks = checks
        self.scripts = {}
        self.proven = proven
        if proven is not None:
            offset = proven_offset or settings.get("TESTSH_EL", "02A3")
            self.checks = [proof_check(offset, version, self.program())] + checks

    def path(self, name):
        return "C:\\%s\\%s" % (self.case_id, name)

    def program(self):
        """ERRSTASH.COM's path below the case's folder."""
        return (self.program_folder + "\\" if self.program_folder else "") + "ERRSTASH.COM"

    def proving_lines(self):
        during = {"COMSPEC": "C:\\TESTSH.COM", "TESTSH_LOG": ""}
        if isinstance(self.proven, dict):
            during.update(self.proven)
        self.scripts["PROVE.TSH"] = ["C:\\FINGERPR.COM > @PROVEFP.TXT",
                                     "@%s /qn 2> @PROVEERR.TXT" % self.program()]
        lines = ["SET %s=%s" % item for item in during.items()]
        lines.append("C:\\TESTSH.COM %s > %s" % (self.path("PROVE.TSH"), self.path("PROVEOUT.TXT")))
        lines.append("COPY %s %s > NUL" % (self.path(self.program()), self.path("PROVEN.BIN")))
        lines += ["SET %s=%s" % (name, self.settings.get(name, "")) for name in during]
        return lines

    def batch_lines(self):
        # Each case starts at the roots of C: and D:, C: current.
        lines = ["D:", "CD \\", "C:", "CD \\", "VER SET %d %d" % self.version]
        for name in CASE_VARIABLES:
            lines.append("SET %s=%s" % (name, self.settings.get(name, "")))
        if self.proven is not None:
            lines += self.proving_lines()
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
            lines.append("DIR /B C:\\%s > %s" % (self.case_id, self.path("HERE%d.TXT" % number)))
        return lines

    def script_text(self, lines):
        text = "\r\n".join(l.replace("@", "C:\\%s\\" % self.case_id) for l in lines) + "\r\n"
        return text.encode("latin-1")


class Results:
    def __init__(self, drive, case, original, program_paragraphs):
        self.drive = drive  # C:'s folder; D:'s and E:'s lie beside it (other_drive)
        self.case = case
        self.original = original
        self.program_paragraphs = program_paragraphs

    def fingerprint_slot(self, offset):
        """The slot after an entry learnt under TESTSH_EL=offset: version
        FEFFh, then that TESTSH's fingerprint."""
        with open(os.path.join(self.drive, "FP%s.TXT" % offset), "rb") as f:
            return FINGERPRINT_TAG + int(f.read(4), 16).to_bytes(2, "little")

    def read(self, name):
        return read_file(os.path.join(self.drive, self.case.case_id, *name.split("\\")))

    def other_drive(self, letter, *parts):
        """The host path of a folder of drive D: or E: (OTHER_DRIVES)."""
        return os.path.join(os.path.dirname(self.drive), OTHER_DRIVES[letter], *parts)


def program_paragraphs(build_dos):
    """The paragraphs of ERRSTASH.COM's block before its heap (PSP, image,
    .bss and stack), as the link map gives __program_paragraphs."""
    with open(os.path.join(build_dos, "ERRSTASH.COM.map")) as f:
        for line in f:
            m = re.match(r"^\s+0x([0-9a-f]+)\s+__program_paragraphs = ", line)
            if m:
                return int(m.group(1), 16)
    raise SystemExit("no __program_paragraphs in the link map")


def reserved_area_problem(testsh):
    with open(testsh, "rb") as f:
        image = f.read()
    low, high = ERRORLEVEL_RANGE
    area = image[low - 0x100:high - 0x100]
    if len(area) != high - low or any(area):
        return "TESTSH.COM holds code or data between %04Xh and %04Xh" % (low, high - 1)


def run_cases(build_dos, work, cases, extra_files):
    """Every case in one DOSBox start on a fresh drive WORK\\drive, after
    the fingerprints of FINGERPRINTED are measured; then a line for each
    case, its messages below. extra_files(case) gives the files a case's
    folder holds besides its scripts. Returns the exit code: 1 if any case
    failed."""
    drive = os.path.abspath(os.path.join(work, "drive"))
    fresh_drive(drive, build_dos, ("TESTSH.COM", "EXITWITH.COM", "PROBE.COM", "FINGERPR.COM", "ERR2FILE.COM",
                                          "ENVDUMP.COM", "FAILWRIT.COM", "CURDIRS.COM"))
    batch = ["@ECHO OFF"]
    for letter, folder in sorted(OTHER_DRIVES.items()):
        path = os.path.join(os.path.dirname(drive), folder)
        fresh_drive(path, build_dos, ())
        batch.append('MOUNT %s "%s"%s > NUL' % (letter, path, " -t cdrom" if letter == "E" else ""))
    for offset in FINGERPRINTED:
        batch += ["SET TESTSH_EL=" + offset, "C:\\TESTSH.COM /C C:\\FINGERPR.COM > C:\\FP%s.TXT" % offset]
    for case in cases:
        folder = os.path.join(drive, case.case_id)
        os.makedirs(folder)
        program_folder = os.path.join(folder, *case.program_folder.split("\\"))
        os.makedirs(program_folder, exist_ok=True)
        shutil.copy(os.path.join(build_dos, "ERRSTASH.COM"), program_folder)
        batch += case.batch_lines()
        files = {name: case.script_text(lines) for name, lines in {**case.scripts, **case.files}.items()}
        files.update(extra_files(case))
        write_files(folder, files)
    run_batch(drive, [line.encode("latin-1") for line in batch])

    original = read_file(os.path.join(build_dos, "ERRSTASH.COM"))
    paragraphs = program_paragraphs(build_dos)
    problem = reserved_area_problem(os.path.join(build_dos, "TESTSH.COM"))
    low, high = ERRORLEVEL_RANGE
    failures = print_outcome("TESTSH.COM", "keeps %04Xh-%04Xh free" % (low, high - 1), [problem] if problem else [])
    for case in cases:
        results = Results(drive, case, original, paragraphs)
        failures += print_outcome(case.case_id, case.what,
                                  [m for m in (check(results) for check in case.checks) if m])
    total = len(cases) + 1
    print("%d of %d TESTSH DOSBox cases passed (files in %s)" % (total - failures, total, drive))
    return 1 if failures else 0
