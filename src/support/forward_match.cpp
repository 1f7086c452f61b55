#include "support/forward_match.h"

uint32_t match_forward(ByteReader next, void *source, const uint8_t *needle,
                       uint16_t needle_length) {
    if (needle_length == 0) return 0;
    bool matching = false;
    uint16_t matched = 0;
    uint32_t read = 0;
    uint8_t c;
    while (next(source, &c)) {
        ++read;
        if (matching) {
            if (c == needle[matched]) {
                ++matched;
            } else {
                matching = false;
                matched = 0;
            }
        }
        // A mismatch may itself start the next match.
        if (!matching && c == needle[0]) {
            matching = true;
            matched = 1;
        }
        if (matching && matched == needle_length) return read;
    }
    return 0;
}
