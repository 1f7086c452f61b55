#include "sim_four_dos.h"

#include <stddef.h>
#include <string.h>

#include "identity/four_dos_layout.h"
#include "services/dos_layout.h"
#include "sim_machine.h"

namespace {

enum {
    FIRST_LOADER_PARAGRAPHS = 0xBA,
    NESTED_LOADER_PARAGRAPHS = 0x6F,
    INI_BYTES = 0x200,
    SWAPPED_TRANSIENT = 0x6000,  // where a swapped part comes back to
    DISK_HANDLE = 0x8005  // a system file handle, as 4DOS marks it
};

SimFourDosShell &shell() { return sim_machine()->four_dos; }

// The image's bytes where they lie; null for a swap to disk.
uint8_t *image_bytes(void) {
    SimFourDosShell &f = shell();
    switch (f.where) {
    case SIM_FOUR_DOS_EMS: return sim_ems_memory(f.handle);
    case SIM_FOUR_DOS_XMS: return sim_xms_block(f.handle);
    case SIM_FOUR_DOS_NO_SWAP:
    case SIM_FOUR_DOS_SWAPPING_OFF: return sim_address(f.transient, 0);
    default: return nullptr;
    }
}

const FourDosBuild &build_of(const SimFourDosSetup *setup) { return setup->build_800 ? FOUR_DOS_800 : FOUR_DOS_750; }

// Bytes that differ from their neighbours, so that a read one off is seen;
// then the server's data: the loader's segment, the data's and the INI
// data's segments where the part runs.
void lay_image(uint8_t *image, uint32_t bytes, Segment loader, Segment transient, uint16_t ini,
               const SimFourDosSetup *setup) {
    for (uint32_t i = 0; i < bytes; ++i) image[i] = (uint8_t)(i * 37 + 11);
    Segment ini_segment = (Segment)(transient + ini);
    uint8_t damage = setup->damage;
    sim_put_word_at(image + offsetof(FourDosServerData, loader), damage == SIM_FOUR_DOS_LOADER ? (uint16_t)(loader + 1) : loader);
    sim_put_word_at(image + offsetof(FourDosServerData, data), (uint16_t)(ini_segment - build_of(setup).ini_paragraphs));
    sim_put_word_at(image + offsetof(FourDosServerData, ini), damage == SIM_FOUR_DOS_BUILD ? (uint16_t)(ini_segment + 1) : ini_segment);
}

}  // namespace

