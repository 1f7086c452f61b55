// Walking the program's own environment block, which lies in a segment of
// its own. DOS caps a block at 32 KiB; the walks stop there, so a block
// without its closing zeros cannot keep them going.
#include <stdlib.h>

#include "dos_runtime.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

// The PSP starts the program's own segment, which DS holds.
Segment own_environment(void) { return *(const volatile Segment *)PSP_ENVIRONMENT; }

uint16_t environment_string_end(Segment environment, uint16_t at) {
    while (at < ENVIRONMENT_LIMIT && peek_byte(environment, at)) at++;
    return at;
}

char *copy_environment_string(Segment environment, uint16_t at, uint16_t end) {
    uint16_t length = (uint16_t)(end - at + 1u);
    char *copy = (char *)malloc(length);
    if (copy) copy_from_far(environment, at, copy, length);
    return copy;
}
