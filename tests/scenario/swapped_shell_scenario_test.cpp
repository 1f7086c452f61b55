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
// primary's image there; the next start reads it at once. Never swapped, no
// XMS move is made.
TEST(SwappedShellScenario, ProvesTheShippedOffsetInTheImageThenReadsItAtOnce) {
    const struct {
        const char *swap;
        std::string argument;
        std::string report;
        std::vector<std::string> environment;
        bool moves;
    } cases[] = {
        {"swapped", "/,RESULT", "errorlevel=(77->77)", {COMSPEC, "RESULT=77"}, true},
        {"swapped", "/n", "errorlevel=(77->77)", {COMSPEC}, true},
        {"not-swapped", "/,RESULT", "errorlevel=(77->77)", {COMSPEC, "RESULT=77"}, true},
        {"never", "/,RESULT", "errorlevel=(77->77)", {COMSPEC, "RESULT=77"}, false},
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
            EXPECT_EQ(run.xms_reads != 0, c.moves);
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
// directly: swapped, live for one program, and never swapped (no XMS
// driver), where the image is the block at the PSP.
TEST(SwappedShellScenario, LearnsTheOffsetInTheImageAndReadsItNextTime) {
    for (const char *swap : {"swapped", "not-swapped", "never"}) {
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
        // After the shipped slots (FreeCOM 0.86's entry holds E194h too,
        // under another build's fingerprint): the entry, then this
        // interpreter's fingerprint.
        ASSERT_EQ(run.table_count, address_table.count + 2);
        EXPECT_EQ(run.table[address_table.count], "7.10 E194h");
        EXPECT_TRUE(run.memory_freed);

        std::vector<std::string> next = options;
        next.insert(next.end(), {"--errorlevel", "93"});
        SimRun again = machine.run(next, {"/,RESULT"});
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.out, "errorlevel=(93->93)");
        EXPECT_EQ(again.commands_run, 0u);
    }
}

// One build, one fingerprint in every state, as the shipped FreeCOM entries
// need: whichever state it learnt in, swapped out to XMS, live for one
// program (CALL /N) or never swapped (its whole image at the PSP, the hook
// at its own termination address), it reads at once in the others.
TEST(SwappedShellScenario, OneBuildReadsItsEntryInEveryState) {
    const char *const states[] = {"swapped", "not-swapped", "never"};
    for (const char *learnt_in : states) {
        SCOPED_TRACE(std::string("learnt ") + learnt_in);
        SimMachineFolder machine;
        auto options = [](const char *swap, const char *level) {
            return std::vector<std::string>{"--swap", swap, "--version", "7.10", "--offset", "0xE194",
                                            "--errorlevel", level};
        };
        SimRun run = machine.run(options(learnt_in, "201"), {"/,RESULT"});
        EXPECT_EQ(run.err, "Self upgrade with offset 0xE194 for DOS 7.10\r\n");
        ASSERT_EQ(run.table_count, address_table.count + 2);
        for (const char *swap : states) {
            SCOPED_TRACE(std::string("read ") + swap);
            SimRun again = machine.run(options(swap, "93"), {"/,RESULT"});
            EXPECT_EQ(again.err, "");
            EXPECT_EQ(again.out, "errorlevel=(93->93)");
            EXPECT_EQ(again.commands_run, 0u);
            EXPECT_EQ(again.table_count, address_table.count + 2);
        }
    }
}

// Interpreters laid out with the D and the image size of FreeCOM 0.86 and
// 0.85a, as measured on the real binaries: the shipped entries are tied to
// those builds' fingerprints, so they are read at once, without learning,
// in every state and on any DOS version.
TEST(SwappedShellScenario, TheShippedFreecomBuildsAreReadAtOnceInEveryState) {
    const struct {
        const char *build;
        const char *offset;
    } builds[] = {{"0x825,0x1193", "0xE194"}, {"0x825,0x110C", "0xDB54"}};
    for (const auto &build : builds)
        for (const char *swap : {"swapped", "not-swapped", "never"})
            for (const char *version : {"7.10", "5.0"}) {
                SCOPED_TRACE(std::string(build.build) + " " + swap + " " + version);
                SimMachineFolder machine;
                SimRun run = machine.run({"--swap", swap, "--swap-build", build.build, "--version", version,
                                          "--offset", build.offset, "--errorlevel", "93"},
                                         {"/,RESULT"});
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(run.out, "errorlevel=(93->93)");
                EXPECT_EQ(run.environment, (std::vector<std::string>{COMSPEC, "RESULT=93"}));
                EXPECT_EQ(run.commands_run, 0u);
                EXPECT_EQ(run.table_count, address_table.count);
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

// Builds that run one exec code from one place of their resident parts keep
// their errorlevels at different offsets, and differ where real ones do: in
// the image's size (FreeCOM 0.86 and 0.85a) or in D, where the XMS entry
// point lies (FreeDOS 1.2's 0.84-pre2 and netbootcd's). Each learns an entry
// of its own, and then each reads its own byte, never another's, swapped or
// never swapped. Each keeps 0 at the others' offsets: a misread gives 0.
TEST(SwappedShellScenario, TwoBuildsWithOneExecCodeReadTheirOwnOffsets) {
    const struct {
        const char *build;
        const char *offset;
        const char *entry;
        const char *level;
    } builds[] = {
        {"0x825,0x1000", "0xE194", "7.10 E194h", "93"},
        {"0x825,0xE80", "0xDB54", "7.10 DB54h", "94"},
        {"0x782,0x1000", "0xF692", "7.10 F692h", "95"},
    };
    SimMachineFolder machine;
    auto options = [](const auto &build, const char *swap, const char *level) {
        return std::vector<std::string>{"--swap", swap, "--swap-build", build.build, "--version", "7.10",
                                        "--offset", build.offset, "--noise", "7", "--errorlevel", level};
    };
    SimRun run;
    for (const auto &build : builds) {
        SCOPED_TRACE(std::string("learning under the build ") + build.build);
        run = machine.run(options(build, "swapped", "201"), {"/,RESULT"});
        EXPECT_EQ(run.err, std::string("Self upgrade with offset ") + build.offset + " for DOS 7.10\r\n");
        EXPECT_EQ(run.out, "errorlevel=(201->201)");
    }
    // After the shipped slots, the entries, each under its fingerprint.
    const int shipped = address_table.count;
    ASSERT_EQ(run.table_count, shipped + 6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run.table[shipped + 2 * i], builds[i].entry);
        for (int j = 0; j < i; ++j) EXPECT_NE(run.table[shipped + 2 * i + 1], run.table[shipped + 2 * j + 1]);
    }
    for (const auto &build : builds)
        for (const char *swap : {"swapped", "never"}) {
            SCOPED_TRACE(std::string("reading under the build ") + build.build + ", " + swap);
            run = machine.run(options(build, swap, build.level), {"/,RESULT"});
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, std::string("errorlevel=(") + build.level + "->" + build.level + ")");
            EXPECT_EQ(run.commands_run, 0u);
        }
}
