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
// The fingerprint is computed once, and only when an entry carries one.
int read_through_table(const ShellImage *image) {
    DosVersion running = dos_version();
    uint16_t left = entries_in_use();
    int fingerprint = -1;  // not computed yet
    const AddressEntry *found = 0;
    for (const AddressEntry *entry = address_table.slots; left--; ++entry) {
        // A fingerprint slot is never an entry, whatever DOS reports.
        if (entry->version == FINGERPRINT_VERSION) continue;
        if (left && entry[1].version == FINGERPRINT_VERSION) {
            if (fingerprint < 0) fingerprint = interpreter_fingerprint(image);
            if (entry[1].offset == (uint16_t)fingerprint) {
                found = entry;
                break;
            }
        } else if (entry->version == running && !found) {
            found = entry;  // unless this interpreter's own entry follows
        }
    }
    return found ? read_shell_byte(image, found->offset) : NOT_IN_TABLE;
}
