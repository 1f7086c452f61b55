#include "shell/dos_layout.h"
#include "table/address_table.h"

// Far more programs than conventional memory could hold at once; a longer
// chain can only be a loop.
enum { MAX_CHAIN_STEPS = 512 };

Segment find_owning_shell(void) {
    Segment psp = own_psp();
    for (int step = 0; step < MAX_CHAIN_STEPS && psp != 0; ++step) {
        Segment parent = peek_word(psp, PSP_PARENT);
        if (parent == psp) return psp;
        psp = parent;
    }
    return 0;
}
