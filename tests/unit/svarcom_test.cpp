// SvarCOM's resident module as the owning shell, laid out by hand from the
// bytes a real one (SvarCOM 2025.1 in DOSBox, in an upper memory block)
// showed: its block at DF85h named SVARCOM and owned by itself, its PSP
// (termination address in DOSBox's ROM, INT 24h DOSBox's jump in DOSBox's
// shell; the handle table's unused entries FFh, as the dump left them out),
// the signature words, COMSPECPTR, COMSPECBOOT and LEXCODE, its environment
// SVARENV, and the program it runs, whose own environment DOSBox names
// SVARCOM too. Each check is broken in turn; whatever fails, nothing is
// taken and nothing anywhere is written. The releases before 2024.1 as
// SvarCOM 2022.1 and 2022.0 showed them: the module a child of DOSBox's
// shell (0118h), which the program names as its parent too, returning into
// the module; 2022.0 with its fields 84h lower.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "front/run_driver.h"
#include "identity/shell_identity.h"
#include "identity/svarcom_layout.h"
#include "machine_fixture.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

const DosVersion DOS_2_11 = 0x0B02, DOS_3_30 = 0x1E03, DOS_5_0 = 0x0005, DOS_7_10 = 0x0A07;
const uint16_t DOS_5_0_OFFSET = 0x02A3;
const char ENVIRONMENT_TEXT[] = "COMSPEC=C:\\COMMAND.COM\0";
const std::string ENVIRONMENT(ENVIRONMENT_TEXT, sizeof ENVIRONMENT_TEXT);
const uint16_t ENVIRONMENT_BYTES = 0x80;

const uint8_t DUMPED_BLOCK[16] = {0x5A, 0x85, 0xDF, 0x7B, 0, 0, 0, 0, 'S', 'V', 'A', 'R', 'C', 'O', 'M', 0};
const uint8_t DUMPED_PSP[0x30] = {
    0xCD, 0x20, 0x84, 0x7F, 0x00, 0xEA, 0xFF, 0xFF, 0xAD, 0xDE, 0xC8, 0x20, 0x00, 0xF0, 0x00, 0x00,
    0x18, 0x01, 0x10, 0x01, 0x18, 0x01, 0x85, 0xDF, 0x01, 0x01, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x88, 0x01, 0x00, 0x00};
const uint8_t DUMPED_SIGNATURE[16] = {0x83, 0x19, 0x85, 0x19, 0x17, 0x20, 0x19, 0x20,
                                      0x80, 0x00, 0x0D, 0xCA, 0xFE, 0x00, 0x00, 0x00};
const uint8_t DUMPED_BOOT[19] = {'C', ':', '\\', 'C', 'O', 'M', 'M', 'A', 'N', 'D',
                                 '.', 'C', 'O', 'M', 0x00, 0x4D, 0x88, 0x01, 0x00};

// Where COMSPEC's value lies in ENVIRONMENT, which COMSPECPTR holds.
const uint16_t COMSPEC_VALUE = 8;

struct Rmod {
    Segment rmod = 0xDF85, environment = 0x0188, program = 0x0300, program_environment = 0x0290;

    // A block at `block`, its control block in the paragraph below.
    static void put_block(Segment block, uint16_t paragraphs, Segment owner, const char *name) {
        Segment mcb = (Segment)(block - 1);
        *sim_address(mcb, 0) = 'M';
        sim_put_word(mcb, 1, owner);
        sim_put_word(mcb, 3, paragraphs);
        memcpy(sim_address(mcb, 8), name, strlen(name));
    }

