// The usage text.
#ifndef ERRSTASH_FRONT_USAGE_H
#define ERRSTASH_FRONT_USAGE_H

// The usage text and the learnt DOS versions on standard output, no final
// line break.
void print_usage(const char *argv0);

#endif
