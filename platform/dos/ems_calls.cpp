// The EMS services of services/dos_services.h: the driver's presence by its
// device name, and reads through function 5700h, which maps no page.
#include <stdint.h>

#include "ems_move.h"
#include "services/dos_services.h"

enum { EMS_VECTOR = 0x67 * 4, DEVICE_NAME = 0x0A };

// "EMMXXXX0" as two little-endian dwords.
static const uint32_t EMM = 'E' | 'M' << 8 | 'M' << 16 | (uint32_t)'X' << 24;
static const uint32_t XXX0 = 'X' | 'X' << 8 | 'X' << 16 | (uint32_t)'0' << 24;

int ems_driver(void) {
    uint32_t name[2];
    copy_from_far(peek_word(0, EMS_VECTOR + 2), DEVICE_NAME, name, sizeof name);
    return name[0] == EMM && name[1] == XXX0;
}

// Static, as the XMS move's is: the destination's type and handle stay 0.
static EmsMove move;

__attribute__((noinline)) int ems_read(uint16_t handle, uint32_t offset, void *destination,
                                       uint16_t length) {
    move.length = length;
    move.source.type = EMS_EXPANDED;
    move.source.handle = handle;
    move.source.offset = (uint16_t)(offset & ((1u << EMS_PAGE_BITS) - 1));
    move.source.segment_or_page = (uint16_t)(offset >> EMS_PAGE_BITS);
    move.destination.offset = (uint16_t)(uintptr_t)destination;
    asm("movw %%ds, %0" : "=m"(move.destination.segment_or_page));
    uint16_t ax;
    // AH 0 on success. EBP is kept by hand and DF cleared, as for the XMS
    // driver; the destination goes in as a pointer, so that the compiler
    // knows the driver writes behind it.
    asm volatile("movw $0x5700, %%ax\n\t"
                 "movw %[move], %%si\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x67\n\t"
                 "cld\n\t"
                 "popl %%ebp"
                 : "=a"(ax)
                 : [move] "i"(&move), "r"(destination)
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return (ax >> 8) == 0;
}
