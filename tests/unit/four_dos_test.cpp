// 4DOS 7.50 and 8.00 as the owning shell, laid out by hand from the facts of
// each build: the loader (at the PSP, or a copy of it in a block of its own),
// its ShellInf, and the transient part's image in EMS, in XMS or in
// conventional memory, beginning with the server's data. Each check is
// broken in turn, under each build; whatever fails, nothing is taken,
// nothing past the failed check is read, and nothing anywhere is written.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "identity/four_dos_layout.h"
#include "identity/shell_identity.h"
#include "machine_fixture.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

enum Where { IN_EMS, IN_XMS, IN_MEMORY };

enum {
    SHELL_INFO = FOUR_DOS_SHELL_INFO,
    INI_BYTES = 0x100,
    BACK_HOME = 0x7000    // where a swapped transient part comes back to
};

// 7.50's word at 3006Ah of a first shell's image and 3BCAh of a nested one's;
// 8.00's at 370EAh and 2F9Ah.
const FourDosBuild *const BUILDS[] = {&FOUR_DOS_750, &FOUR_DOS_800};

const char *name_of(const FourDosBuild *b) { return b == &FOUR_DOS_750 ? "7.50" : "8.00"; }
const FourDosBuild *other_than(const FourDosBuild *b) { return b == &FOUR_DOS_750 ? &FOUR_DOS_800 : &FOUR_DOS_750; }

struct FourDos {
    const FourDosBuild *facts = &FOUR_DOS_750;
    Where where = IN_EMS;
    bool nested = false;
    bool umb = false;
    uint16_t level = 0x012C;  // QUIT 300
    Segment psp = 0, loader = 0, transient = 0, program = 0;
    uint16_t handle = 0;
    uint16_t ini = 0;
    uint32_t image_bytes = 0;

    void build() {
        sim_attach_private();
        SimSettings &s = sim_machine()->settings;
        s.dos_version = 0x0A07;
        ini = nested ? facts->nested_ini : facts->first_ini;
        image_bytes = (uint32_t)ini * 16 + INI_BYTES;
        Segment env = sim_make_environment(2, (const uint8_t *)"A=1\0\0", 5, 0);
        psp = sim_make_psp(umb ? 0x10 : 0xBA, 0, env);
        sim_put_word(psp, 0x16, psp);
        sim_set_block_owner(env, psp);
        loader = psp;
        if (umb) {
            loader = sim_allocate(0xBA, psp);
            memcpy(sim_address(loader, 0), sim_address(psp, 0), 0x100);
            sim_put_word(loader, 0x16, psp);
        }
        memcpy(sim_address(loader, FOUR_DOS_NAME), "4DOS", 4);
        *sim_address(loader, FOUR_DOS_EXEC_SIGNATURE) = FOUR_DOS_EXEC_UNDER_WAY;
        uint8_t *info = this->info();
        sim_put_word_at(info, facts->info_build);
        s.four_dos_psp = psp;
        s.four_dos_version = facts->version;
        s.four_dos_info = (uint32_t)loader << 16 | SHELL_INFO;
        Segment back = BACK_HOME;
        if (where == IN_MEMORY) {
            transient = sim_allocate((uint16_t)(image_bytes / 16), psp);
            back = transient;
            info[7] = 3;
            sim_put_word_at(info + 0x0B, (uint16_t)(transient + ini));
        } else if (where == IN_EMS) {
            s.ems_installed = 1;
            handle = sim_ems_allocate((uint16_t)((image_bytes + 0x3FFF) / 0x4000));
            info[7] = 0;
        } else {
            s.xms_installed = 1;
            handle = sim_xms_allocate(image_bytes);
            info[7] = 1;
        }
        sim_put_word_at(info + 9, handle);
        sim_put_word_at(info + 0x0D, ini);
        lay_image(image(), back);
        program = sim_make_psp(0x10, psp, 0);
        sim_set_own_psp(program);
    }
    void lay_image(uint8_t *bytes, Segment back) {
        for (uint32_t i = 0; i < image_bytes; ++i) bytes[i] = (uint8_t)(i * 13 + 5);
        sim_put_word_at(bytes + 2, loader);
        sim_put_word_at(bytes + 0x0D, (uint16_t)(back + ini - facts->ini_paragraphs));
        sim_put_word_at(bytes + 0x0F, (uint16_t)(back + ini));
        sim_put_word_at(bytes + word(), level);
    }
    uint32_t word() const { return (uint32_t)ini * 16 - four_dos_level_below_ini(*facts); }
    uint8_t *info() { return sim_address(loader, SHELL_INFO); }
    uint8_t *image() {
        if (where == IN_MEMORY) return sim_address(transient, 0);
        return where == IN_EMS ? sim_ems_memory(handle) : sim_xms_block(handle);
    }
};

