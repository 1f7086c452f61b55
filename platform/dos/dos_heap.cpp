// malloc and free: blocks stacked upward from the end of the program's
// memory block, which is resized (function 4Ah) to end right behind the top
// one. The program frees in the reverse order of its allocations, so a freed
// block is given back once every block above it is free too; a program that
// needs little memory thus leaves the rest to the programs it runs.
#include <stdint.h>
#include <stdlib.h>

#include "dos_calls.h"
#include "dos_runtime.h"

namespace {

struct HeapBlock {
    HeapBlock *below;  // the block allocated before this one, or null
    uint16_t used;
};

enum { LARGEST_END = 0xFFF0 };

uintptr_t heap_top;
HeapBlock *top_block;

}  // namespace

void heap_start(void) {
    heap_top = (uintptr_t)__heap_start;
    dos_resize_block(own_psp(), (uint16_t)(uintptr_t)__program_paragraphs);
}

void *malloc(size_t size) {
    if (size == 0 || size > LARGEST_END) return nullptr;
    uintptr_t end = (heap_top + sizeof(HeapBlock) + size + 3) & ~(uintptr_t)3;
    if (end > LARGEST_END || dos_resize_block(own_psp(), (uint16_t)((end + 15) >> 4)) < 0)
        return nullptr;
    HeapBlock *block = (HeapBlock *)heap_top;
    block->below = top_block;
    block->used = 1;
    top_block = block;
    heap_top = end;
    return block + 1;
}

void free(void *memory) {
    if (!memory) return;
    ((HeapBlock *)memory - 1)->used = 0;
    for (; top_block && !top_block->used; top_block = top_block->below)
        heap_top = (uintptr_t)top_block;
}
