// The 4DOS reader over a simulated 4DOS 7.50 or 8.00 whose answers, loader,
// ShellInf and image are changed byte by byte. It never writes memory, EMS,
// XMS or the page mapping; it takes a byte only when every check of the build
// that answered holds on what it found (the image, in memory, where DSwpLoc
// or a first shell's place puts it), and then the byte where those fields
// say the word lies; it finds the byte unreadable only where a swap's store
// ends or its driver refused a move, and never refuses after a refused move.
//   byte 0   bits 0-2 where (EMS, XMS, none, disk, swapping turned off),
//            bit 3 nested, bit 4 the loader in a block of its own, bit 5
//            DOS 2.11, bit 6 no EMS driver, bit 7 no XMS driver
//   byte 1   bit 0 4DOS 8.00, else 7.50; bits 1-2 n: the drivers refuse
//            every move after the first n (0: none)
//   then     pairs (field, xor) changing one byte each of: the version and
//            PSP answered, ShellInf, the loader's name, EXEC signature and
//            parent, the image's first 18 bytes
#include <stdint.h>
#include <string.h>

#include "fuzz_check.h"
#include "identity/four_dos_layout.h"
#include "identity/shell_identity.h"
#include "sim_four_dos.h"
#include "sim_machine.h"

namespace {

enum {
    INFO = FOUR_DOS_SHELL_INFO,
    INFO_BYTES = sizeof(FourDosShellInfo),
    NAME = FOUR_DOS_NAME,
    EXEC = FOUR_DOS_EXEC_SIGNATURE,
    SERVER_BYTES = sizeof(FourDosServerData)
};

uint8_t memory_before[SIM_MEMORY_BYTES];
SimXms xms_before;
SimEms ems_before;
uint16_t mapping_before[4];

uint16_t word(const uint8_t *at) { return (uint16_t)(at[0] | at[1] << 8); }

// The image's byte at `offset` where the fields say it lies; -1 when they
// name nothing (or past the store's end).
int image_byte(const uint8_t *info, uint32_t offset) {
    uint16_t in_memory = word(info + 0x0B), in_image = word(info + 0x0D), handle = word(info + 9);
    SimMachine *m = sim_machine();
    if (in_memory) {
        uint32_t linear = (uint32_t)(uint16_t)(in_memory - in_image) * 16 + offset;
        return m->memory[linear & (SIM_MEMORY_BYTES - 1)];
    }
    if (info[7] == 0 && handle >= 1 && handle <= m->settings.ems_handles &&
        offset < (uint32_t)m->ems.pages[handle] * SIM_EMS_PAGE_BYTES)
        return sim_ems_memory(handle)[offset];
    if (info[7] == 1 && handle >= 1 && handle <= m->settings.xms_handles &&
        offset < m->xms.bytes[handle])
        return sim_xms_block(handle)[offset];
    return -1;
}

uint16_t image_word(const uint8_t *info, uint32_t offset) {
    return (uint16_t)(image_byte(info, offset) | image_byte(info, offset + 1) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    sim_attach_private();
    SimFourDosSetup setup = {(uint8_t)(1 + data[0] % 8 % 5), 0, (data[0] & 8) != 0,
                             (data[0] & 0x10) != 0, (data[1] & 1) != 0};
    Segment psp = sim_make_four_dos(&setup, (const uint8_t *)"A=1\0\0", 5, 1);
    if (!psp) return 0;
    SimSettings &s = sim_machine()->settings;
    const SimFourDosShell &f = sim_machine()->four_dos;
    if (data[0] & 0x20) s.dos_version = 0x0B02;
    if (data[0] & 0x40) s.ems_installed = 0;
    if (data[0] & 0x80) s.xms_installed = 0;
    s.moves_before_refusal = (uint32_t)(data[1] >> 1 & 3);
    sim_four_dos_swap_out();
    Segment program = sim_make_psp(0x10, psp, 0);
    sim_set_own_psp(program);

    uint8_t *info = sim_address(f.loader, INFO);
    // The image as laid out: its store never moves, whatever the fields say.
    uint8_t *image = f.where == SIM_FOUR_DOS_EMS   ? sim_ems_memory(f.handle)
                     : f.where == SIM_FOUR_DOS_XMS ? sim_xms_block(f.handle)
                     : f.where == SIM_FOUR_DOS_DISK ? nullptr
                                                    : sim_address(f.transient, 0);
    for (size_t at = 2; at + 1 < size; at += 2) {
        unsigned field = data[at] % (4 + INFO_BYTES + 4 + 1 + 2 + SERVER_BYTES);
        uint8_t change = data[at + 1];
        if (field < 2)
            s.four_dos_version ^= (uint16_t)(change << (8 * field));
        else if (field < 4)
            s.four_dos_psp ^= (uint16_t)(change << (8 * (field - 2)));
        else if ((field -= 4) < INFO_BYTES)
            info[field] ^= change;
        else if ((field -= INFO_BYTES) < 4)
            *sim_address(f.loader, (uint16_t)(NAME + field)) ^= change;
        else if (field == 4)
            *sim_address(f.loader, EXEC) ^= change;
        else if ((field -= 5) < 2)
            *sim_address(f.loader, (uint16_t)(0x16 + field)) ^= change;
        else if (image)
            image[field - 2] ^= change;
    }
    memcpy(memory_before, sim_machine()->memory, sizeof memory_before);
    memcpy(&xms_before, &sim_machine()->xms, sizeof xms_before);
    memcpy(&ems_before, &sim_machine()->ems, sizeof ems_before);
    memcpy(mapping_before, s.ems_mapping, sizeof mapping_before);

    ShellImage found;
    memset(&found, 0xFF, sizeof found);
    found.shell = psp;
    found.segment = 1;
    int level = read_four_dos(psp, &found);

    FUZZ_CHECK(memcmp(memory_before, sim_machine()->memory, sizeof memory_before) == 0,
               "conventional memory is only read");
    FUZZ_CHECK(memcmp(&xms_before, &sim_machine()->xms, sizeof xms_before) == 0, "XMS is only read");
    FUZZ_CHECK(memcmp(&ems_before, &sim_machine()->ems, sizeof ems_before) == 0, "EMS is only read");
    FUZZ_CHECK(memcmp(mapping_before, s.ems_mapping, sizeof mapping_before) == 0,
               "the EMS mapping stays");
    FUZZ_CHECK(level == NOT_THIS_SHELL || level == REFUSED || level == UNREADABLE ||
                   (level >= 0 && level <= 255),
               "a byte, a refusal, an unreadable byte or no 4DOS");
    if (level == NOT_THIS_SHELL) {
        FUZZ_CHECK(found.segment == 1, "no 4DOS leaves the image alone");
        FUZZ_CHECK(s.four_dos_psp != psp || s.dos_version == 0x0B02, "a 4DOS answering for this PSP is seen");
        return 0;
    }
    FUZZ_CHECK(found.segment == 0 && found.length == 0 && !found.xms_handle && !found.ems_handle,
               "a 4DOS keeps no bytes for the table");
    bool move_refused = s.moves_before_refusal && s.ems_reads + s.xms_reads > s.moves_before_refusal;
    if (level == REFUSED) {
        FUZZ_CHECK(!move_refused, "a move the driver refused makes no refusal");
        return 0;
    }
    const FourDosBuild *build = s.four_dos_version == FOUR_DOS_750.version   ? &FOUR_DOS_750
                                : s.four_dos_version == FOUR_DOS_800.version ? &FOUR_DOS_800
                                                                             : nullptr;
    Segment loader = (Segment)(s.four_dos_info >> 16);
    FUZZ_CHECK(build && word(info) == build->info_build && memcmp(sim_address(loader, NAME), "4DOS", 4) == 0 &&
                   *sim_address(loader, EXEC) == FOUR_DOS_EXEC_UNDER_WAY &&
                   (loader == psp || word(sim_address(loader, 0x16)) == psp),
               "a level only from a build it knows, under an EXEC");
    FUZZ_CHECK(word(info + 0x0D) >= build->ini_paragraphs, "the data begin inside the image");
    uint32_t place = (uint32_t)word(info + 0x0D) * 16 - four_dos_level_below_ini(*build);
    if (level == UNREADABLE) {
        FUZZ_CHECK(!word(info + 0x0B) && (move_refused || image_byte(info, SERVER_BYTES - 1) < 0 ||
                                          image_byte(info, place + 1) < 0),
                   "unreadable only where a swap's store ends or its driver refused");
        return 0;
    }
    FUZZ_CHECK(!move_refused, "no level after a refused move");
    FUZZ_CHECK(image_byte(info, place) == level, "the word's low byte, where the fields lead");
    // In memory the image may lie as a first shell's, whatever DSwpLoc
    // counts (a nested shell that turned its swapping off): in memory the
    // word's place does not depend on where the image starts.
    uint8_t first[INFO_BYTES];
    memcpy(first, info, INFO_BYTES);
    first[0x0D] = (uint8_t)build->first_ini;
    first[0x0E] = (uint8_t)(build->first_ini >> 8);
    bool this_image = image_word(info, 2) == loader &&
                      (uint16_t)(image_word(info, 0x0F) - image_word(info, 0x0D)) == build->ini_paragraphs;
    bool first_image = word(info + 0x0B) && image_word(first, 2) == loader &&
                       (uint16_t)(image_word(first, 0x0F) - image_word(first, 0x0D)) == build->ini_paragraphs;
    FUZZ_CHECK(this_image || first_image, "an image of this loader and build");
    return 0;
}