// Everything the reader could write: memory, both drivers' stores, the EMS
// page mapping.
struct Snapshot {
    std::string memory, xms, ems, mapping;
    Snapshot() {
        const SimMachine *m = sim_machine();
        memory.assign((const char *)m->memory, sizeof m->memory);
        xms.assign((const char *)&m->xms, sizeof m->xms);
        ems.assign((const char *)&m->ems, sizeof m->ems);
        mapping.assign((const char *)m->settings.ems_mapping, sizeof m->settings.ems_mapping);
    }
    bool operator==(const Snapshot &o) const {
        return memory == o.memory && xms == o.xms && ems == o.ems && mapping == o.mapping;
    }
};

int read(const FourDos &f, ShellImage *image) { return read_four_dos(f.psp, image); }

struct ReadCase {
    const char *what;
    Where where;
    bool nested, umb;
    void (*change)(FourDos *f);  // after build()
    int expected;                // a level, REFUSED, UNREADABLE or NOT_THIS_SHELL
    unsigned queries;            // int 2Fh AX=D44Dh calls
    unsigned driver_reads;       // EMS and XMS moves
};

void nothing(FourDos *) {}

// The INI data's paragraph moved down to the lowest that keeps the data
// inside the image (the data's paragraph at its start), the image laid anew.
void lowest_ini(FourDos *f) {
    f->ini = f->facts->ini_paragraphs;
    sim_put_word_at(f->info() + 0x0D, f->ini);
    if (f->where == IN_MEMORY) sim_put_word_at(f->info() + 0x0B, (uint16_t)(f->transient + f->ini));
    f->lay_image(f->image(), f->where == IN_MEMORY ? f->transient : (Segment)BACK_HOME);
}

