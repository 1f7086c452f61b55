#include "sim_svarcom.h"

#include <string.h>

#include "identity/svarcom_layout.h"
#include "services/dos_layout.h"
#include "sim_machine.h"

static void name_block(Segment block, const char *name) {
    memcpy(sim_address((Segment)(block - 1), MCB_NAME), name, strlen(name) + 1);
}

Segment sim_make_svarcom(uint8_t damage, const uint8_t *env, uint16_t env_length, uint16_t env_paragraphs) {
    Segment env_block = sim_make_environment(env_paragraphs, env, env_length, 0);
    Segment rmod = env_block ? sim_make_psp(SVARCOM_2025_PARAGRAPHS, 0, env_block) : 0;
    if (!rmod) return 0;
    sim_put_word(rmod, PSP_PARENT, rmod);
    sim_set_block_owner(env_block, rmod);
    name_block(env_block, "SVARENV");
    name_block(rmod, damage == SIM_SVARCOM_NAME ? "SVARCON" : "SVARCOM");
    if (damage == SIM_SVARCOM_OWNER) sim_set_block_owner(rmod, env_block);
    // The sim's allocator never walks the chain: a control block that lies
    // about the size disturbs nothing else.
    if (damage == SIM_SVARCOM_SHORT) sim_put_word((Segment)(rmod - 1), MCB_SIZE, SVARCOM_MIN_PARAGRAPHS - 1);
    uint64_t signature = SVARCOM_SIGNATURE;
    if (damage == SIM_SVARCOM_SIGNATURE) signature ^= (uint64_t)1 << 48;
    memcpy(sim_address(rmod, SVARCOM_SIGNATURE_AT), &signature, sizeof signature);
    memcpy(sim_address(rmod, SVARCOM_BOOT_COMSPEC), SVARCOM_BOOT_COMSPEC_TEXT, sizeof SVARCOM_BOOT_COMSPEC_TEXT);
    if (damage == SIM_SVARCOM_BOOT_END) *sim_address(rmod, SVARCOM_LEVEL - 1) = 'X';
    sim_machine()->settings.svarcom_psp = rmod;
    return rmod;
}
