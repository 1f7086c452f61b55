// How a learning run talks to the copies of the program it starts: both
// ends of the protocol, in one place.
//
// Each copy gets one argument in double quotes, so that the interpreter
// takes its < and > for text, and the names of candidate files after it:
//   "/<>qnxV"            ends with the exit code V at once;
//   "/<>qntV" OUT        scans the owning shell's bytes for V into OUT;
//   "/<>qntV" OUT IN     keeps the records of IN whose byte holds V now.
// The prefix /<> is the child mode of the command line (front/): the rest is
// read as ordinary options, q and n (no report line, no variable) and xV or
// tV; a copy with t ends with V too. A pass of the learning run is one pipe
// "COPY /<>qnxV | COPY /<>qntV ...": the second copy runs in an interpreter
// whose errorlevel the first has just set to V. The batch check runs the
// same copies on separate lines of a batch file.
#ifndef ERRSTASH_LEARN_LEARNING_PROTOCOL_H
#define ERRSTASH_LEARN_LEARNING_PROTOCOL_H

#include <stdint.h>

#include "front/run_options.h"
#include "identity/shell_image.h"

// The argument's start that makes a run a learning copy.
#define CHILD_PREFIX "/<>"

// Every interpreter a learning run starts gets this variable first in its
// environment (run_command), and every program under it inherits it, so
// that it is the one getenv finds whatever the environment held before:
//   ERRSTASH=LEARNING FFFF
// FFFF the fingerprint, in hexadecimal, of the owning shell the learning
// run serves. An interpreter may mangle the quoted argument (SvarCOM cuts a
// line at each <, > and |, quotes or not), so that a copy arrives as an
// ordinary run; such a run finds the mark and never learns in turn: no
// learning run ever starts inside another. A copy that finds itself under
// an interpreter of another fingerprint (COMSPEC naming another shell than
// the one that runs the learning program) says so instead of scanning: its
// file holds the lone record OTHER_INTERPRETER_RECORD, which no scan
// writes, since a scan starts past the PSP.
#define LEARNING_MARK_NAME "ERRSTASH"
#define LEARNING_MARK_VALUE "LEARNING"
enum {
    LEARNING_MARK_BYTES = sizeof LEARNING_MARK_NAME "=" LEARNING_MARK_VALUE " FFFF",
    OTHER_INTERPRETER_RECORD = 0
};
// The mark of this learning run, as run_command puts it first.
extern char learning_mark[LEARNING_MARK_BYTES];
void make_learning_mark(uint16_t fingerprint);
// Whether this run lies under a learning run (the mark in its environment).
bool inside_learning(void);
// Whether a copy runs under the interpreter the mark names: true for a copy
// outside any learning run.
bool copy_under_marked_shell(const ShellImage *image);

// Format texts of the two kinds of copy, filled with the program's path;
// `value` is the value's text ("%d", or a number written out); the
// candidate files follow.
#define COPY_THAT_ENDS_WITH(value) "%s \"" CHILD_PREFIX "qnx" value "\""
#define COPY_THAT_LOOKS_FOR(value) "%s \"" CHILD_PREFIX "qnt" value "\""

// The copies' end: scans or filters (out_path alone, or both) the owning
// shell's bytes in `image` for the low byte of the test value, then gives
// the exit code the parent asked for.
uint16_t run_learning_copy(const RunOptions *options, const ShellImage *image);

#endif
