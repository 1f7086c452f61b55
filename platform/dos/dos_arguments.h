// argc and argv from the PSP's command tail.
#ifndef ERRSTASH_DOS_ARGUMENTS_H
#define ERRSTASH_DOS_ARGUMENTS_H

#include <stdint.h>

enum { MAX_ARGUMENTS = 64 };

// Splits `length` bytes of `tail` as the interpreter does: blanks and tabs
// separate (a run of them counts once); text between double quotes stays
// whole and loses its quotes; a quote also ends the argument being collected;
// a backslash right before a quote stands for a quote; "" gives nothing. The
// texts go to `texts` (at least 2 × length bytes), their addresses to
// `arguments` from index 1 on. Returns the index after the last argument.
int split_command_tail(const char *tail, uint16_t length, char *texts,
                       char **arguments, int capacity);

#endif
