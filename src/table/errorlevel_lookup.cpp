#include "table/address_table.h"

int lookup_errorlevel(ShellImage *image) {
    Segment shell = find_owning_shell();
    image->shell = shell;
    if (shell == 0) return -1;
    locate_shell_image(shell, image);
    // No byte of DOS memory holds that shell's errorlevel, and it runs no
    // pipes to learn one; but DOSBox answers 4Dh with the last exit code.
    if (is_emulator_shell(shell)) return last_return_code() & 0xFF;
    DosVersion running = dos_version();
    uint16_t used = entries_in_use();
    for (uint16_t i = 0; i < used; ++i)
        if (address_table.slots[i].version == running) {
            if (image->length == 0) return -1;
            return read_shell_byte(image, address_table.slots[i].offset);
        }
    return -1;
}
