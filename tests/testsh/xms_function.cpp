#include "xms_function.h"

#include "services/dos_services.h"
#include "xms_move.h"

static uint32_t entry;
// Static: the call reaches it while EBP is on the stack.
static uint32_t call_entry;

uint32_t find_xms_entry(void)
{
    entry = xms_driver();
    return entry;
}

uint16_t xms_function(uint16_t ax, uint16_t *dx, const void *si)
{
    call_entry = entry;
    uint16_t d = *dx;
    asm volatile("pushl %%ebp\n\t"
                 "lcallw *%[entry]\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+d"(d)
                 : "S"((uint32_t)(uintptr_t)si), [entry] "m"(call_entry)
                 : "ebx", "ecx", "edi", "memory", "cc");
    *dx = d;
    return ax;
}

int xms_write(uint16_t handle, uint32_t offset, const void *source, uint16_t length)
{
    Segment own;
    asm("movw %%ds, %0" : "=r"(own));
    XmsMove move = {length, 0, (uint32_t)own << 16 | (uint16_t)(uintptr_t)source, handle,
                    (uint16_t)offset, (uint16_t)(offset >> 16)};
    uint16_t dx = 0;
    return xms_function(0x0B00, &dx, &move) == 1;
}
