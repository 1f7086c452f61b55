#include "identity/shell_identity.h"
#include "table/address_table.h"

int read_through_table(const ShellImage *image) {
    DosVersion running = dos_version();
    uint16_t used = entries_in_use();
    // Only an entry that carries a fingerprint asks for this shell's, so a
    // run on a shipped entry never computes it.
    bool known = false;
    uint16_t fingerprint = 0;
    for (uint16_t i = 0; i < used; ++i) {
        const AddressEntry *entry = &address_table.slots[i];
        if (entry->version != running || running == FINGERPRINT_VERSION) continue;
        if (i + 1 < used && entry[1].version == FINGERPRINT_VERSION) {
            if (!known) fingerprint = interpreter_fingerprint(image);
            known = true;
            if (entry[1].offset != fingerprint) continue;
        }
        return read_shell_byte(image, entry->offset);
    }
    return NOT_IN_TABLE;
}
