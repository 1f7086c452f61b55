// Reads through the XMS driver's move function (services/dos_services.h);
// multiplex.S finds the driver.
#include <stdint.h>

#include "dos_runtime.h"
#include "services/dos_services.h"
#include "xms_move.h"

uint32_t xms_entry;

// Static, as the entry point is, its destination handle staying 0
// (conventional memory): set field by field, it takes fewer bytes of code
// than one built on the stack.
static XmsMove move;

// Kept out of line: each of its callers would otherwise hold a copy of the
// structure's set-up.
__attribute__((noinline)) int xms_read(uint16_t handle, uint32_t offset, void *destination,
                                       uint16_t length) {
    move.length = length;
    move.source_handle = handle;
    move.source_offset = offset;
    move.destination_offset = (uint16_t)(uintptr_t)destination;
    asm("movw %%ds, %0" : "=m"(move.destination_segment));
    uint16_t ax;
    // The driver returns with a 16-bit far return; AX 1 on success, BL the
    // error. EBP is kept by hand, since the compiler may not hand it over,
    // and DF cleared, since the driver may leave it set.
    // The destination goes in as a pointer, so that the compiler knows the
    // driver writes behind it. Function and structure are loaded in the
    // assembly as 16-bit words.
    asm volatile("movw $0x0B00, %%ax\n\t"
                 "movw %[move], %%si\n\t"
                 "pushl %%ebp\n\t"
                 "lcallw *%[driver]\n\t"
                 "cld\n\t"
                 "popl %%ebp"
                 : "=a"(ax)
                 : [driver] "m"(xms_entry), [move] "i"(&move), "r"(destination)
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return ax == 1;
}
