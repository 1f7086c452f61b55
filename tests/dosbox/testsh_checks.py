"""The checks of the TESTSH cases: each function here builds one, which takes
a case's Results and returns None or a message. Among them, the table's
layout from its marker on, for the bytes a learning run may change."""
import os
import re

from dosbox_drive import edit_problem
from testsh_learning import PROGRAM, batch_check_lines, every_learning_command, names, upgrade_message

MARKER = b"PsWd"


# The shipped table's slots: five entries (4.0's with MS-DOS 4.00's
# fingerprint), then FreeCOM 0.86's, 0.85a's and 0.84-pre2's on 7.10, each
# with its fingerprint; learning appends after them.
SHIPPED_SLOTS = 12
# The version word of a slot that holds a fingerprint (FEFFh).
FINGERPRINT_TAG = b"\xff\xfe"


def file_is(name, expected):
    def check(r):
        got = r.read(name)
        if got != expected:
            return "%s: %r, expected %r" % (name, got, expected)
    return check


def file_lacks(name, text):
    def check(r):
        got = r.read(name)
        if got is None or text in got:
            return "%s: %r, expected it without %r" % (name, got, text)
    return check


def environment_edited(before, after, strings, tail=b""):
    """ENVDUMP.COM's files `before` and `after` an edit: the block holds
    `strings` in order, the pair's zero and `tail`, then what it held there
    before (edit_problem)."""
    def check(r):
        problem = edit_problem(r.read(before), r.read(after), strings, tail)
        if problem:
            return "%s: %s" % (after, problem)
    return check


def exit_code_nonzero(number, nonzero):
    """TESTSH's own exit code (its last errorlevel), as IF ERRORLEVEL 1 saw it
    (DOSBox creates the file of the redirection whatever the test gives)."""
    def check(r):
        if (r.read("CODE%d.TXT" % number) == b"nonzero\r\n") != nonzero:
            return "TESTSH run %d ended with %s" % (number, "0" if nonzero else "a nonzero code")
    return check


def heap_at_most(name, paragraphs):
    """PROBE.COM's log, kept as `name`: its parent's block holds at most
    `paragraphs` of heap above the program (r.program_paragraphs)."""
    def check(r):
        log = r.read(name) or b""
        block = int(log.split(b"\n")[0]) if log[:1].isdigit() else None
        heap = None if block is None else block - r.program_paragraphs
        if heap is None or heap > paragraphs:
            return "%s: %r paragraphs of heap, expected at most %d" % (name, heap, paragraphs)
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


def output_has_lines(name, expected):
    def check(r):
        lines = (r.read(name) or b"").split(b"\r\n")
        missing = [l for l in expected if l not in lines]
        if missing:
            return "%s lacks the lines %r" % (name, missing)
    return check


def temporary(names):
    """Of these file names, learning's (@A0.$$$, $C0.BAT) and TESTSH's pipe
    files."""
    return [n for n in names if n.startswith(b"@") or n.startswith(b"$C") or b".$P" in n]


def no_temporary_files(number):
    """None in C:'s root or the case's folder (where learning's files land
    without TMP: the program's folder) after script `number`."""
    def check(r):
        for listing, where in (("ROOT%d.TXT", "the root"), ("HERE%d.TXT", "the case's folder")):
            left = temporary((r.read(listing % number) or b"").split(b"\r\n"))
            if left:
                return "files left in %s after run %d: %r" % (where, number, left)
    return check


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


def learnt(first, *offsets, count=None, version=(7, 10)):
    """table_changes bytes: the entries for `version` (DOS 7.10 by default)
    learnt under TESTSH_EL = each of `offsets`, from slot `first` on, each
    with its fingerprint after it; and the count (by default the slots up to
    the last)."""
    expected = {COUNT: (count if count is not None else first + 2 * len(offsets)).to_bytes(2, "little")}
    for i, offset in enumerate(offsets):
        expected[slot(first + 2 * i)] = bytes(version) + int(offset, 16).to_bytes(2, "little")
        expected[slot(first + 2 * i + 1)] = ("fingerprint", offset)
    return expected


def proof_lines(program=PROGRAM, work="C"):
    """TESTSH's log of a proof alone: the batch file, then its lines."""
    return [names(work)[3]] + batch_check_lines(program, work)


def learning_lines(name, program=PROGRAM, work="C", after_proof=False):
    """The command lines TESTSH logged: the first, then pass k's two (values
    k and k + 1), as many as learning needed, and last the batch check,
    with its lines; with `after_proof`, all that after the proof of a hint
    that failed (the batch file and its lines). How many passes depends on
    how many other bytes of TESTSH's segment hold 145 during the first, so
    only their order and form are checked; the batch check's lines are
    checked exactly."""
    passes = every_learning_command(program, work)
    proof = proof_lines(program, work) if after_proof else []
    batch_file = names(work)[3]

    def check(r):
        got = (r.read(name) or b"").split(b"\r\n")[:-1]
        if got[:len(proof)] != proof:
            return "%s: %r, expected the proof of the hint first" % (name, got[:len(proof)])
        got = got[len(proof):]
        commands = [l for l in got if not l.startswith(b"  ")]
        if len(commands) < 2 or commands[-1] != batch_file or commands[:-1] != passes[:len(commands) - 1]:
            return "%s: %r, expected the learning's lines in order, then %r" % (name, commands[-4:], batch_file)
        batch = got[got.index(batch_file) + 1:]
        if batch != batch_check_lines(program, work):
            return "%s: the batch check ran %r, expected %r" % (name, batch, batch_check_lines(program, work))
    return check


