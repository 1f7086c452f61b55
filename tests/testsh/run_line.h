// One command line of TESTSH: a script command (echo, set, seterr, rem) or
// programs joined by pipes, each exit code kept in the errorlevel byte.
#ifndef TESTSH_RUN_LINE_H
#define TESTSH_RUN_LINE_H

#include <stdint.h>

// `line` is changed in place.
void run_line(char *line);

// The same for the line given after /C (which TESTSH_QUOTES reads apart),
// and for a line of a batch file, its variables already expanded
// (TESTSH_FCB_NAMES applies to both).
void run_c_line(char *line);
void run_batch_line(char *line);

// The program `name` names, found as TESTSH runs one (as given, else with
// .COM, .EXE, .BAT in turn), in `path`; 1 when there is one.
int find_program(const char *name, char *path);
int is_batch_file(const char *path);

// A variable's value as %NAME% gives it: the name in capitals, and
// ERRORLEVEL, when no variable has that name, the errorlevel itself; fits
// VariableLookup.
int lookup_variable(const char *name, char *value, int size);

// Ends TESTSH at once with `code`, its layouts undone as at its normal end
// (testsh_main.cpp): for a shell that cannot go on.
[[noreturn]] void end_testsh(uint8_t code);

#endif
