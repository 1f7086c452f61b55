#include "table/address_table.h"

// The size is part of the file format: the self-upgrade rewrites these bytes
// inside the executable.
static_assert(sizeof(AddressTable) == 406, "AddressTable must be 406 bytes");
static_assert(sizeof(AddressEntry) == 4, "AddressEntry must be 4 bytes");

// The offsets known when the program ships; learning appends to the copy in
// the executable file, not to this one.
// - 3.30, 5.0, 6.0 and 6.20: MS-DOS's and PC DOS's COMMAND.COM, tied to no
//   interpreter: hints, which serve an interpreter only once the batch check
//   has proven them under it (learn/), as another interpreter on those
//   versions may keep its byte anywhere.
// - The rest are known binaries, measured on the real interpreters and
//   stored as learnt entries are, each tied to that shell's fingerprint:
//   MS-DOS 4.00's COMMAND.COM keeps the errorlevel in the low byte of its exit
//   code word at 0F2Ch (the byte before it is 1 after every external
//   command); the COMMAND.COMs FreeDOS 1.1 to 1.4 install (FreeCOM 0.84-pre2,
//   0.85a and 0.86, the XMS-swap build) are read on any version the kernel
//   reports (7.10 unless FDCONFIG.SYS says otherwise), swapped out to XMS,
//   live for one program (CALL /N) or without an XMS driver alike, one
//   fingerprint each.
AddressTable address_table = {
    {'P', 's', 'W', 'd'},
    12,
    {
        {0x1E03, 0x0BEA},  // 3.30
        {0x0004, 0x0F2C},  // 4.0, MS-DOS 4.00's COMMAND.COM
        {FINGERPRINT_VERSION, 0x18A9},
        {0x0005, 0x02A3},  // 5.0
        {0x0006, 0x0366},  // 6.0
        {0x1406, 0x036B},  // 6.20
        {0x0A07, 0xE194},  // 7.10, FreeCOM 0.86 (FreeDOS 1.4)
        {FINGERPRINT_VERSION, 0x14A0},
        {0x0A07, 0xDB54},  // 7.10, FreeCOM 0.85a (FreeDOS 1.3)
        {FINGERPRINT_VERSION, 0x58C9},
        {0x0A07, 0xF692},  // 7.10, FreeCOM 0.84-pre2 (FreeDOS 1.1 and 1.2)
        {FINGERPRINT_VERSION, 0xF463},
    },
};

uint16_t entries_in_use(void) {
    // A damaged file may claim more; never read past the slots.
    return address_table.count < ADDRESS_SLOTS ? address_table.count
                                                : (uint16_t)ADDRESS_SLOTS;
}
