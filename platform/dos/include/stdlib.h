// The standard library subset of the DOS runtime.
#ifndef ERRSTASH_DOS_STDLIB_H
#define ERRSTASH_DOS_STDLIB_H

#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

extern "C" {
void *malloc(size_t size);
void free(void *block);
// From the program's own environment block, into one buffer that the next
// call overwrites; a value longer than 127 characters reads as unset
// (dos_getenv.S).
char *getenv(const char *name);
long strtol(const char *text, char **end, int base);
unsigned long strtoul(const char *text, char **end, int base);
int atoi(const char *text);
int abs(int value);
// One function, not C's 32: the program registers no more. It runs
// first in exit.
int atexit(void (*function)(void));
[[noreturn]] void exit(int code);  // the atexit function, every stream flushed, then function 4Ch
}

#endif
