// SvarCOM's resident module as the owning shell, laid out by hand from the
// bytes a real one (SvarCOM 2025.1 in DOSBox, in an upper memory block)
// showed: its block at DF85h named SVARCOM and owned by itself, its PSP
// (termination address in DOSBox's ROM, INT 24h DOSBox's jump in DOSBox's
// shell; the handle table's unused entries FFh, as the dump left them out),
// the signature words, COMSPECBOOT and LEXCODE, its environment
// SVARENV, and the program it runs, whose own environment DOSBox names
// SVARCOM too. Each check is broken in turn; whatever fails, nothing is
// taken and nothing anywhere is written.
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
     DUMPED_LEVEL},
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
        EXPECT_EQ(read_svarcom(r.rmod, &image), c.expected);
        EXPECT_TRUE(Snapshot().memory == before.memory);
        // The image as it came: the dispatch empties a refused one.
        EXPECT_EQ(image.shell, r.rmod);
        EXPECT_EQ(image.segment, 0x1234);
        EXPECT_EQ(image.length, 0x100u);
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

}  // namespace
