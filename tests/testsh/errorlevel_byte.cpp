#include "errorlevel_byte.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "own_environment.h"
#include "services/dos_services.h"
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
// The offset TESTSH_EL named when TESTSH started (0 for TESTSH_EL=0).
static uint16_t configured_offset;
// FFh while the errorlevel is hidden: the byte holds its complement.
static uint8_t hidden_mask;

int read_reserved_offset(const char *name, uint16_t *offset)
{
    char text[VALUE_TEXT_MAX + 1];
    if (!find_variable(name, text, (int)sizeof text))
        return 0;
    char *end;
    long value = strtol(text, &end, 16);
    if (end == text || *end != '\0' || value < LOWEST_ERRORLEVEL_OFFSET ||
        value > HIGHEST_ERRORLEVEL_OFFSET || value < (long)(uintptr_t)errorlevel_area ||
        value >= (long)(uintptr_t)errorlevel_area_end)
        return -1;
    *offset = (uint16_t)value;
    return 1;
}

int choose_errorlevel_offset(void)
{
    errorlevel_offset = DEFAULT_ERRORLEVEL_OFFSET;
    char text[VALUE_TEXT_MAX + 1];
    if (find_variable("TESTSH_EL", text, (int)sizeof text) && strcmp(text, "0") == 0) {
        configured_offset = 0;
        hide_errorlevel();
        return 1;
    }
    if (read_reserved_offset("TESTSH_EL", &errorlevel_offset) < 0) {
        printf("testsh: TESTSH_EL must be an offset from %04X to %04X\n",
               (unsigned)LOWEST_ERRORLEVEL_OFFSET, (unsigned)HIGHEST_ERRORLEVEL_OFFSET);
        return 0;
    }
    configured_offset = errorlevel_offset;
    return 1;
}

uint16_t configured_errorlevel_offset(void)
{
    return configured_offset;
}

void hide_errorlevel(void)
{
    uint8_t level = errorlevel();
    hidden_mask = 0xFF;
    set_errorlevel(level);
}

uint16_t errorlevel_offset_in_use(void)
{
    return errorlevel_offset;
}

uint8_t errorlevel(void)
{
    return (uint8_t)(peek_byte(own_psp(), errorlevel_offset) ^ hidden_mask);
}

void set_errorlevel(uint8_t value)
{
    poke_byte(own_psp(), errorlevel_offset, (uint8_t)(value ^ hidden_mask));
}

// In one piece of assembly, so that no copy of the code is left on the stack
// while the next program of a pipe scans this segment. DS holds the PSP.
void keep_exit_code(void)
{
    asm volatile("movb $0x4D, %%ah\n\t"  // 4Dh: AL the last exit code
                 "int $0x21\n\t"
                 "xorb %%cl, %%al\n\t"
                 "movb %%al, (%%bx)\n\t"
                 "xorw %%ax, %%ax"
                 :
                 : "b"((uint32_t)errorlevel_offset), "c"((uint32_t)hidden_mask)
                 : "eax", "memory", "cc");
}

void copy_errorlevel_to(uint16_t offset)
{
    asm volatile("movb (%%bx), %%al\n\t"
                 "xorb %%cl, %%al\n\t"
                 "movb %%al, (%%di)\n\t"
                 "xorw %%ax, %%ax"
                 :
                 : "b"((uint32_t)errorlevel_offset), "c"((uint32_t)hidden_mask),
                   "D"((uint32_t)offset)
                 : "eax", "memory", "cc");
}
