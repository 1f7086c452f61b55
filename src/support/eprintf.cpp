/*
 * Prints to stderr through a `format` that may consume only `text`.
 */
#include <stdio.h>

#include "support/eprintf.h"

void eprintf(const char *format, const char *text) { fprintf(stderr, format, text); }
