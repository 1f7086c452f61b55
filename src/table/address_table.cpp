#include "table/address_table.h"

// The size is part of the file format: the self-upgrade rewrites these bytes
// inside the executable.
static_assert(sizeof(AddressTable) == 406, "AddressTable must be 406 bytes");
static_assert(sizeof(AddressEntry) == 4, "AddressEntry must be 4 bytes");

// The offsets known when the program ships; learning appends to the copy in
// the executable file, not to this one. FreeDOS's kernel reports 7.10, and
// the COMMAND.COMs FreeDOS 1.4 and 1.3 install (FreeCOM 0.86 and 0.85a, the
// XMS-swap build) are known binaries: they ship as learnt entries are
// stored, each tied to that shell's fingerprint, so that no other
// interpreter on 7.10 takes them. Each was measured swapped out to XMS
// (FreeDOS loads an XMS driver by default) and without an XMS driver.
// MS-DOS 4.00's COMMAND.COM keeps the errorlevel in the low byte of its
// exit code word at 0F2Ch (the byte before it is 1 after every external
// command); measured on a build identical to the retail file, it is tied to
// that shell's fingerprint, so that another interpreter on 4.0 learns.
AddressTable address_table = {
    {'P', 's', 'W', 'd'},
    14,
    {
        {0x1E03, 0x0BEA},  // 3.30
        {0x0004, 0x0F2C},  // 4.0, MS-DOS 4.00's COMMAND.COM
        {FINGERPRINT_VERSION, 0x18A9},
        {0x0005, 0x02A3},  // 5.0
        {0x0006, 0x0366},  // 6.0
        {0x1406, 0x036B},  // 6.20
        {0x0A07, 0xE194},  // 7.10, FreeCOM 0.86 swapped out to XMS
        {FINGERPRINT_VERSION, 0xBE85},
        {0x0A07, 0xE194},  // 7.10, FreeCOM 0.86 without an XMS driver
        {FINGERPRINT_VERSION, 0x6714},
        {0x0A07, 0xDB54},  // 7.10, FreeCOM 0.85a swapped out to XMS
        {FINGERPRINT_VERSION, 0x22D5},
        {0x0A07, 0xDB54},  // 7.10, FreeCOM 0.85a without one
        {FINGERPRINT_VERSION, 0xB388},
    },
};

uint16_t entries_in_use(void) {
    // A damaged file may claim more; never read past the slots.
    return address_table.count < ADDRESS_SLOTS ? address_table.count
                                                : (uint16_t)ADDRESS_SLOTS;
}
