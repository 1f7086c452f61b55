// The standard I/O subset of the DOS runtime: buffered streams over DOS
// handles. Standard output and standard error are text streams ("\n" goes out
// as CR LF); files opened with fopen are binary.
#ifndef ERRSTASH_DOS_STDIO_H
#define ERRSTASH_DOS_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

typedef struct DosStream FILE;

extern FILE *stdin;
extern FILE *stdout;
extern FILE *stderr;

extern "C" {
FILE *fopen(const char *path, const char *mode);  // "rb", "wb", "r+b"
int fclose(FILE *stream);
int fflush(FILE *stream);  // null: every open stream
int fgetc(FILE *stream);
int fputc(int c, FILE *stream);
int fputs(const char *text, FILE *stream);
int puts(const char *text);
size_t fread(void *buffer, size_t size, size_t count, FILE *stream);
size_t fwrite(const void *buffer, size_t size, size_t count, FILE *stream);
int fseek(FILE *stream, long offset, int whence);
long ftell(FILE *stream);
int feof(FILE *stream);
int ferror(FILE *stream);
int fileno(FILE *stream);
int remove(const char *path);

// Formats: %s %u %d %c %X %ld %lu %%, with an optional 0 flag and width.
int printf(const char *format, ...);
int fprintf(FILE *stream, const char *format, ...);
int sprintf(char *buffer, const char *format, ...);
int vfprintf(FILE *stream, const char *format, va_list args);
int vsprintf(char *buffer, const char *format, va_list args);

// fprintf and sprintf with one argument, which travels in a register.
int fprintf_1(FILE *stream, const char *format, unsigned long argument);
int sprintf_1(char *buffer, const char *format, unsigned long argument);
}

// A call with one argument goes to the functions above: the variadic
// convention would push every argument as a long and pop them again, and
// most of the program's calls pass one. The argument as the variadic call
// would pass it: integers promoted, pointers as their address.
inline unsigned long format_argument(const void *pointer) {
    return (unsigned long)pointer;
}
inline unsigned long format_argument(int value) { return (unsigned long)value; }
inline unsigned long format_argument(unsigned value) { return value; }
inline unsigned long format_argument(long value) { return (unsigned long)value; }
inline unsigned long format_argument(unsigned long value) { return value; }

template <typename T>
inline int fprintf(FILE *stream, const char *format, T argument) {
    return fprintf_1(stream, format, format_argument(argument));
}
template <typename T>
inline int printf(const char *format, T argument) {
    return fprintf_1(stdout, format, format_argument(argument));
}
template <typename T>
inline int sprintf(char *buffer, const char *format, T argument) {
    return sprintf_1(buffer, format, format_argument(argument));
}

#define getc fgetc
#define putc fputc

#endif
