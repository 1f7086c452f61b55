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

// Every interpreter a learning run starts gets this variable in its
// environment (run_command), and every program under it inherits it. An
// interpreter may mangle the quoted argument (SvarCOM cuts a line at each
// <, > and |, quotes or not), so that a copy arrives as an ordinary run;
// such a run finds the mark and never learns in turn: no learning run ever
// starts inside another.
#define LEARNING_MARK_NAME "ERRSTASH"
#define LEARNING_MARK_VALUE "LEARNING"
// One text for both ends: the name, a zero where the "=" goes, the value.
extern const char LEARNING_MARK[sizeof LEARNING_MARK_NAME + sizeof LEARNING_MARK_VALUE];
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
