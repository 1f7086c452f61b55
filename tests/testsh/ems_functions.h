// EMS 4.0 through int 67h, as TESTSH's 4DOS mode keeps its swap image there:
// the functions that allocate, map and write, which the program never calls
// (it finds the manager and reads through services/dos_services.h).
#ifndef TESTSH_EMS_FUNCTIONS_H
#define TESTSH_EMS_FUNCTIONS_H

#include <stdint.h>

enum { EMS_PAGE_BYTES = 0x4000, EMS_PAGE_MAP_MAX = 256 };

// Functions 43h, 45h and 44h; 1 when the manager answered AH 0.
int ems_allocate(uint16_t pages, uint16_t *handle);
int ems_free(uint16_t handle);
int ems_map(uint16_t handle, uint16_t logical_page, uint8_t physical_page);

// Function 4Eh AL=0: the mapping registers into `map` (EMS_PAGE_MAP_MAX
// bytes); the number of bytes the manager uses, 0 when it refused or uses
// more.
uint16_t ems_page_map(uint8_t *map);

// Function 4Eh AL=1: the mapping registers from `map`, as ems_page_map gave
// them; 1 when the manager answered AH 0.
int ems_set_page_map(const uint8_t *map);

// Function 57h AL=0 from TESTSH's memory into the handle's pages at the
// linear offset `offset`; the mapping stays as it was.
int ems_write(uint16_t handle, uint32_t offset, const void *source, uint16_t length);

#endif
