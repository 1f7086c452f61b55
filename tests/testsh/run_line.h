// One command line of TESTSH: a script command (echo, set, seterr, rem) or
// programs joined by pipes, each exit code kept in the errorlevel byte.
#ifndef TESTSH_RUN_LINE_H
#define TESTSH_RUN_LINE_H

#include <stdint.h>

// `line` is changed in place.
void run_line(char *line);

// The same for the line given after /C (which TESTSH_QUOTES reads apart),
// and for a line of a batch file (TESTSH_FCB_NAMES applies to both).
void run_c_line(char *line);
void run_batch_line(char *line);

// Ends TESTSH at once with `code`, its layouts undone as at its normal end
// (testsh_main.cpp): for a shell that cannot go on.
[[noreturn]] void end_testsh(uint8_t code);

#endif
