#include <stdio.h>

#include "learn/learning.h"
#include "services/dos_layout.h"
#include "support/eprintf.h"

static const char FAIL_TO_READ[] = "Fail to read file %s\n";
static const char FAIL_TO_WRITE[] = "Fail to write file %s\n";
static const char CORRUPTED[] = "File %s corrupted\n";

// Small: the stack holds it, and the stack is small.
enum { SCAN_CHUNK = 128 };
static_assert(PSP_BYTES % SCAN_CHUNK == 0, "the scan starts a chunk at its first offset");

// 1 when both bytes of the record went out.
static bool write_record(FILE *out, uint8_t low, uint8_t high) {
    return fputc(low, out) != EOF && fputc(high, out) != EOF;
}

// A candidate file cut short (a full disk) would read as fewer candidates,
// perhaps a single wrong one that then stands in the executable for good;
// so a failed write removes the file and reports the failure instead.
static int discard_output(const char *path) {
    remove(path);
    eprintf(FAIL_TO_WRITE, path);
    return 0;
}

// The scan ends where the shell's own bytes end (image->length): past its
// memory block the segment holds the programs the interpreter runs, this
// scanning copy among them, whose own variables hold the very value sought
// at the same place in every pass, so they would survive every filter.
int scan_candidates(const ShellImage *image, uint8_t value, const char *out_path) {
    FILE *out = fopen(out_path, "wb");
    if (!out) {
        eprintf(FAIL_TO_WRITE, out_path);
        return 0;
    }
    bool written = true;
    uint8_t chunk[SCAN_CHUNK];
    // DOS and the parent program write into the PSP; no interpreter keeps
    // its errorlevel there.
    // 16-bit offsets: the last one is FFFFh at most. A chunk is read when
    // the scan reaches its first byte.
    if (image->length > PSP_BYTES) {
        uint16_t last = (uint16_t)(image->length - 1);
        for (uint16_t offset = PSP_BYTES; written; ++offset) {
            uint16_t i = offset % SCAN_CHUNK;
            if (i == 0) read_shell_bytes(image, offset, chunk, SCAN_CHUNK);
            if (chunk[i] == value)
                written = write_record(out, (uint8_t)offset, (uint8_t)(offset >> 8));
            if (offset == last) break;
        }
    }
    if (fclose(out) != 0) written = false;
    return written ? 1 : discard_output(out_path);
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
static bool next_record(RecordReader *reader) {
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

// What both give back once the input is read: the lone offset, or 1.
static uint16_t records_result(const RecordReader *reader) {
    return reader->records == 1 ? reader->last : 1;
}

uint16_t count_candidates(const char *in_path, uint16_t *records_read) {
    RecordReader reader = {fopen(in_path, "rb"), in_path, 0, 0};
    if (!reader.in) {
        eprintf(FAIL_TO_READ, in_path);
        return 0;
    }
    while (next_record(&reader)) {
    }
    fclose(reader.in);
    if (records_read) *records_read = reader.records;
    return records_result(&reader);
}

uint16_t filter_candidates(const ShellImage *image, uint8_t value, const char *in_path,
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
    bool written = true;
    while (next_record(&reader)) {
        uint16_t offset = reader.last;
        if (written && read_shell_byte(image, offset) == value)
            written = write_record(out, (uint8_t)offset, (uint8_t)(offset >> 8));
    }
    fclose(reader.in);
    if (fclose(out) != 0) written = false;
    if (!written) return (uint16_t)discard_output(out_path);
    return records_result(&reader);
}
