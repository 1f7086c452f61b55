// The built-in shells of the DOSBox family: how the lookup tells them from an
// interpreter that keeps its errorlevel in DOS memory, and that it then reads
// function 4Dh.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "front/run_driver.h"
#include "identity/emulator_shell_layout.h"
#include "identity/shell_identity.h"
#include "machine_fixture.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

const DosVersion DOS_5_0 = 0x0005, DOS_7_10 = 0x0A07;
const uint16_t DOS_5_0_OFFSET = 0x02A3;
const Segment ROM = EMULATOR_ROM_SEGMENT;
const uint16_t JUMP_OFFSET = EMULATOR_JUMP_OFFSET;
const uint8_t FAR_JUMP = EMULATOR_FAR_JUMP;
const char ENVIRONMENT_TEXT[] = "COMSPEC=Z:\\COMMAND.COM\0";
const std::string ENVIRONMENT(ENVIRONMENT_TEXT, sizeof ENVIRONMENT_TEXT);

// Where each DOSBox lays out its shell, the one place these facts are kept.
// DOSBox 0.74 and DOSBox Staging (src/shell/shell.cpp, SHELL_Init): the PSP
// at DOS_FIRST_SHELL, 0118h, in a block of 10h+2 paragraphs, the environment
// above it up to 0158h. DOSBox-X (the same function): the environment, 2Dh
// paragraphs as in 0.74, then a block for PSP and stack (1Ah+80h paragraphs,
// 73h with less than 32 KiB) are allocated in the ordinary memory chain,
// both named COMMAND, in upper memory from DOS 7 on. All three write a far
// jump at the PSP's segment + 17 paragraphs, that is PSP:0110h, and point
// INT 24h at it before the PSP is made, which copies it to PSP:12h.
// Measured: DOSBox-X's segments and every termination address (segment
// F000h, DOSBox's callback code), in DOSBox 0.74 here (the DOSBox test that
// runs SHELLMRK.COM), DOSBox Staging 0.82.2 and DOSBox-X 2026.08.02.
struct Layout {
    const char *name;
    Segment psp;
    uint16_t paragraphs;
    const char *block_name;  // in its memory control block (DOS 4.0 and later)
    Segment environment;
    uint16_t environment_paragraphs;
    uint16_t terminate_offset;  // in segment F000h
};

const Layout LAYOUTS[] = {
    {"DOSBox 0.74 and Staging", 0x0118, 0x12, "", 0x012B, 0x2D, 0x1060},
    {"DOSBox-X", 0x072F, 0x9A, "COMMAND", 0x0701, 0x2D, 0xCA60},
    {"DOSBox-X in less than 32 KiB", 0x072F, 0x73, "COMMAND", 0x0701, 0x2D, 0xCA60},
    {"DOSBox-X loaded high", 0xCC2F, 0x9A, "COMMAND", 0xCC01, 0x2D, 0xCA60},
};
const Layout &DOSBOX_0_74 = LAYOUTS[0];

// Free conventional memory above every layout's low blocks, for what the
// shell starts.
const Segment FREE_MEMORY = 0x1000;

void put_far_pointer(Segment psp, uint16_t field, Segment segment, uint16_t offset) {
    sim_put_word(psp, field, offset);
    sim_put_word(psp, (uint16_t)(field + 2), segment);
}

// A memory block at `block`, its control block in the paragraph below.
void put_block(Segment block, uint16_t paragraphs, Segment owner, const char *name) {
    Segment mcb = (Segment)(block - 1);
    *sim_address(mcb, 0) = 'M';
    sim_put_word(mcb, 1, owner);
    sim_put_word(mcb, 3, paragraphs);
    for (uint16_t i = 0; name[i]; ++i) *sim_address(mcb, (uint16_t)(8 + i)) = (uint8_t)name[i];
}

