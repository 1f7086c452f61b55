// Byte-pattern search in memory and in files, and the buffer helpers.
#ifndef ERRSTASH_SUPPORT_SEARCH_H
#define ERRSTASH_SUPPORT_SEARCH_H

#include <stdint.h>
#include <stdio.h>

#include "services/dos_services.h"

// A byte of conventional memory. {0, 0} stands for "no address".
struct FarAddress {
    Segment segment;
    uint16_t offset;
};

bool is_null(FarAddress address);

// First occurrence of the needle in haystack_length bytes from `haystack`
// (which may lie in another program's memory); {0, 0} when none. The offset
// advances alone, wrapping at 64 KiB like a real-mode pointer.
FarAddress find_bytes(FarAddress haystack, uint16_t haystack_length,
                      const uint8_t *needle, uint16_t needle_length);

// The same over the program's own memory; null when none.
const uint8_t *find_bytes(const uint8_t *haystack, uint16_t haystack_length,
                          const uint8_t *needle, uint16_t needle_length);

// Index just past the first occurrence of `part` in `text`, or 0.
uint16_t find_end_of(const char *text, const char *part);

// File position just past the first occurrence of the needle at or after the
// current position, or -1. The stream is put back where it was.
int32_t find_in_stream(FILE *stream, const uint8_t *needle, uint16_t needle_length);

// Copies `length` bytes forward from index 0, then writes `zeros` zero bytes.
// Forward order matters: the environment editor closes a gap by copying a
// block onto a lower, overlapping address.
void copy_and_pad(const uint8_t *source, uint8_t *destination, uint16_t length,
                  uint16_t zeros);
void copy_and_pad(const uint8_t *source, FarAddress destination, uint16_t length,
                  uint16_t zeros);
void copy_and_pad(FarAddress source, FarAddress destination, uint16_t length,
                  uint16_t zeros);

#endif
