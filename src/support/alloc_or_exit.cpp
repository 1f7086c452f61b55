#include <stdlib.h>

#include "services/dos_services.h"
#include "support/alloc_or_exit.h"
#include "support/eprintf.h"

COLD_DATA static const char LACK_OF_MEMORY[] = "\nLack of memory.";

COLD void *alloc_or_exit(uint16_t size) {
    // Some C libraries give null for a size of 0; a caller never wants that.
    void *block = malloc(size ? size : 1);
    if (!block) {
        eprintf("%s", LACK_OF_MEMORY);
        exit(1);
    }
    return block;
}
