#include "table/address_table.h"

// The size is part of the file format: the self-upgrade rewrites these bytes
// inside the executable.
static_assert(sizeof(AddressTable) == 406, "AddressTable must be 406 bytes");
static_assert(sizeof(AddressEntry) == 4, "AddressEntry must be 4 bytes");

// The offsets known when the program ships; learning appends to the copy in
// the executable file, not to this one.
AddressTable address_table = {
    {'P', 's', 'W', 'd'},
    5,
    {
        {0x1E03, 0x0BEA},  // 3.30
        {0x0004, 0x0F2B},  // 4.0
        {0x0005, 0x02A3},  // 5.0
        {0x0006, 0x0366},  // 6.0
        {0x1406, 0x036B},  // 6.20
    },
};

uint16_t entries_in_use(void) {
    // A damaged file may claim more; never read past the slots.
    return address_table.count < ADDRESS_SLOTS ? address_table.count
                                                : (uint16_t)ADDRESS_SLOTS;
}
