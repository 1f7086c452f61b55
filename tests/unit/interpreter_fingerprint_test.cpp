// The interpreter's fingerprint: read from the code its exec returns to, so
// that nothing a run changes moves it, and interpreters that differ there
// differ in it.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "identity/shell_identity.h"
#include "machine_fixture.h"
#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

struct Setting {
    int32_t errorlevel_offset = 0x02A3;
    uint32_t noise_seed = 0;
    const char *environment = "PATH=C:\\\0";
    uint16_t allocated_before = 0;  // paragraphs taken before the interpreter loads
    uint8_t errorlevel = 0;
    bool far_jump = false;  // its exec jumps far into itself, as OpenDOS 7.01's
};

// A simulated interpreter that has started this program, as the simulated DOS
// lays it out; its fingerprint as the program computes it.
uint16_t fingerprint_under(const Setting &s) {
    sim_attach_private();
    SimSettings &machine = sim_machine()->settings;
    machine.errorlevel_offset = s.errorlevel_offset;
    machine.far_jump_exec = s.far_jump;
    if (s.allocated_before) sim_allocate(s.allocated_before, 0);
    Segment shell = sim_make_interpreter((const uint8_t *)s.environment,
                                         (uint16_t)(strlen(s.environment) + 1), 4);
    sim_fill_noise(shell, s.noise_seed, 0);
    sim_store_errorlevel(shell, 0, s.errorlevel);
    Segment program = sim_make_psp(0x10, shell, 0);
    sim_lay_exec_return(shell, program);
    sim_set_own_psp(program);
    return owning_shell_fingerprint();
}

TEST(InterpreterFingerprint, StaysWhateverChangesBetweenRunsOfOneInterpreter) {
    const uint16_t reference = fingerprint_under(Setting());
    Setting noise, environment, elsewhere, level;
    noise.noise_seed = 7;
    environment.environment = "COMSPEC=C:\\COMMAND.COM\0PROMPT=$P$G\0TEMP=C:\\TMP\0";
    elsewhere.allocated_before = 0x0345;
    level.errorlevel = 200;
    for (const Setting *s : {&noise, &environment, &elsewhere, &level})
        EXPECT_EQ(fingerprint_under(*s), reference);
}

// An exec whose code jumps far into the shell's own segment, as OpenDOS
// 7.01's does, holds a word that moves with the load address: one
// interpreter still has one fingerprint wherever it loads, another than a
// build without the jump.
TEST(InterpreterFingerprint, AFarJumpIntoItselfStaysWhereverItLoads) {
    Setting far, far_elsewhere, far_noise;
    far.far_jump = far_elsewhere.far_jump = far_noise.far_jump = true;
    far_elsewhere.allocated_before = 0x0345;
    far_noise.noise_seed = 7;
    far_noise.allocated_before = 0x1234;
    const uint16_t reference = fingerprint_under(far);
    EXPECT_EQ(fingerprint_under(far_elsewhere), reference);
    EXPECT_EQ(fingerprint_under(far_noise), reference);
    EXPECT_NE(fingerprint_under(Setting()), reference);
}

// The simulated exec, as TESTSH's, holds the errorlevel offset behind a
// short jump: 0BEAh puts there a byte EAh that is no opcode, and the scan
// takes the filler two bytes on (9090h) for a far jump's segment. That word
// is code, the same wherever the shell loads: loaded where 9090h lies inside
// its block or not, one interpreter keeps one fingerprint.
TEST(InterpreterFingerprint, AnOffsetHoldingEAhStaysWhereverItLoads) {
    Setting low, high;
    low.errorlevel_offset = high.errorlevel_offset = 0x0BEA;
    high.allocated_before = 0x8400;
    auto filler_inside_the_block = [] {
        Segment shell = peek_word(own_psp(), PSP_PARENT);
        return (uint16_t)(0x9090 - shell) < block_paragraphs(shell);
    };
    const uint16_t reference = fingerprint_under(low);
    EXPECT_FALSE(filler_inside_the_block());
    EXPECT_EQ(fingerprint_under(high), reference);
    EXPECT_TRUE(filler_inside_the_block());
}

