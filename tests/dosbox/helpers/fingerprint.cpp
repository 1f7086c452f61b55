// FINGERPR.COM: prints the fingerprint of the interpreter that owns it, as
// ERRSTASH.COM computes it, then what it was computed from: the owning
// shell's PSP, the termination address of the program that shell started,
// and the build mark of where the shell's bytes lie (0 for most shells).
//   1F2E shell 0A3C return 0A3C:2760 mark 00000000
#include <stdio.h>

#include "services/dos_layout.h"
#include "services/dos_services.h"
#include "table/address_table.h"

int main(int, char **) {
    Segment started;
    Segment shell = walk_to_owning_shell(&started);
    if (!shell) {
        printf("no shell\n");
        return 1;
    }
    ShellImage image;
    locate_shell_image(shell, &image);
    printf("%04X shell %04X return %04X:%04X mark %04X%04X\n", (unsigned)interpreter_fingerprint(&image),
           (unsigned)shell, (unsigned)peek_word(started, PSP_TERMINATE_ADDRESS + 2),
           (unsigned)peek_word(started, PSP_TERMINATE_ADDRESS), (unsigned)(image.build_mark >> 16),
           (unsigned)(image.build_mark & 0xFFFF));
    return 0;
}
