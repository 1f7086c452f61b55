// The self-upgrade: any executable file contents, the marker anywhere or
// nowhere, any count. The update changes at most the count and two slots (the
// entry and its interpreter's fingerprint),
// never writes past the end or grows the file, keeps its date and time, and
// leaves it byte-identical whenever it reports failure. With a write or a
// seek that fails once (FAIL_ONCE), a failure may also leave the entry's
// slots written beyond a count that does not take them in, or the whole
// update done: never anything else.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "sim_files.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

// FAIL_ONCE: the call failing is the (flags >> 5) + 1st write, or with
// FAIL_SEEK seek.
enum { CLEAR = 1, PUT_MARKER = 2, READ_ONLY = 4, FAIL_ONCE = 8, FAIL_SEEK = 16 };
enum { MAX_FILE = 0x10000 };

const uint8_t MARKER[4] = {'P', 's', 'W', 'd'};
const time_t STAMP = 981173106;  // 2001-02-03 04:05:06 UTC; even seconds, as DOS keeps them

char path[4096];
uint8_t file[MAX_FILE + 4], expected[MAX_FILE + 4], slots_only[MAX_FILE + 4], after[MAX_FILE + 8];

// 1 and the new contents in `expected`, or 0 when the file must stay as it is.
int reference_update(size_t length, bool clear, DosVersion version, uint16_t offset,
                     uint16_t fingerprint) {
    memcpy(expected, file, length);
    memcpy(slots_only, file, length);
    size_t marker = 0;
    while (marker + 4 <= length && memcmp(file + marker, MARKER, 4) != 0) ++marker;
    if (marker + 4 > length) return 0;
    size_t count_at = marker + 4;
    if (count_at + 2 > length) return 0;  // no count: writing one would grow the file
    uint16_t count = (uint16_t)(file[count_at] | file[count_at + 1] << 8);
    if (clear) {
        sim_put_word_at(expected + count_at, 0);
        return 1;
    }
    size_t slot = count_at + 2 + (size_t)count * 4;
    if (count + 2 > ADDRESS_SLOTS || slot + 8 > length) return 0;
    sim_put_word_at(expected + slot, version);
    sim_put_word_at(expected + slot + 2, offset);
    sim_put_word_at(expected + slot + 4, FINGERPRINT_VERSION);
    sim_put_word_at(expected + slot + 6, fingerprint);
    memcpy(slots_only, expected, length);
    sim_put_word_at(expected + count_at, (uint16_t)(count + 2));
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    snprintf(path, sizeof path, "%s/ERRSTASH.COM", fuzz_private_folder());
    return 0;
}

// Input: flags, the version and the offset to store, where to put the
// marker (with PUT_MARKER), then the file's contents; the fingerprint is
// the file's first word (or 0).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 7) return 0;
    uint8_t flags = data[0];
    DosVersion version = fuzz_word(data, size, 1);
    uint16_t offset = fuzz_word(data, size, 3);
    size_t marker_at = fuzz_word(data, size, 5);
    size_t length = size - 7;
    if (length > MAX_FILE) length = MAX_FILE;
    memcpy(file, data + 7, length);
    if (flags & PUT_MARKER) {
        if (marker_at > length) marker_at = length;
        memmove(file + marker_at + 4, file + marker_at, length - marker_at);
        memcpy(file + marker_at, MARKER, 4);
        length += 4;
    }
    bool clear = flags & CLEAR;
    uint16_t fingerprint = length >= 2 ? (uint16_t)(file[0] | file[1] << 8) : 0;

    chmod(path, 0644);
    FILE *f = fopen(path, "wb");
    FUZZ_CHECK(f && fwrite(file, 1, length, f) == length && fclose(f) == 0,
               "the executable file is written");
    struct timeval times[2] = {{STAMP, 0}, {STAMP, 0}};
    FUZZ_CHECK(utimes(path, times) == 0, "the file's time is set");
    if (flags & READ_ONLY) chmod(path, 0444);

    int want = flags & READ_ONLY ? 0 : reference_update(length, clear, version, offset, fingerprint);
    if (flags & FAIL_ONCE) sim_fail_file_call(flags & FAIL_SEEK ? SIM_FILE_SEEK : SIM_FILE_WRITE, (flags >> 5) + 1);
    int got = clear ? clear_table_in_file(path) : append_learnt_entry(path, version, offset, fingerprint);
    bool call_failed = (flags & FAIL_ONCE) && sim_file_call_failed();
    sim_fail_file_call(SIM_FILE_WRITE, 0);

    struct stat st;
    FUZZ_CHECK(stat(path, &st) == 0, "the file is still there");
    FUZZ_CHECK((size_t)st.st_size <= length, "the file never grows");
    FUZZ_CHECK(st.st_mtime == STAMP, "the file keeps its date and time");
    f = fopen(path, "rb");
    FUZZ_CHECK(f != nullptr, "the file reads back");
    size_t n = fread(after, 1, sizeof after, f);
    fclose(f);
    FUZZ_CHECK(n == length, "the file keeps its length");

    if (call_failed && got == 0 && want == 1) {
        FUZZ_CHECK(memcmp(after, file, length) == 0 || memcmp(after, slots_only, length) == 0 ||
                       memcmp(after, expected, length) == 0,
                   "an update that a failed call ended leaves the table saying what it said, "
                   "or holds the whole update");
        return 0;
    }
    FUZZ_CHECK(got == want, "result agrees with the reference update");
    if (got == 1)
        FUZZ_CHECK(memcmp(after, expected, length) == 0,
                   "only the count and the two slots changed, as the reference says");
    else
        FUZZ_CHECK(memcmp(after, file, length) == 0, "a failed update leaves the file byte-identical");
    return 0;
}
