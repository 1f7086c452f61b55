#include "table/address_table.h"

int lookup_errorlevel(ShellImage *image) {
    Segment shell = find_owning_shell();
    image->shell = shell;
    if (shell == 0) return -1;
    DosVersion running = dos_version();
    // 4DOS tells where its errorlevel lies, and no table entry could: a
    // refusal leaves no bytes, so that nothing is learnt.
    int level = read_four_dos_level(shell, running, image);
    if (level != NOT_FOUR_DOS) return level;
    locate_shell_image(shell, image);
    // No byte of DOS memory holds that shell's errorlevel, and it runs no
    // pipes to learn one; but DOSBox answers 4Dh with the last exit code.
    if (is_emulator_shell(shell)) return last_return_code() & 0xFF;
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
        if (image->segment == 0) return -1;
        return read_shell_byte(image, entry->offset);
    }
    return -1;
}
