// Whole runs under interpreters laid out as FreeCOM's XMS-swap build: the
// errorlevel lies only in the XMS copy of the image while a program runs
// (swapped), or in the image live at another segment (not-swapped); the
// environment stays at the PSP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_run.h"
#include "table/address_table.h"

static const std::string COMSPEC = "COMSPEC=C:\\COMMAND.COM";

// DOS 5.0's shipped offset, a hint: the first start proves it in the
// secondaries' images (one command line, the batch check) and reads the
// primary's image there; the next start reads it at once.
TEST(SwappedShellScenario, ProvesTheShippedOffsetInTheImageThenReadsItAtOnce) {
    const struct {
        const char *swap;
        std::string argument;
        std::string report;
        std::vector<std::string> environment;
    } cases[] = {
        {"swapped", "/,RESULT", "errorlevel=(77->77)", {COMSPEC, "RESULT=77"}},
        {"swapped", "/n", "errorlevel=(77->77)", {COMSPEC}},
        {"not-swapped", "/,RESULT", "errorlevel=(77->77)", {COMSPEC, "RESULT=77"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.swap) + " " + c.argument);
        SimMachineFolder machine;
        for (int start = 0; start < 2; ++start) {
            SimRun run = machine.run({"--swap", c.swap, "--errorlevel", "77"}, {c.argument});
            EXPECT_EQ(run.out, c.report);
            EXPECT_EQ(run.err, start ? "" : "Self upgrade with offset 0x02A3 for DOS 5.0\r\n");
            EXPECT_EQ(run.commands_run, start ? 0u : 1u);
            EXPECT_EQ(run.table_count, address_table.count + 2);
            EXPECT_EQ(run.exit_code, 77);
            EXPECT_EQ(run.environment, c.environment);
            EXPECT_NE(run.xms_reads, 0u);
            EXPECT_TRUE(run.memory_freed);
        }
    }
}

// An interpreter laid out as FreeCOM's XMS-swap build whose byte lies at
// E194h of its image, as FreeCOM 0.86's, on DOS 5.0, which ships 02A3h for
// MS-DOS's COMMAND.COM. That offset is never read for it: its proof fails,
// and the interpreter's own offset is learnt, proven and read (3 command
// lines: the failed proof, the first scan, the proof). Read at 02A3h it gave
// a byte of its image that holds no errorlevel (0).
TEST(SwappedShellScenario, AFreecomLikeShellOnDos5IsNotReadAtItsShippedOffset) {
    SimMachineFolder machine;
    const std::vector<std::string> options = {"--swap", "swapped", "--offset", "0xE194"};
    std::vector<std::string> first = options;
    first.insert(first.end(), {"--errorlevel", "201"});
    SimRun run = machine.run(first, {"/,RESULT"});
    EXPECT_EQ(run.err, "Self upgrade with offset 0xE194 for DOS 5.0\r\n");
    EXPECT_EQ(run.out, "errorlevel=(201->201)");
    EXPECT_EQ(run.environment, (std::vector<std::string>{COMSPEC, "RESULT=201"}));
    EXPECT_EQ(run.commands_run, 3u);
    ASSERT_EQ(run.table_count, address_table.count + 2);
    EXPECT_EQ(run.table[address_table.count], "5.0 E194h");

    std::vector<std::string> next = options;
    next.insert(next.end(), {"--errorlevel", "93"});
    SimRun again = machine.run(next, {"/,RESULT"});
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, "errorlevel=(93->93)");
    EXPECT_EQ(again.commands_run, 0u);
}

// The scan, the filters and the batch check read the secondaries' images;
// the offset in the image is the one written, and the next run reads it
// directly.
TEST(SwappedShellScenario, LearnsTheOffsetInTheImageAndReadsItNextTime) {
    for (const char *swap : {"swapped", "not-swapped"}) {
        SCOPED_TRACE(swap);
        SimMachineFolder machine;
        const std::vector<std::string> options = {"--swap", swap, "--version", "7.10",
                                                  "--offset", "0xE194", "--noise", "7"};
        std::vector<std::string> first = options;
        first.insert(first.end(), {"--errorlevel", "201"});
        SimRun run = machine.run(first, {"/,RESULT"});
        EXPECT_EQ(run.err, "Self upgrade with offset 0xE194 for DOS 7.10\r\n");
        // The batch check's first line, echoed, goes to NUL with the rest.
        EXPECT_EQ(run.out, "errorlevel=(201->201)");
        EXPECT_EQ(run.environment, (std::vector<std::string>{COMSPEC, "RESULT=201"}));
        // After the 14 shipped slots (FreeCOM 0.86's entries hold E194h too,
        // under other fingerprints): the entry, then this interpreter's
        // fingerprint.
        ASSERT_EQ(run.table_count, 16);
        EXPECT_EQ(run.table[14], "7.10 E194h");
        EXPECT_TRUE(run.memory_freed);

        std::vector<std::string> next = options;
        next.insert(next.end(), {"--errorlevel", "93"});
        SimRun again = machine.run(next, {"/,RESULT"});
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.out, "errorlevel=(93->93)");
        EXPECT_EQ(again.commands_run, 0u);
    }
}

// An XMS driver alone changes nothing for an interpreter whose block is far
// larger than a resident part: no search, no move.
TEST(SwappedShellScenario, AShellThatDoesNotSwapCostsNoMove) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--proven", "--xms", "--errorlevel", "5"}, {"/,RESULT"});
    EXPECT_EQ(run.out, "errorlevel=(5->5)");
    EXPECT_EQ(run.xms_reads, 0u);
}

// Two builds that run one exec code from one place of their resident parts
// (FreeCOM 0.85a and 0.86) keep their errorlevels at different offsets; only
// where each image starts in its XMS block tells them apart. Each learns an
// entry of its own, and then each reads its own byte, never the other's.
TEST(SwappedShellScenario, TwoBuildsWithOneExecCodeReadTheirOwnOffsets) {
    const struct {
        const char *mark;
        const char *offset;
        const char *entry;
        const char *level;
    } builds[] = {
        {"0x6220", "0xE194", "7.10 E194h", "93"},
        {"0x6190", "0xDB54", "7.10 DB54h", "94"},
    };
    SimMachineFolder machine;
    auto options = [](const auto &build, const char *level) {
        return std::vector<std::string>{"--swap", "swapped", "--swap-mark", build.mark, "--version", "7.10",
                                        "--offset", build.offset, "--noise", "7", "--errorlevel", level};
    };
    SimRun run;
    for (const auto &build : builds) {
        SCOPED_TRACE(std::string("learning under the image at ") + build.mark);
        run = machine.run(options(build, "201"), {"/,RESULT"});
        EXPECT_EQ(run.err, std::string("Self upgrade with offset ") + build.offset + " for DOS 7.10\r\n");
        EXPECT_EQ(run.out, "errorlevel=(201->201)");
    }
    // After the shipped slots, both entries, each under its fingerprint.
    const int shipped = address_table.count;
    ASSERT_EQ(run.table_count, shipped + 4);
    EXPECT_EQ(run.table[shipped], builds[0].entry);
    EXPECT_EQ(run.table[shipped + 2], builds[1].entry);
    EXPECT_NE(run.table[shipped + 1], run.table[shipped + 3]);
    for (const auto &build : builds) {
        SCOPED_TRACE(std::string("reading under the image at ") + build.mark);
        run = machine.run(options(build, build.level), {"/,RESULT"});
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, std::string("errorlevel=(") + build.level + "->" + build.level + ")");
        EXPECT_EQ(run.commands_run, 0u);
    }
}
