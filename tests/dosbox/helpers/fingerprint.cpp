// FINGERPR.COM: prints the fingerprint of the interpreter that owns it, as
// ERRSTASH.COM computes it, then what it was computed from: the owning
// shell's PSP, the termination address of the program that shell started,
// the build mark of where the shell's bytes lie (0 for most shells) and the
// size in paragraphs of the shell's memory block; on a second line the 16
// bytes at the termination address, in memory order, so that a unit test can
// lay the same memory out by hand.
//   1F2E shell 0A3C return 0A3C:2760 mark 00000000 block 0123
//   code 8C C8 8E D8 ...
#include <stdint.h>
#include <stdio.h>

#include "identity/shell_identity.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

enum { CODE_BYTES = 16 };

int main(int, char **) {
    Segment started;
    Segment shell = walk_to_owning_shell(&started);
    if (!shell) {
        printf("no shell\n");
        return 1;
    }
    ShellImage image;
    read_owning_shell(&image);
    Segment segment = peek_word(started, PSP_TERMINATE_ADDRESS + 2);
    uint16_t offset = peek_word(started, PSP_TERMINATE_ADDRESS);
    printf("%04X shell %04X return %04X:%04X mark %04X%04X block %04X\ncode",
           (unsigned)interpreter_fingerprint(&image), (unsigned)shell, (unsigned)segment, (unsigned)offset,
           (unsigned)(image.build_mark >> 16), (unsigned)(image.build_mark & 0xFFFF),
           (unsigned)block_paragraphs(shell));
    for (int i = 0; i < CODE_BYTES; ++i) printf(" %02X", (unsigned)peek_byte(segment, (uint16_t)(offset + i)));
    printf("\n");
    return 0;
}
