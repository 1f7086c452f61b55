// Walking the program's own environment block, which lies in a segment of
// its own. DOS caps a block at 32 KiB; the walks stop there, so a block
// without its closing zeros cannot keep them going.
#include <stdlib.h>

#include "dos_runtime.h"
#include "shell/dos_layout.h"
#include "shell/dos_services.h"

Segment own_environment(void) { return peek_word(own_psp(), PSP_ENVIRONMENT); }

uint16_t environment_string_end(Segment environment, uint16_t at) {
    while (at < ENVIRONMENT_LIMIT && peek_byte(environment, at)) at++;
    return at;
}

char *copy_environment_string(Segment environment, uint16_t at, uint16_t end) {
    char *copy = (char *)malloc((uint16_t)(end - at + 1u));
    if (!copy) return nullptr;
    for (uint16_t i = 0; at + i <= end; i++) copy[i] = (char)peek_byte(environment, (uint16_t)(at + i));
    return copy;
}
