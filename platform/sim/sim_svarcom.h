// A simulated interpreter laid out as SvarCOM 2024.1 and later keeps itself
// while a program runs (identity/svarcom_layout.h): its resident module, a
// self-parented PSP of 7Bh paragraphs in a block that it owns and that is
// named SVARCOM, the signature words at 0100h, COMSPECBOOT at 01D0h, and
// LEXCODE at 01DFh, where the machine's errorlevel offset then lies; its
// environment block is its own too, named SVARENV.
#ifndef ERRSTASH_PLATFORM_SIM_SVARCOM_H
#define ERRSTASH_PLATFORM_SIM_SVARCOM_H

#include <stdint.h>

#include "services/dos_services.h"

// One mark made wrong, each a check of the reader's: a signature word, the
// name, the owner (the block another PSP's), a control block that says the
// block ends before LEXCODE, a byte other than 0 at 01DEh.
enum SimSvarcomDamage {
    SIM_SVARCOM_INTACT = 0,
    SIM_SVARCOM_SIGNATURE,
    SIM_SVARCOM_NAME,
    SIM_SVARCOM_OWNER,
    SIM_SVARCOM_SHORT,
    SIM_SVARCOM_BOOT_END
};

// The resident module as the primary, its environment as
// sim_make_interpreter takes it. 0 when memory is short.
Segment sim_make_svarcom(uint8_t damage, const uint8_t *env, uint16_t env_length, uint16_t env_paragraphs);

#endif
