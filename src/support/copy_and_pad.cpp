/*
 * Copies `length` bytes and writes `zeros` zero bytes right behind them, from near to near, near
 * to far or far to far memory. The two versions with a far destination leave the zeros to pad_far.
 */
#include "support/search.h"

// Every copy goes forward from index 0, so a block may be moved onto a lower,
// overlapping address.

void copy_and_pad(const uint8_t *source, uint8_t *destination, uint16_t length,
                  uint16_t zeros) {
    for (uint16_t i = 0; i < length; ++i) destination[i] = source[i];
    for (uint16_t i = 0; i < zeros; ++i) destination[length + i] = 0;
}

static void pad_far(FarAddress destination, uint16_t length, uint16_t zeros) {
    // The sum is cut to 16 bits, so a run past FFFFh goes on at the start of the same segment:
    // offset FFF0h with length 10h puts the first zero at 0000h.
    for (uint16_t i = 0; i < zeros; ++i)
        poke_byte(destination.segment, (uint16_t)(destination.offset + length + i), 0);
}

void copy_and_pad(const uint8_t *source, FarAddress destination, uint16_t length,
                  uint16_t zeros) {
    for (uint16_t i = 0; i < length; ++i)
        poke_byte(destination.segment, (uint16_t)(destination.offset + i), source[i]);
    pad_far(destination, length, zeros);
}

void copy_and_pad(FarAddress source, FarAddress destination, uint16_t length,
                  uint16_t zeros) {
    for (uint16_t i = 0; i < length; ++i)
        poke_byte(destination.segment, (uint16_t)(destination.offset + i),
                  peek_byte(source.segment, (uint16_t)(source.offset + i)));
    pad_far(destination, length, zeros);
}
