"""What both DOSBox suites do around their cases: a fresh drive holding the
built programs, one DOSBox start that runs the drive's TEST.BAT, the result
files read back, and a line for each case."""
import os
import re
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


def dumped_environment(text):
    """The bytes of an environment block as ENVDUMP.COM wrote it (None for
    None): each string and its zero, the closing zero, then the tail line's
    bytes; the block's zeros behind them left out."""
    if text is None:
        return None
    lines = text.split(b"\r\n")
    if len(lines) < 2 or lines[-1] != b"" or not lines[-2].startswith(b"tail: "):
        return None
    unescape = lambda t: re.sub(rb"\\x([0-9A-F]{2})", lambda m: bytes([int(m.group(1), 16)]), t)
    strings = b"".join(unescape(line) + b"\0" for line in lines[:-2])
    return (strings or b"\0") + b"\0" + unescape(lines[-2][len(b"tail: "):])


def edit_problem(before, after, strings, tail=b""):
    """None when the block `after` holds `strings` (bytes) in that order, the
    closing zero and `tail`, and behind them whatever `before` held there: an
    edit that wrote its strings and moved the tail, and no other byte; else
    what differs. Both are ENVDUMP.COM's text."""
    old, new = dumped_environment(before), dumped_environment(after)
    if old is None or new is None:
        return "no dump of the environment before and after (%r, %r)" % (before, after)
    front = b"".join(s + b"\0" for s in strings) + b"\0" + tail
    behind = old[len(front):]
    expected = (front + behind).rstrip(b"\0")
    if new.rstrip(b"\0") != expected:
        return "the environment is %r, expected %r" % (new, expected)
