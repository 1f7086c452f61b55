// Whole runs under a primary laid out as 4DOS 7.50 or 8.00 (dossim --4dos,
// --4dos-build): the errorlevel word read through 4DOS's interface in every
// swapping mode but disk, with no table entry and no learning; refused at
// once, with nothing written and no command line run, on disk and on every
// damaged answer; unread, as much at once, where a driver refuses the read.
// What 4DOS sees when it swaps back in stays as it left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_run.h"
#include "table/address_table.h"

namespace {

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string> &more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

const char *const BUILDS[] = {"7.50", "8.00"};

TEST(FourDosScenario, ReadsTheErrorlevelInEveryModeButDisk) {
    const struct {
        std::vector<std::string> options;
        unsigned ems_reads, xms_reads;
    } cases[] = {
        {{"--4dos", "ems"}, 2, 0},
        {{"--4dos", "ems", "--4dos-nested"}, 2, 0},
        {{"--4dos", "ems", "--4dos-umb"}, 2, 0},
        {{"--4dos", "xms"}, 0, 2},
        {{"--4dos", "xms", "--4dos-nested", "--4dos-umb"}, 0, 2},
        {{"--4dos", "none"}, 0, 0},
        {{"--4dos", "none", "--4dos-nested"}, 0, 0},
        {{"--4dos", "swapping-off"}, 0, 0},
        // Its INI paragraph still counted in the swap, its part whole in
        // memory.
        {{"--4dos", "swapping-off", "--4dos-nested"}, 0, 0},
    };
    for (const char *build : BUILDS)
    for (const auto &c : cases) {
        std::string options;
        for (const std::string &o : c.options) options += o + " ";
        for (const char *version : {"5.0", "7.10"}) {
            SCOPED_TRACE(std::string(build) + ": " + options + version);
            SimMachineFolder machine;
            // QUIT 300: the shell keeps the low byte, as DOS does.
            SimRun run = machine.run(with(c.options, {"--4dos-build", build, "--version", version,
                                                      "--errorlevel", "300"}),
                                     {"/+1,RESULT"});
            expect_44_read_at_once(run, machine);
            EXPECT_EQ(run.table_count, address_table.count);
            EXPECT_EQ(run.ems_reads, c.ems_reads);
            EXPECT_EQ(run.xms_reads, c.xms_reads);
            EXPECT_EQ(run.four_dos_state, "unchanged");
        }
    }
}

TEST(FourDosScenario, RefusesAtOnceOnDiskAndOnEveryDamagedAnswer) {
    std::vector<std::vector<std::string>> cases = {{"--4dos", "disk"}};
    for (const char *damage : {"version", "shell-info", "name", "exec", "parent", "loader",
                               "build", "type", "no-info"})
        cases.push_back({"--4dos", "ems", "--4dos-damage", damage});
    cases.push_back({"--4dos", "xms", "--4dos-damage", "build"});
    cases.push_back({"--4dos", "none", "--4dos-damage", "loader"});
    for (const char *build : BUILDS)
    for (const auto &options : cases) {
        SCOPED_TRACE(std::string(build) + ": " + options[1] + " " + (options.size() > 2 ? options[3] : ""));
        SimMachineFolder machine;
        SimRun run = machine.run(with(options, {"--4dos-build", build, "--version", "7.10", "--errorlevel", "3"}),
                                 {"/,RESULT"});
        expect_refused_at_once(run, machine);
        EXPECT_EQ(run.four_dos_state, "unchanged");
    }
}

// A driver that refuses a read of the swap: a handle it does not know (the
// image's first read), or every move after the first (the word's). The
// word's place is known, its value is not: "Unable to read errorlevel",
// with as little done as for a refusal.
TEST(FourDosScenario, ADriverThatRefusesTheReadLeavesTheWordUnread) {
    const std::vector<std::string> refusals[] = {{"--4dos-damage", "handle"}, {"--refuse-moves-after", "1"}};
    for (const char *build : BUILDS)
    for (const char *where : {"ems", "xms"})
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(std::string(build) + ": " + where + " " + refusal[0]);
        SimMachineFolder machine;
        SimRun run = machine.run(with({"--4dos", where, "--4dos-build", build, "--version", "7.10",
                                       "--errorlevel", "3"}, refusal),
                                 {"/,RESULT"});
        expect_refused_at_once(run, machine, "Unable to read errorlevel\r\n");
        EXPECT_EQ(run.ems_reads + run.xms_reads, refusal[0] == "--4dos-damage" ? 1u : 2u);
        EXPECT_EQ(run.four_dos_state, "unchanged");
    }
}

// A 4DOS that answers for another PSP does not own the program: the run
// goes on as under any other shell, here learning under DOS 7.10.
TEST(FourDosScenario, AnotherShellUnderA4DosIsNoneOfIts) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--4dos", "ems", "--4dos-damage", "other-psp", "--version", "7.10"},
                             {"/q"});
    EXPECT_NE(run.commands_run, 0u);
    EXPECT_EQ(run.ems_reads, 0u);
}

// Without any 4DOS the question costs one multiplex call and no read.
TEST(FourDosScenario, AnyOtherShellAsksOnce) {
    SimMachineFolder machine;
    SimRun run = machine.run({"--proven", "--ems", "--xms", "--errorlevel", "5"}, {"/,RESULT"});
    EXPECT_EQ(run.out, "errorlevel=(5->5)");
    EXPECT_EQ(run.commands_run, 0u);
    EXPECT_EQ(run.four_dos_queries, 1u);
    EXPECT_EQ(run.ems_reads, 0u);
}

}  // namespace
