// Buffered streams over DOS handles. A stream is reading or writing at a time
// (or idle after a seek); `base` is the file position of buffer[0], so the
// logical position is base + next in either direction. Standard output and
// standard error are text streams: "\n" is written as CR LF.
#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "dos_calls.h"
#include "dos_runtime.h"

// A stream's direction; READING and WRITING equal the flag each needs.
enum StreamState { IDLE = 0, READING = 1, WRITING = 2 };

// Two files at a time is what the program needs (a filter reads one and
// writes another; TESTSH reads its script and appends to its log), and each
// buffer lies in the memory block while learning runs its interpreters, so
// there is no spare. Standard input is seldom read.
enum {
    FILE_BUFFER = 256,
    CONSOLE_BUFFER = 128,
    INPUT_BUFFER = 16,
    FILE_STREAMS = 2,
    STREAM_READ = READING,
    STREAM_WRITE = WRITING,
    STREAM_TEXT = 4
};

struct DosStream {
    uint8_t *buffer;
    uint16_t capacity;
    uint16_t handle;
    uint8_t flags;  // 0: slot free
    // fopen clears the rest.
    uint8_t state;
    bool at_end;
    bool failed;
    uint16_t next;    // index of the next byte to read or to write
    uint16_t filled;  // bytes read into the buffer
    int32_t base;
};

// Set up by streams_start rather than stored in the file: standard input,
// output and error, then the file slots, whose buffers fopen gives them.
NOT_CLEARED static uint8_t buffers[INPUT_BUFFER + 2 * CONSOLE_BUFFER + FILE_STREAMS * FILE_BUFFER];
static DosStream streams[3 + FILE_STREAMS];

enum { OUTPUT_BUFFERS = INPUT_BUFFER, FILE_BUFFERS = INPUT_BUFFER + 2 * CONSOLE_BUFFER };

void streams_start(void) {
    streams[0].buffer = buffers;
    streams[0].capacity = INPUT_BUFFER;
    streams[0].flags = STREAM_READ;
    streams[1].buffer = buffers + OUTPUT_BUFFERS;
    streams[1].capacity = CONSOLE_BUFFER;
    streams[1].handle = 1;
    streams[1].flags = STREAM_WRITE | STREAM_TEXT;
    streams[2].buffer = buffers + OUTPUT_BUFFERS + CONSOLE_BUFFER;
    streams[2].capacity = CONSOLE_BUFFER;
    streams[2].handle = 2;
    streams[2].flags = STREAM_WRITE | STREAM_TEXT;
}

FILE *stdin = &streams[0];
FILE *stdout = &streams[1];
FILE *stderr = &streams[2];

// Writes out the bytes waiting in the buffer; false on a failed or short write.
static bool write_out(FILE *stream) {
    uint16_t count = stream->next;
    if (stream->state != WRITING || count == 0) return !stream->failed;
    stream->next = 0;
    stream->base += count;
    if (dos_write(stream->handle, stream->buffer, count) != count) stream->failed = true;
    return !stream->failed;
}

// A stream that has been read moves back to the byte it has given last. Only
// cold code reads a stream (fgetc), so this is cold too, and runs only once
// the cold part is in.
COLD_ENTRY static bool seek_to_logical_position(FILE *stream) {
    int32_t position = stream->base + stream->next;
    if (stream->next != stream->filled && dos_seek(stream->handle, position, SEEK_SET) < 0) return false;
    stream->base = position;
    return true;
}

// Leaves the stream idle at its logical position, so that it can change
// direction or move.
static bool settle(FILE *stream) {
    if (stream->state == WRITING) {
        if (!write_out(stream)) return false;
    } else if (stream->state == READING) {
        if (!seek_to_logical_position(stream)) return false;
    }
    stream->state = IDLE;
    stream->next = stream->filled = 0;
    return true;
}

// Turns the stream to READING or WRITING; false when it cannot go that way.
static bool enter(FILE *stream, uint8_t direction) {
    if (!(stream->flags & direction)) return false;
    if (stream->state != direction) {
        if (!settle(stream)) return false;
        stream->state = direction;
    }
    return true;
}

static bool put_byte(FILE *stream, uint8_t c) {
    if (!enter(stream, WRITING)) return false;
    if (stream->next == stream->capacity && !write_out(stream)) return false;
    stream->buffer[stream->next++] = c;
    return true;
}

static bool put_text_byte(FILE *stream, uint8_t c) {
    if (c == '\n' && (stream->flags & STREAM_TEXT) && !put_byte(stream, '\r')) return false;
    return put_byte(stream, c);
}

