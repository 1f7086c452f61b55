// The XMS services of shell/dos_services.h: the driver's entry point through
// the multiplex interrupt, and reads through its move function.
#include <stdint.h>

#include "shell/dos_services.h"
#include "xms_move.h"

// Static: xms_read calls through it while EBP is on the stack, which would
// move an operand addressed through ESP.
static uint32_t driver_entry;

uint32_t xms_driver(void) {
    uint16_t ax = 0x4300;
    asm volatile("int $0x2F"  // 2Fh AX=4300h: AL 80h when a driver is installed
                 : "+a"(ax));
    if ((uint8_t)ax != 0x80) return 0;
    uint16_t bx, es;
    asm volatile("int $0x2F\n\t"  // 2Fh AX=4310h: ES:BX the entry point
                 "movw %%es, %w1\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "=b"(bx), "=r"(es)
                 : "a"((uint16_t)0x4310)
                 : "memory");
    driver_entry = (uint32_t)es << 16 | bx;
    return driver_entry;
}

// Static too, its destination handle staying 0 (conventional memory): set
// field by field, it takes fewer bytes of code than one built on the stack.
static XmsMove move;

int xms_read(uint16_t handle, uint32_t offset, void *destination,
             uint16_t length) {
    Segment own;
    asm("movw %%ds, %0" : "=r"(own));
    move.length = length;
    move.source_handle = handle;
    move.source_offset = offset;
    move.destination_offset = (uint32_t)own << 16 | (uint16_t)(uintptr_t)destination;
    uint16_t ax = 0x0B00;
    uint32_t si = (uint32_t)(uintptr_t)&move;
    // The driver returns with a 16-bit far return; AX 1 on success, BL the
    // error. EBP is kept by hand, since the compiler may not hand it over.
    // The destination goes in as a pointer, so that the compiler knows the
    // driver writes behind it.
    asm volatile("pushl %%ebp\n\t"
                 "lcallw *%[driver]\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+S"(si)
                 : [driver] "m"(driver_entry), "r"(destination)
                 : "ebx", "ecx", "edx", "edi", "memory", "cc");
    return ax == 1;
}