def command_lines_logged(name, expected):
    """Exactly these /C lines (and no batch file's lines) in TESTSH's log."""
    def check(r):
        got = (r.read(name) or b"").split(b"\r\n")[:-1]
        if got != expected:
            return "%s: %r, expected %r" % (name, got, expected)
    return check


def fingerprint_is(name, offset):
    """FINGERPR.COM's output `name` names the fingerprint it printed under a
    TESTSH with TESTSH_EL=offset (FINGERPRINTED, measured first)."""
    def check(r):
        got, measured = (r.read(name) or b"")[:4], r.fingerprint_slot(offset)[2:]
        if not re.match(rb"[0-9A-F]{4}$", got) or int(got, 16).to_bytes(2, "little") != measured:
            return "%s: fingerprint %r, expected TESTSH_EL=%s's %04X" % (
                name, got, offset, int.from_bytes(measured, "little"))
    return check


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


def learning_gave_up(name, most, batch_check, program=PROGRAM, work="C"):
    """TESTSH's log when learning ended without a result: the learning's
    command lines in order (how many passes ran depends on what else in
    TESTSH's memory held 145 during the first), at most `most` of them, and
    the batch check last with its exact lines (batch_check True), no batch
    check (False), or either (None)."""
    passes = every_learning_command(program, work)
    batch_file = names(work)[3]

    def check(r):
        got = (r.read(name) or b"").split(b"\r\n")[:-1]
        commands = [l for l in got if not l.startswith(b"  ")]
        checked = commands[-1:] == [batch_file]
        ran = commands[:-1] if checked else commands
        if (not ran or len(commands) > most or ran != passes[:len(ran)] or
                batch_check not in (None, checked)):
            return "%s: %r, expected at most %d command lines of learning%s" % (
                name, got, most, ", the batch check last" if batch_check else "")
        if checked and got[len(commands):] != batch_check_lines(program, work):
            return "%s: the batch check ran %r" % (name, got[len(commands):])
    return check


def learnt_with_fingerprints_in(name, learnt_under, version=(7, 10)):
    """learnt(SHIPPED_SLOTS, *offsets, version=version) in table_changes for
    the (offset, printed) pairs of `learnt_under`, each entry with the
    fingerprint FINGERPR.COM printed into `printed` under the interpreter
    that learnt it."""
    def check(r):
        expected = learnt(SHIPPED_SLOTS, *[offset for offset, _ in learnt_under], version=version)
        for i, (_, printed) in enumerate(learnt_under):
            printed_fingerprint = int((r.read(printed) or b"0000")[:4], 16).to_bytes(2, "little")
            expected[slot(SHIPPED_SLOTS + 2 * i + 1)] = FINGERPRINT_TAG + printed_fingerprint
        return table_changes(name, expected)(r)
    return check


def learnt_with_fingerprint_in(name, offset, printed, version=(7, 10)):
    """learnt_with_fingerprints_in for one entry."""
    return learnt_with_fingerprints_in(name, [(offset, printed)], version)


def proof_check(offset, version, program):
    """What the proving start of a proven case (Case.proven) left: the
    upgrade message for `offset` on `version`, its standard output empty,
    and PROVEN.BIN the shipped file with that entry and the fingerprint
    FINGERPR.COM printed under the same TESTSH, nothing else."""
    tied = learnt_with_fingerprint_in("PROVEN.BIN", offset, "PROVEFP.TXT", version)

    def check(r):
        message = upgrade_message(offset, "%d.%d" % version)
        if r.read("PROVEERR.TXT") != message or r.read("PROVEOUT.TXT") != b"":
            return "the proving start of %s: %r %r, expected %r" % (
                program, r.read("PROVEOUT.TXT"), r.read("PROVEERR.TXT"), message)
        problem = tied(r)
        if problem:
            return "the proving start: " + problem
    return check


def kept_as_proven(name="ERRSTASH.COM"):
    """In a proven case: `name` holds what the proving start left, byte for
    byte (the runs after it wrote nothing)."""
    return files_equal(name, "PROVEN.BIN", "the runs after the proving start changed %s:" % name)


def writes_failing_in_turn(runs, offset, version, printed, output):
    """The outcome of FAILWRIT.COM's runs, run n (from 1) failing write n
    and leaving OUT(n+1).TXT, ERR(n+1).TXT, W(n).TXT and E(n).BIN: `runs`
    says for each whether a write failed, standard error, and the table,
    the entry for `offset` on `version` with the fingerprint in `printed`
    "whole", the file "as it was", or the entry's "slots past the count"
    (unchanged). Each run's output is `output`, and leaves no file."""
    def check(r):
        entry = learnt(SHIPPED_SLOTS, offset, version=version)
        printed_fingerprint = int((r.read(printed) or b"0000")[:4], 16).to_bytes(2, "little")
        entry[slot(SHIPPED_SLOTS + 1)] = FINGERPRINT_TAG + printed_fingerprint
        slots = {at: data for at, data in entry.items() if at != COUNT}
        tables = {"whole": entry, "as it was": {}, "slots past the count": slots}
        for n, (fails, err, table) in enumerate(runs, 1):
            verdict = (r.read("W%d.TXT" % n) or b"").strip()
            if (verdict == b"write %d failed" % n) != fails:
                return "run %d: FAILWRIT.COM said %r" % (n, verdict)
            problem = (file_is("ERR%d.TXT" % (n + 1), err)(r) or file_is("OUT%d.TXT" % (n + 1), output)(r) or
                       no_temporary_files(n + 1)(r) or table_changes("E%d.BIN" % n, tables[table])(r))
            if problem:
                return "run %d (the table %s): %s" % (n, table, problem)
    return check
