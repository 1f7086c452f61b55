#include "identity/shell_identity.h"
#include "table/address_table.h"

// The offset belongs to the interpreter's build more than to the DOS
// version, and only an entry tied to an interpreter's fingerprint is
// trusted: it serves that interpreter on any DOS version (FreeCOM 0.86's,
// stored for 7.10, serves it on 5.0 too). An entry without one (the shipped
// MS-DOS and PC DOS offsets) is only a hint for its version: the first entry
// of the running version that has none is handed to learning, which proves
// it under this interpreter before anything is read there, and files it
// under this interpreter's fingerprint.
int read_through_table(const ShellImage *image, uint16_t *hint) {
    const AddressEntry *first = address_table.slots, *end = first + entries_in_use();
    uint16_t fingerprint = interpreter_fingerprint(image);
    // A slot that follows an entry holds that entry's fingerprint.
    for (const AddressEntry *slot = first + 1; slot < end; ++slot)
        if (slot->version == FINGERPRINT_VERSION && slot->offset == fingerprint && !is_tag(slot[-1].version))
            return read_shell_byte(image, slot[-1].offset);
    // A tag is never an entry, whatever DOS reports.
    DosVersion running = dos_version();
    *hint = 0;
    for (const AddressEntry *entry = first; entry < end && !is_tag(running); ++entry)
        if (entry->version == running && (entry + 1 == end || entry[1].version != FINGERPRINT_VERSION)) {
            *hint = entry->offset;
            break;
        }
    return NOT_IN_TABLE;
}
