// The shipped table, the walk to the owning shell, the lookup and the listing.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "identity/shell_identity.h"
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
    // MS-DOS 4.00's COMMAND.COM on 4.0, and FreeCOM 0.86, 0.85a and FreeDOS
    // 1.1's and 1.2's 0.84-pre2 on 7.10, one entry each for every state, as
    // learnt entries are stored: the offset, then the slot tagged FEFFh with
    // the shell's fingerprint.
    std::vector<uint8_t> expected = {0x50, 0x73, 0x57, 0x64, 0x0C, 0x00,
                                     0x03, 0x1E, 0xEA, 0x0B, 0x04, 0x00, 0x2C, 0x0F,
                                     0xFF, 0xFE, 0xA9, 0x18, 0x05, 0x00, 0xA3, 0x02, 0x06, 0x00, 0x66, 0x03,
                                     0x06, 0x14, 0x6B, 0x03,
                                     0x07, 0x0A, 0x94, 0xE1, 0xFF, 0xFE, 0xA0, 0x14,
                                     0x07, 0x0A, 0x54, 0xDB, 0xFF, 0xFE, 0xC9, 0x58,
                                     0x07, 0x0A, 0x92, 0xF6, 0xFF, 0xFE, 0x63, 0xF4};
    expected.resize(406, 0);
    const uint8_t *bytes = (const uint8_t *)&address_table;
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof address_table), expected);
}

// Each version once, where it first stands: entries of two interpreters
// share theirs.
TEST_F(AddressTableTest, ListsEachVersionInUseOnceInTableOrder) {
    const uint16_t F = FINGERPRINT_VERSION;
    const struct {
        std::vector<AddressEntry> entries;
        const char *listed;
    } cases[] = {
        {{{DOS_7_10, 0x100}, {DOS_3_30, 0x200}}, " 7.10 3.30"},
        {{{DOS_7_10, 0x100}, {F, 0x1F2E}, {DOS_3_30, 0x200}}, " 7.10 3.30"},
        {{{DOS_7_10, 0x100}, {F, 0x1F2E}, {DOS_3_30, 0x200}, {DOS_7_10, 0x300}, {F, 0x2E1F}},
         " 7.10 3.30"},
        {{{DOS_5_0, 0x100}, {DOS_7_10, 0x200}, {F, 0x1F2E}, {DOS_5_0, 0x300}, {DOS_6_0, 0x400}},
         " 5.0 7.10 6.0"},
        // An earlier release's fingerprint slots (FFFFh) are no versions
        // either, nor a tag of any other minor version.
        {{{DOS_7_10, 0x100}, {0xFFFF, 0x1F2E}, {DOS_3_30, 0x200}, {DOS_7_10, 0x300}, {F, 0x2E1F},
          {0x05FF, 0x400}},
         " 7.10 3.30"},
        {{}, ""},
    };
    EXPECT_EQ(listing(), " 3.30 4.0 5.0 6.0 6.20 7.10");
    for (const auto &c : cases) {
        set_entries(c.entries);
        EXPECT_EQ(listing(), c.listed);
    }
}

TEST_F(AddressTableTest, DamagedCountUsesOnlyTheSlotsThereAre) {
    std::string expected;
    for (int i = 0; i < ADDRESS_SLOTS; ++i) {
        address_table.slots[i] = {(DosVersion)(i << 8 | 8), 0x100};
        expected += " 8." + std::to_string(i);
    }
    address_table.count = 0xFFFF;
    EXPECT_EQ(listing(), expected);

    ShellFixture f = make_shell(DOS_6_20, std::string("\0\0", 2), 4);
    ShellImage image;
    EXPECT_EQ(errorlevel_before_learning(&image), NOT_IN_TABLE);
    EXPECT_EQ(image.shell, f.shell);
}

// Any interpreter the table does not know by its fingerprint: the running
// version's entry without a fingerprint is no more than a hint, read
// nowhere and handed to learning to prove; 4.0's has MS-DOS 4.00's, so
// there learning starts from nothing. Once a start has proven the hint (the
// entry tied to this interpreter's fingerprint), that byte is read at once.
TEST_F(AddressTableTest, HandsThePlainEntryOfTheRunningVersionToLearning) {
    const struct {
        DosVersion version;
        uint16_t hint;
        int proven;  // read once the hint is tied to the shell
    } cases[] = {
        {DOS_3_30, 0x0BEA, 33}, {DOS_4_0, 0, -1},        {DOS_5_0, 0x02A3, 50},
        {DOS_6_0, 0x0366, 60},  {DOS_6_20, 0x036B, 62}, {DOS_7_10, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << c.version);
        ShellFixture f = make_shell(c.version, std::string("\0\0", 2), 4);
        *sim_address(f.shell, 0x0BEA) = 33;
        *sim_address(f.shell, 0x0F2B) = 40;
        *sim_address(f.shell, 0x0F2C) = 41;
        *sim_address(f.shell, 0x02A3) = 50;
        *sim_address(f.shell, 0x0366) = 60;
        *sim_address(f.shell, 0x036B) = 62;
        ShellImage image;
        uint16_t hint = 1;
        EXPECT_EQ(errorlevel_before_learning(&image, &hint), NOT_IN_TABLE);
        EXPECT_EQ(hint, c.hint);
        EXPECT_EQ(image.shell, f.shell);
        if (c.proven < 0) continue;
        TrustedShell proven;
        EXPECT_EQ(errorlevel_before_learning(&image, &hint), c.proven);
        EXPECT_EQ(hint, 0);
    }
}

