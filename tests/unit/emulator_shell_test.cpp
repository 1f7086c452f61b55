// DOSBox's built-in shell: how the lookup tells it from an interpreter that
// keeps its errorlevel in DOS memory, and that it then reads function 4Dh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/run_driver.h"
#include "machine_fixture.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

const DosVersion DOS_5_0 = 0x0005, DOS_7_10 = 0x0A07;
const uint16_t DOS_5_0_OFFSET = 0x02A3;
const Segment ROM = 0xF000;
const uint16_t EMULATOR_PARAGRAPHS = 0x12;  // DOSBox 0.74's shell
const uint16_t WHOLE_SEGMENT = 0x1000;
const char ENVIRONMENT_TEXT[] = "COMSPEC=Z:\\COMMAND.COM\0";
const std::string ENVIRONMENT(ENVIRONMENT_TEXT, sizeof ENVIRONMENT_TEXT);

void put_word(Segment segment, uint16_t offset, uint16_t value) {
    *sim_address(segment, offset) = (uint8_t)value;
    *sim_address(segment, (uint16_t)(offset + 1)) = (uint8_t)(value >> 8);
}

// An interpreter whose PSP block has `paragraphs` and whose termination
// address is `terminate_segment`:0123h; its byte at the 5.0 offset holds
// `byte`, and 4Dh answers `return_code`.
ShellFixture make_interpreter(DosVersion version, uint16_t paragraphs, Segment terminate_segment,
                              uint8_t byte, uint16_t return_code) {
    ShellFixture f = make_shell(version, ENVIRONMENT, 4);
    put_word((Segment)(f.shell - 1), 3, paragraphs);
    put_word(f.shell, 0x0A, 0x0123);
    put_word(f.shell, 0x0C, terminate_segment);
    *sim_address(f.shell, DOS_5_0_OFFSET) = byte;
    sim_machine()->settings.last_return_code = return_code;
    return f;
}

TEST(EmulatorShell, NeedsATinyBlockAndATerminationAddressInRom) {
    const struct {
        uint16_t paragraphs;
        Segment terminate_segment;
        bool expected;
    } cases[] = {
        {EMULATOR_PARAGRAPHS, ROM, true},
        {0x01, ROM, true},
        {0x20, ROM, true},             // its last byte is at 01FFh
        {0x21, ROM, false},            // reaches 0200h
        {WHOLE_SEGMENT, ROM, false},   // an interpreter started by DOSBox's shell
        {0xFFFF, ROM, false},          // paragraphs * 16 must not wrap
        {EMULATOR_PARAGRAPHS, 0xEFFF, false},
        {EMULATOR_PARAGRAPHS, 0xF001, false},
        {EMULATOR_PARAGRAPHS, 0xFFFF, false},  // the HMA
        {EMULATOR_PARAGRAPHS, 0x0070, false},
    };
    for (const auto &c : cases) {
        ShellFixture f = make_interpreter(DOS_5_0, c.paragraphs, c.terminate_segment, 0, 0);
        EXPECT_EQ(is_emulator_shell(f.shell), c.expected)
            << std::hex << c.paragraphs << " paragraphs, terminating in " << c.terminate_segment;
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
    for (const auto &c : cases) {
        ShellFixture f = make_interpreter(c.version, EMULATOR_PARAGRAPHS, ROM, 77, c.return_code);
        ShellImage image;
        EXPECT_EQ(lookup_errorlevel(&image), c.expected) << std::hex << c.version << " " << c.return_code;
        EXPECT_EQ(image.shell, f.shell);
    }
}

TEST(EmulatorShell, OtherInterpretersAreStillReadFromTheirByte) {
    const struct {
        DosVersion version;
        uint16_t paragraphs;
        Segment terminate_segment;
        int expected;
    } cases[] = {
        {DOS_5_0, WHOLE_SEGMENT, ROM, 77},
        {DOS_5_0, 0x21, ROM, 77},
        {DOS_5_0, EMULATOR_PARAGRAPHS, 0x0070, 77},
        {DOS_7_10, WHOLE_SEGMENT, ROM, -1},
    };
    for (const auto &c : cases) {
        ShellFixture f = make_interpreter(c.version, c.paragraphs, c.terminate_segment, 77, 3);
        ShellImage image;
        EXPECT_EQ(lookup_errorlevel(&image), c.expected) << std::hex << c.paragraphs << " " << c.terminate_segment;
        EXPECT_EQ(image.shell, f.shell);
    }
}

TEST(EmulatorShell, AVersionMissingFromTheTableStartsNoLearning) {
    ShellFixture f = make_interpreter(DOS_7_10, EMULATOR_PARAGRAPHS, ROM, 0, 3);
    std::string arg0 = "C:\\ERRSTASH.COM";
    char *argv[] = {&arg0[0], nullptr};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    uint16_t code = run_program(1, argv);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "errorlevel=(3->3)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(sim_machine()->settings.commands_run, 0u);
    std::string stored = ENVIRONMENT.substr(0, ENVIRONMENT.size() - 1) + "ERR_LEVEL=3";
    EXPECT_EQ(block_bytes(f.environment, (uint16_t)stored.size()), stored);
}

}  // namespace
