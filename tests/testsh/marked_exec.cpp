#include "marked_exec.h"

#include "dos_calls.h"
#include "errorlevel_byte.h"
#include "own_environment.h"

// TESTSH runs its programs through this exec rather than the runtime's for
// one difference: right after its int 21h, where DOS returns and where an
// owning shell's fingerprint reads the shell's code, a short jump skips a
// word that holds TESTSH_EL. TESTSHs set to different offsets thus look like
// different interpreter builds, as FreeCOM 0.86 and 0.79a do, whose bytes lie
// at other offsets too.

static uint16_t mark;
static uint16_t saved_ss;
static uint32_t saved_esp;
static bool far_jump;

// As dos_exec, but for the mark after the int 21h.
static int exec_marked(const char *path, const void *parameters)
{
    uint16_t ax;
    uint32_t dx = (uint32_t)(uintptr_t)path;
    uint32_t bx = (uint32_t)(uintptr_t)parameters;
    bool failed;
    asm volatile("movw %[mark], %%cx\n\t"
                 "movw %%cx, %%cs:2f\n\t"
                 DOS_EXEC_SAVE
                 "int $0x21\n\t"          // 4Bh AL=0: load and run DS:DX, parameters ES:BX
                 ".byte 0xEB, 0x02\n"     // jmp short over the mark
                 "2: .word 0\n\t"
                 DOS_EXEC_RESTORE
                 : "=a"(ax), "=@ccc"(failed), "+d"(dx), "+b"(bx),
                   [ss] "=m"(saved_ss), [esp] "=m"(saved_esp)
                 : "a"((uint16_t)0x4B00), [mark] "m"(mark)
                 : "ecx", "esi", "edi", "memory");
    (void)ax;
    return failed ? -1 : 0;
}

// The same, with a far jump to the next instruction right after the int 21h,
// its segment TESTSH's own, written before the call as the mark is: OpenDOS
// 7.01's exec returns into a table of such jumps into its resident code.
static int exec_far_marked(const char *path, const void *parameters)
{
    uint16_t ax;
    uint32_t dx = (uint32_t)(uintptr_t)path;
    uint32_t bx = (uint32_t)(uintptr_t)parameters;
    bool failed;
    asm volatile("movw %[mark], %%cx\n\t"
                 "movw %%cx, %%cs:2f\n\t"
                 "movw %%cs, %%cx\n\t"
                 "movw %%cx, %%cs:3f\n\t"
                 DOS_EXEC_SAVE
                 "int $0x21\n\t"          // 4Bh AL=0: load and run DS:DX, parameters ES:BX
                 ".byte 0xEA\n\t"         // jmp far 1f in this segment
                 ".word 1f\n"
                 "3: .word 0\n"
                 "1: .byte 0xEB, 0x02\n"   // jmp short over the mark
                 "2: .word 0\n\t"
                 DOS_EXEC_RESTORE
                 : "=a"(ax), "=@ccc"(failed), "+d"(dx), "+b"(bx),
                   [ss] "=m"(saved_ss), [esp] "=m"(saved_esp)
                 : "a"((uint16_t)0x4B00), [mark] "m"(mark)
                 : "ecx", "esi", "edi", "memory");
    (void)ax;
    return failed ? -1 : 0;
}

void choose_far_jump_exec(void)
{
    char value[2];
    far_jump = find_variable("TESTSH_FARJMP", value, (int)sizeof value);
}

// The offset TESTSH_EL named when TESTSH started (unset: the default), not
// what it holds now, which TESTSH_CHILD_EL changes for the TESTSHs this one
// starts: TESTSH_EL=0 marks 0, though TESTSH then hides its byte at the
// default offset, so that it does not look like a TESTSH keeping it there.
int marked_exec_program(const char *path, const uint8_t *environment,
                        uint16_t environment_length, const uint8_t *command_tail)
{
    mark = configured_errorlevel_offset();
    return exec_program_through(far_jump ? exec_far_marked : exec_marked, path, environment, environment_length,
                                command_tail);
}