TEST(InterpreterFingerprint, DiffersForInterpretersWithOtherOffsets) {
    const int32_t offsets[] = {0x02A3, 0x02A4, 0x0ABC, 0x1234, 0x0100, 0x0050, 0xFFFF,
                               SIM_NO_OFFSET};
    for (int32_t a : offsets)
        for (int32_t b : offsets) {
            if (a == b) continue;
            Setting first, second;
            first.errorlevel_offset = a;
            second.errorlevel_offset = b;
            EXPECT_NE(fingerprint_under(first), fingerprint_under(second)) << a << " " << b;
        }
}

TEST(InterpreterFingerprint, ReadsTheExecOfTheShellNotOfAProgramBetween) {
    const uint16_t direct = fingerprint_under(Setting());
    Segment started = own_psp();
    Segment middle_block = sim_allocate(0x100, 0);
    Segment inner = sim_make_psp(0x10, started, 0);
    // The program between runs its own exec: it returns into its own code.
    sim_put_word(inner, PSP_TERMINATE_ADDRESS, 0x0123);
    sim_put_word(inner, PSP_TERMINATE_ADDRESS + 2, middle_block);
    sim_set_own_psp(inner);
    EXPECT_EQ(owning_shell_fingerprint(), direct);
}

// Code outside the shell's block (the kernel, the HMA, ROM) stays where it
// is: its segment counts as it stands, and its bytes are not read.
TEST(InterpreterFingerprint, OutsideTheShellsBlockOnlyTheAddressCounts) {
    fingerprint_under(Setting());
    Segment program = own_psp();
    sim_put_word(program, PSP_TERMINATE_ADDRESS, 0x1234);
    sim_put_word(program, PSP_TERMINATE_ADDRESS + 2, 0x0070);
    const uint16_t kernel = owning_shell_fingerprint();
    memset(sim_address(0x0070, 0x1234), 0xAB, 16);
    EXPECT_EQ(owning_shell_fingerprint(), kernel);
    sim_put_word(program, PSP_TERMINATE_ADDRESS + 2, 0x0071);
    EXPECT_NE(owning_shell_fingerprint(), kernel);
}

// A shell laid out by hand: its PSP at `shell` in a block of `paragraphs`,
// and the program it started returning to segment:offset, where `code`
// stands (nothing written when empty).
void lay_shell(Segment shell, uint16_t paragraphs, Segment segment, uint16_t offset,
               const std::vector<uint8_t> &code) {
    sim_attach_private();
    const Segment program = 0x8001;
    sim_put_word((Segment)(shell - 1), MCB_SIZE, paragraphs);
    sim_put_word(shell, PSP_PARENT, shell);
    sim_put_word(program, PSP_PARENT, shell);
    sim_set_own_psp(program);
    if (!code.empty()) memcpy(sim_address(segment, offset), code.data(), code.size());
    sim_put_word(program, PSP_TERMINATE_ADDRESS, offset);
    sim_put_word(program, PSP_TERMINATE_ADDRESS + 2, segment);
}

