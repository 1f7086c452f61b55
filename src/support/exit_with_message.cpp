/*
 * Prints `message` verbatim to stderr, percent signs included, and exits with code 1.
 */
#include <stdio.h>
#include <stdlib.h>

#include "support/search.h"

void exit_with_message(const char *message) {
    fprintf(stderr, "%s", message);
    exit(1);
}