// A fresh machine with the shell of `layout` (self-parented, its
// environment holding ENVIRONMENT), the program under it; 4Dh answers
// `return_code`, and the byte at the 5.0 offset holds `byte`.
ShellFixture lay_out(const Layout &layout, DosVersion version, uint16_t return_code, uint8_t byte = 0) {
    sim_attach_private();
    SimSettings &settings = sim_machine()->settings;
    settings.dos_version = version;
    settings.last_return_code = return_code;
    settings.next_free = FREE_MEMORY;
    ShellFixture f;
    f.shell = layout.psp;
    f.environment = layout.environment;
    put_block(f.environment, layout.environment_paragraphs, f.shell, layout.block_name);
    memcpy(sim_address(f.environment, 0), ENVIRONMENT.data(), ENVIRONMENT.size());
    put_block(f.shell, layout.paragraphs, f.shell, layout.block_name);
    *sim_address(f.shell, 0) = 0xCD;  // int 20h
    *sim_address(f.shell, 1) = 0x20;
    put_far_pointer(f.shell, 0x0A, ROM, layout.terminate_offset);
    put_far_pointer(f.shell, 0x12, f.shell, JUMP_OFFSET);
    sim_put_word(f.shell, 0x16, f.shell);
    sim_put_word(f.shell, 0x2C, f.environment);
    *sim_address(f.shell, JUMP_OFFSET) = FAR_JUMP;
    *sim_address(f.shell, DOS_5_0_OFFSET) = byte;
    Segment program_env = sim_make_environment(1, (const uint8_t *)"\0\0", 2, 0);
    f.program = sim_make_psp(0x100, f.shell, program_env);
    sim_set_block_owner(program_env, f.program);
    sim_set_own_psp(f.program);
    return f;
}

// An interpreter that `parent` started, as DOS makes its PSP: termination
// and critical-error addresses are what was in force then, the latter
// DOSBox's jump in the parent's segment. It makes itself its own parent and
// runs the program; its byte at the 5.0 offset holds `byte`.
Segment start_interpreter(const ShellFixture &parent, Segment terminate_segment, uint8_t byte) {
    Segment interpreter = sim_make_psp(0x1000, parent.shell, parent.environment);
    put_far_pointer(interpreter, 0x0A, terminate_segment, 0x20C8);
    put_far_pointer(interpreter, 0x12, parent.shell, JUMP_OFFSET);
    sim_put_word(interpreter, 0x16, interpreter);
    *sim_address(interpreter, DOS_5_0_OFFSET) = byte;
    sim_put_word(parent.program, 0x16, interpreter);
    return interpreter;
}

TEST(EmulatorShell, EveryLayoutOfTheFamilyIsRecognised) {
    for (const Layout &layout : LAYOUTS) {
        ShellFixture f = lay_out(layout, DOS_5_0, 0);
        EXPECT_TRUE(is_emulator_shell(f.shell)) << layout.name;
    }
}

// 0.74's shell, then rows that change one of its marks: none of those is
// DOSBox's. The vector's target holds the row's byte; 0110h keeps DOSBox's
// jump unless the row's target is there.
TEST(EmulatorShell, NearMissesAreNotTakenForIt) {
    const Segment OWN = 0;
    const struct {
        const char *what;
        Segment terminate_segment;
        Segment vector_segment;
        uint16_t vector_offset;
        uint8_t byte;
        bool expected;
    } cases[] = {
        {"DOSBox 0.74's shell", ROM, OWN, JUMP_OFFSET, FAR_JUMP, true},
        {"termination address in the DOS kernel", 0x0070, OWN, JUMP_OFFSET, FAR_JUMP, false},
        {"termination address in segment EFFFh", 0xEFFF, OWN, JUMP_OFFSET, FAR_JUMP, false},
        {"termination address in segment F001h", 0xF001, OWN, JUMP_OFFSET, FAR_JUMP, false},
        {"termination address in the HMA", 0xFFFF, OWN, JUMP_OFFSET, FAR_JUMP, false},
        {"the jump at 0111h", ROM, OWN, 0x0111, FAR_JUMP, false},
        {"the jump at 0120h", ROM, OWN, 0x0120, FAR_JUMP, false},
        {"the vector into the DOS kernel", ROM, 0x0070, JUMP_OFFSET, FAR_JUMP, false},
        {"the vector into the segment above", ROM, 0x0119, JUMP_OFFSET, FAR_JUMP, false},
        // The very byte at 0118:0110, through another segment.
        {"the vector as 0117:0120", ROM, 0x0117, 0x0120, FAR_JUMP, false},
        {"a near jump at 0110h", ROM, OWN, JUMP_OFFSET, 0xE9, false},
        {"an iret at 0110h", ROM, OWN, JUMP_OFFSET, 0xCF, false},
        {"nothing at 0110h", ROM, OWN, JUMP_OFFSET, 0x00, false},
    };
    for (const auto &c : cases) {
        ShellFixture f = lay_out(DOSBOX_0_74, DOS_5_0, 0);
        Segment target = c.vector_segment == OWN ? f.shell : c.vector_segment;
        sim_put_word(f.shell, 0x0C, c.terminate_segment);
        put_far_pointer(f.shell, 0x12, target, c.vector_offset);
        *sim_address(target, c.vector_offset) = c.byte;
        EXPECT_EQ(is_emulator_shell(f.shell), c.expected) << c.what;
    }
}

