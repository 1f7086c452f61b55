#include "identity/shell_identity.h"
#include "services/dos_layout.h"

// Every PSP takes at least 17 paragraphs (its 256 bytes and a memory control
// block), so 1 MiB holds fewer than 4096 of them; a longer chain can only be
// a loop.
enum { MAX_CHAIN_STEPS = 4096 };

// Out of line: inlined into read_owning_shell, whose readers keep many values
// live, the walk's loop takes more bytes than the call.
__attribute__((noinline)) Segment walk_to_owning_shell(Segment *started) {
    Segment psp = own_psp();
    *started = psp;
    for (uint16_t step = 0; step < MAX_CHAIN_STEPS && psp != 0; ++step) {
        Segment parent = peek_word(psp, PSP_PARENT);
        if (parent == psp) return psp;
        *started = psp;
        // SvarCOM before 2024.1 runs its programs from its resident module,
        // which is no parent of theirs: only where they return to.
        Segment returns_to = peek_word(psp, PSP_TERMINATE_ADDRESS + 2);
        if (returns_to != parent && has_svarcom_signature(returns_to)) return returns_to;
        psp = parent;
    }
    return 0;
}

Segment find_owning_shell(void) {
    Segment started;
    return walk_to_owning_shell(&started);
}