// The shipped table holds fingerprints measured on real interpreters, so
// the number is part of the file format: over one memory laid out by hand it
// must come out as this form gives it (tagged FEFFh). Should this fail,
// every shipped and learnt fingerprint is lost.
TEST(InterpreterFingerprint, IsPinnedOverAFixedLayout) {
    // Inside the shell's block: the return address 10h paragraphs above its
    // PSP, and the 16 bytes of code found there.
    const std::vector<uint8_t> code = {0x73, 0x03, 0xE9, 0x12, 0x01, 0x8C, 0xC8, 0x8E,
                                       0xD8, 0xB4, 0x4D, 0xCD, 0x21, 0xA3, 0xA3, 0x02};
    lay_shell(0x1000, 0x0800, 0x1010, 0x0123, code);
    EXPECT_EQ(owning_shell_fingerprint(), 0x039D);
    // FreeCOM's XMS-swap build: its build mark alone, D (low word) and the
    // image's paragraphs, as FINGERPR.COM read them on the real binaries in
    // every state; the shipped entries hold the first three.
    const struct {
        const char *build;
        uint32_t mark;
        uint16_t fingerprint;
    } builds[] = {
        {"0.86", 0x11930825, 0x14A0},
        {"0.85a", 0x110C0825, 0x58C9},
        {"0.84-pre2 of FreeDOS 1.1 and 1.2", 0x12C109AC, 0xF463},
        {"0.84-pre2 of netbootcd", 0x10EF0782, 0x7237},
        {"0.84-pre2 of SvarDOS", 0x11040782, 0xA946},
    };
    ShellImage image;
    read_owning_shell(&image);
    for (const auto &b : builds) {
        SCOPED_TRACE(b.build);
        image.build_mark = b.mark;
        EXPECT_EQ(interpreter_fingerprint(&image), b.fingerprint);
        // The exec code does not count then.
        *sim_address(0x1010, 0x0123) ^= 0xFF;
        EXPECT_EQ(interpreter_fingerprint(&image), b.fingerprint);
    }
    // Outside it (the kernel's exec): the address alone.
    lay_shell(0x1000, 0x0800, 0x0070, 0x4F21, {});
    EXPECT_EQ(owning_shell_fingerprint(), 0xDA21);
}

// A far jump or call in the 16 bytes counts with its segment read as 0: the
// segment of one into the shell itself moves with the load address. OpenDOS
// 7.01's exec returns into a stub after its PSP (S:0126h, a block of 016Ah
// paragraphs), a table of far jumps into its resident code at S+10h, as
// measured at three load segments. Its primary with DOS=HIGH jumps into the
// HMA, FFFFh, which is kept: its bytes lie elsewhere.
TEST(InterpreterFingerprint, AFarJumpsSegmentInTheCodeIsReadAsZero) {
    auto opendos = [](Segment shell, uint16_t resident) {
        std::vector<uint8_t> code = {0xEB, 0x09, 0x90, 0xBB, 0xFF, 0xFF, 0xB4, 0x48,
                                     0xCD, 0x21, 0xF8, 0xEA, 0x80, 0x12, 0, 0};
        code[14] = (uint8_t)resident;
        code[15] = (uint8_t)(resident >> 8);
        lay_shell(shell, 0x016A, shell, 0x0126, code);
        return owning_shell_fingerprint();
    };
    for (Segment shell : {0x0D5A, 0x0EF8, 0x108A}) {
        SCOPED_TRACE(testing::Message() << std::hex << shell);
        EXPECT_EQ(opendos(shell, (uint16_t)(shell + 0x10)), 0x69E3);
        EXPECT_EQ(opendos(shell, 0x0123), 0x69E3);
        EXPECT_EQ(opendos(shell, 0xFFFF), 0xF7E6);
    }

    // Each far jump or call from byte 0 on, its four operand bytes skipped:
    // a byte EAh or 9Ah among them is no opcode. Two shells that differ in one
    // byte differ in their fingerprints unless the byte is such a segment.
    const struct {
        const char *what;
        std::vector<uint8_t> code;
        int moved;  // the byte changed (-1: none)
        bool same;
    } cases[] = {
        {"a far call's segment", {0x9A, 0x34, 0x12, 0x00, 0x20, 0x90}, 4, true},
        {"a far jump at the window's last bytes", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                                   0x90, 0x90, 0xEA, 0x34, 0x12, 0x00}, 15, true},
        {"a far jump's offset", {0xEA, 0x34, 0x12, 0x00, 0x20}, 1, false},
        {"the byte after a far jump", {0xEA, 0x34, 0x12, 0x00, 0x20, 0x90, 0x90}, 5, false},
        {"an EAh inside an operand, then a segment-like word",
         {0xEA, 0x34, 0x12, 0xEA, 0x20, 0x56, 0x78}, 6, false},
        {"no far jump: a segment-like word counts", {0xB8, 0x34, 0x12, 0x00, 0x20}, 4, false},
    };
    const Segment shell = 0x1000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> code = c.code;
        code.resize(16, 0x90);
        lay_shell(shell, 0x0800, shell, 0x0200, code);
        const uint16_t before = owning_shell_fingerprint();
        *sim_address(shell, (uint16_t)(0x0200 + c.moved)) ^= 0x41;
        EXPECT_EQ(owning_shell_fingerprint() == before, c.same);
    }
}

