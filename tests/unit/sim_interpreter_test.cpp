// The simulated interpreter's segment: noise, errorlevel byte and decoy.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "services/dos_layout.h"
#include "sim_interpreter.h"
#include "sim_machine.h"

static std::string segment_bytes(Segment s) {
    return std::string((const char *)sim_address(s, 0), 0x10000);
}

static Segment fresh_interpreter() {
    sim_attach_private();
    static const uint8_t env[] = "A=1\0";
    return sim_make_interpreter(env, sizeof env, 1);
}

TEST(SimInterpreter, IsSelfParentedAndOwnsItsWholeSegment) {
    Segment psp = fresh_interpreter();
    ASSERT_NE(psp, 0);
    EXPECT_EQ(peek_word(psp, PSP_PARENT), psp);
    Segment env = peek_word(psp, PSP_ENVIRONMENT);
    EXPECT_STREQ((const char *)sim_address(env, 0), "A=1");
    EXPECT_EQ(block_paragraphs(psp), SIM_INTERPRETER_PARAGRAPHS);
    EXPECT_EQ(peek_word((Segment)(psp - 1), 1), psp);  // owner
    EXPECT_EQ(peek_word((Segment)(env - 1), 1), psp);
}

TEST(SimInterpreter, NoiseRepeatsPerCommandAndSparesThePsp) {
    Segment psp = fresh_interpreter();
    const std::string psp_before = segment_bytes(psp).substr(0, 0x100);

    sim_fill_noise(psp, 7, 3);
    const std::string first = segment_bytes(psp);
    EXPECT_EQ(first.substr(0, 0x100), psp_before);
    sim_fill_noise(psp, 7, 3);
    EXPECT_EQ(segment_bytes(psp), first);
    sim_fill_noise(psp, 7, 4);
    EXPECT_NE(segment_bytes(psp), first);

    // About one byte in 256 holds any given value, as a filter needs.
    size_t hits = 0;
    for (size_t i = 0x100; i < first.size(); ++i) hits += (uint8_t)first[i] == 145;
    EXPECT_GT(hits, 150u);
    EXPECT_LT(hits, 400u);

    Segment quiet = fresh_interpreter();
    sim_fill_noise(quiet, 0, 3);
    EXPECT_EQ(segment_bytes(quiet).substr(0x100), std::string(0x10000 - 0x100, '\0'));
}

TEST(SimInterpreter, DecoyFollowsTheErrorlevelOnlyAtFirst) {
    Segment psp = fresh_interpreter();
    SimSettings &s = sim_machine()->settings;
    s.errorlevel_offset = 0x2A3;
    s.decoy_offset = 0x4000;
    s.decoy_commands = 2;
    sim_store_errorlevel(psp, 1, 9);
    EXPECT_EQ(peek_byte(psp, 0x2A3), 9);
    EXPECT_EQ(peek_byte(psp, 0x4000), 9);
    sim_store_errorlevel(psp, 2, 4);
    EXPECT_EQ(peek_byte(psp, 0x2A3), 4);
    EXPECT_EQ(peek_byte(psp, 0x4000), 9);

    s.errorlevel_offset = SIM_NO_OFFSET;
    const std::string before = segment_bytes(psp);
    sim_store_errorlevel(psp, 5, 1);
    EXPECT_EQ(segment_bytes(psp), before);
}
