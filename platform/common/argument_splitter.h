// How a DOS program's C runtime turns its command tail into argv: blanks and
// tabs separate (a run of them counts as one); double quotes keep text whole
// and are dropped; an opening or closing quote also ends the argument being
// collected; a backslash directly before a quote stands for a quote; a pair
// of quotes with nothing between gives no argument.
#ifndef ERRSTASH_PLATFORM_COMMON_ARGUMENT_SPLITTER_H
#define ERRSTASH_PLATFORM_COMMON_ARGUMENT_SPLITTER_H

#include <stddef.h>

// Splits the first `length` bytes of `tail` (a carriage return also ends it).
// The arguments go into `buffer`, each zero-terminated; it needs room for
// 2 * length + 1 bytes. Stores at most `max_arguments` pointers into
// `arguments` (later arguments are dropped) and returns how many it stored.
int split_arguments(const char *tail, size_t length, char *buffer,
                    char **arguments, int max_arguments);

#endif
