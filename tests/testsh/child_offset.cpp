#include "child_offset.h"

#include <stdio.h>

#include "errorlevel_byte.h"
#include "own_environment.h"
#include "variable_expansion.h"

int pass_child_offset(void)
{
    uint16_t offset;
    int found = read_reserved_offset("TESTSH_CHILD_EL", &offset);
    if (found == 0)
        return 1;
    char text[VALUE_TEXT_MAX + 1];
    if (found < 0 || !find_variable("TESTSH_CHILD_EL", text, (int)sizeof text)) {
        printf("testsh: TESTSH_CHILD_EL must be an offset from %04X to %04X\n",
               (unsigned)LOWEST_ERRORLEVEL_OFFSET, (unsigned)HIGHEST_ERRORLEVEL_OFFSET);
        return 0;
    }
    if (!set_variable("TESTSH_EL", text)) {
        printf("testsh: no room for TESTSH_EL in its environment\n");
        return 0;
    }
    return 1;
}
