// HEAPCHK.COM: the DOS runtime's heap as DOS sees it. Prints the paragraphs
// of its own memory block at the start, with 4 KiB allocated, once that is
// freed again and DOS asked for a block (which is when the runtime gives
// freed memory back), and after four calls of getenv("COMSPEC"), on one
// line; then the value getenv gave.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "services/dos_layout.h"
#include "services/dos_services.h"

static unsigned own_paragraphs(void) { return block_paragraphs(own_psp()); }

int main(int, char **) {
    unsigned start = own_paragraphs();
    void *block = malloc(4096);
    unsigned grown = own_paragraphs();
    free(block);
    free_block(allocate_block(1));
    unsigned freed = own_paragraphs();
    const char *value = nullptr;
    for (int i = 0; i < 4; ++i) value = getenv("COMSPEC");
    printf("%u %u %u %u\n%s\n", start, grown, freed, own_paragraphs(), value ? value : "(none)");
    return block ? 0 : 1;
}
