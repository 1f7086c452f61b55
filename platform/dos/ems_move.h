// The region of EMS function 5700h (move memory region), as the manager
// reads it at DS:SI: a length, then the source and the destination, each a
// type (0 conventional memory, 1 expanded), a handle (0 for conventional
// memory), an offset, and a segment or, for expanded memory, the handle's
// logical page. Shared by the runtime, which reads expanded memory, and
// TESTSH, which writes its own.
#ifndef ERRSTASH_DOS_EMS_MOVE_H
#define ERRSTASH_DOS_EMS_MOVE_H

#include <stdint.h>

enum { EMS_CONVENTIONAL = 0, EMS_EXPANDED = 1, EMS_PAGE_BITS = 14 };

struct __attribute__((packed)) EmsRegion {
    uint8_t type;
    uint16_t handle;
    uint16_t offset;
    uint16_t segment_or_page;
};

struct __attribute__((packed)) EmsMove {
    uint32_t length;
    EmsRegion source;
    EmsRegion destination;
};

#endif
