#include <stdio.h>

#include "learn/learning.h"
#include "services/dos_layout.h"
#include "support/eprintf.h"

COLD_DATA static const char FAIL_TO_READ[] = "Fail to read file %s\n";
COLD_DATA static const char FAIL_TO_WRITE[] = "Fail to write file %s\n";
COLD_DATA static const char CORRUPTED[] = "File %s corrupted\n";

// Small: the stack holds it, and the stack is small.
enum { SCAN_CHUNK = 128 };
static_assert(PSP_BYTES % SCAN_CHUNK == 0, "the scan starts a chunk at its first offset");

// 1 when both bytes of the record went out.
COLD static bool write_record(FILE *out, uint8_t low, uint8_t high) {
    return fputc(low, out) != EOF && fputc(high, out) != EOF;
}

COLD bool write_lone_record(const char *path, uint16_t offset) {
    FILE *out = fopen(path, "wb");
    if (!out) return false;
    bool written = write_record(out, (uint8_t)offset, (uint8_t)(offset >> 8));
    return fclose(out) == 0 && written;
}

// A candidate file cut short (a full disk), or made from bytes a driver
// would not give, would read as fewer candidates, perhaps a single wrong one
// that then stands in the executable for good; so the file is removed and
// the failure reported instead: FAIL_TO_WRITE, or NOT_READ, which names no
// file.
COLD static int discard_output(const char *path, const char *message) {
    remove(path);
    eprintf(message, path);
    return 0;
}

// The scan ends where the shell's own bytes end (image->length): past its
// memory block the segment holds the programs the interpreter runs, this
// scanning copy among them, whose own variables hold the very value sought
// at the same place in every pass, so they would survive every filter.
COLD int scan_candidates(const ShellImage *image, uint8_t value, const char *out_path) {
    FILE *out = fopen(out_path, "wb");
    if (!out) {
        eprintf(FAIL_TO_WRITE, out_path);
        return 0;
    }
    const char *failure = nullptr;
    uint8_t chunk[SCAN_CHUNK];
    // DOS and the parent program write into the PSP; no interpreter keeps
    // its errorlevel there.
    // 16-bit offsets: the last one is FFFFh at most. A chunk is read when
    // the scan reaches its first byte.
    if (image->length > PSP_BYTES) {
        uint16_t last = (uint16_t)(image->length - 1);
        for (uint16_t offset = PSP_BYTES; !failure; ++offset) {
            uint16_t i = offset % SCAN_CHUNK;
            if (i == 0 && !read_shell_bytes(image, offset, chunk, SCAN_CHUNK))
                failure = NOT_READ;
            else if (chunk[i] == value && !write_record(out, (uint8_t)offset, (uint8_t)(offset >> 8)))
                failure = FAIL_TO_WRITE;
            if (offset == last) break;
        }
    }
    if (fclose(out) != 0 && !failure) failure = FAIL_TO_WRITE;
    return failure ? discard_output(out_path, failure) : 1;
}

// Reads a candidate file's records one at a time.
struct RecordReader {
    FILE *in;
    const char *path;
    uint16_t records;  // read so far, counting stops at 2
    uint16_t last;     // the last one read
};

// The next record into reader->last; false past the last. A lone last byte
// is a record cut short: reported, given high byte FFh, and the last (the
// file is at its end, so the next read finds nothing).
COLD static bool next_record(RecordReader *reader) {
    int low = fgetc(reader->in);
    if (low == EOF) return false;
    int high = fgetc(reader->in);
    if (high == EOF) {
        eprintf(CORRUPTED, reader->path);
        high = 0xFF;
    }
    reader->last = (uint16_t)(high << 8 | low);
    if (reader->records < 2) ++reader->records;
    return true;
}

COLD int candidates_in(const char *in_path, uint16_t *last) {
    RecordReader reader = {fopen(in_path, "rb"), in_path, 0, 0};
    if (!reader.in) {
        eprintf(FAIL_TO_READ, in_path);
        return -1;
    }
    while (next_record(&reader)) {
    }
    fclose(reader.in);
    *last = reader.last;
    return reader.records;
}

COLD uint16_t filter_candidates(const ShellImage *image, uint8_t value, const char *in_path,
                           const char *out_path) {
    // Both are opened before either is tested: the output is created even
    // when the input is missing.
    RecordReader reader = {fopen(in_path, "rb"), in_path, 0, 0};
    FILE *out = fopen(out_path, "wb");
    if (!reader.in) {
        eprintf(FAIL_TO_READ, in_path);
        if (out) fclose(out);
        return 0;
    }
    if (!out) {
        fclose(reader.in);
        eprintf(FAIL_TO_WRITE, out_path);
        return 0;
    }
    const char *failure = nullptr;
    while (next_record(&reader)) {
        if (failure) continue;
        uint16_t offset = reader.last;
        int byte = read_shell_byte(image, offset);
        if (byte == UNREADABLE)
            failure = NOT_READ;
        else if (byte == value && !write_record(out, (uint8_t)offset, (uint8_t)(offset >> 8)))
            failure = FAIL_TO_WRITE;
    }
    fclose(reader.in);
    if (fclose(out) != 0 && !failure) failure = FAIL_TO_WRITE;
    if (failure) return (uint16_t)discard_output(out_path, failure);
    // The lone offset, or 1.
    return reader.records == 1 ? reader.last : 1;
}