    void build(DosVersion version) {
        sim_attach_private();
        sim_machine()->settings.dos_version = version;
        sim_machine()->settings.next_free = 0x1000;
        memcpy(sim_address((Segment)(rmod - 1), 0), DUMPED_BLOCK, sizeof DUMPED_BLOCK);
        memcpy(sim_address(rmod, 0), DUMPED_PSP, sizeof DUMPED_PSP);
        memcpy(sim_address(rmod, SVARCOM_SIGNATURE_AT), DUMPED_SIGNATURE, sizeof DUMPED_SIGNATURE);
        memcpy(sim_address(rmod, SVARCOM_BOOT_COMSPEC), DUMPED_BOOT, sizeof DUMPED_BOOT);
        sim_put_word(rmod, SVARCOM_COMSPEC_POINTER, COMSPEC_VALUE);
        put_block(environment, ENVIRONMENT_BYTES / 16, rmod, "SVARENV");
        memcpy(sim_address(environment, 0), ENVIRONMENT.data(), ENVIRONMENT.size());
        put_block(program_environment, 8, program, "SVARCOM");
        memcpy(sim_address(program_environment, 0), ENVIRONMENT.data(), ENVIRONMENT.size());
        put_block(program, 0x100, program, "ERRSTASH");
        *sim_address(program, 0) = 0xCD;
        *sim_address(program, 1) = 0x20;
        sim_put_word(program, 0x0A, 0x0235);
        sim_put_word(program, 0x0C, rmod);
        sim_put_word(program, 0x16, rmod);
        sim_put_word(program, 0x2C, program_environment);
        sim_set_own_psp(program);
    }
    uint8_t *level() { return sim_address(rmod, SVARCOM_LEVEL); }
    uint8_t *mcb(uint16_t offset) { return sim_address((Segment)(rmod - 1), offset); }
};

const int DUMPED_LEVEL = 0x4D;

struct Snapshot {
    std::string memory;
    Snapshot() : memory((const char *)sim_machine()->memory, sizeof sim_machine()->memory) {}
};

struct ReadCase {
    const char *what;
    void (*change)(Rmod *r);
    int expected;  // a level, REFUSED or NOT_THIS_SHELL
    uint16_t pointer_at = SVARCOM_COMSPEC_POINTER;  // where a read finds COMSPECPTR
};

void nothing(Rmod *) {}

// COMSPECBOOT and LEXCODE where 2022.0 keeps them, at 014Ch and 015Bh, the
// later place cleared.
void lay_2022(Rmod *r) {
    memcpy(sim_address(r->rmod, 0x014C), DUMPED_BOOT, sizeof DUMPED_BOOT);
    memset(sim_address(r->rmod, SVARCOM_BOOT_COMSPEC), 0, sizeof DUMPED_BOOT);
}

