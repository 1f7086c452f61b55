// A simulated interpreter laid out as SvarCOM keeps itself while a program
// runs (identity/svarcom_layout.h): its resident module, a PSP in a block
// that it owns and that is named SVARCOM, the signature words at 0100h,
// COMSPECPTR, COMSPECBOOT and LEXCODE (01CEh, 01D0h, 01DFh; 2022.0: 014Ah,
// 014Ch, 015Bh), where the machine's errorlevel offset then lies; its
// environment block is its own too, named SVARENV, with COMSPEC last in it
// and COMSPECPTR on COMSPEC's value. From 2024.1 the module is its own
// parent and its programs'; before, it is a child of the shell that started
// SvarCOM, which the programs name as parent too, returning into the module
// (sim_lay_exec_return).
#ifndef ERRSTASH_PLATFORM_SIM_SVARCOM_H
#define ERRSTASH_PLATFORM_SIM_SVARCOM_H

#include <stddef.h>
#include <stdint.h>

#include "services/dos_services.h"

// One mark made wrong, each a check of the reader's: a signature word, the
// name, the owner (the block another PSP's), a control block that says the
// block ends before LEXCODE, a byte other than 0 behind COMSPECBOOT.
enum SimSvarcomDamage {
    SIM_SVARCOM_INTACT = 0,
    SIM_SVARCOM_SIGNATURE,
    SIM_SVARCOM_NAME,
    SIM_SVARCOM_OWNER,
    SIM_SVARCOM_SHORT,
    SIM_SVARCOM_BOOT_END
};

// The releases whose layouts differ: 2024.1 and later, 2022.1 to 2023.1
// (not the programs' parent), 2022.0 (its fields 84h lower too).
enum SimSvarcomRelease { SIM_SVARCOM_2024 = 0, SIM_SVARCOM_2022_1, SIM_SVARCOM_2022_0 };

// Where the release keeps LEXCODE.
uint16_t sim_svarcom_level_offset(uint8_t release);

// The resident module as the primary (before 2024.1 the shell that started
// SvarCOM too, with a copy of the environment of its own), its environment
// as sim_make_interpreter takes it. 0 when memory is short.
Segment sim_make_svarcom(uint8_t damage, uint8_t release, const uint8_t *env, uint16_t env_length,
                         uint16_t env_paragraphs);

// What the resident module does once its program has ended: it loads the
// transient part from the text at COMSPECPTR in its environment
// (COMSPECBOOT when that is 0). Copies that text into `text` and returns
// whether it is COMSPEC's value, the one file it can load; otherwise
// SvarCOM would stop at FAILED TO LOAD.
bool sim_svarcom_respawns(Segment rmod, char *text, size_t size);

#endif