COLD FILE *fopen(const char *path, const char *mode) {
    FILE *stream = &streams[3];
    while (stream->flags)
        if (++stream == &streams[3 + FILE_STREAMS]) return nullptr;
    // "rb", "wb" and "r+b" (every file is binary).
    int32_t handle;
    uint8_t flags = STREAM_READ;
    if (mode[0] == 'w') {
        handle = dos_create(path);
        flags = STREAM_WRITE;
    } else {
        bool update = mode[1] == '+' || (mode[1] && mode[2] == '+');
        if (update) flags = STREAM_READ | STREAM_WRITE;
        handle = dos_open(path, update ? DOS_OPEN_READ_WRITE : DOS_OPEN_READ);
    }
    if (handle < 0) return nullptr;
    stream->buffer = buffers + FILE_BUFFERS + (stream - &streams[3]) * FILE_BUFFER;
    stream->capacity = FILE_BUFFER;
    stream->handle = (uint16_t)handle;
    stream->flags = flags;
    memset(&stream->state, 0, sizeof *stream - offsetof(DosStream, state));
    return stream;
}

COLD int fflush(FILE *stream) {
    if (!stream) return flush_all_streams();
    return write_out(stream) ? 0 : EOF;
}

int flush_all_streams(void) {
    int result = 0;
    for (DosStream &stream : streams)
        if (stream.flags && !write_out(&stream)) result = EOF;
    return result;
}

COLD int fclose(FILE *stream) {
    bool written = write_out(stream);
    bool closed = dos_close(stream->handle) == 0;
    stream->flags = 0;
    return written && closed ? 0 : EOF;
}

COLD int fgetc(FILE *stream) {
    if (!enter(stream, READING)) return EOF;
    if (stream->next == stream->filled) {
        stream->base += stream->filled;
        stream->next = stream->filled = 0;
        int32_t count = dos_read(stream->handle, stream->buffer, stream->capacity);
        if (count <= 0) {
            if (count < 0) stream->failed = true;
            stream->at_end = count == 0;
            return EOF;
        }
        stream->filled = (uint16_t)count;
    }
    return stream->buffer[stream->next++];
}

// A byte with room in a stream that is writing goes straight into the buffer.
COLD int fputc(int c, FILE *stream) {
    uint8_t byte = (uint8_t)c;
    if (stream->state == WRITING && stream->next < stream->capacity && byte != '\n') {
        stream->buffer[stream->next++] = byte;
        return byte;
    }
    return put_text_byte(stream, byte) ? byte : EOF;
}

// What the formatter has gathered, in one call.
bool put_bytes(FILE *stream, const uint8_t *bytes, uint16_t count) {
    if (!enter(stream, WRITING)) return false;
    // Without a line break to translate, the bytes go in with one string move.
    const uint8_t *at = bytes;
    uint16_t left = count;
    bool line_break;
    asm("repne scasb" : "+D"(at), "+c"(left), "=@ccz"(line_break) : "a"((uint8_t)'\n') : "memory");
    if (stream->capacity - stream->next >= count && !(count && line_break)) {
        uint8_t *to = stream->buffer + stream->next;
        stream->next = (uint16_t)(stream->next + count);
        asm volatile("rep movsb" : "+S"(bytes), "+D"(to), "+c"(count) : : "memory");
        return true;
    }
    for (uint16_t i = 0; i < count; i++)
        if (!put_text_byte(stream, bytes[i])) return false;
    return true;
}

// The console streams are the text ones.
bool finish_stream_call(FILE *stream) {
    return !(stream->flags & STREAM_TEXT) || write_out(stream);
}

static int finish_call(FILE *stream, int result) {
    return finish_stream_call(stream) ? result : EOF;
}

int fputs(const char *text, FILE *stream) {
    for (; *text; text++)
        if (fputc(*text, stream) == EOF) return EOF;
    return finish_call(stream, 0);
}

int puts(const char *text) {
    if (fputs(text, stdout) == EOF) return EOF;
    return fputc('\n', stdout) == EOF ? EOF : finish_call(stdout, 0);
}

COLD size_t fread(void *buffer, size_t size, size_t count, FILE *stream) {
    uint8_t *bytes = (uint8_t *)buffer;
    size_t total = size * count;
    size_t done = 0;
    for (; done < total; done++) {
        int c = fgetc(stream);
        if (c == EOF) break;
        bytes[done] = (uint8_t)c;
    }
    return size ? done / size : 0;
}

COLD size_t fwrite(const void *buffer, size_t size, size_t count, FILE *stream) {
    const uint8_t *bytes = (const uint8_t *)buffer;
    size_t total = size * count;
    size_t done = 0;
    for (; done < total; done++)
        if (!put_text_byte(stream, bytes[done])) break;
    finish_call(stream, 0);
    return size ? done / size : 0;
}

COLD int fseek(FILE *stream, long offset, int whence) {
    if (!settle(stream)) return -1;
    int32_t target = offset;
    if (whence == SEEK_CUR) {
        target += stream->base;
        whence = SEEK_SET;
    }
    int32_t position = dos_seek(stream->handle, target, (uint8_t)whence);
    if (position < 0) return -1;
    stream->base = position;
    stream->at_end = false;
    return 0;
}

// An idle stream's next is 0.
COLD long ftell(FILE *stream) { return stream->base + stream->next; }

COLD int feof(FILE *stream) { return stream->at_end; }

COLD int ferror(FILE *stream) { return stream->failed; }

COLD int fileno(FILE *stream) { return stream->handle; }

COLD int remove(const char *path) { return dos_delete(path); }