const ReadCase READ_CASES[] = {
    {"as DOSBox showed SvarCOM 2025.1", nothing, DUMPED_LEVEL},
    {"errorlevel 0", [](Rmod *r) { *r->level() = 0; }, 0},
    {"errorlevel 255", [](Rmod *r) { *r->level() = 255; }, 255},
    {"booted from A:", [](Rmod *r) { *sim_address(r->rmod, SVARCOM_BOOT_COMSPEC) = 'A'; }, DUMPED_LEVEL},
    {"the last block of the chain, or not", [](Rmod *r) { *r->mcb(0) = 'M'; }, DUMPED_LEVEL},
    // LEXCODE at 01DFh: 1Eh paragraphs hold it, 1Dh end right before it.
    {"the smallest block that holds LEXCODE", [](Rmod *r) { sim_put_word((Segment)(r->rmod - 1), 3, 0x1E); },
     DUMPED_LEVEL},
    // 2022.0's layout, its fields 84h bytes lower: LEXCODE at 015Bh, which
    // 16h paragraphs hold.
    {"2022.0's layout, in the smallest block that holds LEXCODE",
     [](Rmod *r) {
         lay_2022(r);
         sim_put_word((Segment)(r->rmod - 1), 3, 0x16);
     },
     DUMPED_LEVEL, 0x014A},
    {"in conventional memory, below its environment",
     [](Rmod *r) {
         Segment low = 0x0100;
         memcpy(sim_address((Segment)(low - 1), 0), r->mcb(0), 16 + 0x7B * 16);
         sim_put_word((Segment)(low - 1), 1, low);
         sim_put_word(low, 0x16, low);
         sim_put_word(r->program, 0x16, low);
         r->rmod = low;
     },
     DUMPED_LEVEL},

    // Each signature word wrong: not SvarCOM's, whatever else holds.
    {"1983h wrong", [](Rmod *r) { *sim_address(r->rmod, 0x0100) ^= 1; }, NOT_THIS_SHELL},
    {"1985h wrong", [](Rmod *r) { *sim_address(r->rmod, 0x0103) ^= 0x80; }, NOT_THIS_SHELL},
    {"2017h wrong", [](Rmod *r) { *sim_address(r->rmod, 0x0104) ^= 0x10; }, NOT_THIS_SHELL},
    {"2019h wrong", [](Rmod *r) { *sim_address(r->rmod, 0x0107) = 0; }, NOT_THIS_SHELL},
    {"the signature one byte up", [](Rmod *r) { memmove(sim_address(r->rmod, 0x0101), DUMPED_SIGNATURE, 8); },
     NOT_THIS_SHELL},

    // The signature, and another mark wrong.
    {"no name (DOS before 4.0 names no block)", [](Rmod *r) { memset(r->mcb(8), 0, 8); }, REFUSED},
    {"the name SVARCON", [](Rmod *r) { *r->mcb(14) = 'N'; }, REFUSED},
    {"the name in lower case", [](Rmod *r) { *r->mcb(8) = 's'; }, REFUSED},
    {"a name of eight letters", [](Rmod *r) { *r->mcb(15) = 'X'; }, REFUSED},
    {"the block owned by the program it runs", [](Rmod *r) { sim_put_word((Segment)(r->rmod - 1), 1, r->program); },
     REFUSED},
    {"the block free", [](Rmod *r) { sim_put_word((Segment)(r->rmod - 1), 1, 0); }, REFUSED},
    {"the block DOS's", [](Rmod *r) { sim_put_word((Segment)(r->rmod - 1), 1, 0x0008); }, REFUSED},
    {"a block that ends before LEXCODE", [](Rmod *r) { sim_put_word((Segment)(r->rmod - 1), 3, 0x1D); },
     REFUSED},
    {"2022.0's layout, a block that ends before LEXCODE",
     [](Rmod *r) {
         lay_2022(r);
         sim_put_word((Segment)(r->rmod - 1), 3, 0x15);
     },
     REFUSED},
    {"a block of no paragraphs", [](Rmod *r) { sim_put_word((Segment)(r->rmod - 1), 3, 0); }, REFUSED},
    {"COMSPECBOOT a byte longer: LEXCODE elsewhere",
     [](Rmod *r) { *sim_address(r->rmod, SVARCOM_LEVEL - 1) = 'X'; }, REFUSED},
};

TEST(Svarcom, ReadsLexcodeOnlyWhenEveryCheckHoldsAndWritesNothing) {
    for (const ReadCase &c : READ_CASES) {
        SCOPED_TRACE(c.what);
        Rmod r;
        r.build(DOS_5_0);
        c.change(&r);
        const Snapshot before;
        ShellImage image;
        image.shell = r.rmod;
        image.segment = 0x1234;
        image.length = 0x100;
        image.env_pointer_at = 0;
        EXPECT_EQ(read_svarcom(r.rmod, &image), c.expected);
        EXPECT_TRUE(Snapshot().memory == before.memory);
        // The image's bytes as they came: the dispatch empties a refused one.
        EXPECT_EQ(image.shell, r.rmod);
        EXPECT_EQ(image.segment, 0x1234);
        EXPECT_EQ(image.length, 0x100u);
        EXPECT_EQ(image.env_pointer_at, c.expected >= 0 ? c.pointer_at : 0);
    }
}

