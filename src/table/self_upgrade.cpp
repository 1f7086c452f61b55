#include <stdio.h>

#include "support/eprintf.h"
#include "support/search.h"
#include "table/address_table.h"

COLD_DATA static const char FAIL_TO_UPDATE[] = "Fail to update file %s\n";
COLD_DATA static const char NO_SPACE[] = "No space to store new address to file %s\n";

// A learnt entry and the fingerprint slot after it.
enum { COUNT_BYTES = 2, ENTRY_BYTES = 4, NEW_SLOTS = 2 };

COLD static void write_word(FILE *f, uint16_t word) {
    fputc(word & 0xFF, f);
    fputc(word >> 8, f);
}

// What the table's update comes to, the file still open.
enum { UPDATED = 1, FAILED = 0, NO_ROOM = -1 };

COLD static int update_table(FILE *f, bool clear, DosVersion version, uint16_t offset,
                        uint16_t fingerprint) {
    if (fseek(f, 0, SEEK_END) != 0) return FAILED;
    long end = ftell(f);
    if (end < 0 || fseek(f, 0, SEEK_SET) != 0) return FAILED;

    // The loaded marker is the needle: the program holds no other copy of
    // those bytes, so the first occurrence in the file is the table.
    int32_t after_marker = find_in_stream(f, (const uint8_t *)address_table.marker,
                                          sizeof address_table.marker);
    if (after_marker < 0 || fseek(f, after_marker, SEEK_SET) != 0) return FAILED;
    int low = fgetc(f);
    int high = fgetc(f);
    if ((low | high) < 0) return FAILED;  // either one EOF
    uint16_t count = (uint16_t)(low | high << 8);

    if (!clear && count > ADDRESS_SLOTS - NEW_SLOTS) return NO_ROOM;
    // A table cut short would make the new slots grow the file.
    long slot_end = after_marker + COUNT_BYTES + (long)(count + NEW_SLOTS) * ENTRY_BYTES;
    if (!clear && slot_end > end) return FAILED;

    DosFileStamp stamp;
    int have_stamp = get_file_stamp(fileno(f), &stamp);

    // The new slots first, then the count that takes them into the table.
    // Each seek writes out what the buffer held, so that a write that failed
    // shows there; the first step that fails ends the writing, with the
    // table saying what it said before.
    bool written = false;
    if (!clear) {
        if (fseek(f, (long)count * ENTRY_BYTES, SEEK_CUR) != 0) goto done;
        write_word(f, version);
        write_word(f, offset);
        write_word(f, FINGERPRINT_VERSION);
        write_word(f, fingerprint);
        count = (uint16_t)(count + NEW_SLOTS);
    } else {
        count = 0;
    }
    if (fseek(f, after_marker, SEEK_SET) == 0) {
        write_word(f, count);
        written = fseek(f, end, SEEK_SET) == 0;
    }
done:
    // A file that was written gets its date and time back.
    if (have_stamp) set_file_stamp(fileno(f), &stamp);
    return written ? UPDATED : FAILED;
}

// Every ending closes the file first, then reports.
COLD static int update_own_executable(const char *path, bool clear, DosVersion version, uint16_t offset,
                                 uint16_t fingerprint) {
    FILE *f = fopen(path, "r+b");
    int result = FAILED;
    if (f) {
        result = update_table(f, clear, version, offset, fingerprint);
        fclose(f);
    }
    if (result == NO_ROOM)
        eprintf(NO_SPACE, path);
    else if (result != UPDATED)
        eprintf(FAIL_TO_UPDATE, path);
    return result == UPDATED;
}

COLD int append_learnt_entry(const char *path, DosVersion version, uint16_t offset, uint16_t fingerprint) {
    return update_own_executable(path, false, version, offset, fingerprint);
}

COLD int clear_table_in_file(const char *path) { return update_own_executable(path, true, 0, 0, 0); }
