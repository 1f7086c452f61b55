#include "svarcom_rmod.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dos_calls.h"
#include "errorlevel_byte.h"
#include "far_word.h"
#include "identity/svarcom_layout.h"
#include "own_environment.h"
#include "run_line.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "variable_expansion.h"

enum {
    // What DOS keeps in a PSP that only TESTSH's exec from R touches: the
    // SS:SP of the exec it made last, and its handle table's size and place.
    PSP_EXEC_STACK = 0x2E,
    PSP_HANDLE_COUNT = 0x32,
    PSP_HANDLE_TABLE = 0x34,
    HANDLES_INHERITED = 20,
    // The offsets a release's resident module keeps apart from 2022.1's.
    BOOT_TO_POINTER = SVARCOM_BOOT_COMSPEC - SVARCOM_COMSPEC_POINTER,
    BOOT_TO_LEVEL = SVARCOM_LEVEL - SVARCOM_BOOT_COMSPEC,
    SHORT_EXEC_AT = 0x0110
};

struct Layout {
    char letter;
    uint16_t paragraphs;
    uint16_t boot;     // COMSPECBOOT
    uint16_t exec_at;  // R's int 21h; 0: R is the programs' parent's parent
};

// The block sizes and return addresses SvarCOM 2025.1, 2022.1 and 2022.0
// showed in DOSBox.
static const Layout LAYOUTS[] = {
    {'R', SVARCOM_2025_PARAGRAPHS, SVARCOM_BOOT_COMSPEC, 0},
    {'T', 0x59, SVARCOM_BOOT_COMSPEC, 0x039C},
    {'U', 0x69, SVARCOM_2022_BOOT_COMSPEC, 0x0318},
};

static Layout layout;
static char damage;
static Segment resident;
static Segment started_by;

static int refuse(const char *why)
{
    printf("testsh: TESTSH_SVARCOM: %s\n", why);
    return 0;
}

static int inside(uint16_t offset)
{
    return offset < layout.paragraphs * PARAGRAPH;
}

static uint16_t pointer_at(void)
{
    return (uint16_t)(layout.boot - BOOT_TO_POINTER);
}

static uint16_t level_at(void)
{
    return (uint16_t)(layout.boot + BOOT_TO_LEVEL);
}

// The layout letter, then the damage letter; a damage letter alone is R's.
static int read_mode(const char *text)
{
    const char *rest = text;
    layout = LAYOUTS[0];
    for (const Layout &l : LAYOUTS) {
        if (text[0] == l.letter) {
            layout = l;
            rest = text + 1;
        }
    }
    damage = rest[0];
    return (!damage || strchr("WNOZS", damage)) && (!damage || !rest[1]);
}

__attribute__((noinline)) int start_svarcom_rmod(Segment shell_above)
{
    char text[VALUE_TEXT_MAX + 1];
    if (!find_variable("TESTSH_SVARCOM", text, (int)sizeof text) || !text[0])
        return 1;
    if (!read_mode(text))
        return refuse("R, T or U, alone or followed by W, N, O, Z or S");
    if ((find_variable("TESTSH_XMS", text, (int)sizeof text) && text[0]) ||
        (find_variable("TESTSH_4DOS", text, (int)sizeof text) && text[0]))
        return refuse("not with TESTSH_XMS or TESTSH_4DOS");
    if (damage == 'S') {
        layout.paragraphs = layout.boot / PARAGRAPH;
        if (layout.exec_at)
            layout.exec_at = SHORT_EXEC_AT;
    }
    int32_t block = dos_allocate(layout.paragraphs);
    if (block < 0)
        return refuse("no memory");
    resident = (Segment)block;
    started_by = shell_above;
    static uint8_t bytes[PSP_BYTES];
    copy_from_far(own_psp(), 0, bytes, PSP_BYTES);
    copy_to_far(resident, 0, bytes, PSP_BYTES);
    for (uint16_t at = PSP_BYTES; inside(at); ++at)
        poke_byte(resident, at, 0);
    if (layout.exec_at) {
        put_word(resident, PSP_PARENT, started_by);
        // int 21h, then a far return to TESTSH's exec.
        const uint8_t exec_code[] = {0xCD, 0x21, 0xCB};
        copy_to_far(resident, layout.exec_at, exec_code, sizeof exec_code);
    } else {
        put_word(resident, PSP_PARENT, resident);
        put_word(own_psp(), PSP_PARENT, resident);
    }
    Segment mcb = (Segment)(resident - 1);
    if (damage != 'O')
        put_word(mcb, MCB_OWNER, resident);
    copy_to_far(mcb, MCB_NAME, damage == 'N' ? "SVARCON" : "SVARCOM", 8);
    uint64_t signature = SVARCOM_SIGNATURE;
    if (damage == 'W')
        signature ^= (uint64_t)1 << 48;
    copy_to_far(resident, SVARCOM_SIGNATURE_AT, &signature, sizeof signature);
    if (inside(layout.boot))
        copy_to_far(resident, layout.boot, SVARCOM_BOOT_COMSPEC_TEXT, sizeof SVARCOM_BOOT_COMSPEC_TEXT);
    if (damage == 'Z')
        poke_byte(resident, (uint16_t)(level_at() - 1), 'X');
    // SvarCOM sets COMSPEC anew when it starts, which puts it last.
    move_variable_last("COMSPEC");
    return 1;
}