// Found up the parent chain and read before the table, on any DOS version,
// with or without an entry for it, the image the resident module's block;
// a refusal leaves no bytes, which stops learning before it starts; without
// the signature the table takes the shell as any other's: the version's
// plain entry a hint to prove, read once a start has proven it.
TEST(Svarcom, TheLookupTakesItsAnswerOnAnyDosVersion) {
    const struct {
        DosVersion version;
        int table_offset;  // the shipped entry's, or -1
    } versions[] = {{DOS_2_11, -1}, {DOS_3_30, 0x0BEA}, {DOS_5_0, DOS_5_0_OFFSET}, {DOS_7_10, -1}};
    for (const auto &v : versions) {
        SCOPED_TRACE(v.version);
        Rmod r;
        r.build(v.version);
        if (v.table_offset >= 0) *sim_address(r.rmod, (uint16_t)v.table_offset) = 5;
        ShellImage image;
        EXPECT_EQ(errorlevel_before_learning(&image), DUMPED_LEVEL);
        EXPECT_EQ(image.shell, r.rmod);
        EXPECT_EQ(image.segment, r.rmod);
        EXPECT_EQ(image.length, 0x7B0u);

        *r.mcb(8) = 'X';
        EXPECT_EQ(errorlevel_before_learning(&image), REFUSED);
        EXPECT_EQ(image.shell, r.rmod);
        EXPECT_EQ(image.length, 0u);

        *r.mcb(8) = 'S';
        *sim_address(r.rmod, SVARCOM_SIGNATURE_AT) = 0;
        uint16_t hint = 1;
        EXPECT_EQ(errorlevel_before_learning(&image, &hint), NOT_IN_TABLE);
        EXPECT_EQ(hint, v.table_offset >= 0 ? v.table_offset : 0);
        EXPECT_EQ(image.segment, r.rmod);
        if (v.table_offset < 0) continue;
        TrustedShell proven;
        EXPECT_EQ(errorlevel_before_learning(&image), 5);
    }
}

// The releases before 2024.1 as DOSBox showed them under its own shell
// (PSP 0118h, its environment at 012Bh): the module's block of 59h
// paragraphs (2022.1) or 69h (2022.0), its parent word DOSBox's shell's, as
// the program's is, whose termination address points into the module.
struct OldRelease {
    const char *what;
    uint16_t paragraphs, pointer, boot, level, returns_at;
};

const OldRelease RELEASE_2022_1 = {"2022.1", 0x59, 0x01CE, 0x01D0, 0x01DF, 0x039E};
const OldRelease RELEASE_2022_0 = {"2022.0", 0x69, 0x014A, 0x014C, 0x015B, 0x031A};
const OldRelease OLD_RELEASES[] = {RELEASE_2022_1, RELEASE_2022_0};

const Segment DOSBOX_SHELL = 0x0118, DOSBOX_ENVIRONMENT = 0x012B;
const char DOSBOX_ENVIRONMENT_TEXT[] = "COMSPEC=Z:\\COMMAND.COM\0";

void build_old(Rmod *r, const OldRelease &release, DosVersion version) {
    r->build(version);
    sim_put_word((Segment)(r->rmod - 1), 3, release.paragraphs);
    // The fields where the release keeps them, the rest of that area 0 (in
    // 2022.0 01DEh and 01DFh lie inside a buffer that holds zeros).
    memset(sim_address(r->rmod, 0x0140), 0, 0x01E0 - 0x0140);
    memcpy(sim_address(r->rmod, release.boot), DUMPED_BOOT, sizeof DUMPED_BOOT);
    sim_put_word(r->rmod, release.pointer, COMSPEC_VALUE);
    Rmod::put_block(DOSBOX_SHELL, 0x12, DOSBOX_SHELL, "");
    *sim_address(DOSBOX_SHELL, 0) = 0xCD;
    *sim_address(DOSBOX_SHELL, 1) = 0x20;
    sim_put_word(DOSBOX_SHELL, 0x16, DOSBOX_SHELL);
    sim_put_word(DOSBOX_SHELL, 0x2C, DOSBOX_ENVIRONMENT);
    Rmod::put_block(DOSBOX_ENVIRONMENT, 0x10, DOSBOX_SHELL, "");
    memcpy(sim_address(DOSBOX_ENVIRONMENT, 0), DOSBOX_ENVIRONMENT_TEXT, sizeof DOSBOX_ENVIRONMENT_TEXT);
    sim_put_word(r->rmod, 0x16, DOSBOX_SHELL);
    sim_put_word(r->program, 0x16, DOSBOX_SHELL);
    sim_put_word(r->program, 0x0A, release.returns_at);
    sim_put_word(r->program, 0x0C, r->rmod);
}

