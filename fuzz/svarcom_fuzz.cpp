// The SvarCOM reader over a simulated resident module of each release's
// layout whose control block, signature words and both places of
// COMSPECBOOT and LEXCODE are changed byte by byte. It never writes memory
// nor the image's bytes; it owns the shell exactly when the signature words
// stand at 0100h; it takes a byte exactly when the block is its own, named
// SVARCOM, and COMSPECBOOT's text (after the drive letter, its 0 included)
// lies at 01D0h or else at 014Ch, with the byte behind it inside the block:
// that byte, LEXCODE, and COMSPECPTR's place two bytes before the text.
//   byte 0   LEXCODE
//   byte 1   the release laid out (SimSvarcomRelease, modulo 3)
//   then     pairs (field, xor) changing one byte each of: the control
//            block (16 bytes), 0100h-0107h, 01D0h-01DFh, 014Ch-015Bh
#include <stdint.h>
#include <string.h>

#include "fuzz_check.h"
#include "identity/shell_identity.h"
#include "identity/svarcom_layout.h"
#include "services/dos_layout.h"
#include "sim_machine.h"
#include "sim_svarcom.h"

namespace {

enum { BLOCK_BYTES = 16, SIGNATURE_BYTES = 8, BOOT_BYTES = 16, RELEASES = 3 };

uint8_t memory_before[SIM_MEMORY_BYTES];

uint16_t word(const uint8_t *at) { return (uint16_t)(at[0] | at[1] << 8); }

// COMSPECBOOT's text after its drive letter, as every release holds it.
bool boot_text_at(const uint8_t *at) {
    return memcmp(at + 1, SVARCOM_BOOT_COMSPEC_TEXT + 1, sizeof SVARCOM_BOOT_COMSPEC_TEXT - 1) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    sim_attach_private();
    uint8_t release = (uint8_t)(data[1] % RELEASES);
    Segment rmod = sim_make_svarcom(SIM_SVARCOM_INTACT, release, (const uint8_t *)"A=1\0\0", 5, 1);
    if (!rmod) return 0;
    *sim_address(rmod, sim_svarcom_level_offset(release)) = data[0];
    sim_set_own_psp(sim_make_psp(0x10, rmod, 0));

    uint8_t *block = sim_address((Segment)(rmod - 1), 0);
    uint8_t *signature = sim_address(rmod, SVARCOM_SIGNATURE_AT);
    uint8_t *boot = sim_address(rmod, SVARCOM_BOOT_COMSPEC);
    uint8_t *boot_2022 = sim_address(rmod, SVARCOM_2022_BOOT_COMSPEC);
    for (size_t at = 2; at + 1 < size; at += 2) {
        unsigned field = data[at] % (BLOCK_BYTES + SIGNATURE_BYTES + 2 * BOOT_BYTES);
        uint8_t change = data[at + 1];
        if (field < BLOCK_BYTES)
            block[field] ^= change;
        else if ((field -= BLOCK_BYTES) < SIGNATURE_BYTES)
            signature[field] ^= change;
        else if ((field -= SIGNATURE_BYTES) < BOOT_BYTES)
            boot[field] ^= change;
        else
            boot_2022[field - BOOT_BYTES] ^= change;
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
    uint16_t pointer_at = found.env_pointer_at;
    found.env_pointer_at = given.env_pointer_at;
    FUZZ_CHECK(memcmp(&found, &given, sizeof found) == 0, "the image's bytes are left as they came");
    if (level == NOT_THIS_SHELL) return 0;

    const uint8_t *text = boot_text_at(boot) ? boot : boot_text_at(boot_2022) ? boot_2022 : nullptr;
    uint16_t text_at = text == boot ? SVARCOM_BOOT_COMSPEC : SVARCOM_2022_BOOT_COMSPEC;
    uint16_t level_at = (uint16_t)(text_at + sizeof SVARCOM_BOOT_COMSPEC_TEXT);
    bool marks = memcmp(block + MCB_NAME, "SVARCOM", 8) == 0 && word(block + MCB_OWNER) == rmod && text &&
                 (uint32_t)word(block + MCB_SIZE) * PARAGRAPH > level_at;
    FUZZ_CHECK((level >= 0) == marks,
               "a byte exactly from a block of its own, named SVARCOM, with COMSPECBOOT at one of its places "
               "and LEXCODE inside it");
    if (level < 0) {
        FUZZ_CHECK(pointer_at == given.env_pointer_at, "a refusal leaves the pointer's place alone");
        return 0;
    }
    FUZZ_CHECK(level == *sim_address(rmod, level_at), "LEXCODE's byte, behind the text that was found");
    FUZZ_CHECK(pointer_at == text_at - 2, "COMSPECPTR's place, right before that text");
    return 0;
}
