// Memory from the heap that the program cannot do without.
#ifndef ERRSTASH_SUPPORT_ALLOC_OR_EXIT_H
#define ERRSTASH_SUPPORT_ALLOC_OR_EXIT_H

#include <stdint.h>

// Never returns null: prints "\nLack of memory." and exits with code 1.
void *alloc_or_exit(uint16_t size);

#endif
