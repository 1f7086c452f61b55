// `TESTSH FILE`, or `TESTSH` alone: the lines of a script, one after the
// other.
#ifndef TESTSH_SCRIPT_H
#define TESTSH_SCRIPT_H

// A null `path` reads the script from standard input, to its end. 1 when the
// script was read (whatever its lines did), 0 after a message.
int run_script(const char *path);

#endif
