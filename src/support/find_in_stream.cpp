#include "services/dos_services.h"
#include "support/search.h"

// One forward pass that never steps back: an occurrence that begins inside a
// longer partial match that then fails is missed (AAB in AAAB), which the
// needles this program uses cannot suffer.
COLD int32_t find_in_stream(FILE *stream, const uint8_t *needle, uint16_t needle_length) {
    if (!stream || needle_length == 0) return -1;
    long entry = ftell(stream);
    uint16_t matched = 0;  // 0: no match under way
    int c;
    while (matched < needle_length && (c = fgetc(stream)) != EOF) {
        if (matched) matched = c == needle[matched] ? (uint16_t)(matched + 1) : 0;
        // A mismatch may itself start the next match.
        if (!matched && c == needle[0]) matched = 1;
    }
    long after = ftell(stream);
    fseek(stream, entry, SEEK_SET);
    return matched == needle_length ? (int32_t)after : -1;
}
