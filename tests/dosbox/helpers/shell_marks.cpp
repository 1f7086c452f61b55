// SHELLMRK.COM FILE: writes to FILE one line on the owning shell (the PSP
// that is its own parent, found as ERRSTASH finds it) with what tells
// DOSBox's built-in shell apart, so that a change in DOSBox's layout shows:
//   shell SSSS block NNNN terminate SSSS:OOOO int24 SSSS:OOOO jump BB yes|no
// the PSP segment, its block's size in paragraphs, the termination address
// (PSP:0Ah), the critical-error address (PSP:12h), the byte at offset 0110h
// of the shell's segment, and whether ERRSTASH takes it for DOSBox's shell.
#include <stdint.h>
#include <stdio.h>

#include "identity/emulator_shell_layout.h"
#include "identity/shell_identity.h"
#include "services/dos_layout.h"
#include "services/dos_services.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: SHELLMRK file\n");
        return 255;
    }
    Segment shell = find_owning_shell();
    if (shell == 0) {
        fprintf(stderr, "SHELLMRK: no owning shell\n");
        return 1;
    }
    FILE *out = fopen(argv[1], "wb");
    if (!out) {
        fprintf(stderr, "SHELLMRK: cannot create %s\n", argv[1]);
        return 1;
    }
    fprintf(out, "shell %04X block %04X terminate %04X:%04X int24 %04X:%04X jump %02X %s\r\n",
            (unsigned)shell, (unsigned)block_paragraphs(shell),
            (unsigned)peek_word(shell, PSP_TERMINATE_ADDRESS + 2),
            (unsigned)peek_word(shell, PSP_TERMINATE_ADDRESS),
            (unsigned)peek_word(shell, PSP_CRITICAL_ERROR_ADDRESS + 2),
            (unsigned)peek_word(shell, PSP_CRITICAL_ERROR_ADDRESS),
            (unsigned)peek_byte(shell, EMULATOR_JUMP_OFFSET), is_emulator_shell(shell) ? "yes" : "no");
    fclose(out);
    return 0;
}
