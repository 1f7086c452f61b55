// What the parts of the DOS runtime share among themselves.
#ifndef ERRSTASH_DOS_RUNTIME_H
#define ERRSTASH_DOS_RUNTIME_H

#include <stdint.h>
#include <stdio.h>

#include "services/dos_services.h"

// Static data the startup does not clear (com.ld's .noinit): for buffers
// whose bytes are written before they are read.
#define NOT_CLEARED __attribute__((section(".noinit")))

// Symbols of the linker script (com.ld).
extern "C" char __heap_start[];
extern "C" char __program_paragraphs[];

// The heap begins at __heap_start, right at the end of the shrunk block.
void heap_start(void);

// Gives the streams their buffers and opens the standard ones.
void streams_start(void);

// Writes out what every open stream holds; 0, or -1 when a write failed.
int flush_all_streams(void);

// Console output goes out at the end of each output call, so that messages
// appear in the order the program wrote them. False when the write failed.
bool finish_stream_call(FILE *stream);

// The program's own environment block (0 for a program loaded without one),
// and the offset of the zero that ends the string at `at`, or
// ENVIRONMENT_LIMIT when there is none before it.
enum { ENVIRONMENT_LIMIT = 0x8000 };
Segment own_environment(void);
uint16_t environment_string_end(Segment environment, uint16_t at);

// A copy in the heap of the bytes from `at` to `end` (its zero); null when
// the heap is full.
char *copy_environment_string(Segment environment, uint16_t at, uint16_t end);

// The program's own entry, after the runtime has set up; its result is the
// exit code.
int main(int argc, char **argv);

#endif
