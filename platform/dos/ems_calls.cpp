// The EMS services of services/dos_services.h: the driver's presence by its
// device name, and reads through function 5700h, which maps no page.
#include <stdint.h>

#include "services/dos_services.h"

enum { EMS_VECTOR = 0x67 * 4, DEVICE_NAME = 0x0A, PAGE_BITS = 14 };

// "EMMXXXX0" as two little-endian dwords.
static const uint32_t EMM = 'E' | 'M' << 8 | 'M' << 16 | (uint32_t)'X' << 24;
static const uint32_t XXX0 = 'X' | 'X' << 8 | 'X' << 16 | (uint32_t)'0' << 24;

int ems_driver(void) {
    uint32_t name[2];
    copy_from_far(peek_word(0, EMS_VECTOR + 2), DEVICE_NAME, name, sizeof name);
    return name[0] == EMM && name[1] == XXX0;
}

// The region of function 5700h, as the driver reads it at DS:SI: a length,
// then source and destination, each a type (0 conventional, 1 expanded), a
// handle, an offset and a segment (for expanded memory: a logical page).
struct __attribute__((packed)) EmsMove {
    uint32_t length;
    uint8_t source_type;
    uint16_t source_handle;
    uint16_t source_offset;
    uint16_t source_page;
    uint8_t destination_type;
    uint16_t destination_handle;
    uint16_t destination_offset;
    uint16_t destination_segment;
};

// Static, as the XMS move's is: the destination's type and handle stay 0.
static EmsMove move;

__attribute__((noinline)) int ems_read(uint16_t handle, uint32_t offset, void *destination,
                                       uint16_t length) {
    move.length = length;
    move.source_type = 1;
    move.source_handle = handle;
    move.source_offset = (uint16_t)(offset & ((1u << PAGE_BITS) - 1));
    move.source_page = (uint16_t)(offset >> PAGE_BITS);
    move.destination_offset = (uint16_t)(uintptr_t)destination;
    asm("movw %%ds, %0" : "=m"(move.destination_segment));
    uint16_t ax;
    // AH 0 on success. EBP is kept by hand, as for the XMS driver; the
    // destination goes in as a pointer, so that the compiler knows the
    // driver writes behind it.
    asm volatile("movw $0x5700, %%ax\n\t"
                 "movw %[move], %%si\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x67\n\t"
                 "popl %%ebp"
                 : "=a"(ax)
                 : [move] "i"(&move), "r"(destination)
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return (ax >> 8) == 0;
}