// The exec return's segment decides whether the code counts: inside the
// shell's block it does; from the paragraph just past the block on, only the
// address does, for the bytes there are not the shell's.
TEST(InterpreterFingerprint, AReturnJustPastTheBlockCountsByItsAddress) {
    const Segment shell = 0x1000;
    const uint16_t paragraphs = 0x0200;
    const std::vector<uint8_t> code = {0xCD, 0x21, 0x73, 0x03, 0xE9, 0x12, 0x01, 0x8C,
                                       0xC8, 0x8E, 0xD8, 0xB4, 0x4D, 0xA3, 0xA3, 0x02};
    lay_shell(shell, paragraphs, (Segment)(shell + paragraphs), 0x0004, code);
    const uint16_t past = owning_shell_fingerprint();
    memset(sim_address((Segment)(shell + paragraphs), 0x0004), 0x5A, code.size());
    EXPECT_EQ(owning_shell_fingerprint(), past);

    // One paragraph larger, the same return lies inside: its code counts,
    // and the fingerprint is another.
    lay_shell(shell, (uint16_t)(paragraphs + 1), (Segment)(shell + paragraphs), 0x0004, code);
    const uint16_t inside = owning_shell_fingerprint();
    EXPECT_NE(inside, past);
    memset(sim_address((Segment)(shell + paragraphs), 0x0004), 0x5A, code.size());
    EXPECT_NE(owning_shell_fingerprint(), inside);
}

// MS-DOS 4.00's COMMAND.COM, as it stands in memory while a program it
// started runs (measured under DOS 4.0 in every configuration: primary or
// secondary, any /E:, nested): its exec returns to shell:0147h, inside its
// block of 0164h paragraphs, to the code that stores function 4Dh's answer at
// 0F2Ch. The shipped 4.0 entry holds this fingerprint.
TEST(InterpreterFingerprint, IsMsDos400sShippedValue) {
    sim_attach_private();
    const Segment shell = 0x0192, program = 0x02F7;
    sim_put_word((Segment)(shell - 1), MCB_SIZE, 0x0164);
    sim_put_word(shell, PSP_PARENT, shell);
    sim_put_word(program, PSP_PARENT, shell);
    sim_set_own_psp(program);
    // pop dx; jc; push cs; pop ds; mov ah,4Dh; int 21h; mov [0F2Ch],ax; jmp
    const uint8_t code[16] = {0x5A, 0x72, 0xB9, 0x0E, 0x1F, 0xB4, 0x4D, 0xCD,
                              0x21, 0xA3, 0x2C, 0x0F, 0xE9, 0x93, 0x01, 0x2E};
    memcpy(sim_address(shell, 0x0147), code, sizeof code);
    sim_put_word(program, PSP_TERMINATE_ADDRESS, 0x0147);
    sim_put_word(program, PSP_TERMINATE_ADDRESS + 2, shell);
    EXPECT_EQ(owning_shell_fingerprint(), 0x18A9);
    EXPECT_EQ(address_table.slots[1].version, 0x0004);
    EXPECT_EQ(address_table.slots[1].offset, 0x0F2C);
    EXPECT_EQ(address_table.slots[2].version, FINGERPRINT_VERSION);
    EXPECT_EQ(address_table.slots[2].offset, 0x18A9);
}

}  // namespace
