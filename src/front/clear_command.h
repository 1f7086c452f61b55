// The clear: emptying the table of learnt versions, after asking.
#ifndef ERRSTASH_FRONT_CLEAR_COMMAND_H
#define ERRSTASH_FRONT_CLEAR_COMMAND_H

// Asks on standard error, then empties the table in argv0 for y or Y.
void clear_command(const char *argv0);

#endif
