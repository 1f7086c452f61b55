// XMS functions that write, which TESTSH's swap modes need and the program
// never calls: through the driver's entry point, as xms_driver finds it.
#ifndef TESTSH_XMS_FUNCTION_H
#define TESTSH_XMS_FUNCTION_H

#include <stdint.h>

// The entry point for xms_function; 0 when no driver is installed.
uint32_t find_xms_entry(void);

// AH the function, DX and DS:SI its arguments; AX comes back, DX in *dx.
uint16_t xms_function(uint16_t ax, uint16_t *dx, const void *si);

// Function 0Bh from TESTSH's memory into the block `handle` at `offset`.
int xms_write(uint16_t handle, uint32_t offset, const void *source, uint16_t length);

#endif
