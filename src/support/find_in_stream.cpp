/*
 * Feeds a stream byte by byte to match_forward, with end of file or a read error ending the
 * haystack.
 */
#include "support/forward_match.h"
#include "support/search.h"

static int next_stream_byte(void *source, uint8_t *byte) {
    int c = fgetc((FILE *)source);
    if (c == EOF) return 0;
    *byte = (uint8_t)c;
    return 1;
}

int32_t find_in_stream(FILE *stream, const uint8_t *needle, uint16_t needle_length) {
    if (!stream) return -1;
    long entry = ftell(stream);
    uint32_t read = match_forward(next_stream_byte, stream, needle, needle_length);
    // The matcher stops right behind the needle, so this must be taken before the seek back.
    long after = ftell(stream);
    fseek(stream, entry, SEEK_SET);
    return read ? (int32_t)after : -1;
}