struct OldReadCase {
    const char *what;
    void (*change)(Rmod *r, const OldRelease &release);
    int expected;  // a level or REFUSED
};

const OldReadCase OLD_READ_CASES[] = {
    {"as DOSBox showed it", [](Rmod *, const OldRelease &) {}, DUMPED_LEVEL},
    {"errorlevel 0", [](Rmod *r, const OldRelease &l) { *sim_address(r->rmod, l.level) = 0; }, 0},
    {"booted from A:", [](Rmod *r, const OldRelease &l) { *sim_address(r->rmod, l.boot) = 'A'; }, DUMPED_LEVEL},
    {"COMSPECBOOT a byte longer",
     [](Rmod *r, const OldRelease &l) { *sim_address(r->rmod, (uint16_t)(l.level - 1)) = 'X'; }, REFUSED},
    {"COMSPECBOOT's text a letter wrong",
     [](Rmod *r, const OldRelease &l) { *sim_address(r->rmod, (uint16_t)(l.boot + 3)) = 'K'; }, REFUSED},
    {"the name SVARCON", [](Rmod *r, const OldRelease &) { *r->mcb(14) = 'N'; }, REFUSED},
    {"the block owned by DOSBox's shell",
     [](Rmod *r, const OldRelease &) { sim_put_word((Segment)(r->rmod - 1), 1, DOSBOX_SHELL); }, REFUSED},
    // The text itself still lies in memory past the block's end.
    {"a block that ends before LEXCODE",
     [](Rmod *r, const OldRelease &l) { sim_put_word((Segment)(r->rmod - 1), 3, (uint16_t)(l.level / 16)); },
     REFUSED},
};

// Read at their own LEXCODE (2022.0's 01DFh holds a 0 of another buffer),
// the pointer's place kept for the edit; refused when a mark is wrong.
TEST(Svarcom, ReadsTheReleasesBefore2024AtTheirOwnFields) {
    for (const OldRelease &release : OLD_RELEASES) {
        for (const OldReadCase &c : OLD_READ_CASES) {
            SCOPED_TRACE(std::string(release.what) + ": " + c.what);
            Rmod r;
            build_old(&r, release, DOS_5_0);
            c.change(&r, release);
            const Snapshot before;
            ShellImage image;
            image.env_pointer_at = 0;
            EXPECT_EQ(read_svarcom(r.rmod, &image), c.expected);
            EXPECT_TRUE(Snapshot().memory == before.memory);
            EXPECT_EQ(image.env_pointer_at, c.expected >= 0 ? release.pointer : 0);
        }
    }
}

// The walk meets the module only where a PSP on it returns to, as SvarCOM's
// own rmod_find does: from the program, or from a program that SvarCOM ran
// and that started ERRSTASH; without the signature there it goes on up to
// DOSBox's shell.
TEST(Svarcom, TheWalkTakesTheModuleAProgramReturnsTo) {
    for (const OldRelease &release : OLD_RELEASES) {
        SCOPED_TRACE(release.what);
        Rmod r;
        build_old(&r, release, DOS_7_10);
        EXPECT_EQ(find_owning_shell(), r.rmod);
        ShellImage image;
        EXPECT_EQ(errorlevel_before_learning(&image), DUMPED_LEVEL);
        EXPECT_EQ(image.shell, r.rmod);
        EXPECT_EQ(image.started, r.program);

        // ERRSTASH started by the program, which returns into the module.
        Segment errstash = 0x0600;
        Rmod::put_block(errstash, 0x100, errstash, "ERRSTASH");
        sim_put_word(errstash, 0x16, r.program);
        sim_put_word(errstash, 0x0A, 0x0135);
        sim_put_word(errstash, 0x0C, r.program);
        sim_put_word(errstash, 0x2C, r.program_environment);
        sim_set_own_psp(errstash);
        EXPECT_EQ(find_owning_shell(), r.rmod);
        EXPECT_EQ(errorlevel_before_learning(&image), DUMPED_LEVEL);
        EXPECT_EQ(image.started, r.program);

        *sim_address(r.rmod, SVARCOM_SIGNATURE_AT) ^= 1;
        EXPECT_EQ(find_owning_shell(), DOSBOX_SHELL);
    }
}

