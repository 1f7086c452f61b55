// FINGERPR.COM: prints the fingerprint of the interpreter that owns it, as
// ERRSTASH.COM computes it, then what it was computed from: the owning
// shell's PSP and the termination address of the program that shell started.
//   1F2E shell 0A3C return 0A3C:2760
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
    printf("%04X shell %04X return %04X:%04X\n", (unsigned)interpreter_fingerprint(), (unsigned)shell,
           (unsigned)peek_word(started, PSP_TERMINATE_ADDRESS + 2),
           (unsigned)peek_word(started, PSP_TERMINATE_ADDRESS));
    return 0;
}
