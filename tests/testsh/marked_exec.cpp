#include "marked_exec.h"

#include <stdlib.h>

#include "dos_calls.h"
#include "errorlevel_byte.h"
#include "own_environment.h"
#include "shell/dos_services.h"
#include "variable_expansion.h"

// TESTSH runs its programs through this exec rather than the runtime's for
// one difference: right after its int 21h, where DOS returns and where an
// owning shell's fingerprint reads the shell's code, a short jump skips a
// word that holds TESTSH_EL. TESTSHs set to different offsets thus look like
// different interpreter builds, as FreeCOM 0.86 and 0.79a do, whose bytes lie
// at other offsets too.

// The parameter block of function 4Bh AL=0.
struct ExecParameters {
    Segment environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
};

// Drive 0 (current), a blank name.
static const uint8_t blank_fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

static uint16_t saved_ss;
static uint32_t saved_esp;

// DOS 2.x returns with every register but CS:IP destroyed: SS:SP, DS and ES
// come back from variables reached through CS.
static int exec_marked(const char *path, const ExecParameters *parameters, uint16_t mark)
{
    uint16_t ax;
    uint32_t dx = (uint32_t)(uintptr_t)path;
    uint32_t bx = (uint32_t)(uintptr_t)parameters;
    uint32_t cx = mark;
    bool failed;
    asm volatile("movw %%cx, %%cs:2f\n\t"
                 "pushl %%ebp\n\t"
                 "movw %%ss, %%cs:%[ss]\n\t"
                 "movl %%esp, %%cs:%[esp]\n\t"
                 "int $0x21\n\t"          // 4Bh AL=0: load and run DS:DX, parameters ES:BX
                 ".byte 0xEB, 0x02\n"     // jmp short over the mark
                 "2: .word 0\n\t"
                 "movw %%cs:%[ss], %%ss\n\t"
                 "movl %%cs:%[esp], %%esp\n\t"
                 "movw %%cs:%[ss], %%ds\n\t"
                 "movw %%cs:%[ss], %%es\n\t"
                 "popl %%ebp\n\t"
                 "cld"
                 : "=a"(ax), "=@ccc"(failed), "+d"(dx), "+b"(bx), "+c"(cx),
                   [ss] "=m"(saved_ss), [esp] "=m"(saved_esp)
                 : "a"((uint16_t)0x4B00)
                 : "esi", "edi", "memory");
    (void)ax;
    return failed ? -1 : 0;
}

// The offset TESTSH_EL names (unset: the default), as TESTSH checked it at
// its start. The text is not on the stack: run_line's frames leave little of
// it, and below it lie TESTSH's variables.
static uint16_t configured_offset(void)
{
    static char text[VALUE_TEXT_MAX + 1];
    if (!find_variable("TESTSH_EL", text, (int)sizeof text))
        return DEFAULT_ERRORLEVEL_OFFSET;
    return (uint16_t)strtol(text, 0, 16);
}

// The environment must start on a paragraph: it gets a DOS block of its own,
// freed once the program has ended.
int marked_exec_program(const char *path, const uint8_t *environment,
                        uint16_t environment_length, const uint8_t *command_tail)
{
    uint16_t paragraphs = (uint16_t)((environment_length + 15u) >> 4);
    int32_t block = dos_allocate(paragraphs ? paragraphs : 1);
    if (block < 0)
        return -1;
    for (uint16_t i = 0; i < environment_length; i++)
        poke_byte((Segment)block, i, environment[i]);
    Segment own = own_psp();
    ExecParameters parameters = {(Segment)block,
                                 (uint16_t)(uintptr_t)command_tail, own,
                                 (uint16_t)(uintptr_t)blank_fcb, own,
                                 (uint16_t)(uintptr_t)blank_fcb, own};
    int result = exec_marked(path, &parameters, configured_offset());
    dos_free((Segment)block);
    return result;
}
