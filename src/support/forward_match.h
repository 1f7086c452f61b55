// The forward byte-pattern matcher behind find_in_stream.
#ifndef ERRSTASH_SUPPORT_FORWARD_MATCH_H
#define ERRSTASH_SUPPORT_FORWARD_MATCH_H

#include <stdint.h>

// Hands out the next haystack byte in *byte; 0 when there is none left.
typedef int (*ByteReader)(void *source, uint8_t *byte);

// Reads bytes until the needle has been matched and returns how many it
// read, the needle's last byte included; 0 when the haystack ran out first
// or the needle is empty. One pass, never stepping back: an occurrence that
// begins inside a longer partial match that then fails is missed (AAB in
// AAAB), which the needles this program uses cannot suffer.
uint32_t match_forward(ByteReader next, void *source, const uint8_t *needle,
                       uint16_t needle_length);

#endif
