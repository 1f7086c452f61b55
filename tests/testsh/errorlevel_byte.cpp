#include "errorlevel_byte.h"

#include <stdio.h>
#include <stdlib.h>

#include "own_environment.h"
#include "shell/dos_services.h"
#include "variable_expansion.h"

// The byte lives in this run of zeros, which the link puts right behind the
// startup code (testsh.mk names this file first), so that it covers 0200h to
// 0FFFh whatever the offset: nothing of TESTSH's code or data sits there, and
// a learner that scans the segment finds no other byte there that follows
// the exit codes.
asm(".section .text.errorlevel_area,\"ax\",@progbits\n"
    ".globl errorlevel_area\n"
    "errorlevel_area: .space 0xF00\n"
    ".globl errorlevel_area_end\n"
    "errorlevel_area_end:\n"
    ".previous");
extern "C" char errorlevel_area[];
extern "C" char errorlevel_area_end[];

static uint16_t errorlevel_offset;

int choose_errorlevel_offset(void)
{
    char text[VALUE_TEXT_MAX + 1];
    long offset = DEFAULT_ERRORLEVEL_OFFSET;
    if (find_variable("TESTSH_EL", text, (int)sizeof text)) {
        char *end;
        offset = strtol(text, &end, 16);
        if (end == text || *end != '\0')
            offset = -1;
    }
    if (offset < LOWEST_ERRORLEVEL_OFFSET || offset > HIGHEST_ERRORLEVEL_OFFSET ||
        offset < (long)(uintptr_t)errorlevel_area || offset >= (long)(uintptr_t)errorlevel_area_end) {
        printf("testsh: TESTSH_EL must be an offset from %04X to %04X\n",
               (unsigned)LOWEST_ERRORLEVEL_OFFSET, (unsigned)HIGHEST_ERRORLEVEL_OFFSET);
        return 0;
    }
    errorlevel_offset = (uint16_t)offset;
    return 1;
}

uint8_t errorlevel(void)
{
    return peek_byte(own_psp(), errorlevel_offset);
}

uint16_t errorlevel_place(void)
{
    return errorlevel_offset;
}

void set_errorlevel(uint8_t value)
{
    poke_byte(own_psp(), errorlevel_offset, value);
}

// In one piece of assembly, so that no copy of the code is left on the stack
// while the next program of a pipe scans this segment. DS holds the PSP.
void keep_exit_code(void)
{
    asm volatile("movb $0x4D, %%ah\n\t"  // 4Dh: AL the last exit code
                 "int $0x21\n\t"
                 "movb %%al, (%%bx)\n\t"
                 "xorw %%ax, %%ax"
                 :
                 : "b"((uint32_t)errorlevel_offset)
                 : "eax", "memory", "cc");
}
