// Candidate files: any file contents for the filter and the count. The result
// agrees with a plain count of the records, the filter's output holds exactly
// the matching records, in order, and the count writes nothing. Memory is only
// read.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "learn/learning.h"
#include "sim_machine.h"

namespace {

const Segment SHELL = 0x1000;

enum { COUNT_ONLY = 1, NO_INPUT = 2, NO_OUTPUT_FOLDER = 4 };

char in_path[4096], out_path[4096], unreachable_path[4096];
uint8_t segment_before[0x10000];
uint8_t expected_output[0x10000];

struct Reference {
    uint16_t result;
    size_t output_length;
    size_t records;
    uint16_t last;
};

// Records are two bytes, low first; a lone last byte gets FFh as its high byte.
Reference reference_filter(const uint8_t *file, size_t length, uint8_t value) {
    Reference r = {1, 0, 0, 0};
    for (size_t at = 0; at < length; at += 2) {
        uint8_t low = file[at];
        uint8_t high = at + 1 < length ? file[at + 1] : 0xFF;
        uint16_t offset = (uint16_t)(high << 8 | low);
        if (segment_before[offset] == value) {
            expected_output[r.output_length++] = low;
            expected_output[r.output_length++] = high;
        }
        ++r.records;
        r.result = r.records == 1 ? offset : 1;
        r.last = offset;
    }
    return r;
}

// The file's bytes, or -1 when it does not exist.
long read_whole(const char *path, uint8_t *buffer, size_t room) {
    FILE *f = fopen(path, "rb");
    if (!f) return -1;
    size_t n = fread(buffer, 1, room, f);
    fclose(f);
    return (long)n;
}

uint8_t output[0x20000];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *folder = fuzz_private_folder();
    snprintf(in_path, sizeof in_path, "%s/in.$$$", folder);
    snprintf(out_path, sizeof out_path, "%s/out.$$$", folder);
    snprintf(unreachable_path, sizeof unreachable_path, "%s/missing/out.$$$", folder);
    return 0;
}

// Input: the byte value, flags, a pattern's length and bytes that repeat
// over the shell's segment, then the candidate file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    uint8_t value = data[0];
    uint8_t flags = data[1];
    size_t pattern_length = data[2];
    if (pattern_length > size - 3) pattern_length = size - 3;
    const uint8_t *pattern = data + 3;
    const uint8_t *file = pattern + pattern_length;
    size_t file_length = size - 3 - pattern_length;

    sim_attach_private();
    for (uint32_t o = 0; o < 0x10000; ++o)
        segment_before[o] = pattern_length ? pattern[o % pattern_length] : 0;
    memcpy(sim_address(SHELL, 0), segment_before, sizeof segment_before);

    unlink(in_path);
    unlink(out_path);
    if (!(flags & NO_INPUT)) {
        FILE *f = fopen(in_path, "wb");
        FUZZ_CHECK(f && fwrite(file, 1, file_length, f) == file_length && fclose(f) == 0,
                   "the input file is written");
    }
    bool count_only = flags & COUNT_ONLY;
    const char *out = flags & NO_OUTPUT_FOLDER ? unreachable_path : out_path;

    ShellImage image;
    conventional_image(SHELL, &image);
    uint16_t last = 0xFFFF;
    int records = 0;
    uint16_t got = 0;
    if (count_only)
        records = candidates_in(in_path, &last);
    else
        got = filter_candidates(&image, value, in_path, out);

    FUZZ_CHECK(memcmp(sim_address(SHELL, 0), segment_before, sizeof segment_before) == 0,
               "the shell's memory is only read");
    long written = read_whole(out_path, output, sizeof output);
    if (count_only)
        FUZZ_CHECK(written < 0, "a count writes no file");
    if (flags & NO_INPUT) {
        FUZZ_CHECK(count_only ? records == -1 : got == 0, "a missing input is told apart");
        if (!count_only && !(flags & NO_OUTPUT_FOLDER))
            FUZZ_CHECK(written == 0, "the output is created empty all the same");
        return 0;
    }
    if ((flags & NO_OUTPUT_FOLDER) && !count_only) {
        FUZZ_CHECK(got == 0, "an output that cannot be made gives 0");
        return 0;
    }
    Reference want = reference_filter(file, file_length, value);
    if (count_only)
        FUZZ_CHECK(records == (int)(want.records < 2 ? want.records : 2) &&
                       (want.records == 0 || last == want.last),
                   "the count tells 0, 1 or 2 records as the file holds them, and the last");
    else
        FUZZ_CHECK(got == want.result, "result agrees with a plain count of the records");
    if (!count_only)
        FUZZ_CHECK(written == (long)want.output_length &&
                       memcmp(output, expected_output, want.output_length) == 0,
                   "the output holds exactly the matching records, in order");
    return 0;
}
