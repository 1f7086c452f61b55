// Finding the XMS driver through the multiplex interrupt, as both platforms'
// xms_driver do.
#ifndef ERRSTASH_PLATFORM_COMMON_XMS_ENTRY_H
#define ERRSTASH_PLATFORM_COMMON_XMS_ENTRY_H

#include <stdint.h>

// Int 2Fh AX=4300h (AL 80h when a driver is installed), then AX=4310h (ES:BX
// its entry point): the entry point, segment in the high word, or 0.
uint32_t xms_entry_point(void);

#endif
