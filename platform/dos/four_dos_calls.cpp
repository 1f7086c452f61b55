// 4DOS's two questions on the multiplex interrupt (services/dos_services.h).
// A handler of int 2Fh may change any register: EBP is kept by hand, ES is
// put back to DS, which the compiled code expects there.
#include <stdint.h>

#include "services/dos_services.h"

enum { FOUR_DOS_SIGNATURE = 0xD44D, FOUR_DOS_ANSWER = 0x44DD };

void four_dos_inquiry(FourDosInquiry *answer) {
    uint16_t ax = FOUR_DOS_SIGNATURE, bx = 0, cx, dx;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x2F\n\t"
                 "popl %%ebp\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx)
                 :
                 : "esi", "edi", "memory", "cc");
    answer->signature = ax;
    answer->version = bx;
    answer->psp = cx;
    answer->shell_number = (uint8_t)dx;
}

uint32_t four_dos_shell_info(void) {
    uint16_t ax = FOUR_DOS_SIGNATURE, bx = 0x0100, es;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x2F\n\t"
                 "popl %%ebp\n\t"
                 "movw %%es, %%cx\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "+a"(ax), "+b"(bx), "=c"(es)
                 :
                 : "edx", "esi", "edi", "memory", "cc");
    return ax == FOUR_DOS_ANSWER ? (uint32_t)es << 16 | bx : 0;
}
