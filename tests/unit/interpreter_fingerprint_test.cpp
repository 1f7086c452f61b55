// The interpreter's fingerprint: read from the code its exec returns to, so
// that nothing a run changes moves it, and interpreters that differ there
// differ in it.
#include <gtest/gtest.h>

#include <string.h>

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
};

// A simulated interpreter that has started this program, as the simulated DOS
// lays it out; its fingerprint as the program computes it.
uint16_t fingerprint_under(const Setting &s) {
    sim_attach_private();
    SimSettings &machine = sim_machine()->settings;
    machine.errorlevel_offset = s.errorlevel_offset;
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

// The shipped table holds fingerprints measured on real interpreters, so
// the number is part of the file format: over one memory laid out by hand it
// must come out as it always has. Should this fail, every shipped and learnt
// fingerprint is lost.
TEST(InterpreterFingerprint, IsPinnedOverAFixedLayout) {
    sim_attach_private();
    const Segment shell = 0x1000, program = 0x2001;
    sim_put_word((Segment)(shell - 1), MCB_SIZE, 0x0800);
    sim_put_word(shell, PSP_PARENT, shell);
    sim_put_word(program, PSP_PARENT, shell);
    sim_set_own_psp(program);
    // Inside the shell's block: the return address 10h paragraphs above its
    // PSP, and the 16 bytes of code found there.
    const uint8_t code[16] = {0x73, 0x03, 0xE9, 0x12, 0x01, 0x8C, 0xC8, 0x8E,
                              0xD8, 0xB4, 0x4D, 0xCD, 0x21, 0xA3, 0xA3, 0x02};
    memcpy(sim_address(shell + 0x10, 0x0123), code, sizeof code);
    sim_put_word(program, PSP_TERMINATE_ADDRESS, 0x0123);
    sim_put_word(program, PSP_TERMINATE_ADDRESS + 2, shell + 0x10);
    EXPECT_EQ(owning_shell_fingerprint(), 0x039D);
    // A build mark (FreeCOM's image at 6220h of its XMS block) goes in after
    // the code.
    ShellImage image;
    read_owning_shell(&image);
    image.build_mark = 0x6220;
    EXPECT_EQ(interpreter_fingerprint(&image), 0x3E4D);
    image.build_mark = 0x6190;
    EXPECT_EQ(interpreter_fingerprint(&image), 0x2F9D);
    // Outside it (the kernel's exec): the address alone.
    sim_put_word(program, PSP_TERMINATE_ADDRESS, 0x4F21);
    sim_put_word(program, PSP_TERMINATE_ADDRESS + 2, 0x0070);
    EXPECT_EQ(owning_shell_fingerprint(), 0xDA21);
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
