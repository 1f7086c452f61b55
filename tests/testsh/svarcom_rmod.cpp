#include "svarcom_rmod.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "dos_calls.h"
#include "errorlevel_byte.h"
#include "far_word.h"
#include "identity/svarcom_layout.h"
#include "own_environment.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "variable_expansion.h"

static char mode;
static Segment resident;

static int refuse(const char *why)
{
    printf("testsh: TESTSH_SVARCOM: %s\n", why);
    return 0;
}

__attribute__((noinline)) int start_svarcom_rmod(void)
{
    char text[VALUE_TEXT_MAX + 1];
    if (!find_variable("TESTSH_SVARCOM", text, (int)sizeof text) || !text[0])
        return 1;
    mode = text[0];
    if (text[1] || !strchr("RWNOZS", mode))
        return refuse("R, W, N, O, Z or S");
    if ((find_variable("TESTSH_XMS", text, (int)sizeof text) && text[0]) ||
        (find_variable("TESTSH_4DOS", text, (int)sizeof text) && text[0]))
        return refuse("not with TESTSH_XMS or TESTSH_4DOS");
    uint16_t paragraphs = mode == 'S' ? SVARCOM_MIN_PARAGRAPHS - 1 : SVARCOM_2025_PARAGRAPHS;
    int32_t block = dos_allocate(paragraphs);
    if (block < 0)
        return refuse("no memory");
    resident = (Segment)block;
    static uint8_t bytes[PSP_BYTES];
    copy_from_far(own_psp(), 0, bytes, PSP_BYTES);
    copy_to_far(resident, 0, bytes, PSP_BYTES);
    for (uint16_t at = PSP_BYTES; at < paragraphs * PARAGRAPH; ++at)
        poke_byte(resident, at, 0);
    put_word(resident, PSP_PARENT, resident);
    put_word(own_psp(), PSP_PARENT, resident);
    Segment mcb = (Segment)(resident - 1);
    if (mode != 'O')
        put_word(mcb, MCB_OWNER, resident);
    copy_to_far(mcb, MCB_NAME, mode == 'N' ? "SVARCON" : "SVARCOM", 8);
    uint64_t signature = SVARCOM_SIGNATURE;
    if (mode == 'W')
        signature ^= (uint64_t)1 << 48;
    copy_to_far(resident, SVARCOM_SIGNATURE_AT, &signature, sizeof signature);
    if (mode != 'S')
        copy_to_far(resident, SVARCOM_BOOT_COMSPEC, SVARCOM_BOOT_COMSPEC_TEXT, sizeof SVARCOM_BOOT_COMSPEC_TEXT);
    if (mode == 'Z')
        poke_byte(resident, SVARCOM_LEVEL - 1, 'X');
    return 1;
}

// SvarCOM's LEXCODE holds the last program's exit code while the next runs:
// TESTSH's errorlevel then.
__attribute__((noinline)) void svarcom_before_program(void)
{
    if (mode && mode != 'S')
        poke_byte(resident, SVARCOM_LEVEL, errorlevel());
}

__attribute__((noinline)) void end_svarcom_rmod(void)
{
    if (mode)
        dos_free(resident);
}