InProcessRun run(const char *options) { return run_in_process({options}); }

// The variable goes into the resident module's environment, the one its
// PSP names, not into the other block DOSBox names SVARCOM.
TEST(Svarcom, AWholeRunWritesTheResidentModulesEnvironment) {
    Rmod r;
    r.build(DOS_7_10);
    const std::string program_environment = block_bytes(r.program_environment, 0x80);
    InProcessRun read = run("/+1,R");
    EXPECT_EQ(read.out, "errorlevel=(77->78)");
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(read.code, 78);
    std::string stored = ENVIRONMENT.substr(0, ENVIRONMENT.size() - 1) + std::string("R=77\0\0", 6);
    EXPECT_EQ(block_bytes(r.environment, (uint16_t)stored.size()), stored);
    EXPECT_EQ(block_bytes(r.program_environment, 0x80), program_environment);
    EXPECT_EQ(sim_machine()->settings.commands_run, 0u);

    r.build(DOS_7_10);
    sim_put_word((Segment)(r.rmod - 1), 1, r.program);
    const Snapshot before;
    InProcessRun refused = run("/+1,R");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Unable to locate errorlevel address\n");
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(Snapshot().memory == before.memory);
    EXPECT_EQ(sim_machine()->settings.commands_run, 0u);
}

// A variable ahead of COMSPEC, which SvarCOM keeps last, replaced: the
// pointer the module respawns from follows COMSPEC's value, in 2025.1's
// layout and in each earlier one, whose variable goes into the module's
// environment, not into DOSBox's shell's nor the program's.
TEST(Svarcom, AReplacedVariableTakesTheComspecPointerAlong) {
    const char before_text[] = "R=12345\0COMSPEC=C:\\COMMAND.COM\0";
    const std::string before(before_text, sizeof before_text);
    const char after_text[] = "COMSPEC=C:\\COMMAND.COM\0R=77\0";
    const std::string after(after_text, sizeof after_text);
    const OldRelease RELEASE_2025 = {"2025.1", 0x7B, 0x01CE, 0x01D0, 0x01DF, 0};
    for (const OldRelease &release : {RELEASE_2025, RELEASE_2022_1, RELEASE_2022_0}) {
        SCOPED_TRACE(release.what);
        Rmod r;
        if (release.returns_at)
            build_old(&r, release, DOS_7_10);
        else
            r.build(DOS_7_10);
        memcpy(sim_address(r.environment, 0), before.data(), before.size());
        sim_put_word(r.rmod, release.pointer, 16);
        const std::string outer = block_bytes(DOSBOX_ENVIRONMENT, 0x100);
        const std::string program_environment = block_bytes(r.program_environment, 0x80);
        InProcessRun read = run("/,R");
        EXPECT_EQ(read.out, "errorlevel=(77->77)");
        EXPECT_EQ(read.code, 77);
        EXPECT_EQ(block_bytes(r.environment, (uint16_t)after.size()), after);
        EXPECT_EQ(peek_word(r.rmod, release.pointer), COMSPEC_VALUE);
        EXPECT_EQ(block_bytes(DOSBOX_ENVIRONMENT, 0x100), outer);
        EXPECT_EQ(block_bytes(r.program_environment, 0x80), program_environment);
    }
}

}  // namespace
