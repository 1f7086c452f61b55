#include <stdio.h>

#include "learn/learning.h"
#include "services/dos_layout.h"
#include "support/eprintf.h"

static const char FAIL_TO_READ[] = "Fail to read file %s\n";
static const char FAIL_TO_WRITE[] = "Fail to write file %s\n";
static const char CORRUPTED[] = "File %s corrupted\n";
static const char NUL_DEVICE[] = "NUL";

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

uint16_t filter_candidates(const ShellImage *image, uint8_t value, bool count_only,
                           const char *in_path, const char *out_path, uint16_t *records_read) {
    const char *out_name = count_only ? NUL_DEVICE : out_path;
    // Both are opened before either is tested: the output is created even
    // when the input is missing.
    FILE *in = fopen(in_path, "rb");
    FILE *out = fopen(out_name, "wb");
    if (!in) {
        eprintf(FAIL_TO_READ, in_path);
        if (out) fclose(out);
        return 0;
    }
    if (!out) {
        fclose(in);
        eprintf(FAIL_TO_WRITE, out_name);
        return 0;
    }
    uint16_t records = 0;
    uint16_t last = 0;
    bool written = true;
    for (;;) {
        int low = fgetc(in);
        if (low == EOF) break;
        int high = fgetc(in);
        bool cut_short = high == EOF;
        if (cut_short) {
            eprintf(CORRUPTED, in_path);
            high = 0xFF;
        }
        uint16_t offset = (uint16_t)(high << 8 | low);
        if (written && read_shell_byte(image, offset) == value)
            written = write_record(out, (uint8_t)low, (uint8_t)high);
        if (records < 2) ++records;
        last = offset;
        if (cut_short) break;
    }
    fclose(in);
    if (records_read) *records_read = records;
    if (fclose(out) != 0) written = false;
    // NUL never fills up, and it is no file to delete.
    if (!written && !count_only) return (uint16_t)discard_output(out_name);
    return records == 1 ? last : 1;
}
