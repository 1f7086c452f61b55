#include "identity/shell_identity.h"
#include "table/address_table.h"

// The offset belongs to the interpreter's build more than to the DOS
// version, so the lookup decides in this order:
// 1. an entry tied to this interpreter's fingerprint, whatever version it
//    was stored under (FreeCOM 0.86's, stored for 7.10, serves it on 5.0
//    too), before any entry without a fingerprint is considered;
// 2. else the first entry of the running version without a fingerprint
//    (the shipped MS-DOS and PC DOS entries), for every other interpreter;
// 3. else NOT_IN_TABLE: learning finds the offset.
// Every table holds a fingerprint as shipped, so the fingerprint is simply
// computed first.
int read_through_table(const ShellImage *image) {
    const AddressEntry *first = address_table.slots, *end = first + entries_in_use();
    uint16_t fingerprint = interpreter_fingerprint(image);
    // A slot that follows an entry holds that entry's fingerprint.
    for (const AddressEntry *slot = first + 1; slot < end; ++slot)
        if (slot->version == FINGERPRINT_VERSION && slot->offset == fingerprint &&
            slot[-1].version != FINGERPRINT_VERSION)
            return read_shell_byte(image, slot[-1].offset);
    // A fingerprint slot is never an entry, whatever DOS reports.
    DosVersion running = dos_version();
    for (const AddressEntry *entry = first; entry < end && running != FINGERPRINT_VERSION; ++entry)
        if (entry->version == running && (entry + 1 == end || entry[1].version != FINGERPRINT_VERSION))
            return read_shell_byte(image, entry->offset);
    return NOT_IN_TABLE;
}
