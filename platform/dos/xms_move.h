// The move structure of XMS function 0Bh, as the driver reads it at DS:SI.
// Handle 0 names conventional memory, the offset then being a far pointer
// (offset word, then segment word); the source's is used as one number here.
#ifndef ERRSTASH_DOS_XMS_MOVE_H
#define ERRSTASH_DOS_XMS_MOVE_H

#include <stdint.h>

struct __attribute__((packed)) XmsMove {
    uint32_t length;
    uint16_t source_handle;
    uint32_t source_offset;
    uint16_t destination_handle;
    uint16_t destination_offset;  // handle 0: the far pointer's offset...
    uint16_t destination_segment; // ...and segment; else the offset's high word
};

#endif
