// The XMS services of services/dos_services.h: the driver's entry point,
// and reads through its move function.
#include <stdint.h>

#include "services/dos_services.h"
#include "xms_entry.h"
#include "xms_move.h"

// Static: xms_read calls through it while EBP is on the stack, which would
// move an operand addressed through ESP.
static uint32_t driver_entry;

uint32_t xms_driver(void) {
    driver_entry = xms_entry_point();
    return driver_entry;
}

// Static too, its destination handle staying 0 (conventional memory): set
// field by field, it takes fewer bytes of code than one built on the stack.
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
    // error. EBP is kept by hand, since the compiler may not hand it over.
    // The destination goes in as a pointer, so that the compiler knows the
    // driver writes behind it. Function and structure are loaded in the
    // assembly as 16-bit words.
    asm volatile("movw $0x0B00, %%ax\n\t"
                 "movw %[move], %%si\n\t"
                 "pushl %%ebp\n\t"
                 "lcallw *%[driver]\n\t"
                 "popl %%ebp"
                 : "=a"(ax)
                 : [driver] "m"(driver_entry), [move] "i"(&move), "r"(destination)
                 : "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
    return ax == 1;
}
