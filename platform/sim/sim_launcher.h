// Starting one simulated DOS program. Each runs as its own host process (so
// that its exit, its streams and its exit code are real) from a fresh copy of
// its executable file (as DOS copies an image into memory: the program reads
// its table as loaded and may rewrite the file, which Linux refuses for a
// running image). Its PSP and environment block live in the simulated memory.
#ifndef ERRSTASH_PLATFORM_SIM_LAUNCHER_H
#define ERRSTASH_PLATFORM_SIM_LAUNCHER_H

#include <stddef.h>

#include "services/dos_services.h"

enum { SIM_PROGRAM_PARAGRAPHS = 0x10 };  // the PSP; the image itself lives on the host

// The full DOS path of the program a command line names (completed as DOS
// completes a path, sim_files.h: C:NAME from C:'s current directory, a bare
// name from the current drive's; upper case; .COM, .EXE then .BAT tried when
// the name has no extension); false when there is no such file.
bool sim_find_program(const char *name, char *dos_path, size_t size);

// Runs the program at the full DOS path `dos_path` with the command tail
// `tail` (text only) under the interpreter whose PSP is `parent`: its
// environment is a copy of the interpreter's strings, the word 1 and the
// path; argv[0] is the path (before DOS 3.0: neither, and argv[0] empty).
// `input` and `output` are host descriptors for its standard input and
// output (-1: the caller's); where that output goes is logged in the
// machine's settings (outputs). Returns the exit code (0 to 255), or -1 after a
// message when it could not be started.
int sim_run_program(const char *dos_path, const char *tail, Segment parent,
                    int input, int output);

#endif
