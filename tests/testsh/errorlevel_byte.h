// TESTSH's errorlevel: one byte at a fixed offset from its PSP segment, as a
// DOS interpreter keeps it. The offset is the same for every copy; the tests
// choose it through the variable TESTSH_EL (hexadecimal, 0200 to 0FFF) to
// stand in for the offset of the DOS version they play.
#ifndef TESTSH_ERRORLEVEL_BYTE_H
#define TESTSH_ERRORLEVEL_BYTE_H

#include <stdint.h>

enum {
    // DOS 5.0's, the version DOSBox reports by default.
    DEFAULT_ERRORLEVEL_OFFSET = 0x02A3,
    LOWEST_ERRORLEVEL_OFFSET = 0x0200,
    HIGHEST_ERRORLEVEL_OFFSET = 0x0FFF
};

// Reads TESTSH_EL (unset: the default). 1, or 0 after a message when it is
// not an offset in the range. TESTSH_EL=0 plays an interpreter that swaps
// itself out while a program runs: no byte of the segment holds the
// errorlevel (the default offset keeps its complement, never equal to it).
int choose_errorlevel_offset(void);

// The offset a variable names in hexadecimal: 1 when it lies in the range
// and in the reserved zeros, 0 when the variable is unset, -1 otherwise.
int read_reserved_offset(const char *name, uint16_t *offset);

// The offset TESTSH_EL named when TESTSH started (the default when unset, 0
// for TESTSH_EL=0), whatever TESTSH_EL holds since (TESTSH_CHILD_EL).
uint16_t configured_errorlevel_offset(void);

// Hides the errorlevel as TESTSH_EL=0 does; the level stays what it was.
void hide_errorlevel(void);
uint16_t errorlevel_offset_in_use(void);

uint8_t errorlevel(void);
void set_errorlevel(uint8_t value);

// Function 4Dh: the exit code of the program that has just ended goes
// straight into the byte and nowhere else.
void keep_exit_code(void);

// Copies the errorlevel to the byte at `offset`, in registers only.
void copy_errorlevel_to(uint16_t offset);

#endif
