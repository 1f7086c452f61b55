"""What both DOSBox suites do around their cases: a fresh drive holding the
built programs, one DOSBox start that runs the drive's TEST.BAT, the result
files read back, and a line for each case."""
import os
import shutil
import subprocess

DOSBOX_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "dosbox_run.sh")


def fresh_drive(drive, build_dos, programs):
    """DRIVE emptied, with each of `programs` copied from BUILD_DOS."""
    if os.path.exists(drive):
        shutil.rmtree(drive)
    os.makedirs(drive)
    for program in programs:
        shutil.copy(os.path.join(build_dos, program), drive)


def write_files(folder, files):
    """Each name of `files` in FOLDER, holding its bytes."""
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def run_batch(drive, lines):
    """`lines` (bytes) as the CR LF batch file C:\\TEST.BAT, run in one
    DOSBox start; DOSBox gets no standard input to wait on."""
    write_files(drive, {"TEST.BAT": b"\r\n".join(lines) + b"\r\n"})
    subprocess.run(["bash", "-c", 'source "$0" && dosbox_run "$1"', DOSBOX_RUN, drive],
                   stdin=subprocess.DEVNULL)


def read_file(path):
    """The file's bytes, or None where the run left no such file."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def print_outcome(case_id, what, messages):
    """The case's line, ok or FAIL, and its messages below; True if it failed."""
    print("%s %s %s" % ("ok  " if not messages else "FAIL", case_id, what))
    for message in messages:
        print("       " + message)
    return bool(messages)