TEST(EmulatorShell, AnInterpreterItStartsIsNotTakenForIt) {
    for (const Layout &layout : LAYOUTS) {
        ShellFixture f = lay_out(layout, DOS_5_0, 0);
        Segment interpreter = start_interpreter(f, ROM, 0);
        EXPECT_FALSE(is_emulator_shell(interpreter)) << layout.name;
        // Not even with DOSBox's byte at its own 0110h.
        *sim_address(interpreter, JUMP_OFFSET) = FAR_JUMP;
        EXPECT_FALSE(is_emulator_shell(interpreter)) << layout.name;
    }
}

TEST(EmulatorShell, LookupReadsTheLowByteOfTheLastReturnCode) {
    const struct {
        DosVersion version;  // 7.10: no table entry
        uint16_t return_code;
        int expected;
    } cases[] = {
        {DOS_5_0, 0x0003, 3},   {DOS_7_10, 0x0003, 3}, {DOS_5_0, 0x0000, 0},
        {DOS_7_10, 0x00FF, 255}, {DOS_5_0, 0x0207, 7},  {DOS_7_10, 0x0300, 0},
    };
    for (const Layout &layout : LAYOUTS) {
        for (const auto &c : cases) {
            ShellFixture f = lay_out(layout, c.version, c.return_code, 77);
            ShellImage image;
            EXPECT_EQ(errorlevel_before_learning(&image), c.expected)
                << layout.name << std::hex << " " << c.version << " " << c.return_code;
            EXPECT_EQ(image.shell, f.shell);
        }
    }
}

// Read through the table as any interpreter: on DOS 5.0 with the table
// as a first start under it leaves it (its offset proven, tied to it).
TEST(EmulatorShell, OtherInterpretersAreStillReadFromTheirByte) {
    const struct {
        const char *what;
        DosVersion version;
        Segment terminate_segment;
        int expected;
    } cases[] = {
        {"started from DOSBox's shell", DOS_5_0, ROM, 77},
        {"started from another interpreter", DOS_5_0, 0x0192, 77},
        {"started from DOSBox's shell, no table entry", DOS_7_10, ROM, NOT_IN_TABLE},
    };
    for (const Layout &layout : LAYOUTS) {
        for (const auto &c : cases) {
            ShellFixture f = lay_out(layout, c.version, 3, 0);
            Segment interpreter = start_interpreter(f, c.terminate_segment, 77);
            std::optional<TrustedShell> proven;
            if (c.version == DOS_5_0) proven.emplace();
            ShellImage image;
            EXPECT_EQ(errorlevel_before_learning(&image), c.expected) << layout.name << ": " << c.what;
            EXPECT_EQ(image.shell, interpreter);
        }
    }
    // On a real kernel: the termination address in DOS's own code.
    ShellFixture f = make_shell(DOS_5_0, ENVIRONMENT, 4);
    put_far_pointer(f.shell, 0x0A, 0x0070, 0x0123);
    put_far_pointer(f.shell, 0x12, f.shell, JUMP_OFFSET);
    *sim_address(f.shell, JUMP_OFFSET) = FAR_JUMP;
    *sim_address(f.shell, DOS_5_0_OFFSET) = 77;
    sim_machine()->settings.last_return_code = 3;
    TrustedShell proven;
    ShellImage image;
    EXPECT_EQ(errorlevel_before_learning(&image), 77);
}

TEST(EmulatorShell, AVersionMissingFromTheTableStartsNoLearning) {
    for (const Layout &layout : LAYOUTS) {
        ShellFixture f = lay_out(layout, DOS_7_10, 3);
        InProcessRun r = run_in_process();
        EXPECT_EQ(r.out, "errorlevel=(3->3)") << layout.name;
        EXPECT_EQ(r.err, "") << layout.name;
        EXPECT_EQ(r.code, 3) << layout.name;
        EXPECT_EQ(sim_machine()->settings.commands_run, 0u) << layout.name;
        std::string stored = ENVIRONMENT.substr(0, ENVIRONMENT.size() - 1) + "ERR_LEVEL=3";
        EXPECT_EQ(block_bytes(f.environment, (uint16_t)stored.size()), stored) << layout.name;
    }
}

}  // namespace
