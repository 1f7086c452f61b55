// HEAPCHK.COM: the DOS runtime's heap as DOS sees it. Prints the paragraphs
// of its own memory block at the start, with 4 KiB allocated, once that is
// freed again, and after four calls of getenv("COMSPEC"), on one line; then
// the value getenv gave.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "services/dos_layout.h"
#include "services/dos_services.h"

static unsigned block_paragraphs(void) {
    return peek_word((Segment)(own_psp() - 1), MCB_SIZE);
}

int main(int, char **) {
    unsigned start = block_paragraphs();
    void *block = malloc(4096);
    unsigned grown = block_paragraphs();
    free(block);
    unsigned freed = block_paragraphs();
    const char *value = nullptr;
    for (int i = 0; i < 4; ++i) value = getenv("COMSPEC");
    printf("%u %u %u %u\n%s\n", start, grown, freed, block_paragraphs(), value ? value : "(none)");
    return block ? 0 : 1;
}