Segment sim_make_four_dos(const SimFourDosSetup *setup, const uint8_t *env, uint16_t env_length,
                          uint16_t env_paragraphs) {
    SimMachine *m = sim_machine();
    SimSettings &s = m->settings;
    SimFourDosShell &f = shell();
    memset(&f, 0, sizeof f);
    f.where = setup->where;
    f.damage = setup->damage;
    bool umb = setup->umb || setup->damage == SIM_FOUR_DOS_PARENT;
    uint16_t loader_paragraphs = setup->nested ? NESTED_LOADER_PARAGRAPHS : FIRST_LOADER_PARAGRAPHS;
    const FourDosBuild &build = build_of(setup);
    bool in_memory = f.where == SIM_FOUR_DOS_NO_SWAP || f.where == SIM_FOUR_DOS_SWAPPING_OFF;
    // A nested shell's swap holds no code, so its INI paragraph lies low in
    // it; in memory the transient part lies whole, as a first shell's.
    uint16_t swap_ini = setup->nested ? build.nested_ini : build.first_ini;
    uint16_t ini = in_memory ? build.first_ini : swap_ini;
    f.image_bytes = (uint32_t)ini * PARAGRAPH + INI_BYTES;
    f.word = (uint32_t)ini * PARAGRAPH - four_dos_level_below_ini(build);
    // Swapping turned off: the swap's copy, stale, as it was swapped.
    uint32_t stale_bytes = (uint32_t)swap_ini * PARAGRAPH + INI_BYTES;
    f.stale_word = (uint32_t)swap_ini * PARAGRAPH - four_dos_level_below_ini(build);

    Segment env_block = sim_make_environment(env_paragraphs, env, env_length, 0);
    if (!env_block) return 0;
    Segment psp = sim_make_psp(umb ? 0x10 : loader_paragraphs, 0, env_block);
    Segment loader = psp && umb ? sim_allocate(loader_paragraphs, psp) : psp;
    f.transient = loader && in_memory
                      ? sim_allocate((uint16_t)(f.image_bytes / PARAGRAPH), psp)
                      : (Segment)SWAPPED_TRANSIENT;
    if (f.where == SIM_FOUR_DOS_EMS)
        f.handle = sim_ems_allocate(
            (uint16_t)((f.image_bytes + SIM_EMS_PAGE_BYTES - 1) / SIM_EMS_PAGE_BYTES));
    else if (f.where == SIM_FOUR_DOS_XMS)
        f.handle = sim_xms_allocate(f.image_bytes);
    else if (f.where == SIM_FOUR_DOS_SWAPPING_OFF)
        f.handle = sim_xms_allocate(stale_bytes);
    if (!loader || !f.transient ||
        (f.where != SIM_FOUR_DOS_NO_SWAP && f.where != SIM_FOUR_DOS_DISK && !f.handle)) {
        sim_free(env_block);
        return 0;
    }
    sim_set_block_owner(env_block, psp);
    sim_put_word(psp, PSP_PARENT, psp);
    f.psp = psp;
    f.loader = loader;
    if (umb) {
        memcpy(sim_address(loader, 0), sim_address(psp, 0), PSP_BYTES);
        sim_put_word(loader, PSP_PARENT, setup->damage == SIM_FOUR_DOS_PARENT ? 0 : psp);
    }
    memcpy(sim_address(loader, FOUR_DOS_NAME), setup->damage == SIM_FOUR_DOS_NAME ? "4DOX" : "4DOS", 4);
    sim_put_word(loader, FOUR_DOS_PSP_SEGMENT, psp);

    uint8_t type = f.where == SIM_FOUR_DOS_EMS ? FOUR_DOS_SWAP_EMS
                   : f.where == SIM_FOUR_DOS_XMS || f.where == SIM_FOUR_DOS_SWAPPING_OFF ? FOUR_DOS_SWAP_XMS
                   : f.where == SIM_FOUR_DOS_DISK ? FOUR_DOS_SWAP_DISK
                                                  : FOUR_DOS_SWAP_NONE;
    uint16_t handle = f.where == SIM_FOUR_DOS_DISK ? (uint16_t)DISK_HANDLE : f.handle;
    uint8_t *info = sim_address(loader, FOUR_DOS_SHELL_INFO);
    sim_put_word_at(info, setup->damage == SIM_FOUR_DOS_SHELL_INFO ? (uint16_t)(build.info_build - 1) : build.info_build);
    info[offsetof(FourDosShellInfo, swap_type)] = setup->damage == SIM_FOUR_DOS_TYPE ? 5 : type;
    sim_put_word_at(info + offsetof(FourDosShellInfo, handle), setup->damage == SIM_FOUR_DOS_HANDLE ? (uint16_t)(handle + 1) : handle);
    sim_put_word_at(info + offsetof(FourDosShellInfo, in_memory), in_memory ? (uint16_t)(f.transient + ini) : 0);
    // SWAPPING OFF leaves DSwpLoc as the swap counted it; Swapping=None
    // counts a first shell's place in every shell.
    sim_put_word_at(info + offsetof(FourDosShellInfo, in_image), f.where == SIM_FOUR_DOS_NO_SWAP ? ini : swap_ini);

    if (uint8_t *image = image_bytes())
        lay_image(image, f.image_bytes, loader, f.transient, ini, setup);
    if (f.where == SIM_FOUR_DOS_SWAPPING_OFF)
        lay_image(sim_xms_block(f.handle), stale_bytes, loader, SWAPPED_TRANSIENT, swap_ini, setup);

    s.four_dos = f.where;
    s.ems_installed = s.ems_installed || f.where == SIM_FOUR_DOS_EMS;
    s.xms_installed = s.xms_installed || type == FOUR_DOS_SWAP_XMS;
    s.four_dos_psp = setup->damage == SIM_FOUR_DOS_OTHER_PSP ? (Segment)(psp + 1) : psp;
    s.four_dos_version = setup->damage == SIM_FOUR_DOS_VERSION ? (uint16_t)(build.version - 1) : build.version;
    s.four_dos_shell_number = setup->nested ? 1 : 0;
    s.four_dos_info = setup->damage == SIM_FOUR_DOS_NO_INFO ? 0 : (uint32_t)loader << 16 | FOUR_DOS_SHELL_INFO;
    return psp;
}

