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

void emit_number(Sink *sink, uint32_t value, bool negative, unsigned base,
                 unsigned width, char pad) {
    char digits[12];
    unsigned count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value);
    unsigned length = count + (negative ? 1 : 0);
    if (negative && pad == '0') emit(sink, '-');
    for (; length < width; length++) emit(sink, pad);
    if (negative && pad != '0') emit(sink, '-');
    while (count) emit(sink, digits[--count]);
}

void format(Sink *sink, const char *text, va_list args) {
    for (; *text; text++) {
        if (*text != '%') {
            emit(sink, *text);
            continue;
        }
        text++;
        char pad = ' ';
        if (*text == '0') {
            pad = '0';
            text++;
        }
        unsigned width = 0;
        for (; *text >= '0' && *text <= '9'; text++) width = width * 10 + (unsigned)(*text - '0');
        if (*text == 'l') text++;
        switch (*text) {
        case 'd': {
            int32_t value = va_arg(args, int32_t);
            emit_number(sink, value < 0 ? 0u - (uint32_t)value : (uint32_t)value,
                        value < 0, 10, width, pad);
            break;
        }
        case 'u':
            emit_number(sink, va_arg(args, uint32_t), false, 10, width, pad);
            break;
        case 'X':
            emit_number(sink, va_arg(args, uint32_t), false, 16, width, pad);
            break;
        case 'c':
            emit(sink, (char)va_arg(args, int));
            break;
        case 's': {
            const char *s = va_arg(args, const char *);
            unsigned length = 0;
            while (s[length]) length++;
            for (; length < width; length++) emit(sink, ' ');
            for (; *s; s++) emit(sink, *s);
            break;
        }
        case '\0':
            return;
        default:
            emit(sink, *text);
            break;
        }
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