TEST_F(AddressTableTest, TellsLevel255FromNoEntryAndTakesTheFirstOfTwins) {
    ShellFixture f = make_shell(DOS_7_10, std::string("\0\0", 2), 4);
    const uint16_t mine = owning_shell_fingerprint(), F = FINGERPRINT_VERSION;
    *sim_address(f.shell, 0x100) = 255;
    *sim_address(f.shell, 0x200) = 9;
    set_entries({{DOS_7_10, 0x100}, {F, mine}, {DOS_7_10, 0x200}, {F, mine}});
    ShellImage image;
    uint16_t hint = 1;
    EXPECT_EQ(errorlevel_before_learning(&image, &hint), 255);
    EXPECT_EQ(hint, 0);

    set_entries({{DOS_7_10, 0x100}, {DOS_7_10, 0x200}});
    EXPECT_EQ(errorlevel_before_learning(&image, &hint), NOT_IN_TABLE);
    EXPECT_EQ(hint, 0x100);

    set_entries({});
    EXPECT_EQ(errorlevel_before_learning(&image, &hint), NOT_IN_TABLE);
    EXPECT_EQ(hint, 0);
}

// Learnt entries are followed by the fingerprint of the interpreter they
// were learnt under. The lookup reads an entry with this interpreter's
// fingerprint, whatever its version; else the first entry of the running
// version without one is the hint it hands over (0x100 to 0x300 below;
// 0: none). MINE and OTHER stand for fingerprints.
TEST_F(AddressTableTest, TakesOnlyEntriesOfThisInterpreter) {
    enum : uint16_t { MINE = 1, OTHER = 2 };
    const uint16_t F = FINGERPRINT_VERSION, EARLIER = 0xFFFF;
    const struct {
        const char *what;
        DosVersion running;
        std::vector<AddressEntry> entries;  // offsets 0x100, 0x200, 0x300 hold 1, 2, 3
        int expected;
        uint16_t hint;
    } cases[] = {
        {"the version's plain entry, for another interpreter", DOS_5_0,
         {{DOS_5_0, 0x100}, {DOS_7_10, 0x200}, {F, OTHER}}, NOT_IN_TABLE, 0x100},
        {"learnt under another version, before the running version's plain entry", DOS_5_0,
         {{DOS_5_0, 0x100}, {DOS_7_10, 0x200}, {F, MINE}}, 2, 0},
        {"learnt under another version, the plain entry after it", DOS_6_0,
         {{DOS_7_10, 0x200}, {F, MINE}, {DOS_6_0, 0x100}}, 2, 0},
        {"this interpreter's, after another's of the running version", DOS_4_0,
         {{DOS_4_0, 0x100}, {F, OTHER}, {DOS_7_10, 0x300}, {F, MINE}}, 3, 0},
        {"only another interpreter's on the running version", DOS_4_0,
         {{DOS_4_0, 0x100}, {F, OTHER}, {DOS_5_0, 0x200}}, NOT_IN_TABLE, 0},
        {"another version's plain entry", DOS_6_0, {{DOS_5_0, 0x100}, {DOS_6_20, 0x200}}, NOT_IN_TABLE, 0},
        {"the first of two plain entries", DOS_6_0, {{DOS_6_0, 0x100}, {DOS_6_0, 0x200}}, NOT_IN_TABLE,
         0x100},
        {"learnt here", DOS_7_10, {{DOS_5_0, 0x100}, {DOS_7_10, 0x200}, {F, MINE}}, 2, 0},
        {"learnt elsewhere", DOS_7_10, {{DOS_5_0, 0x100}, {DOS_7_10, 0x200}, {F, OTHER}}, NOT_IN_TABLE, 0},
        {"two interpreters, this one second", DOS_7_10,
         {{DOS_7_10, 0x100}, {F, OTHER}, {DOS_7_10, 0x200}, {F, MINE}}, 2, 0},
        {"two interpreters, this one first", DOS_7_10,
         {{DOS_7_10, 0x100}, {F, MINE}, {DOS_7_10, 0x200}, {F, OTHER}}, 1, 0},
        {"an earlier build's entry without a fingerprint first: this one's own", DOS_7_10,
         {{DOS_7_10, 0x100}, {DOS_7_10, 0x200}, {F, MINE}}, 2, 0},
        {"another's entry, then an earlier build's", DOS_7_10,
         {{DOS_7_10, 0x100}, {F, OTHER}, {DOS_7_10, 0x200}}, NOT_IN_TABLE, 0x200},
        // A fingerprint slot is never an entry, whatever DOS reports.
        {"version FEFFh", F, {{F, 0x100}, {F, MINE}}, NOT_IN_TABLE, 0},
        {"version FFFFh", EARLIER, {{EARLIER, 0x100}, {F, MINE}}, NOT_IN_TABLE, 0},
        // An earlier release's fingerprint (tagged FFFFh) is of another form:
        // its entry is tied to nothing, a hint, even where the number
        // happens to equal this interpreter's.
        {"an earlier release's entry", DOS_7_10, {{DOS_7_10, 0x100}, {EARLIER, MINE}}, NOT_IN_TABLE, 0x100},
        {"an earlier release's entry, then this interpreter's", DOS_7_10,
         {{DOS_7_10, 0x100}, {EARLIER, MINE}, {DOS_7_10, 0x200}, {F, MINE}}, 2, 0},
        {"a fingerprint slot after a fingerprint slot", DOS_7_10,
         {{DOS_7_10, 0x300}, {F, OTHER}, {F, MINE}}, NOT_IN_TABLE, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture f = make_shell(c.running, std::string("\0\0", 2), 4);
        const uint16_t mine = owning_shell_fingerprint();
        std::vector<AddressEntry> entries = c.entries;
        for (AddressEntry &e : entries)
            if ((e.version == F || e.version == EARLIER) && (e.offset == MINE || e.offset == OTHER))
                e.offset = e.offset == MINE ? mine : (uint16_t)(mine ^ 0x5A5A);
        set_entries(entries);
        for (uint8_t k = 1; k <= 4; ++k) *sim_address(f.shell, (uint16_t)(0x100 * k)) = k;
        ShellImage image;
        uint16_t hint = 1;
        EXPECT_EQ(errorlevel_before_learning(&image, &hint), c.expected);
        EXPECT_EQ(hint, c.hint);
    }

    // A fingerprint slot past the count ties nothing: the clear leaves the
    // slots as they were, and the entry is plain again.
    ShellFixture f = make_shell(DOS_7_10, std::string("\0\0", 2), 4);
    *sim_address(f.shell, 0x100) = 1;
    set_entries({{DOS_7_10, 0x100}, {F, owning_shell_fingerprint()}});
    address_table.count = 1;
    ShellImage image;
    uint16_t hint = 1;
    EXPECT_EQ(errorlevel_before_learning(&image, &hint), NOT_IN_TABLE);
    EXPECT_EQ(hint, 0x100);
}

// Points the exec return address of `f`'s shell outside its block, where
// only the address counts, at the one offset that gives `wanted`.
void exec_returns_for_fingerprint(const ShellFixture &f, uint16_t wanted) {
    const Segment outside = 0xF000;
    uint8_t *termination = sim_address(f.program, 0x0A);
    termination[2] = (uint8_t)outside;
    termination[3] = (uint8_t)(outside >> 8);
    for (uint32_t offset = 0; offset <= 0xFFFF; ++offset) {
        termination[0] = (uint8_t)offset;
        termination[1] = (uint8_t)(offset >> 8);
        if (owning_shell_fingerprint() == wanted) return;
    }
    FAIL() << "no offset gives " << wanted;
}

// The shells the table ships under their fingerprints: the COMMAND.COMs
// of FreeDOS 1.4 and 1.3 (FreeCOM 0.86 14A0h, 0.85a 58C9h) and of FreeDOS
// 1.1 and 1.2 (0.84-pre2, F463h), one fingerprint each in every state,
// stored for their kernel's 7.10, and MS-DOS 4.00's COMMAND.COM (18A9h),
// stored for 4.0. Each is read at its own offset without learning on any
// version the kernel is told to report, before that version's plain entry.
// Every other interpreter is handed the plain entry to prove, or learns:
// the 0.84-pre2 builds of netbootcd (7237h) and SvarDOS (A946h), which share
// FreeDOS 1.2's exec code, and the fingerprints earlier releases shipped for
// 0.86 and 0.85a (BE85h, 6714h, 22D5h, B388h), of a form no longer computed.
TEST_F(AddressTableTest, ReadsShippedShellsAtTheirFingerprintsOnAnyVersion) {
    const struct {
        DosVersion running;
        uint16_t fingerprint;
        int expected;
        uint16_t hint;
    } cases[] = {
        {DOS_7_10, 0x14A0, 42, 0}, {DOS_7_10, 0x58C9, 43, 0}, {DOS_7_10, 0xF463, 45, 0},
        {DOS_7_10, 0x7237, NOT_IN_TABLE, 0}, {DOS_7_10, 0xA946, NOT_IN_TABLE, 0},
        {DOS_7_10, 0xBE85, NOT_IN_TABLE, 0}, {DOS_7_10, 0x6714, NOT_IN_TABLE, 0},
        {DOS_7_10, 0x22D5, NOT_IN_TABLE, 0}, {DOS_7_10, 0xB388, NOT_IN_TABLE, 0},
        {DOS_7_10, 0x14A1, NOT_IN_TABLE, 0}, {DOS_7_10, 0x1F2E, NOT_IN_TABLE, 0},
        {DOS_5_0, 0x14A0, 42, 0}, {DOS_5_0, 0x58C9, 43, 0}, {DOS_5_0, 0xF463, 45, 0},
        {DOS_5_0, 0x7237, NOT_IN_TABLE, 0x02A3}, {DOS_5_0, 0xBE85, NOT_IN_TABLE, 0x02A3},
        {DOS_6_0, 0x14A0, 42, 0}, {DOS_6_0, 0x58C9, 43, 0},
        {DOS_6_0, 0xA946, NOT_IN_TABLE, 0x0366},
        {DOS_4_0, 0x18A9, 44, 0}, {DOS_4_0, 0x18AA, NOT_IN_TABLE, 0}, {DOS_4_0, 0x14A0, 42, 0},
        {DOS_7_10, 0x18A9, 44, 0}, {DOS_5_0, 0x18A9, 44, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.running << " " << c.fingerprint);
        ShellFixture f = make_shell(c.running, std::string("\0\0", 2), 4);
        *sim_address(f.shell, 0xE194) = 42;
        *sim_address(f.shell, 0xDB54) = 43;
        *sim_address(f.shell, 0xF692) = 45;
        *sim_address(f.shell, 0x0F2B) = 1;
        *sim_address(f.shell, 0x0F2C) = 44;
        *sim_address(f.shell, 0x02A3) = 5;
        *sim_address(f.shell, 0x0366) = 6;
        exec_returns_for_fingerprint(f, c.fingerprint);
        ShellImage image;
        uint16_t hint = 1;
        EXPECT_EQ(errorlevel_before_learning(&image, &hint), c.expected);
        EXPECT_EQ(hint, c.hint);
    }
}

TEST_F(AddressTableTest, FullTableEndingInThisInterpretersEntry) {
    ShellFixture f = make_shell(DOS_7_10, std::string("\0\0", 2), 4);
    const uint16_t mine = owning_shell_fingerprint();
    for (int i = 0; i < ADDRESS_SLOTS; i += 2) {
        address_table.slots[i] = {DOS_7_10, 0x100};
        address_table.slots[i + 1] = {FINGERPRINT_VERSION, (uint16_t)(mine + 1 + i)};
    }
    address_table.slots[ADDRESS_SLOTS - 2].offset = 0x200;
    address_table.slots[ADDRESS_SLOTS - 1].offset = mine;
    address_table.count = ADDRESS_SLOTS;
    *sim_address(f.shell, 0x200) = 77;
    ShellImage image;
    EXPECT_EQ(errorlevel_before_learning(&image), 77);
    address_table.slots[ADDRESS_SLOTS - 1].offset = (uint16_t)(mine + 1);
    EXPECT_EQ(errorlevel_before_learning(&image), NOT_IN_TABLE);

    // Fifty entries of one version: it is listed once.
    EXPECT_EQ(listing(), " 7.10");
}

TEST_F(AddressTableTest, WalksThroughProgramsBetweenToTheInterpreter) {
    ShellFixture f = make_shell(DOS_5_0, std::string("\0\0", 2), 4);
    Segment middle = sim_make_psp(0x10, f.program, 0);
    Segment inner = sim_make_psp(0x10, middle, 0);
    sim_set_own_psp(inner);
    *sim_address(f.shell, 0x02A3) = 3;
    TrustedShell proven;
    ShellImage image;
    EXPECT_EQ(errorlevel_before_learning(&image), 3);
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
        EXPECT_EQ(errorlevel_before_learning(&image), NO_SHELL);
        EXPECT_EQ(image.shell, 0);
    }
}

}  // namespace
