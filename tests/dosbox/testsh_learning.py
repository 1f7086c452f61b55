"""What learning runs and says, as TESTSH's log and standard error show it:
the command lines of the first command and of each pass, the batch check's
lines, and the message of the upgrade. Written out here as the log shows
them, not taken from the program, so that a change on either side shows."""


def upgrade_message(offset, version="7.10"):
    return b"Self upgrade with offset 0x%s for DOS %s\r\n" % (offset.encode(), version.encode())


# DOS 7.10 learnt at TESTSH_EL=0ABC.
LEARNT_MESSAGE = upgrade_message("0ABC")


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
