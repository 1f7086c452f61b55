// Byte-pattern search in files.
#ifndef ERRSTASH_SUPPORT_SEARCH_H
#define ERRSTASH_SUPPORT_SEARCH_H

#include <stdint.h>
#include <stdio.h>

// File position just past the first occurrence of the needle at or after the
// current position, or -1. The stream is put back where it was.
int32_t find_in_stream(FILE *stream, const uint8_t *needle, uint16_t needle_length);

#endif
