// The standard library subset of the DOS runtime.
#ifndef ERRSTASH_DOS_STDLIB_H
#define ERRSTASH_DOS_STDLIB_H

#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

extern "C" {
void *malloc(size_t size);
void free(void *block);
char *getenv(const char *name);  // from the program's own environment block
long strtol(const char *text, char **end, int base);
unsigned long strtoul(const char *text, char **end, int base);
int atoi(const char *text);
int abs(int value);
[[noreturn]] void exit(int code);  // flushes every stream, then function 4Ch
}

#endif