// SvarCOM's LEXCODE holds the last program's exit code while the next runs:
// TESTSH's errorlevel then. The transient part points COMSPECPTR at
// COMSPEC's value before each command.
__attribute__((noinline)) void svarcom_before_program(void)
{
    if (!resident)
        return;
    if (inside(level_at()))
        poke_byte(resident, level_at(), errorlevel());
    if (inside(pointer_at()))
        put_word(resident, pointer_at(), variable_value_at("COMSPEC"));
}

// The resident module loads the transient part from the text COMSPECPTR
// points at (from COMSPECBOOT when it holds 0), which sets COMSPEC anew.
__attribute__((noinline)) void svarcom_after_program(void)
{
    if (!resident || !inside(pointer_at()))
        return;
    uint16_t at = peek_word(resident, pointer_at());
    static char comspec[VALUE_TEXT_MAX + 1];
    if (at && (!find_variable("COMSPEC", comspec, (int)sizeof comspec) || !text_at_is(at, comspec))) {
        printf("testsh: COMSPEC pointer lost\n");
        end_testsh(1);
    }
    move_variable_last("COMSPEC");
}

int svarcom_runs_programs(void)
{
    return resident && layout.exec_at;
}

static uint16_t saved_ss;
static uint32_t saved_esp;
static uint16_t resident_exec[2];  // offset, segment

// DOS's exec from R's int 21h, whose far return comes back here: DOS makes
// the program's termination address R's and its parent the current PSP.
static int exec_from_resident(const char *path, const void *parameters)
{
    uint16_t ax;
    uint32_t dx = (uint32_t)(uintptr_t)path;
    uint32_t bx = (uint32_t)(uintptr_t)parameters;
    bool failed;
    asm volatile(DOS_EXEC_SAVE
                 "pushw %%cs\n\t"
                 "pushw $1f\n\t"
                 "pushw %[segment]\n\t"
                 "pushw %[offset]\n\t"
                 "lretw\n"  // into R's int 21h, 4Bh AL=0
                 "1:\n\t"
                 DOS_EXEC_RESTORE
                 : "=a"(ax), "=@ccc"(failed), "+d"(dx), "+b"(bx),
                   [ss] "=m"(saved_ss), [esp] "=m"(saved_esp)
                 : "a"((uint16_t)0x4B00), [offset] "m"(resident_exec[0]), [segment] "m"(resident_exec[1])
                 : "ecx", "esi", "edi", "memory");
    (void)ax;
    return failed ? -1 : 0;
}

static void set_current_psp(Segment psp)
{
    asm volatile("movb $0x50, %%ah\n\t"
                 "int $0x21"  // 50h: BX the current PSP
                 :
                 : "b"(psp)
                 : "eax", "memory");
}

// The program inherits the handles of DOS's current PSP, the shell above:
// TESTSH lends it its own (redirections included) meanwhile, and keeps the
// SS:SP that shell's exec of TESTSH left in it, which DOS overwrites.
__attribute__((noinline)) int svarcom_exec(const char *path, const void *parameter_block)
{
    uint8_t own[HANDLES_INHERITED], lent[HANDLES_INHERITED];
    uint16_t own_table[2], above_table[2];
    copy_from_far(own_psp(), PSP_HANDLE_TABLE, own_table, sizeof own_table);
    copy_from_far(started_by, PSP_HANDLE_TABLE, above_table, sizeof above_table);
    uint16_t count = peek_word(started_by, PSP_HANDLE_COUNT);
    if (count > HANDLES_INHERITED)
        count = HANDLES_INHERITED;
    copy_from_far((Segment)own_table[1], own_table[0], own, count);
    copy_from_far((Segment)above_table[1], above_table[0], lent, count);
    copy_to_far((Segment)above_table[1], above_table[0], own, count);
    uint32_t exec_stack;
    copy_from_far(started_by, PSP_EXEC_STACK, &exec_stack, sizeof exec_stack);
    resident_exec[0] = layout.exec_at;
    resident_exec[1] = resident;
    set_current_psp(started_by);
    int result = exec_from_resident(path, parameter_block);
    set_current_psp(own_psp());
    copy_to_far(started_by, PSP_EXEC_STACK, &exec_stack, sizeof exec_stack);
    copy_to_far((Segment)above_table[1], above_table[0], lent, count);
    return result;
}

__attribute__((noinline)) void end_svarcom_rmod(void)
{
    if (resident)
        dos_free(resident);
}
