// The matcher behind find_in_stream: it agrees with the one forward pass
// written out again below (which never steps back, and so misses a match that
// starts inside a longer partial one), and the stream is back where it was.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_check.h"
#include "support/search.h"

namespace {

char stream_path[4096];

// Index just past the match's last byte, or -1.
long reference_match(const uint8_t *haystack, size_t length, const uint8_t *needle,
                     size_t needle_length) {
    if (needle_length == 0) return -1;
    bool matching = false;
    size_t matched = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = haystack[i];
        if (matching && c == needle[matched]) {
            ++matched;
        } else {
            matching = false;
            if (c == needle[0]) {
                matching = true;
                matched = 1;
            }
        }
        if (matching && matched == needle_length) {
            FUZZ_CHECK(memcmp(haystack + i + 1 - needle_length, needle, needle_length) == 0,
                       "the reference reports only real occurrences");
            return (long)(i + 1);
        }
    }
    return -1;
}

uint8_t *copy_exactly(const uint8_t *bytes, size_t length) {
    uint8_t *copy = (uint8_t *)malloc(length + (length == 0));
    memcpy(copy, bytes, length);
    return copy;
}

void check_find_in_stream(const uint8_t *haystack, size_t length, const uint8_t *needle,
                          size_t needle_length, uint16_t start_word) {
    FILE *f = fopen(stream_path, "wb");
    FUZZ_CHECK(f && fwrite(haystack, 1, length, f) == length && fclose(f) == 0,
               "the stream's file is written");
    f = fopen(stream_path, "rb");
    FUZZ_CHECK(f != nullptr, "the stream's file opens");
    size_t start = start_word % (length + 2);  // now and then past the end
    FUZZ_CHECK(fseek(f, (long)start, SEEK_SET) == 0, "the stream is placed");

    long end = start < length
                   ? reference_match(haystack + start, length - start, needle, needle_length)
                   : -1;
    int32_t got = find_in_stream(f, needle, (uint16_t)needle_length);
    FUZZ_CHECK(got == (end < 0 ? -1 : (int32_t)(start + end)),
               "find_in_stream agrees with the reference");
    FUZZ_CHECK(ftell(f) == (long)start, "the stream is back at its entry position");
    FUZZ_CHECK(fgetc(f) == (start < length ? haystack[start] : EOF),
               "reading goes on from the entry position");
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    snprintf(stream_path, sizeof stream_path, "%s/stream", fuzz_private_folder());
    FUZZ_CHECK(find_in_stream(nullptr, (const uint8_t *)"x", 1) == -1,
               "find_in_stream on no stream gives -1");
    return 0;
}

// Input: the needle's length, a start position for the stream, the needle,
// then the haystack.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    size_t needle_length = data[0];
    uint16_t start_word = fuzz_word(data, size, 1);
    if (needle_length > size - 3) needle_length = size - 3;
    uint8_t *needle = copy_exactly(data + 3, needle_length);
    size_t length = size - 3 - needle_length;
    uint8_t *haystack = copy_exactly(data + 3 + needle_length, length);

    if (needle_length) check_find_in_stream(haystack, length, needle, needle_length, start_word);

    free(needle);
    free(haystack);
    return 0;
}
