// Where the shell's bytes are read: any resident part, image block and XMS
// block. The recognition never writes memory or XMS, and whatever it decides
// is what its checks allow; reads through the image stay inside it. A block
// that shows SvarCOM's signature at 0100h, named by no one, is refused
// unless FreeCOM's reader claims it first (then read through the table,
// swapped or not). FreeCOM's build mark (D,
// then the image's paragraphs) is set only where its reader found it: an
// image in XMS or live, its size the record's; or a block far larger than a
// resident part (never swapped, no XMS driver), its size the block's, D
// inside it and the termination address on a hook; such a block reads the
// same with or without an XMS driver, on any version, and asks no driver.
//   byte 0   bit 0 an XMS driver, bit 1 the image block owned by the shell,
//            bit 2 DOS 2.11 instead of 7.10
//   word 1   paragraphs of the shell's block (at most 120h)
//   word 3   paragraphs of the image block's memory control block
//   word 5   bytes of the XMS block / 16
//   word 7   the offset of the shell's termination address, in its segment
//   then     the shell's block from 100h on, then the XMS block from 0
#include <stdint.h>
#include <string.h>

#include "fuzz_check.h"
#include "identity/shell_identity.h"
#include "identity/svarcom_layout.h"
#include "sim_machine.h"

namespace {

enum { HEADER = 9, MAX_RESIDENT = 0x120, IMAGE_PARAGRAPHS = 0x1000 };

uint8_t memory_before[SIM_MEMORY_BYTES];
uint8_t xms_before[SIM_XMS_BLOCK_BYTES];

uint16_t word_at(Segment segment, uint16_t offset) {
    return (uint16_t)(*sim_address(segment, offset) | *sim_address(segment, (uint16_t)(offset + 1)) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEADER) return 0;
    sim_attach_private();
    SimSettings &s = sim_machine()->settings;
    s.xms_installed = data[0] & 1;
    s.dos_version = data[0] & 4 ? 0x0B02 : 0x0A07;
    uint16_t resident = fuzz_word(data, size, 1) % (MAX_RESIDENT + 1);
    Segment env = sim_make_environment(1, (const uint8_t *)"A=1\0\0", 5, 0);
    Segment shell = sim_make_psp(resident > 0x10 ? resident : 0x10, 0, env);
    *sim_address((Segment)(shell - 1), 3) = (uint8_t)resident;
    *sim_address((Segment)(shell - 1), 4) = (uint8_t)(resident >> 8);
    *sim_address(shell, 0x16) = (uint8_t)shell;
    *sim_address(shell, 0x17) = (uint8_t)(shell >> 8);
    Segment image = sim_allocate(IMAGE_PARAGRAPHS, data[0] & 2 ? shell : 0);
    uint16_t image_paragraphs = fuzz_word(data, size, 3);
    *sim_address((Segment)(image - 1), 3) = (uint8_t)image_paragraphs;
    *sim_address((Segment)(image - 1), 4) = (uint8_t)(image_paragraphs >> 8);
    uint32_t xms_bytes = (uint32_t)fuzz_word(data, size, 5) * 16;
    uint16_t handle = sim_xms_allocate(xms_bytes < SIM_XMS_BLOCK_BYTES ? xms_bytes : SIM_XMS_BLOCK_BYTES);
    uint16_t termination = fuzz_word(data, size, 7);
    *sim_address(shell, 0x0A) = (uint8_t)termination;
    *sim_address(shell, 0x0B) = (uint8_t)(termination >> 8);
    *sim_address(shell, 0x0C) = (uint8_t)shell;
    *sim_address(shell, 0x0D) = (uint8_t)(shell >> 8);
    size_t at = HEADER;
    for (uint32_t offset = 0x100; offset < (uint32_t)resident * 16 && at < size; ++offset)
        *sim_address(shell, (uint16_t)offset) = data[at++];
    for (uint32_t offset = 0; offset < SIM_XMS_BLOCK_BYTES && at < size; ++offset)
        sim_xms_block(handle)[offset] = data[at++];
    memcpy(xms_before, sim_xms_block(handle), sizeof xms_before);

    sim_set_own_psp(sim_make_psp(0x10, shell, 0));
    memcpy(memory_before, sim_machine()->memory, sizeof memory_before);
    uint64_t words;
    memcpy(&words, sim_address(shell, SVARCOM_SIGNATURE_AT), sizeof words);
    bool svarcom_signature = words == SVARCOM_SIGNATURE;
    ShellImage found;
    memset(&found, 0xFF, sizeof found);  // what the readers leave is what they set
    int verdict = read_owning_shell(&found);
    uint8_t bytes[256];
    for (uint32_t offset = 0; offset < 0x10000; offset += 0x0FFE)
        read_shell_bytes(&found, (uint16_t)offset, bytes, sizeof bytes);
    read_shell_byte(&found, 0xFFFF);

    FUZZ_CHECK(memcmp(memory_before, sim_machine()->memory, sizeof memory_before) == 0,
               "conventional memory is only read");
    FUZZ_CHECK(memcmp(xms_before, sim_xms_block(handle), sizeof xms_before) == 0, "XMS is only read");
    FUZZ_CHECK(found.shell == shell, "the image is the shell's");
    FUZZ_CHECK(verdict == BY_TABLE || verdict == REFUSED, "a shell read through the table, or refused");
    FUZZ_CHECK(found.ems_handle == 0 && s.ems_reads == 0, "a FreeCOM image never lies in EMS");
    FUZZ_CHECK(found.length <= 0x10000 && found.length % 16 == 0, "a length of whole paragraphs");
    bool searched = s.xms_installed && resident <= 0x100 && !(data[0] & 4);
    if (!searched) FUZZ_CHECK(s.xms_reads == 0, "no move unless searched");
    if (found.xms_handle) {
        FUZZ_CHECK(searched && found.xms_handle == handle, "XMS only through the driver's block");
        const uint8_t *copy = sim_xms_block(handle) + found.swap_offset;
        FUZZ_CHECK(found.swap_offset + 0x18 <= xms_bytes && copy[0] == 0xCD && copy[1] == 0x20 &&
                       (copy[0x16] | copy[0x17] << 8) == shell,
                   "an XMS image begins with a copy of the shell's PSP");
    } else if (found.segment == 0) {
        FUZZ_CHECK((searched || svarcom_signature) && found.length == 0 && verdict == REFUSED,
                   "no bytes only where a resident part or SvarCOM's signature was found, and then refused");
    } else if (found.segment != shell) {
        Segment mcb = (Segment)(found.segment - 1);
        FUZZ_CHECK(searched && word_at(mcb, 1) == shell && (uint32_t)word_at(mcb, 3) * 16 >= found.length,
                   "a live image lies in a block of the shell's, as long as the image");
    } else {
        FUZZ_CHECK(!svarcom_signature || found.build_mark,
                   "SvarCOM's signature is never read through the table, unless FreeCOM's claims the block");
        FUZZ_CHECK(found.length == ((uint32_t)resident * 16 < 0x10000 ? (uint32_t)resident * 16 : 0x10000),
                   "otherwise the shell's own block");
    }

    uint16_t d = (uint16_t)found.build_mark, marked_paragraphs = (uint16_t)(found.build_mark >> 16);
    bool swapped_or_live = found.xms_handle || (found.segment != 0 && found.segment != shell);
    if (swapped_or_live) {
        FUZZ_CHECK(d >= 0x100 && (uint32_t)d + 24 <= (uint32_t)resident * 16 &&
                       (found.length == (uint32_t)marked_paragraphs * 16 ||
                        (found.length == 0x10000 && marked_paragraphs >= 0x1000)),
                   "a swapped or live image's mark: D in the resident part, the record's size");
    } else if (found.build_mark) {
        uint16_t hook = word_at(shell, 0x0A);
        FUZZ_CHECK(found.segment == shell && resident > 0x100 && marked_paragraphs == resident && d >= 0x100 &&
                       (uint32_t)d + 24 <= (uint32_t)(resident < 0x1000 ? resident : 0x0FFF) * 16 &&
                       word_at(shell, hook) == 0xC88C && verdict == BY_TABLE,
                   "a mark at the PSP only for a block far larger than a resident part, its size the block's, "
                   "D inside it, the termination address on a hook");
    }
    if (resident > 0x100 && found.segment == shell) {
        // No driver asked, so none changes what is found.
        ShellImage again;
        memset(&again, 0xFF, sizeof again);
        s.xms_installed = !s.xms_installed;
        s.dos_version = s.dos_version == 0x0A07 ? 0x0B02 : 0x0A07;
        FUZZ_CHECK(read_owning_shell(&again) == verdict && memcmp(&again, &found, sizeof again) == 0,
                   "a block far larger than a resident part reads the same with or without a driver, "
                   "on any version");
    }
    return 0;
}
