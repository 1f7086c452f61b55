// The SvarCOM reader over a simulated resident module whose control block,
// signature words, COMSPECBOOT and LEXCODE are changed byte by byte. It
// never writes memory, nor the image but for the COMSPEC pointer's place;
// it owns the shell exactly when the signature words stand at 0100h; it
// takes a byte only when every mark holds on what it found, and then
// LEXCODE's.
//   byte 0   LEXCODE
//   then     pairs (field, xor) changing one byte each of: the control
//            block (16 bytes), 0100h-0107h, 01D0h-01DFh
#include <stdint.h>
#include <string.h>

#include "fuzz_check.h"
#include "identity/shell_identity.h"
#include "identity/svarcom_layout.h"
#include "services/dos_layout.h"
#include "sim_machine.h"
#include "sim_svarcom.h"

namespace {

enum { BLOCK_BYTES = 16, SIGNATURE_BYTES = 8, BOOT_BYTES = 16 };

uint8_t memory_before[SIM_MEMORY_BYTES];

uint16_t word(const uint8_t *at) { return (uint16_t)(at[0] | at[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    sim_attach_private();
    Segment rmod = sim_make_svarcom(SIM_SVARCOM_INTACT, (const uint8_t *)"A=1\0\0", 5, 1);
    if (!rmod) return 0;
    *sim_address(rmod, SVARCOM_LEVEL) = data[0];
    sim_set_own_psp(sim_make_psp(0x10, rmod, 0));

    uint8_t *block = sim_address((Segment)(rmod - 1), 0);
    uint8_t *signature = sim_address(rmod, SVARCOM_SIGNATURE_AT);
    uint8_t *boot = sim_address(rmod, SVARCOM_BOOT_COMSPEC);
    for (size_t at = 1; at + 1 < size; at += 2) {
        unsigned field = data[at] % (BLOCK_BYTES + SIGNATURE_BYTES + BOOT_BYTES);
        uint8_t change = data[at + 1];
        if (field < BLOCK_BYTES)
            block[field] ^= change;
        else if ((field -= BLOCK_BYTES) < SIGNATURE_BYTES)
            signature[field] ^= change;
        else
            boot[field - SIGNATURE_BYTES] ^= change;
    }
    memcpy(memory_before, sim_machine()->memory, sizeof memory_before);

    ShellImage found, given;
    memset(&found, 0xFF, sizeof found);
    found.shell = rmod;
    found.segment = 1;
    given = found;
    int level = read_svarcom(rmod, &found);

    FUZZ_CHECK(memcmp(memory_before, sim_machine()->memory, sizeof memory_before) == 0,
               "conventional memory is only read");
    FUZZ_CHECK(level == NOT_THIS_SHELL || level == REFUSED || (level >= 0 && level <= 255),
               "a byte, a refusal or no SvarCOM");
    uint64_t words;
    memcpy(&words, signature, sizeof words);
    FUZZ_CHECK((level == NOT_THIS_SHELL) == (words != SVARCOM_SIGNATURE), "SvarCOM's exactly by its signature");
    // A read names where SvarCOM keeps its COMSPEC pointer, which an edit of
    // the environment keeps on COMSPEC's value (the layout laid out here,
    // 2024.1's); nothing else changes.
    if (level >= 0) given.env_pointer_at = SVARCOM_COMSPEC_POINTER;
    FUZZ_CHECK(memcmp(&found, &given, sizeof found) == 0, "the image is left as it came, but for that pointer");
    if (level < 0) return 0;
    FUZZ_CHECK(memcmp(block + MCB_NAME, "SVARCOM", 8) == 0 && word(block + MCB_OWNER) == rmod &&
                   word(block + MCB_SIZE) >= SVARCOM_MIN_PARAGRAPHS && boot[SVARCOM_LEVEL - 1 - SVARCOM_BOOT_COMSPEC] == 0,
               "a byte only from a block of its own, named SVARCOM, that holds LEXCODE behind COMSPECBOOT");
    FUZZ_CHECK(level == boot[SVARCOM_LEVEL - SVARCOM_BOOT_COMSPEC], "LEXCODE's byte");
    return 0;
}
