// Memory that no working DOS holds: parent chains that never reach an
// interpreter, environment blocks whose memory control block lies, a table
// whose count claims more slots than there are. The program must end, say
// why, and leave every other byte where it was.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "front/run_driver.h"
#include "identity/shell_identity.h"
#include "machine_fixture.h"
#include "sim_machine.h"
#include "table/address_table.h"

namespace {

const DosVersion DOS_5_0 = 0x0005, DOS_7_10 = 0x0A07;
const uint16_t LEVEL_OFFSET = 0x02A3;

std::string bytes(const char *text, size_t length) { return std::string(text, length); }
#define B(literal) bytes(literal, sizeof literal - 1)

// The memory image before a run, to tell what the run changed.
uint8_t memory_before[SIM_MEMORY_BYTES];

void note_memory() { memcpy(memory_before, sim_machine()->memory, SIM_MEMORY_BYTES); }

// Where the image first differs from `expected`, or -1.
long first_change(const uint8_t *expected) {
    const uint8_t *now = sim_machine()->memory;
    for (long i = 0; i < SIM_MEMORY_BYTES; ++i)
        if (now[i] != expected[i]) return i;
    return -1;
}

// A whole run with no arguments in a child process: an alarm ends a walk
// that never stops, and exit code 99 says that memory changed.
[[noreturn]] void run_in_child() {
    alarm(10);
    note_memory();
    char program[] = "C:\\ERRSTASH.COM";
    char *argv[] = {program, nullptr};
    uint16_t code = run_program(1, argv);
    fflush(stdout);
    if (first_change(memory_before) >= 0) _exit(99);
    exit(code & 0xFF);
}

// `length` PSPs one paragraph apart, each the parent of the one before; the
// program runs in the first. The last one's parent word is `last_parent`,
// or its own segment when that is 1.
Segment lay_chain(uint32_t length, Segment last_parent) {
    const Segment first = SIM_FIRST_SEGMENT;
    for (uint32_t i = 0; i + 1 < length; ++i)
        sim_put_word((Segment)(first + i), 0x16, (Segment)(first + i + 1));
    Segment last = (Segment)(first + length - 1);
    sim_put_word(last, 0x16, last_parent == 1 ? last : last_parent);
    sim_set_own_psp(first);
    return first;
}

TEST(DamagedParentChain, EndsWithNoInterpreterFoundAndTouchesNothing) {
    const struct {
        const char *what;
        uint32_t length;
        Segment last_parent;  // 1: itself
    } cases[] = {
        {"parent word 0", 3, 0},
        {"two PSPs, each the other's parent", 2, SIM_FIRST_SEGMENT},
        {"a loop through 30000 PSPs", 30000, SIM_FIRST_SEGMENT},
        // More PSPs than conventional memory holds, so no real chain: the
        // walk gives up before it reaches the self-parented one at the end.
        {"a chain of 40000 PSPs", 40000, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim_attach_private();
        sim_machine()->settings.dos_version = DOS_5_0;
        lay_chain(c.length, c.last_parent);
        EXPECT_EXIT(run_in_child(), testing::ExitedWithCode(1),
                    "^Command interpreter not found\n$");
    }
}

// Whole runs in this process; the report goes to a captured stdout. The
// table ties DOS 5.0's offset to the shell's fingerprint, as a first start
// leaves it, so that each run reads at once and edits the environment.

InProcessRun run(const char *arg) { return run_in_process({arg}); }

TEST(DamagedEnvironment, RefusesWhatDoesNotFitTheCapacityTheBlockClaims) {
    const struct {
        const char *what;
        uint16_t size_word;  // in the memory control block; the block has 4 paragraphs
        std::string block;
        const char *arg;
        std::string expected;  // the block's first bytes afterwards
        const char *err;
    } cases[] = {
        {"capacity 0", 0, B("A=1\0\0"), "", B("A=1\0\0"), "No space to set err_level\n"},
        {"16 x 1000h paragraphs wraps to 0", 0x1000, B("A=1\0\0"), "", B("A=1\0\0"),
         "No space to set err_level\n"},
        {"16 x 1001h paragraphs wraps to 16: ERR_LEVEL=3 does not fit", 0x1001, B("A=1\0\0"),
         "", B("A=1\0\0"), "No space to set err_level\n"},
        {"16 x 1001h paragraphs wraps to 16: X=3 fits", 0x1001, B("A=1\0\0"), "/,x",
         B("A=1\0X=3\0\0"), ""},
        {"no zero at all", 1, B("ABCDEFGHIJKLMNOP"), "", B("ABCDEFGHIJKLMNOP"),
         "No space to set err_level\n"},
        // The real block goes on with zeros behind the 16 bytes it claims.
        {"the pair straddles the end of the capacity", 1, B("A=1\0BCDEFGHIJKL\0"), "/,x",
         B("A=1\0BCDEFGHIJKL\0"), "No space to set X\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture f = make_shell(DOS_5_0, c.block, 4);
        *sim_address(f.shell, LEVEL_OFFSET) = 3;
        TrustedShell proven;
        sim_put_word((Segment)(f.environment - 1), 3, c.size_word);
        note_memory();
        memcpy(memory_before + (size_t)f.environment * 16, c.expected.data(), c.expected.size());

        InProcessRun r = run(c.arg);

        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(first_change(memory_before), -1) << "the first byte that differs";
    }
}

// The size word counts only in a memory control block ('M', or 'Z' for the
// last) whose block ends by the top of its kind of memory: A000h for
// conventional memory, the end of the megabyte for upper memory.
TEST(DamagedEnvironment, TakesItsSizeOnlyFromAMemoryControlBlockInsideItsMemory) {
    // 4 paragraphs end right at the top.
    const Segment CONVENTIONAL_TOP = 0xA000 - 4, UPPER_TOP = 0xFFFC;
    const struct {
        const char *what;
        uint8_t signature;
        Segment at;  // where the block lies; 0: the fixture's own
        uint16_t size_word;
        bool set;
    } cases[] = {
        {"signature 0", 0, 0, 4, false},
        {"signature 'z'", 'z', 0, 4, false},
        {"signature 'M'", 'M', 0, 4, true},
        {"signature 'Z', the last block", 'Z', 0, 4, true},
        {"a block that ends at A000h", 'Z', CONVENTIONAL_TOP, 4, true},
        {"a block one paragraph past A000h", 'Z', CONVENTIONAL_TOP, 5, false},
        {"a conventional block that claims upper memory too", 'M', 0, 0xA004, false},
        {"FFFFh paragraphs: segment plus size passes 64 Ki paragraphs", 'M', 0, 0xFFFF, false},
        {"a block in upper memory", 'M', 0xCC01, 4, true},
        {"a block that ends at the end of the megabyte", 'Z', UPPER_TOP, 4, true},
        {"a block one paragraph past the megabyte", 'Z', UPPER_TOP, 5, false},
    };
    const std::string block = B("A=1\0\0");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture f = make_shell(DOS_5_0, block, 4);
        *sim_address(f.shell, LEVEL_OFFSET) = 3;
        TrustedShell proven;
        Segment environment = c.at ? c.at : f.environment;
        if (c.at) {
            sim_put_word(f.shell, 0x2C, c.at);
            memcpy(sim_address(c.at, 0), block.data(), block.size());
        }
        *sim_address((Segment)(environment - 1), 0) = c.signature;
        sim_put_word((Segment)(environment - 1), 3, c.size_word);
        note_memory();
        const std::string expected = c.set ? B("A=1\0ERR_LEVEL=3\0\0") : block;
        memcpy(memory_before + (size_t)environment * 16, expected.data(), expected.size());

        InProcessRun r = run("");

        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, c.set ? "" : "No space to set err_level\n");
        EXPECT_EQ(first_change(memory_before), -1) << "the first byte that differs";
    }
}

TEST(DamagedEnvironment, EnvironmentSegmentZeroLeavesTheInterruptTableAlone) {
    ShellFixture f = make_shell(DOS_5_0, B("A=1\0\0"), 4);
    *sim_address(f.shell, LEVEL_OFFSET) = 3;
    TrustedShell proven;
    sim_put_word(f.shell, 0x2C, 0);
    sim_put_word(0xFFFF, 3, 4);  // what would be the memory control block of segment 0
    // Vectors that read like strings, then an unused one: a pair of zeros.
    for (uint16_t i = 0; i < 16; ++i) *sim_address(0, i) = (uint8_t)(0x53 + i);
    note_memory();

    InProcessRun r = run("");

    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "No space to set err_level\n");
    EXPECT_EQ(first_change(memory_before), -1) << "the first byte that differs";
}

