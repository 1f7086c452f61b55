// HEAPCHK.COM: the DOS runtime's heap as DOS sees it. Prints the paragraphs
// of its own memory block at the start, with 4 KiB allocated, and once that
// is freed again, on one line.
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
    printf("%u %u %u\n", start, grown, block_paragraphs());
    return block ? 0 : 1;
}
