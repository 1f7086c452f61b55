// TESTSH_QUOTES=SVARCOM: TESTSH reads its lines as SvarCOM does, which cuts
// a line at every <, > and |, inside double quotes too, so that a learning
// line's copies arrive as ordinary runs with the argument "/"
// (command_stages.h, QUOTES_KEEP_NOTHING); in a pipe the line's last "<"
// feeds the first program and its last ">" the last. And as SvarCOM's /C,
// whose transient part ends once the line's first program has run, a /C
// line's pipe runs that program alone: its output goes to a file made by DOS
// function 5Ah in the folder TEMP names, or else the current directory, and
// stays there. Lines of a script or batch file run every stage.
#ifndef TESTSH_QUOTE_MANGLING_H
#define TESTSH_QUOTE_MANGLING_H

#include "command_stages.h"

// Reads TESTSH_QUOTES (unset: as COMMAND.COM). 1, or 0 after a message when
// it holds anything but SVARCOM.
int choose_quote_rule(void);

QuoteRule quote_rule(void);

// Makes the file a /C line's pipe leaves and puts its path in `path` (room
// for PATH_TEXT_MAX + 1). 1, or 0 when DOS refused to make it.
int make_kept_pipe_file(char *path);

#endif
