// printf and its family: %s %u %d %c %X %ld %lu %%, each with an optional 0
// flag and a width; int and long are both 32 bits here.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "dos_runtime.h"

namespace {

// Where formatted bytes go: a stream, or a buffer when stream is null.
struct Sink {
    FILE *stream;
    char *buffer;
    int written;
};

void emit(Sink *sink, char c) {
    if (sink->stream)
        fputc(c, sink->stream);
    else
        sink->buffer[sink->written] = c;
    sink->written++;
}

// Every conversion but %c becomes a text, padded on the left to the width:
// numbers with the pad character, texts with blanks.
void format(Sink *sink, const char *text, va_list args) {
    for (; *text; text++) {
        char c = *text;
        if (c != '%') {
            emit(sink, c);
            continue;
        }
        c = *++text;
        char pad = ' ';
        if (c == '0') {
            pad = '0';
            c = *++text;
        }
        unsigned width = 0;
        for (; c >= '0' && c <= '9'; c = *++text) width = width * 10 + (unsigned)(c - '0');
        if (c == 'l') c = *++text;
        if (c == '\0') return;
        char digits[12];
        char *at = digits + sizeof digits - 1;
        *at = '\0';
        const char *shown = at;
        if (c == 's') {
            shown = va_arg(args, const char *);
            pad = ' ';
        } else if (c == 'd' || c == 'u' || c == 'X') {
            uint32_t value = va_arg(args, uint32_t);
            bool negative = c == 'd' && (int32_t)value < 0;
            if (negative) value = 0u - value;
            unsigned base = c == 'X' ? 16 : 10;
            do {
                *--at = "0123456789ABCDEF"[value % base];
                value /= base;
            } while (value);
            if (negative) {
                // Zeros go between the sign and the digits.
                if (pad == '0') {
                    emit(sink, '-');
                    if (width) width--;
                } else {
                    *--at = '-';
                }
            }
            shown = at;
        } else {
            // %c may be a zero byte, so it never becomes a text; nor does %%.
            emit(sink, c == 'c' ? (char)va_arg(args, int) : c);
            continue;
        }
        unsigned length = 0;
        while (shown[length]) length++;
        for (; length < width; length++) emit(sink, pad);
        for (; *shown; shown++) emit(sink, *shown);
    }
}

}  // namespace

int vfprintf(FILE *stream, const char *text, va_list args) {
    Sink sink = {stream, nullptr, 0};
    format(&sink, text, args);
    return finish_stream_call(stream) ? sink.written : EOF;
}

int vsprintf(char *buffer, const char *text, va_list args) {
    Sink sink = {nullptr, buffer, 0};
    format(&sink, text, args);
    buffer[sink.written] = '\0';
    return sink.written;
}

int fprintf(FILE *stream, const char *text, ...) {
    va_list args;
    va_start(args, text);
    int result = vfprintf(stream, text, args);
    va_end(args);
    return result;
}

int printf(const char *text, ...) {
    va_list args;
    va_start(args, text);
    int result = vfprintf(stdout, text, args);
    va_end(args);
    return result;
}

int sprintf(char *buffer, const char *text, ...) {
    va_list args;
    va_start(args, text);
    int result = vsprintf(buffer, text, args);
    va_end(args);
    return result;
}
