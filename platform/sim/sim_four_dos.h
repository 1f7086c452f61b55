// A simulated interpreter laid out as 4DOS 7.50 or 8.00 keeps itself while a
// program runs: the loader at its PSP (or in a block of its own, as in an upper
// memory block) with the ShellInf structure, and the transient part, which
// holds the errorlevel word, swapped to EMS, to XMS or to disk, or kept in
// conventional memory. It answers int 2Fh AX=D44Dh as 4DOS does.
#ifndef ERRSTASH_PLATFORM_SIM_FOUR_DOS_H
#define ERRSTASH_PLATFORM_SIM_FOUR_DOS_H

#include <stdint.h>

#include "services/dos_services.h"

// Where its transient part lies while a program runs. SWAPPING_OFF: swapped
// to XMS once, then turned off (SWAPPING OFF): the data are back in
// conventional memory and the XMS copy is stale.
enum SimFourDos {
    SIM_FOUR_DOS_NONE = 0,
    SIM_FOUR_DOS_EMS,
    SIM_FOUR_DOS_XMS,
    SIM_FOUR_DOS_NO_SWAP,
    SIM_FOUR_DOS_DISK,
    SIM_FOUR_DOS_SWAPPING_OFF
};

// One part of its answers or its memory made wrong, each a check of the
// reader's: another version, another ShellInf build, no name, no EXEC under
// way, a loader not chained to the PSP, an image of another loader or
// build, a handle the driver does not know, an unknown swap type;
// OTHER_PSP answers for another 4DOS's PSP, NO_INFO refuses BH=1.
enum SimFourDosDamage {
    SIM_FOUR_DOS_INTACT = 0,
    SIM_FOUR_DOS_VERSION,
    SIM_FOUR_DOS_SHELL_INFO,
    SIM_FOUR_DOS_NAME,
    SIM_FOUR_DOS_EXEC,
    SIM_FOUR_DOS_PARENT,
    SIM_FOUR_DOS_LOADER,
    SIM_FOUR_DOS_BUILD,
    SIM_FOUR_DOS_HANDLE,
    SIM_FOUR_DOS_TYPE,
    SIM_FOUR_DOS_OTHER_PSP,
    SIM_FOUR_DOS_NO_INFO
};

struct SimFourDosSetup {
    uint8_t where;   // SimFourDos
    uint8_t damage;  // SimFourDosDamage
    // A nested shell's swap (7.50's word at 3BCAh), else a first one's
    // (3006Ah); in memory the part lies as a first shell's either way, and
    // with swapping turned off DSwpLoc still counts the swap's place.
    bool nested;
    bool umb;        // the loader in a block of its own
    bool build_800;  // 4DOS 8.00's facts, else 7.50's
};

// The interpreter as the primary, its environment as sim_make_interpreter
// takes it; sets the machine's answers and drivers. 0 when memory is short.
Segment sim_make_four_dos(const SimFourDosSetup *setup, const uint8_t *env, uint16_t env_length,
                          uint16_t env_paragraphs);

// The errorlevel word where the transient part keeps it (nowhere readable
// when it swaps to disk).
void sim_four_dos_store_level(uint16_t level);
uint16_t sim_four_dos_level(void);

// Around a program it runs: the EXEC signature, and the page mapping its
// swap to EMS leaves.
void sim_four_dos_swap_out(void);
void sim_four_dos_swap_in(void);

// Int 2Fh AX=D44Dh as the machine's 4DOS answers it (sim_multiplex.cpp asks).
// AX comes back; `answer` holds BX as it went in.
uint16_t sim_four_dos_multiplex(uint16_t bx, MultiplexAnswer *answer);

// A digest of what 4DOS sees when it swaps back in: its loader, its swap
// copies, its transient block, the EMS mapping.
uint64_t sim_four_dos_digest(void);

#endif