const ReadCase READ_CASES[] = {
    {"EMS, a first shell: the low byte of 300", IN_EMS, false, false, nothing, 44, 2, 2},
    {"EMS, a nested shell", IN_EMS, true, false, nothing, 44, 2, 2},
    {"XMS, a first shell", IN_XMS, false, false, nothing, 44, 2, 2},
    {"XMS, a nested shell", IN_XMS, true, false, nothing, 44, 2, 2},
    {"not swapped: conventional memory", IN_MEMORY, false, false, nothing, 44, 2, 0},
    {"not swapped, nested", IN_MEMORY, true, false, nothing, 44, 2, 0},
    {"the loader in an upper memory block", IN_EMS, false, true, nothing, 44, 2, 2},
    {"errorlevel 255", IN_XMS, false, false,
     [](FourDos *f) { sim_put_word_at(f->image() + f->word(), 255); }, 255, 2, 2},
    {"swapping turned off: memory first, the stale XMS copy is left alone", IN_MEMORY, false,
     false,
     [](FourDos *f) {
         sim_machine()->settings.xms_installed = 1;
         uint16_t stale = sim_xms_allocate(f->image_bytes);
         f->info()[7] = 1;
         sim_put_word_at(f->info() + 9, stale);
     },
     44, 2, 0},
    // A nested 4DOS that turned its swapping off: DSwpLoc counts its INI
    // paragraph as in its swap, which holds no code; in memory its part
    // lies whole, as a first shell's.
    {"swapping turned off in a nested shell: the image at a first shell's place", IN_MEMORY, false, false,
     [](FourDos *f) { sim_put_word_at(f->info() + 0x0D, f->facts->nested_ini); }, 44, 2, 0},
    {"the same with an image of another loader there", IN_MEMORY, false, false,
     [](FourDos *f) {
         sim_put_word_at(f->info() + 0x0D, f->facts->nested_ini);
         sim_put_word_at(f->image() + 2, (uint16_t)(f->loader + 1));
     },
     REFUSED, 2, 0},
    {"EMS, the lowest INI paragraph: the data from the image's start", IN_EMS, false, false, lowest_ini, 44, 2, 2},
    {"not swapped, the lowest INI paragraph", IN_MEMORY, false, false, lowest_ini, 44, 2,
     0},

    {"no 4DOS answers", IN_EMS, false, false,
     [](FourDos *) { sim_machine()->settings.four_dos_psp = 0; }, NOT_THIS_SHELL, 1, 0},
    {"a 4DOS answers for another PSP: another shell owns the program", IN_EMS, false, false,
     [](FourDos *f) { sim_machine()->settings.four_dos_psp = (Segment)(f->psp + 0x20); },
     NOT_THIS_SHELL, 1, 0},
    {"DOS 2.11: no multiplex call, whatever the PSP holds", IN_MEMORY, false, false,
     [](FourDos *) { sim_machine()->settings.dos_version = 0x0B02; }, NOT_THIS_SHELL, 0, 0},

    {"another version: BH=1 not asked", IN_EMS, false, false,
     [](FourDos *) { sim_machine()->settings.four_dos_version = 0x3206; }, REFUSED, 1, 0},
    {"BH=1 not answered", IN_EMS, false, false,
     [](FourDos *) { sim_machine()->settings.four_dos_info = 0; }, REFUSED, 2, 0},
    {"ShellInf elsewhere than this build keeps it", IN_EMS, false, false,
     [](FourDos *f) {
         memmove(f->info() + 2, f->info(), 15);
         sim_machine()->settings.four_dos_info += 2;
     },
     REFUSED, 2, 0},
    {"another ShellInf build", IN_EMS, false, false,
     [](FourDos *f) { sim_put_word_at(f->info(), (uint16_t)(f->facts->info_build + 1)); }, REFUSED, 2, 0},
    // Each build's facts hold for that build alone.
    {"the other build's version: BH=1 asked, its build word refused", IN_EMS, false, false,
     [](FourDos *f) { sim_machine()->settings.four_dos_version = other_than(f->facts)->version; }, REFUSED, 2,
     0},
    {"the other build's version and build word: its image's size refused", IN_XMS, false, false,
     [](FourDos *f) {
         sim_machine()->settings.four_dos_version = other_than(f->facts)->version;
         sim_put_word_at(f->info(), other_than(f->facts)->info_build);
     },
     REFUSED, 2, 1},
    {"a loader in a block not chained to the PSP", IN_EMS, false, true,
     [](FourDos *f) { sim_put_word(f->loader, 0x16, (uint16_t)(f->psp + 1)); }, REFUSED, 2, 0},
    {"no name in the loader", IN_EMS, false, false,
     [](FourDos *f) { *sim_address(f->loader, 0x0256) = 'X'; }, REFUSED, 2, 0},
    {"no EXEC under way", IN_EMS, false, false,
     [](FourDos *f) { *sim_address(f->loader, 0x0261) = 0; }, REFUSED, 2, 0},
    {"an INI paragraph that puts the data before the image", IN_EMS, false, false,
     [](FourDos *f) { sim_put_word_at(f->info() + 0x0D, (uint16_t)(f->facts->ini_paragraphs - 1)); }, REFUSED, 2,
     0},
    {"swapped to disk", IN_EMS, false, false,
     [](FourDos *f) {
         f->info()[7] = 2;
         sim_put_word_at(f->info() + 9, 0x8005);
     },
     REFUSED, 2, 0},
    {"swap type none, yet not in memory", IN_EMS, false, false,
     [](FourDos *f) { f->info()[7] = 3; }, REFUSED, 2, 0},
    {"an unknown swap type", IN_XMS, false, false, [](FourDos *f) { f->info()[7] = 4; }, REFUSED, 2, 0},
    {"EMS handle 0", IN_EMS, false, false, [](FourDos *f) { sim_put_word_at(f->info() + 9, 0); }, REFUSED, 2, 0},
    {"EMS without an EMS driver", IN_EMS, false, false,
     [](FourDos *) { sim_machine()->settings.ems_installed = 0; }, REFUSED, 2, 0},
    {"XMS without an XMS driver", IN_XMS, false, false,
     [](FourDos *) { sim_machine()->settings.xms_installed = 0; }, REFUSED, 2, 0},
    // A driver that refuses a read: the place is known, the byte is not.
    {"a handle the XMS driver refuses", IN_XMS, false, false,
     [](FourDos *f) { sim_put_word_at(f->info() + 9, (uint16_t)(f->handle + 1)); }, UNREADABLE, 2, 1},
    {"a handle the EMS driver refuses", IN_EMS, true, false,
     [](FourDos *f) { sim_put_word_at(f->info() + 9, (uint16_t)(f->handle + 1)); }, UNREADABLE, 2, 1},
    {"an EMS handle whose pages end before the word", IN_EMS, false, false,
     [](FourDos *f) { sim_machine()->ems.pages[f->handle] = (uint16_t)(f->word() / 0x4000); }, UNREADABLE,
     2, 2},
    {"an XMS block that ends inside the word", IN_XMS, true, false,
     [](FourDos *f) { sim_machine()->xms.bytes[f->handle] = f->word() + 1; }, UNREADABLE, 2, 2},
    {"drivers that refuse the second move", IN_EMS, false, true,
     [](FourDos *) { sim_machine()->settings.moves_before_refusal = 1; }, UNREADABLE, 2, 2},
    {"an image of another loader", IN_EMS, false, false,
     [](FourDos *f) { sim_put_word_at(f->image() + 2, (uint16_t)(f->loader + 1)); }, REFUSED, 2, 1},
    {"an image of another build", IN_XMS, true, false,
     [](FourDos *f) { f->image()[0x0F] ^= 1; }, REFUSED, 2, 1},
    {"in memory, an image of another build", IN_MEMORY, false, false,
     [](FourDos *f) { f->image()[0x0D] ^= 1; }, REFUSED, 2, 0},
    {"in memory, the server's INI segment elsewhere", IN_MEMORY, false, false,
     [](FourDos *f) {
         sim_put_word_at(f->image() + 0x0D, (uint16_t)(f->transient + f->ini - f->facts->ini_paragraphs + 1));
         sim_put_word_at(f->image() + 0x0F, (uint16_t)(f->transient + f->ini + 1));
     },
     REFUSED, 2, 0},
    {"in memory below its place in the image", IN_MEMORY, false, false,
     [](FourDos *f) { sim_put_word_at(f->info() + 0x0B, (uint16_t)(f->ini - 1)); }, REFUSED, 2, 0},
};

