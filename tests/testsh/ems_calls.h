// EMS 4.0 through int 67h, as TESTSH's 4DOS mode keeps its swap image there:
// it writes the image and checks it, which the program never does.
#ifndef TESTSH_EMS_CALLS_H
#define TESTSH_EMS_CALLS_H

#include <stdint.h>

enum { EMS_PAGE_BYTES = 0x4000, EMS_PAGE_MAP_MAX = 256 };

// Whether an expanded memory manager is installed: its device name,
// EMMXXXX0, at 0Ah of the segment int 67h points into.
int ems_present(void);

// Functions 43h, 45h and 44h; 1 when the manager answered AH 0.
int ems_allocate(uint16_t pages, uint16_t *handle);
int ems_free(uint16_t handle);
int ems_map(uint16_t handle, uint16_t logical_page, uint8_t physical_page);

// Function 4Eh AL=0: the mapping registers into `map` (EMS_PAGE_MAP_MAX
// bytes); the number of bytes the manager uses, 0 when it refused or uses
// more.
uint16_t ems_page_map(uint8_t *map);

// Function 57h AL=0 between the handle's pages, from the linear offset
// `offset`, and TESTSH's memory; the mapping stays as it was.
int ems_write(uint16_t handle, uint32_t offset, const void *source, uint16_t length);
int ems_read(uint16_t handle, uint32_t offset, void *destination, uint16_t length);

#endif
