// Messages on standard error, most of which name one file or path.
#ifndef ERRSTASH_SUPPORT_EPRINTF_H
#define ERRSTASH_SUPPORT_EPRINTF_H

// fprintf(stderr, format, text): one call site loads two arguments, not three.
void eprintf(const char *format, const char *text);

#endif
