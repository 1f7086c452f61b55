// The string and memory subset of the DOS runtime.
#ifndef ERRSTASH_DOS_STRING_H
#define ERRSTASH_DOS_STRING_H

#include <stddef.h>

extern "C" {
size_t strlen(const char *text);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t length);
char *strcpy(char *destination, const char *source);
char *strncpy(char *destination, const char *source, size_t length);
char *strcat(char *destination, const char *source);
char *strchr(const char *text, int c);
char *strrchr(const char *text, int c);
char *strstr(const char *text, const char *part);
void *memcpy(void *destination, const void *source, size_t length);
void *memmove(void *destination, const void *source, size_t length);
void *memset(void *destination, int value, size_t length);
int memcmp(const void *a, const void *b, size_t length);
void *memchr(const void *block, int c, size_t length);
}

// Freestanding code gets no built-in functions; this one back, the compiler
// counts a constant text itself and calls strlen for any other. The
// definition in dos_string.cpp sees the plain name.
#ifndef ERRSTASH_DOS_STRING_DEFINITIONS
#define strlen(text) __builtin_strlen(text)
#endif

#endif
