// malloc and free: first fit over a list of blocks that lies at the end of the
// program's memory block, which grows (function 4Ah) when the list is full.
// A program that needs little memory thus leaves the rest to the programs it
// runs.
#include <stdint.h>
#include <stdlib.h>

#include "dos_calls.h"
#include "dos_runtime.h"

namespace {

struct HeapBlock {
    uint16_t size;  // bytes, this header included
    uint16_t used;
};

enum { HEADER = sizeof(HeapBlock), LARGEST_END = 0xFFF0 };

uintptr_t heap_begin;
uintptr_t heap_end;

HeapBlock *block_at(uintptr_t address) { return (HeapBlock *)address; }

// Joins every run of free blocks into one.
void merge_free_blocks(void) {
    for (uintptr_t at = heap_begin; at < heap_end; at += block_at(at)->size) {
        HeapBlock *block = block_at(at);
        while (!block->used && at + block->size < heap_end &&
               !block_at(at + block->size)->used)
            block->size = (uint16_t)(block->size + block_at(at + block->size)->size);
    }
}

// Adds a free block of at least `bytes` at the end, or returns false.
bool grow(uintptr_t bytes) {
    uintptr_t new_end = (heap_end + bytes + 15) & ~(uintptr_t)15;
    if (new_end > LARGEST_END) return false;
    if (dos_resize_block(own_psp(), (uint16_t)(new_end >> 4)) < 0) return false;
    HeapBlock *block = block_at(heap_end);
    block->size = (uint16_t)(new_end - heap_end);
    block->used = 0;
    heap_end = new_end;
    merge_free_blocks();
    return true;
}

}  // namespace

void heap_start(void) {
    heap_begin = heap_end = (uintptr_t)__heap_start;
    dos_resize_block(own_psp(), (uint16_t)(uintptr_t)__program_paragraphs);
}

void *malloc(size_t size) {
    if (size == 0 || size > LARGEST_END) return nullptr;
    uintptr_t need = (size + HEADER + 3) & ~(uintptr_t)3;
    for (int attempt = 0; attempt < 2; attempt++) {
        for (uintptr_t at = heap_begin; at < heap_end; at += block_at(at)->size) {
            HeapBlock *block = block_at(at);
            if (block->used || block->size < need) continue;
            if (block->size - need >= 2 * HEADER) {
                HeapBlock *rest = block_at(at + need);
                rest->size = (uint16_t)(block->size - need);
                rest->used = 0;
                block->size = (uint16_t)need;
            }
            block->used = 1;
            return block + 1;
        }
        if (!grow(need)) return nullptr;
    }
    return nullptr;
}

void free(void *memory) {
    if (!memory) return;
    ((HeapBlock *)memory - 1)->used = 0;
    merge_free_blocks();
}
