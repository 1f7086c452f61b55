// The shipped table, the walk to the owning shell, the lookup and the listing.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "machine_fixture.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

const DosVersion DOS_3_30 = 0x1E03, DOS_4_0 = 0x0004, DOS_5_0 = 0x0005, DOS_6_0 = 0x0006,
                 DOS_6_20 = 0x1406, DOS_7_10 = 0x0A07;

// Each test may damage the loaded table; the next one gets it as shipped.
class AddressTableTest : public testing::Test {
protected:
    void SetUp() override { memcpy(&saved_, &address_table, sizeof saved_); }
    void TearDown() override { memcpy(&address_table, &saved_, sizeof saved_); }

    static void set_entries(const std::vector<AddressEntry> &entries) {
        address_table.count = (uint16_t)entries.size();
        for (size_t i = 0; i < entries.size(); ++i) address_table.slots[i] = entries[i];
    }

private:
    AddressTable saved_;
};

std::string listing() {
    testing::internal::CaptureStdout();
    list_learned_versions();
    return testing::internal::GetCapturedStdout();
}

TEST_F(AddressTableTest, ShipsItsBytesInTheFileLayout) {
    std::vector<uint8_t> expected = {0x50, 0x73, 0x57, 0x64, 0x05, 0x00,
                                     0x03, 0x1E, 0xEA, 0x0B, 0x04, 0x00, 0x2B, 0x0F,
                                     0x05, 0x00, 0xA3, 0x02, 0x06, 0x00, 0x66, 0x03,
                                     0x06, 0x14, 0x6B, 0x03};
    expected.resize(406, 0);
    const uint8_t *bytes = (const uint8_t *)&address_table;
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof address_table), expected);
}

TEST_F(AddressTableTest, ListsTheVersionsInUseInTableOrder) {
    EXPECT_EQ(listing(), " 3.30 4.0 5.0 6.0 6.20");
    set_entries({{DOS_7_10, 0x100}, {DOS_3_30, 0x200}});
    EXPECT_EQ(listing(), " 7.10 3.30");
    set_entries({});
    EXPECT_EQ(listing(), "");
}

TEST_F(AddressTableTest, DamagedCountUsesOnlyTheSlotsThereAre) {
    for (AddressEntry &e : address_table.slots) e = {DOS_7_10, 0x100};
    address_table.count = 0xFFFF;
    std::string expected;
    for (int i = 0; i < ADDRESS_SLOTS; ++i) expected += " 7.10";
    EXPECT_EQ(listing(), expected);

    ShellFixture f = make_shell(DOS_6_20, std::string("\0\0", 2), 4);
    ShellImage image;
    EXPECT_EQ(lookup_errorlevel(&image), -1);
    EXPECT_EQ(image.shell, f.shell);
}

TEST_F(AddressTableTest, ReadsTheByteAtTheOffsetOfTheRunningVersion) {
    const struct {
        DosVersion version;
        int expected;
    } cases[] = {
        {DOS_3_30, 33}, {DOS_4_0, 40}, {DOS_5_0, 50},
        {DOS_6_0, 60},  {DOS_6_20, 62}, {DOS_7_10, -1},
    };
    for (const auto &c : cases) {
        ShellFixture f = make_shell(c.version, std::string("\0\0", 2), 4);
        *sim_address(f.shell, 0x0BEA) = 33;
        *sim_address(f.shell, 0x0F2B) = 40;
        *sim_address(f.shell, 0x02A3) = 50;
        *sim_address(f.shell, 0x0366) = 60;
        *sim_address(f.shell, 0x036B) = 62;
        ShellImage image;
        EXPECT_EQ(lookup_errorlevel(&image), c.expected) << "version " << std::hex << c.version;
        EXPECT_EQ(image.shell, f.shell);
    }
}

TEST_F(AddressTableTest, TellsLevel255FromNoEntryAndTakesTheFirstOfTwins) {
    ShellFixture f = make_shell(DOS_7_10, std::string("\0\0", 2), 4);
    *sim_address(f.shell, 0x100) = 255;
    *sim_address(f.shell, 0x200) = 9;
    set_entries({{DOS_7_10, 0x100}, {DOS_7_10, 0x200}});
    ShellImage image;
    EXPECT_EQ(lookup_errorlevel(&image), 255);

    set_entries({});
    EXPECT_EQ(lookup_errorlevel(&image), -1);
}

TEST_F(AddressTableTest, WalksThroughProgramsBetweenToTheInterpreter) {
    ShellFixture f = make_shell(DOS_5_0, std::string("\0\0", 2), 4);
    Segment middle = sim_make_psp(0x10, f.program, 0);
    Segment inner = sim_make_psp(0x10, middle, 0);
    sim_set_own_psp(inner);
    *sim_address(f.shell, 0x02A3) = 3;
    ShellImage image;
    EXPECT_EQ(lookup_errorlevel(&image), 3);
    EXPECT_EQ(image.shell, f.shell);

    // Started as the interpreter itself: its own PSP is the owning shell.
    sim_set_own_psp(f.shell);
    EXPECT_EQ(find_owning_shell(), f.shell);
}

TEST_F(AddressTableTest, ChainWithoutInterpreterEndsWithNoShell) {
    sim_attach_private();
    Segment orphan = sim_make_psp(0x10, 0, 0);
    Segment a = sim_make_psp(0x10, 0, 0);
    Segment b = sim_make_psp(0x10, a, 0);
    Segment c = sim_make_psp(0x10, b, 0);
    *sim_address(a, 0x16) = (uint8_t)c;  // a -> c -> b -> a
    *sim_address(a, 0x17) = (uint8_t)(c >> 8);
    for (Segment start : {orphan, c}) {
        sim_set_own_psp(start);
        EXPECT_EQ(find_owning_shell(), 0);
        ShellImage image;
        EXPECT_EQ(lookup_errorlevel(&image), -1);
        EXPECT_EQ(image.shell, 0);
    }
}

}  // namespace