// A count of 65535, as only a damaged file can hold: the table has 100 slots.
class DamagedTableCount : public testing::Test {
protected:
    void SetUp() override { memcpy(&saved_, &address_table, sizeof saved_); }
    void TearDown() override { memcpy(&address_table, &saved_, sizeof saved_); }

private:
    AddressTable saved_;
};

TEST_F(DamagedTableCount, LookupSearchesTheHundredSlotsOnly) {
    // The running version's plain entry in the last slot, an entry tied to
    // this shell in the last two, or none: a read past the slots would leave
    // the table's memory.
    const struct {
        const char *what;
        int tied_slots;  // at the end: 1 the plain entry, 2 the entry and the fingerprint
        int expected;
        uint16_t hint;
    } cases[] = {
        {"none", 0, NOT_IN_TABLE, 0},
        {"the hint in the last slot", 1, NOT_IN_TABLE, LEVEL_OFFSET},
        {"a tied entry in the last two", 2, 42, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ShellFixture f = make_shell(DOS_5_0, B("\0\0"), 4);
        *sim_address(f.shell, LEVEL_OFFSET) = 42;
        const uint16_t fingerprint = owning_shell_fingerprint();
        for (AddressEntry &e : address_table.slots) e = {DOS_7_10, 0x100};
        address_table.count = 0xFFFF;
        if (c.tied_slots == 1) address_table.slots[ADDRESS_SLOTS - 1] = {DOS_5_0, LEVEL_OFFSET};
        if (c.tied_slots == 2) {
            address_table.slots[ADDRESS_SLOTS - 2] = {DOS_5_0, LEVEL_OFFSET};
            address_table.slots[ADDRESS_SLOTS - 1] = {FINGERPRINT_VERSION, fingerprint};
        }
        ShellImage image;
        uint16_t hint = 1;
        EXPECT_EQ(errorlevel_before_learning(&image, &hint), c.expected);
        EXPECT_EQ(hint, c.hint);
        EXPECT_EQ(image.shell, f.shell);
    }
}

TEST_F(DamagedTableCount, FileWithCount65535IsFullButCanBeCleared) {
    char folder[] = "/tmp/damaged_table_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/ERRSTASH.COM";
    AddressTable table;
    memcpy(&table, &address_table, sizeof table);
    table.count = 0xFFFF;
    const std::string image = "\xE9\x10\x02" + std::string((const char *)&table, sizeof table);
    auto write = [&]() {
        FILE *file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(image.data(), 1, image.size(), file);
        fclose(file);
    };
    auto contents = [&]() {
        std::string s(image.size() + 1, '\0');
        FILE *file = fopen(path.c_str(), "rb");
        s.resize(fread(&s[0], 1, s.size(), file));
        fclose(file);
        return s;
    };

    write();
    testing::internal::CaptureStderr();
    EXPECT_EQ(append_learnt_entry(path.c_str(), DOS_7_10, 0x100, 0x1F2E), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "No space to store new address to file " + path + "\n");
    EXPECT_EQ(contents(), image);

    EXPECT_EQ(clear_table_in_file(path.c_str()), 1);
    std::string cleared = image;
    cleared[3 + 4] = cleared[3 + 5] = 0;
    EXPECT_EQ(contents(), cleared);

    unlink(path.c_str());
    rmdir(folder);
}

}  // namespace
