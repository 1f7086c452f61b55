#include "stub_byte.h"

#include <stdint.h>
#include <stdio.h>

#include "errorlevel_byte.h"
#include "services/dos_services.h"

static uint16_t stub_offset;  // 0: no stub

int choose_stub(void)
{
    int found = read_reserved_offset("TESTSH_STUB", &stub_offset);
    if (found < 0 || (found && stub_offset == errorlevel_offset_in_use())) {
        printf("testsh: TESTSH_STUB must be an offset from %04X to %04X, not TESTSH_EL's\n",
               (unsigned)LOWEST_ERRORLEVEL_OFFSET, (unsigned)HIGHEST_ERRORLEVEL_OFFSET);
        return 0;
    }
    if (found) {
        hide_errorlevel();
        stub_before_stage(-1);
    }
    return 1;
}

void stub_before_stage(int stage)
{
    if (!stub_offset)
        return;
    if (stage > 0)
        copy_errorlevel_to(stub_offset);
    else
        poke_byte(own_psp(), stub_offset, STUB_CONSTANT);
}
