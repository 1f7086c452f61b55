"""What learning runs and says, as TESTSH's log and standard error show it:
the command lines of the first command and of each pass, the batch check's
lines, and the message of the upgrade. Written out here as the log shows
them, not taken from the program, so that a change on either side shows.

Every line names the program and its files by their drive alone (the file
in that drive's current directory): `program` as the lines name it,
C:ERRSTASH.COM for one in a folder of C:, and `work` the drive of the work
folder, which is the program's own when TMP, the root and the current
directory are all on its drive."""

PROGRAM = "C:ERRSTASH.COM"


def upgrade_message(offset, version="7.10"):
    return b"Self upgrade with offset 0x%s for DOS %s\r\n" % (offset.encode(), version.encode())


# DOS 7.10 learnt at TESTSH_EL=0ABC.
LEARNT_MESSAGE = upgrade_message("0ABC")


def names(work):
    """Candidate files A, B and C and the batch file, in the work folder."""
    return tuple(b"%s:%s" % (work.encode(), n) for n in (b"@A0.$$$", b"@B0.$$$", b"@C0.$$$", b"$C0.BAT"))


def learning_command(value, files, program=PROGRAM):
    return b'%s "/<>qnx%d" |%s "/<>qnt%d" %s' % (program.encode(), value, program.encode(), value, files)


def first_command(program=PROGRAM, work="C"):
    return learning_command(145, names(work)[0], program)


def every_learning_command(program=PROGRAM, work="C"):
    """Every command line learning can run, in order: the first command, then
    both commands of each of the 257 passes."""
    a, b = names(work)[:2]
    lines = [first_command(program, work)]
    for k in range(257):
        lines += [learning_command(k, b + b" " + a, program), learning_command(k + 1, a + b" " + b, program)]
    return lines


def batch_check_lines(program=PROGRAM, work="C"):
    """The batch file of the check, as TESTSH logged it (after two blanks):
    ECHO OFF, then for 85 and 170 a copy that ends with the value and one
    that filters the previous file into the next."""
    p = program.encode()
    a, b, c = names(work)[:3]
    return [b"  ECHO OFF",
            b'  %s "/<>qnx85"' % p, b'  %s "/<>qnt85" %s %s' % (p, b, a),
            b'  %s "/<>qnx170"' % p, b'  %s "/<>qnt170" %s %s' % (p, c, b)]
