/*
 * Searches far or near memory for a byte pattern with match_forward. Each find_bytes wraps its
 * haystack in a cursor that a reader callback advances until `left` is 0, then turns the count of
 * bytes read into the address where the match begins. find_end_of applies the near search to
 * strings.
 */
#include <stddef.h>
#include <string.h>

#include "support/forward_match.h"
#include "support/search.h"

bool is_null(FarAddress address) { return address.segment == 0 && address.offset == 0; }

namespace {

struct FarBytes {
    FarAddress at;
    uint16_t left;
};

int next_far_byte(void *source, uint8_t *byte) {
    FarBytes *bytes = (FarBytes *)source;
    if (bytes->left == 0) return 0;
    *byte = peek_byte(bytes->at.segment, bytes->at.offset);
    bytes->at.offset = (uint16_t)(bytes->at.offset + 1);
    --bytes->left;
    return 1;
}

struct NearBytes {
    const uint8_t *at;
    uint16_t left;
};

int next_near_byte(void *source, uint8_t *byte) {
    NearBytes *bytes = (NearBytes *)source;
    if (bytes->left == 0) return 0;
    *byte = *bytes->at++;
    --bytes->left;
    return 1;
}

}  // namespace

FarAddress find_bytes(FarAddress haystack, uint16_t haystack_length,
                      const uint8_t *needle, uint16_t needle_length) {
    // 0:0 stands for not found; is_null tests for it.
    FarAddress none = {0, 0};
    if (haystack_length == 0 || needle_length == 0) return none;
    FarBytes bytes = {haystack, haystack_length};
    uint32_t read = match_forward(next_far_byte, &bytes, needle, needle_length);
    if (read == 0) return none;
    // `read` includes the needle's last byte: a 3-byte needle at index 5 gives 8, and 8 - 3 is 5
    // again.
    FarAddress found = {haystack.segment,
                        (uint16_t)(haystack.offset + read - needle_length)};
    return found;
}

const uint8_t *find_bytes(const uint8_t *haystack, uint16_t haystack_length,
                          const uint8_t *needle, uint16_t needle_length) {
    if (haystack_length == 0 || needle_length == 0) return NULL;
    NearBytes bytes = {haystack, haystack_length};
    uint32_t read = match_forward(next_near_byte, &bytes, needle, needle_length);
    return read ? haystack + read - needle_length : NULL;
}

uint16_t find_end_of(const char *text, const char *part) {
    uint16_t part_length = (uint16_t)strlen(part);
    const uint8_t *found = find_bytes((const uint8_t *)text, (uint16_t)strlen(text),
                                      (const uint8_t *)part, part_length);
    // A match ends at 1 or later, so 0 can only mean no match; an empty `part` gives 0 too.
    if (!found) return 0;
    return (uint16_t)(found - (const uint8_t *)text + part_length);
}
