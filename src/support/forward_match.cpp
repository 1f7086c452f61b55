#include "support/forward_match.h"

uint32_t match_forward(ByteReader next, void *source, const uint8_t *needle,
                       uint16_t needle_length) {
    if (needle_length == 0) return 0;
    uint16_t matched = 0;  // 0: no match under way
    uint32_t read = 0;
    uint8_t c;
    while (next(source, &c)) {
        ++read;
        if (matched) matched = c == needle[matched] ? (uint16_t)(matched + 1) : 0;
        // A mismatch may itself start the next match.
        if (!matched && c == needle[0]) matched = 1;
        if (matched == needle_length) return read;
    }
    return 0;
}