TEST(FourDos, ReadsTheWordOnlyWhenEveryCheckHoldsAndWritesNothing) {
    for (const FourDosBuild *build : BUILDS)
    for (const ReadCase &c : READ_CASES) {
        SCOPED_TRACE(std::string(name_of(build)) + ": " + c.what);
        FourDos f;
        f.facts = build;
        f.where = c.where;
        f.nested = c.nested;
        f.umb = c.umb;
        f.build();
        c.change(&f);
        const Snapshot before;
        ShellImage image;
        image.shell = f.psp;
        image.segment = 0x1234;
        image.length = 0x100;
        EXPECT_EQ(read(f, &image), c.expected);
        const SimSettings &s = sim_machine()->settings;
        EXPECT_EQ(s.four_dos_queries, c.queries);
        EXPECT_EQ(s.ems_reads + s.xms_reads, c.driver_reads);
        EXPECT_TRUE(Snapshot() == before);
        EXPECT_EQ(image.shell, f.psp);
        // A 4DOS keeps no byte that a table offset could name.
        bool recognised = c.expected != NOT_THIS_SHELL;
        EXPECT_EQ(image.segment, recognised ? 0 : 0x1234);
        EXPECT_EQ(image.length, recognised ? 0u : 0x100u);
    }
}

// The lookup takes 4DOS's answer as it stands, with or without a table entry
// for the running DOS; a refusal leaves the image without bytes, which stops
// learning before it starts.
TEST(FourDos, TheLookupTakesItsAnswerWithoutTheTable) {
    for (const FourDosBuild *build : BUILDS)
    for (DosVersion version : {0x0005, 0x0A07}) {
        SCOPED_TRACE(std::string(name_of(build)) + " on " + std::to_string(version));
        FourDos f;
        f.facts = build;
        f.build();
        sim_machine()->settings.dos_version = version;
        ShellImage image;
        EXPECT_EQ(errorlevel_before_learning(&image), 44);
        EXPECT_EQ(image.shell, f.psp);
        EXPECT_EQ(image.segment, 0);

        f.build();
        sim_machine()->settings.dos_version = version;
        sim_put_word_at(f.image() + 2, 0);
        EXPECT_EQ(errorlevel_before_learning(&image), REFUSED);
        EXPECT_EQ(image.shell, f.psp);
        EXPECT_EQ(image.segment, 0);
        EXPECT_EQ(image.length, 0u);
    }
}

}  // namespace