void sim_four_dos_store_level(uint16_t level) {
    SimFourDosShell &f = shell();
    if (uint8_t *image = image_bytes()) sim_put_word_at(image + f.word, level);
    // The stale copy of a swap turned off keeps another value.
    if (f.where == SIM_FOUR_DOS_SWAPPING_OFF)
        sim_put_word_at(sim_xms_block(f.handle) + f.stale_word, (uint16_t)(level ^ 0x5A));
}

uint16_t sim_four_dos_level(void) {
    const uint8_t *image = image_bytes();
    return image ? (uint16_t)(image[shell().word] | image[shell().word + 1] << 8) : 0;
}

void sim_four_dos_swap_out(void) {
    SimFourDosShell &f = shell();
    // An EXEC under way is what a program sees, unless the damage is that.
    if (f.damage != SIM_FOUR_DOS_EXEC) *sim_address(f.loader, FOUR_DOS_EXEC_SIGNATURE) = FOUR_DOS_EXEC_UNDER_WAY;
    if (f.where == SIM_FOUR_DOS_EMS)
        for (uint16_t page = 0; page < 4; ++page)
            sim_machine()->settings.ems_mapping[page] = (uint16_t)(f.handle << 8 | page);
}

void sim_four_dos_swap_in(void) { *sim_address(shell().loader, FOUR_DOS_EXEC_SIGNATURE) = 0; }

uint64_t sim_four_dos_digest(void) {
    const SimMachine *m = sim_machine();
    const SimFourDosShell &f = m->four_dos;
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const uint8_t *bytes, size_t length) {
        for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    mix(sim_address(f.loader, 0), 0x300);
    mix((const uint8_t *)m->settings.ems_mapping, sizeof m->settings.ems_mapping);
    mix((const uint8_t *)m->ems.memory, sizeof m->ems.memory);
    mix((const uint8_t *)m->xms.blocks, sizeof m->xms.blocks);
    if (f.where == SIM_FOUR_DOS_NO_SWAP || f.where == SIM_FOUR_DOS_SWAPPING_OFF)
        mix(sim_address(f.transient, 0), f.image_bytes);
    return hash;
}

// int 2Fh AX=D44Dh, as 4DOS's server answers BH=0 and BH=1; with no 4DOS,
// no handler changes a register.
uint16_t sim_four_dos_multiplex(uint16_t bx, MultiplexAnswer *answer) {
    SimSettings &s = sim_machine()->settings;
    ++s.four_dos_queries;
    if (!s.four_dos_psp) return FOUR_DOS_MULTIPLEX;
    if (bx == FOUR_DOS_ASK_VERSION) {
        answer->bx = s.four_dos_version;
        answer->cx = s.four_dos_psp;
        answer->dx = s.four_dos_shell_number;
        return FOUR_DOS_ANSWER;
    }
    if (bx == FOUR_DOS_ASK_SHELL_INFO && s.four_dos_info) {
        answer->bx = (uint16_t)s.four_dos_info;
        answer->es = (Segment)(s.four_dos_info >> 16);
        return FOUR_DOS_ANSWER;
    }
    return FOUR_DOS_MULTIPLEX;
}
